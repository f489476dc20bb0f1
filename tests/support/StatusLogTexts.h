#pragma once
// The lines of the status log (OVDs.Log in the working directory) without
// their date and time, for tests that read what the program reported.

#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

inline std::vector<std::string> StatusLogTexts()
{
    // Each line starts with "YYYY/MM/DD HH:MM:SS ".
    constexpr std::size_t StampLength = 20;
    std::vector<std::string> texts;
    std::istringstream lines(ReadWholeFile("OVDs.Log"));
    for (std::string line; std::getline(lines, line);)
        texts.push_back(line.size() >= StampLength ? line.substr(StampLength) : line);
    return texts;
}
