#pragma once
// The per-user data folder the program starts in when it is started from the
// desktop's menu: the freedesktop data directory for the program.

#include <string>

// $XDG_DATA_HOME/relvanta-utility when XDG_DATA_HOME is an absolute path,
// otherwise $HOME/.local/share/relvanta-utility; empty when HOME is not set
// either.  The arguments are the variables' values (null when unset).
std::string DataFolderPath(const char* xdgDataHome, const char* home);

// Makes the data folder of the current environment (mode 0700, and its
// missing parents 0700 too) and makes it the working directory.  On failure
// returns false and says why in `error`.
bool EnterDataFolder(std::string& error);
