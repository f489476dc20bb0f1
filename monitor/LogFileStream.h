#pragma once
// The file side of an event-log retrieval, shared by the monitor and the
// manufacturing test: every block the device sends is appended unchanged,
// the size written so far is known, and the end marker "END OF LOG FILE\n"
// is recognised when it lies wholly inside one block, before any zero byte.
// A write that does not reach the file is reported to the caller, so that a
// retrieval never claims a log it does not hold.

#include <cstddef>
#include <cstdio>
#include <string>

class LogFileStream {
public:
    static constexpr const char* EndMarker = "END OF LOG FILE\n";

    LogFileStream() = default;
    ~LogFileStream() { Close(); }
    LogFileStream(const LogFileStream&) = delete;
    LogFileStream& operator=(const LogFileStream&) = delete;

    // Creates the file, or empties an existing one, for binary writing;
    // the file is private to its owner (mode 0600).
    bool Create(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    // Appends n bytes and pushes them to the file; false when any byte did
    // not reach it (the disk is full, the folder was removed, ...).
    bool Append(const char* data, std::size_t n);
    // Bytes in the file so far.
    long Size() const { return size_; }
    // Closes the file; false when its last bytes could not be written.
    bool Close();

    // Whether the block, read as text up to its first zero byte, holds the
    // end marker.
    static bool HoldsEndMarker(const char* block, std::size_t n);
    // "Saved Log File To =<path>,=<size>, CLOSED!" with the path's control
    // characters shown as blanks.
    static std::string SavedText(const std::string& path, long size);

private:
    std::FILE* file_ = nullptr;
    long size_ = 0;
};
