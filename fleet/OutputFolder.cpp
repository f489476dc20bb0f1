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

}  // namespace

std::string PrepareOutputFolder(const std::string& given, uid_t user)
{
    const std::string folder = Trimmed(given);
    struct stat facts {};
    if (::lstat(folder.c_str(), &facts) != 0) {
        if (errno != ENOENT)
            return "cannot look at the folder " + given + ": " + std::strerror(errno);
        const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
        std::error_code ignored;
        if (!parent.empty())
            std::filesystem::create_directories(parent, ignored);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot make the folder " + given + ": " + std::strerror(errno);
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
