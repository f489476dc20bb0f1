#include "fleet/PlanFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; false when the close reports a failure.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string Because(const std::string& path, int error)
{
    return path + ": " + std::strerror(error);
}

bool WriteWhole(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadPlanFileText(const std::string& path, std::string& text, std::string& why)
{
    // Non-blocking, so that a pipe in the file's place cannot hold the
    // program up before it is found not to be a regular file; the opened
    // file itself is examined, so the file checked is the file read.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        why = Because(path, errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        why = path + ": not a regular file";
        return false;
    }
    const std::string tooLarge =
        path + ": larger than " + std::to_string(PlanFileLimit / (1024 * 1024)) + " MiB";
    if (static_cast<std::size_t>(status.st_size) > PlanFileLimit) {
        why = tooLarge;
        return false;
    }
    text.clear();
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = Because(path, errno);
            return false;
        }
        if (n == 0)
            return true;
        text.append(buffer.data(), static_cast<std::size_t>(n));
        // A file that grows while it is read.
        if (text.size() > PlanFileLimit) {
            why = tooLarge;
            return false;
        }
    }
}

bool WritePlanFileText(const std::string& path, const std::string& text, std::string& why)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        why = path + ": a symbolic link; the plan is written only to a file of its own";
        return false;
    }
    const std::filesystem::path final(path);
    // Hidden, in the same folder, so that the rename stays on one file
    // system; mkostemps opens with O_CREAT | O_EXCL and mode 0600, so an
    // existing name (a link too) is never opened.
    const std::filesystem::path folder = final.parent_path().empty() ? "." : final.parent_path();
    const std::string name = (folder / ("." + final.filename().string() + ".XXXXXX.part")).string();
    std::vector<char> temporary(name.begin(), name.end());
    temporary.push_back('\0');
    Descriptor file(::mkostemps(temporary.data(), 5, O_CLOEXEC | O_NOFOLLOW));
    if (file.get() < 0) {
        why = Because(path, errno);
        return false;
    }
    const bool whole = WriteWhole(file.get(), text) && ::fsync(file.get()) == 0;
    const int failed = errno;
    if (!file.Close() || !whole || ::rename(temporary.data(), path.c_str()) != 0) {
        why = Because(path, whole ? errno : failed);
        ::unlink(temporary.data());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        (void)::fsync(directory.get());
    return true;
}
