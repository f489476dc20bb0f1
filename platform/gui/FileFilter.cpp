// File-box filter conversion.

#include "platform/gui/FileFilter.h"

#include <vector>

namespace {

// Empty parts are kept. For example, "a||b" gives "a", "", "b", a trailing separator gives a
// trailing empty part, and empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string Trim(const std::string& text)
{
    // Only spaces are trimmed, not tabs, and text made only of spaces becomes empty.
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// The description without a pattern list in brackets at its end.
std::string Description(const std::string& text)
{
    std::string description = Trim(text);
    if (!description.empty() && description.back() == ')') {
        // The last '(' is used, so "Hex Files (*.hex)" becomes "Hex Files".
        size_t open = description.rfind('(');
        if (open != std::string::npos)
            description = Trim(description.substr(0, open));
    }
    return description;
}

std::string Patterns(const std::string& text)
{
    std::string patterns;
    for (const std::string& part : Split(text, ';')) {
        std::string pattern = Trim(part);
        if (pattern.empty())
            continue;
        // "*.*" becomes Qt's "*". Patterns are joined by spaces, and when there are none the
        // result is "*".
        if (pattern == "*.*")
            pattern = "*";
        if (!patterns.empty())
            patterns += ' ';
        patterns += pattern;
    }
    return patterns.empty() ? "*" : patterns;
}

}  // namespace

std::string ToQtFileFilter(const std::string& windowsFilter)
{
    // Text with no '|' is returned as it stands.
    if (windowsFilter.find('|') == std::string::npos)
        return windowsFilter;
    const std::vector<std::string> parts = Split(windowsFilter, '|');
    std::string filter;
    // Parts are read in pairs, and the first empty description ends the list, as the closing "||"
    // does. Example: "Hex Files (*.hex)|*.hex|All Files (*.*)|*.*||" becomes "Hex Files
    // (*.hex);;All Files (*)".
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;
        std::string description = Description(parts[i]);
        std::string entry = (description.empty() ? std::string() : description + " ") + "(" +
                            Patterns(parts[i + 1]) + ")";
        if (!filter.empty())
            filter += ";;";
        filter += entry;
    }
    return filter;
}
