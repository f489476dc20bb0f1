#pragma once
// The message mode decides whether a report shows the name of the routine
// that made it: Friendly shows the text alone, Verbose the tag and the text.

#include <string>

enum MessageModeValue : int { Friendly = 0, Verbose = 1 };

inline std::string DisplayedText(int mode, const std::string& tag, const std::string& text)
{
    return mode == Verbose ? tag + text : text;
}
