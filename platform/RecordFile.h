#pragma once
// A file of fixed-size records held open exclusively: opened for reading and
// writing and shared with nobody, so a second opener, in this process or
// another, is refused while it is open.  Created readable and writable by
// the current user alone.  Plain POSIX underneath.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class RecordFile {
public:
    enum class Status {
        Done,       // the count tells how many bytes moved
        EndOfFile,  // a read found nothing left to read; the count is 0
        Failed,     // the system refused; Error() tells why
    };

    struct Transfer {
        Status status = Status::Failed;
        std::size_t count = 0;
    };

    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens the file, creating it empty with mode 0600 when it does not
    // exist.  False when it cannot be opened or someone else holds it; with
    // a wait, a holder that lets go within that many milliseconds is
    // waited for.
    bool Open(const std::string& path, int lockWaitMilliseconds = 0);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // Moves to a position from the start.
    bool Seek(std::uint64_t position);
    // Moves to the end; the file's length.
    std::optional<std::uint64_t> SeekToEnd();
    // The present position.
    std::optional<std::uint64_t> Position() const;

    // Reads up to size bytes at the present position.  A short count only
    // at the end of the file.
    Transfer Read(void* buffer, std::size_t size);
    // Writes size bytes at the present position.  A short count when the
    // system stopped part way.
    Transfer Write(const void* buffer, std::size_t size);
    // Cuts the file at the present position.
    bool TruncateHere();
    // Puts what was written on the disk itself (fsync).
    bool Sync();

    // The errno of the last failure.
    int Error() const { return error_; }

private:
    bool Fail() const;

    int fd_ = -1;
    mutable int error_ = 0;
};
