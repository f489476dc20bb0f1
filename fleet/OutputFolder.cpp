#include "fleet/OutputFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// The folder without trailing slashes, which would make the system follow
// a link that ends the path.
std::string Trimmed(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string Octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Makes the folder and every missing folder above it, each with mode 0700:
// a folder made for the logs is its user's alone, wherever it stands.
bool MakeFolders(const std::filesystem::path& folder, std::string& why)
{
    std::filesystem::path made;
    for (const std::filesystem::path& part : folder) {
        made /= part;
        if (part.empty() || part == "/" || part == "." || part == "..")
            continue;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            why = "cannot make the folder " + made.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

std::string PrepareOutputFolder(const std::string& given, uid_t user)
{
    const std::string folder = Trimmed(given);
    struct stat facts {};
    if (::lstat(folder.c_str(), &facts) != 0) {
        if (errno != ENOENT)
            return "cannot look at the folder " + given + ": " + std::strerror(errno);
        std::string why;
        if (!MakeFolders(folder, why))
            return why;
        if (::lstat(folder.c_str(), &facts) != 0)
            return "cannot look at the folder " + given + ": " + std::strerror(errno);
    }
    if (S_ISLNK(facts.st_mode))
        return "the folder " + given + " is a symbolic link; name the folder itself";
    if (!S_ISDIR(facts.st_mode))
        return given + " is not a folder";
    if (facts.st_uid != user)
        return "the folder " + given + " belongs to another user (uid " +
               std::to_string(facts.st_uid) + "); name a folder of your own";
    if (facts.st_mode & (S_IWGRP | S_IWOTH))
        return "the folder " + given + " can be written by others (mode " +
               Octal(facts.st_mode) + "); make it yours alone (chmod go-w)";
    return "";
}
