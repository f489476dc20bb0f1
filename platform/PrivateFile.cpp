#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::FILE* CreatePrivateFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return nullptr;
    // A file that was there keeps its mode through O_TRUNC: take the group's
    // and others' bits away.  A file of another owner cannot be changed; it
    // is written all the same, as the operator asked.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        (void)::fchmod(fd, info.st_mode & S_IRWXU);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int failed = errno;
        ::close(fd);
        errno = failed;
    }
    return file;
}
