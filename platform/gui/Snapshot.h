#pragma once
// Pictures of the program's windows, for its documentation: a created
// dialog, a shown top-level widget, a message box or a file box rendered to
// a PNG file, menu bar included, in a plain frame whose title bar shows the
// window's title.

#include <string>

class Dialog;
class QWidget;

bool SaveWindowImage(const Dialog& dialog, const std::string& path);
bool SaveWindowImage(QWidget& window, const std::string& path);

// A message box as the operator would see it (text, caption, the buttons,
// default button and icon of its flags), rendered to a PNG file without
// waiting for anyone.
bool SaveMessageBoxImage(const std::string& text, const std::string& caption, unsigned flags,
                         const std::string& path);

// An open or save file box as the real operator shows it: Qt's own file
// dialog (the one it shows wherever the desktop offers no file box of its
// own) with the title, filter and initial name the program passes, listing
// the working folder; rendered to a PNG file without waiting for anyone.
enum class FileBoxKind { Open, Save };
bool SaveFileBoxImage(FileBoxKind kind, const std::string& title, const std::string& filter,
                      const std::string& initialName, const std::string& path);
