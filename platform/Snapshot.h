#pragma once
// Pictures of the program's windows, for its documentation: a created
// dialog rendered to a PNG file, menu bar included.

#include <string>

class Dialog;

bool SaveWindowImage(const Dialog& dialog, const std::string& path);
