#pragma once
// An ordinary user for the tests that run the utility without root: a system
// user with a group of its own, made for one run (useradd) and removed
// after it (userdel), and the step that turns a root process into it for
// good, with no capability left.

#include <sys/types.h>

#include <optional>
#include <string>

namespace ordinary {

struct User {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Makes the user (no home, no login shell); nothing when useradd fails.
std::optional<User> Make(const std::string& name);
bool Remove(const User& user);

// Makes the process that user: its groups, then its group and user ids, all
// three of each; "" when done, else what failed.  A process that has left
// root this way holds no capability (checked here too) and cannot return.
std::string Become(const User& user);

// The capability sets of this process from /proc/self/status ("CapInh",
// "CapPrm", "CapEff", "CapAmb"): true when every one of them is empty.
bool HoldsNoCapability();

// The file capabilities of a program as getcap prints them ("" for none).
std::string FileCapabilities(const std::string& program);

}  // namespace ordinary
