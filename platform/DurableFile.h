#pragma once
// Small files that must survive a crash or a power cut whole: read with a
// size limit, replaced through a fresh private temporary file that is
// synced before it is renamed over the old one (the folder synced after),
// and locked against other programs for a read, change and write.

#include <cstddef>
#include <memory>
#include <string>

// Reads a regular file whole into text; a missing file reads as empty
// when that is allowed.  False with why when it is not a regular file,
// larger than the limit or cannot be read (a pipe or a device in its place
// never holds the reader up).
enum class WhenMissing { Empty, Fail };
bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& text,
                   std::string& why, WhenMissing missing = WhenMissing::Empty);

// Replaces the file with text: a hidden temporary file beside it (".NAME.
// XXXXXX.part"), created afresh with mode 0600 (never an existing name,
// never through a link), written and synced, then renamed over the file
// and the folder synced.  An empty
// text removes the file instead.  False with why; the file is then as it
// was.
bool ReplaceFileDurably(const std::string& path, const std::string& text, std::string& why);

// An exclusive advisory lock on a file of its own (created with mode 0600
// when missing, never removed), held until the object goes.
class FileLock {
public:
    // Waits up to the limit for another holder to let go; null with why
    // when the lock cannot be had.
    static std::unique_ptr<FileLock> Take(const std::string& path, int waitMilliseconds,
                                          std::string& why);
    // The same lock on a folder itself, which must exist.
    static std::unique_ptr<FileLock> TakeFolder(const std::string& path, int waitMilliseconds,
                                                std::string& why);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    explicit FileLock(int fd) : fd_(fd) {}
    static std::unique_ptr<FileLock> Held(int fd, const std::string& path, int waitMilliseconds,
                                          std::string& why);
    int fd_;
};
