// Durable small files on POSIX: open(O_NOFOLLOW), mkstemp, fsync, rename
// and flock.

#include "platform/DurableFile.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the folder part of a path: "a/b" gives "a", "/x" gives "/", and "x" gives ".".
std::string Folder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool Failed(const std::string& path, std::string& why)
{
    why = path + ": " + std::strerror(errno);
    return false;
}

bool SyncFolder(const std::string& path, std::string& why)
{
    const std::string folder = Folder(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Failed(folder, why);
    const bool synced = ::fsync(fd) == 0;
    // errno is kept across close so that Failed reports the fsync error.
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced || Failed(folder, why);
}

std::string TooLarge(const std::string& path, std::size_t limit)
{
    const std::size_t mebibyte = 1024 * 1024;
    // A limit of 1048576 reads "1 MiB", while 1000 reads "1000 bytes".
    const std::string size = limit % mebibyte == 0
                                 ? std::to_string(limit / mebibyte) + " MiB"
                                 : std::to_string(limit) + " bytes";
    return path + ": larger than " + size;
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 with bytes still left sets EIO, so the caller's strerror has
            // a cause to show.
            if (n == 0)
                errno = EIO;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& text,
                   std::string& why, WhenMissing missing)
{
    text.clear();
    // O_NONBLOCK keeps the open of a FIFO or device from hanging before the S_ISREG check rejects
    // it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return (errno == ENOENT && missing == WhenMissing::Empty) || Failed(path, why);
    struct stat about {};
    if (::fstat(fd, &about) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return Failed(path, why);
    }
    if (!S_ISREG(about.st_mode)) {
        ::close(fd);
        why = path + ": not a regular file";
        return false;
    }
    // Checked here and again while reading, because the file can grow between fstat and the reads.
    if (static_cast<std::size_t>(about.st_size) > limit) {
        ::close(fd);
        why = TooLarge(path, limit);
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return Failed(path, why);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > limit) {
            ::close(fd);
            why = TooLarge(path, limit);
            return false;
        }
    }
    ::close(fd);
    return true;
}

bool ReplaceFileDurably(const std::string& path, const std::string& text, std::string& why)
{
    // Empty text removes the file, and a file that is already gone counts as done; syncing the
    // folder makes the removal persist.
    if (text.empty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return Failed(path, why);
        return SyncFolder(path, why);
    }
    // mkostemps makes a new name with O_EXCL and mode 0600: a stale file or
    // a link planted beside ours is never written through.  Hidden, in the
    // same folder, so that the rename stays on one file system.
    const std::size_t slash = path.rfind('/');
    // "/d/f" gives "/d/.f.XXXXXX.part", and "f" gives ".f.XXXXXX.part".
    const std::string pattern = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." +
                                path.substr(slash == std::string::npos ? 0 : slash + 1) +
                                ".XXXXXX.part";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The suffix length 5 covers ".part", so only the six X's before it are replaced.
    const int fd = ::mkostemps(name.data(), 5, O_CLOEXEC);
    if (fd < 0)
        return Failed(pattern, why);
    const std::string temporary(name.data());
    // The data reaches the disk before the rename, so after a crash the path never names a partly
    // written file.
    const bool whole = WriteAll(fd, text) && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    // On any failure the temporary file is removed; why names the target if the rename failed, or
    // the temporary file if the write or fsync failed.
    if (!whole || ::rename(temporary.c_str(), path.c_str()) != 0) {
        if (whole)
            Failed(path, why);
        else {
            errno = error;
            Failed(temporary, why);
        }
        ::unlink(temporary.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself persist.
    return SyncFolder(path, why);
}

std::unique_ptr<FileLock> FileLock::Take(const std::string& path, int waitMilliseconds,
                                         std::string& why)
{
    // The lock file is created with mode 0600 if it is missing, and O_NOFOLLOW refuses a symbolic
    // link in its place.
    return Held(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR),
                path, waitMilliseconds, why);
}

std::unique_ptr<FileLock> FileLock::TakeFolder(const std::string& path, int waitMilliseconds,
                                               std::string& why)
{
    return Held(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), path, waitMilliseconds,
                why);
}

std::unique_ptr<FileLock> FileLock::Held(int fd, const std::string& path, int waitMilliseconds,
                                         std::string& why)
{
    if (fd < 0) {
        Failed(path, why);
        return nullptr;
    }
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    // Tries without blocking every 10 ms until giveUp; with waitMilliseconds 0 the deadline has
    // already passed after the first refusal, so it tries exactly once.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUp) {
            if (errno == EWOULDBLOCK)
                why = path + ": held by another program";
            else
                Failed(path, why);
            ::close(fd);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The lock lasts as long as the returned object does.
    return std::unique_ptr<FileLock>(new FileLock(fd));
}

FileLock::~FileLock()
{
    ::close(fd_);  // releases the lock
}
