#pragma once
// Pictures of the program's windows, for its documentation: a created
// dialog rendered to a PNG file, menu bar included.

#include <string>

class Dialog;

bool SaveWindowImage(const Dialog& dialog, const std::string& path);

// A message box as the operator would see it (text, caption, the buttons
// and icon of its flags), rendered to a PNG file without waiting for anyone.
bool SaveMessageBoxImage(const std::string& text, const std::string& caption, unsigned flags,
                         const std::string& path);
