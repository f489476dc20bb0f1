#pragma once
// Files the program writes for its operator alone (saved event logs, the
// status log): a new file gets mode 0600 whatever the umask, and an existing
// one that group or others could read or write loses those bits when it is
// written anew.

#include <cstdio>
#include <string>

// Creates the file, or empties an existing one, for binary writing, as
// fopen(path, "wb") does; null, with errno set, when it cannot be opened.
std::FILE* CreatePrivateFile(const std::string& path);
