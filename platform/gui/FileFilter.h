#pragma once
// File-box filters: the program writes them the Windows way, pairs of
// description and patterns separated by '|' ("Hex Files (*.hex)|*.hex|All
// Files (*.*)|*.*||"); Qt's file dialog wants "Hex Files (*.hex);;All Files
// (*)".  Plain text work, free of Qt.

#include <string>

std::string ToQtFileFilter(const std::string& windowsFilter);
