#pragma once
// What a terminal program asks the system about its own limits: the size
// of the terminal it writes to, and how many files it may hold open (raised
// as far as the system lets it).

#include <optional>

struct TerminalSize {
    int columns = 0;
    int rows = 0;
};

// The size of the terminal behind the descriptor; none when it is no
// terminal or does not say.
std::optional<TerminalSize> TerminalSizeOf(int descriptor);

// Raises the program's soft limit of open files to its hard limit and
// returns the limit now in force; none when the system does not say.
std::optional<long> RaiseOpenFileLimit();
