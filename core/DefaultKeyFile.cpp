// Reading the default device key file.

#include "core/DefaultKeyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::size_t KeyDigits = 64;
// Permission bits a key file may have: read and write for its owner.
constexpr mode_t AllowedMode = S_IRUSR | S_IWUSR;

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The digit in lower case, or 0 for a character that is not a hex digit.
char LowerHexDigit(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
        return c;
    if (c >= 'A' && c <= 'F')
        return static_cast<char>(c - 'A' + 'a');
    return 0;
}

// Closes the descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> DefaultKeyFile::Parse(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsWhiteSpace(text[begin]))
        ++begin;
    while (end > begin && IsWhiteSpace(text[end - 1]))
        --end;
    if (end - begin != KeyDigits)
        return std::nullopt;
    std::string key(KeyDigits, '0');
    for (std::size_t i = 0; i < KeyDigits; ++i) {
        const char digit = LowerHexDigit(text[begin + i]);
        if (digit == 0)
            return std::nullopt;
        key[i] = digit;
    }
    return key;
}

DefaultKeyFile::Fault DefaultKeyFile::Read(std::string& key, const std::string& path)
{
    // Non-blocking, so that a pipe in the file's place cannot hold the
    // program up before it is found not to be a regular file.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        return errno == ENOENT ? Fault::Missing : Fault::Unreadable;

    // The opened file itself is examined, not the name, so the file checked
    // is the file read.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return Fault::Unreadable;
    if (!S_ISREG(status.st_mode))
        return Fault::NotRegular;
    if ((status.st_mode & 0777 & ~AllowedMode) != 0)
        return Fault::TooOpen;

    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fault::Unreadable;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > MaxFileSize)
            return Fault::Malformed;
    }

    std::optional<std::string> parsed = Parse(text);
    if (!parsed)
        return Fault::Malformed;
    key = std::move(*parsed);
    return Fault::None;
}
