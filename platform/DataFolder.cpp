/*
 * Works out the per-user data folder from XDG_DATA_HOME or HOME and makes it the working
 * directory. DataFolderPath only builds the path text, while EnterDataFolder reads the
 * environment, creates the folder and each missing parent from the root down with mode 0700, then
 * changes into it, putting the first failure in error.
 */
#include "platform/DataFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kFolderName = "relvanta-utility";

// Makes one folder with mode 0700 unless it exists; fails when the path is
// there but is not a folder.
bool MakePrivateFolder(const std::string& path, std::string& error)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    // errno is saved before stat can change it; a path that exists as something other than a
    // folder is reported as ENOTDIR.
    const int made = errno;
    struct stat info {};
    if (made == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    error = "cannot make the folder " + path + ": " + std::strerror(made == EEXIST ? ENOTDIR : made);
    return false;
}

// Makes the folder and every missing parent of it, each with mode 0700.
bool MakeFolderWithParents(const std::string& path, std::string& error)
{
    // The search starts at index 1 so a leading slash gives no empty prefix: for
    // /home/u/.local/share/x it makes /home, /home/u, /home/u/.local and /home/u/.local/share in
    // turn, and the ones that exist already pass through the EEXIST check.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (!MakePrivateFolder(path.substr(0, slash), error))
            return false;
    }
    return MakePrivateFolder(path, error);
}

}  // namespace

std::string DataFolderPath(const char* xdgDataHome, const char* home)
{
    // A relative or empty XDG_DATA_HOME is ignored, so HOME is used instead.
    if (xdgDataHome && xdgDataHome[0] == '/')
        return std::string(xdgDataHome) + "/" + kFolderName;
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share/" + kFolderName;
    return "";
}

bool EnterDataFolder(std::string& error)
{
    const std::string folder = DataFolderPath(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (folder.empty()) {
        error = "no data folder: neither XDG_DATA_HOME nor HOME is an absolute path";
        return false;
    }
    if (!MakeFolderWithParents(folder, error))
        return false;
    if (chdir(folder.c_str()) != 0) {
        error = "cannot enter the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
