#include "discovery/PendingKeys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* Heading = "# relvanta pending keys 1";

bool Plain(unsigned char c)
{
    return c > ' ' && c < 0x7F && c != '%';
}

std::string Escaped(const std::string& text)
{
    static const char* const digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (Plain(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    // An empty text still takes a place on the line.
    return out.empty() ? "%" : out;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool Unescaped(const std::string& word, std::string& text)
{
    text.clear();
    if (word == "%")
        return true;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            text += word[i];
            continue;
        }
        if (i + 2 >= word.size())
            return false;
        const int high = HexValue(word[i + 1]);
        const int low = HexValue(word[i + 2]);
        if (high < 0 || low < 0)
            return false;
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string Folder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

std::string PendingKeys::PathBeside(const std::string& recordPath)
{
    const std::string suffix = ".OVDS";
    if (recordPath.size() > suffix.size() &&
        recordPath.compare(recordPath.size() - suffix.size(), suffix.size(), suffix) == 0)
        return recordPath.substr(0, recordPath.size() - suffix.size()) + ".Pending";
    return recordPath + ".Pending";
}

PendingKeys::PendingKeys(std::string path) : path_(std::move(path)) {}

PendingKeys::Identity PendingKeys::IdentityOf(const DeviceRecord& device)
{
    return {device.SerialNum, device.MacAddr};
}

bool PendingKeys::Load(std::string& why)
{
    entries_.clear();
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        if (errno == ENOENT)
            return true;
        why = path_ + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    if (!std::getline(in, line) || line != Heading) {
        why = path_ + ": not a pending-key file";
        return false;
    }
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string serialWord, macWord, serial, mac, word, key;
        std::vector<std::string> keys;
        words >> serialWord >> macWord;
        bool readable = Unescaped(serialWord, serial) && Unescaped(macWord, mac);
        while (words >> word) {
            readable = readable && Unescaped(word, key) && !key.empty();
            keys.push_back(key);
        }
        if (!readable || keys.empty()) {
            why = path_ + ": line " + std::to_string(number) + " is damaged";
            entries_.clear();
            return false;
        }
        entries_[{serial, mac}] = keys;
    }
    return true;
}

bool PendingKeys::Save(std::string& why) const
{
    if (entries_.empty()) {
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
            why = path_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    std::string text = std::string(Heading) + "\n";
    for (const auto& [identity, keys] : entries_) {
        text += Escaped(identity.first) + " " + Escaped(identity.second);
        for (const std::string& key : keys)
            text += " " + Escaped(key);
        text += "\n";
    }
    const std::string temporary = path_ + ".new";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        why = temporary + ": " + std::strerror(errno);
        return false;
    }
    (void)::fchmod(fd, S_IRUSR | S_IWUSR);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    const bool whole = written == text.size() && ::fsync(fd) == 0;
    const int failed = errno;
    ::close(fd);
    if (!whole || ::rename(temporary.c_str(), path_.c_str()) != 0) {
        why = path_ + ": " + std::strerror(whole ? errno : failed);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(Folder(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return true;
}

std::vector<std::string> PendingKeys::KeysOf(const DeviceRecord& device) const
{
    const auto found = entries_.find(IdentityOf(device));
    return found == entries_.end() ? std::vector<std::string>() : found->second;
}

void PendingKeys::Put(const DeviceRecord& device, const std::vector<std::string>& keys)
{
    std::vector<std::string> kept;
    for (const std::string& key : keys)
        if (!key.empty() && std::find(kept.begin(), kept.end(), key) == kept.end())
            kept.push_back(key);
    if (kept.empty())
        entries_.erase(IdentityOf(device));
    else
        entries_[IdentityOf(device)] = kept;
}

void PendingKeys::Remove(const DeviceRecord& device)
{
    entries_.erase(IdentityOf(device));
}
