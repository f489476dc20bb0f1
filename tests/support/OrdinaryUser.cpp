/*
 * Creates and removes a throwaway system user through useradd and userdel, and permanently turns a
 * root process into that user. Become drops groups, then the group ids, then the user ids. It then
 * confirms that root cannot be regained and that /proc shows no capabilities. FileCapabilities
 * runs getcap through a shell and returns its text.
 */
#include "support/OrdinaryUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace ordinary {

namespace {

// The standard output of a shell command, or "" when it could not run.
std::string Output(const std::string& command)
{
    // The result is empty both when popen fails and when the command prints nothing. The command's
    // exit status is discarded.
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

}  // namespace

std::optional<User> Make(const std::string& name)
{
    const std::string command = "useradd --system --user-group --no-create-home --home-dir /nonexistent"
                                " --shell /usr/sbin/nologin '" + name + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    // The uid and gid that useradd chose are read back from the password database.
    const passwd* entry = ::getpwnam(name.c_str());
    if (!entry)
        return std::nullopt;
    return User{name, entry->pw_uid, entry->pw_gid};
}

bool Remove(const User& user)
{
    return std::system(("userdel '" + user.name + "' >/dev/null 2>&1").c_str()) == 0;
}

std::string Become(const User& user)
{
    if (user.uid == 0)
        return "the user is root";
    // This order is required. initgroups and setresgid need root, so they must come before the
    // user ids are dropped; once setresuid runs, no group can be changed.
    if (::initgroups(user.name.c_str(), user.gid) != 0)
        return "initgroups failed";
    if (::setresgid(user.gid, user.gid, user.gid) != 0)
        return "setresgid failed";
    if (::setresuid(user.uid, user.uid, user.uid) != 0)
        return "setresuid failed";
    // Because all three user ids were set, the saved id is no longer root either, so this call
    // succeeding means the drop did not hold.
    if (::setuid(0) == 0)
        return "the process could become root again";
    // A change of ids leaves the process undumpable, unlike one the user
    // starts: debuggers and LeakSanitizer could no longer attach to it.
    if (::prctl(PR_SET_DUMPABLE, 1) != 0)
        return "the process cannot be made dumpable again";
    if (!HoldsNoCapability())
        return "capabilities are left after leaving root";
    return "";
}

bool HoldsNoCapability()
{
    std::ifstream status("/proc/self/status");
    int empty = 0;
    for (std::string line; std::getline(status, line);) {
        for (const char* set : {"CapInh:", "CapPrm:", "CapEff:", "CapAmb:"}) {
            if (line.rfind(set, 0) != 0)
                continue;
            // After the prefix, only zeros and blanks may follow. For example
            // "CapEff:\t0000000000000000" counts as empty, and any other hex digit returns false.
            if (line.find_first_not_of("0 \t", std::string(set).size()) != std::string::npos)
                return false;
            ++empty;
        }
    }
    // All four sets must be found. A status file missing one of these lines counts as not empty.
    return empty == 4;
}

std::string FileCapabilities(const std::string& program)
{
    return Output("getcap '" + program + "' 2>&1");
}

}  // namespace ordinary
