// The read-only input file on POSIX: open() with an advisory exclusive
// lock, reads with pread() into a buffer that always starts at a known
// offset, so the position handed out never depends on the buffer.

#include "platform/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InputFile::~InputFile()
{
    Close();
}

bool InputFile::Open(const std::string& path)
{
    Close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error_ = errno;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    error_ = 0;
    bufferStart_ = 0;
    filled_ = 0;
    next_ = 0;
    return true;
}

void InputFile::OpenBytes(std::shared_ptr<const std::string> bytes)
{
    Close();
    bytes_ = bytes ? std::move(bytes) : std::make_shared<const std::string>();
    error_ = 0;
}

void InputFile::Close()
{
    bytes_.reset();
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock
        fd_ = -1;
    }
    bufferStart_ = 0;
    filled_ = 0;
    next_ = 0;
}

InputFile::Status InputFile::ReadByte(char& byte)
{
    if (bytes_) {
        // The whole of the bytes is the buffer.
        if (next_ >= bytes_->size())
            return Status::EndOfFile;
        byte = (*bytes_)[next_++];
        return Status::Done;
    }
    if (fd_ < 0) {
        error_ = EBADF;
        return Status::Failed;
    }
    if (next_ == filled_) {
        const std::int64_t at = Position();
        ssize_t n;
        do {
            n = ::pread(fd_, buffer_, BufferSize, static_cast<off_t>(at));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            error_ = errno;
            return Status::Failed;
        }
        bufferStart_ = at;
        filled_ = static_cast<std::size_t>(n);
        next_ = 0;
        if (n == 0)
            return Status::EndOfFile;
    }
    byte = buffer_[next_++];
    return Status::Done;
}

std::int64_t InputFile::Seek(std::int64_t position)
{
    if (bytes_) {
        // As a file would: any position from 0 on, also past the end.
        if (position < 0) {
            error_ = EINVAL;
            return -1;
        }
        next_ = static_cast<std::size_t>(position);
        return position;
    }
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    // The system decides what a valid position is, as it would for a
    // plain seek; the buffer is kept when the position lies inside it.
    const off_t moved = ::lseek(fd_, static_cast<off_t>(position), SEEK_SET);
    if (moved < 0) {
        error_ = errno;
        return -1;
    }
    if (moved >= bufferStart_ && moved <= bufferStart_ + static_cast<std::int64_t>(filled_)) {
        next_ = static_cast<std::size_t>(moved - bufferStart_);
    } else {
        bufferStart_ = moved;
        filled_ = 0;
        next_ = 0;
    }
    return moved;
}
