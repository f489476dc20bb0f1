// The exclusive record file on POSIX: open() with an advisory exclusive
// lock taken at once, so every other opener that asks for the lock fails.

#include "platform/RecordFile.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

RecordFile::~RecordFile()
{
    Close();
}

bool RecordFile::Fail() const
{
    error_ = errno;
    return false;
}

bool RecordFile::Open(const std::string& path, int lockWaitMilliseconds)
{
    Close();

    bool created = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (fd < 0)
        return Fail();

    // The lock belongs to this open file description, so even a second
    // open() in this same process is refused.
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMilliseconds);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUp) {
            Fail();
            ::close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The umask may have taken bits away, never added any; this makes the
    // mode exactly owner read and write.
    if (created && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        Fail();
        ::close(fd);
        return false;
    }
    fd_ = fd;
    error_ = 0;
    return true;
}

void RecordFile::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock
        fd_ = -1;
    }
}

bool RecordFile::Seek(std::uint64_t position)
{
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0)
        return Fail();
    return true;
}

std::optional<std::uint64_t> RecordFile::SeekToEnd()
{
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) {
        Fail();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(end);
}

std::optional<std::uint64_t> RecordFile::Position() const
{
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0) {
        Fail();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(here);
}

RecordFile::Transfer RecordFile::Read(void* buffer, std::size_t size)
{
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd_, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Fail();
            return {Status::Failed, done};
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done == 0 && size > 0)
        return {Status::EndOfFile, 0};
    return {Status::Done, done};
}

RecordFile::Transfer RecordFile::Write(const void* buffer, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Fail();
            // Part of it already went out: that is a short write, not a
            // refusal of the whole.
            return {done == 0 ? Status::Failed : Status::Done, done};
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return {Status::Done, done};
}

bool RecordFile::TruncateHere()
{
    const std::optional<std::uint64_t> here = Position();
    if (!here)
        return false;
    if (::ftruncate(fd_, static_cast<off_t>(*here)) != 0)
        return Fail();
    return true;
}

bool RecordFile::Sync()
{
    if (::fsync(fd_) != 0)
        return Fail();
    return true;
}
