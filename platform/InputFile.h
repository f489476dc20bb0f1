#pragma once
// A file opened for reading only and shared with no other opener (an
// advisory exclusive lock, as the record file takes), read one byte at a
// time.  The bytes come from a small buffer, but the position is always
// that of the bytes handed out, so a caller can note it and come back.
// The same reading works on bytes already in memory, shared by their
// readers, in place of a file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class InputFile {
public:
    enum class Status {
        Done,       // one byte was read
        EndOfFile,  // nothing left to read
        Failed,     // the system refused; Error() tells why
    };

    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens an existing file for reading; false when it does not exist,
    // cannot be read or someone else holds it.
    bool Open(const std::string& path);
    // Reads these bytes as if they were the file's; never fails.
    void OpenBytes(std::shared_ptr<const std::string> bytes);
    bool IsOpen() const { return fd_ >= 0 || bytes_ != nullptr; }
    void Close();
    // A number that identifies the open file (its descriptor), -1 when none
    // (and for bytes in memory).
    int Handle() const { return fd_; }

    Status ReadByte(char& byte);
    // Moves to a position from the start; the new position, or -1 when the
    // system refuses (a negative position, no open file).
    std::int64_t Seek(std::int64_t position);
    // The position of the next byte ReadByte hands out.
    std::int64_t Position() const { return bufferStart_ + static_cast<std::int64_t>(next_); }

    // The errno of the last failure.
    int Error() const { return error_; }

private:
    static constexpr std::size_t BufferSize = 4096;

    int fd_ = -1;
    std::shared_ptr<const std::string> bytes_;
    int error_ = 0;
    char buffer_[BufferSize] = {};
    std::int64_t bufferStart_ = 0;  // file offset of buffer_[0]
    std::size_t filled_ = 0;        // bytes valid in buffer_
    std::size_t next_ = 0;          // index of the next byte to hand out
};
