#pragma once
// Texts that came from the network (device names, replies, addresses) as a
// line for a person's terminal: every control character (C0, DEL, C1)
// shown as an escape in plain letters, so that no such text can move the
// cursor, recolour the screen or start a line of its own.

#include <cstddef>
#include <string>
#include <vector>

#include "core/DeviceRecord.h"

// The text with each control character written as \n, \r, \t or \xHH, a
// backslash as \\, and each byte that is not part of valid UTF-8 as \xHH;
// a C1 character written in UTF-8 shows both its bytes (\xc2\x9b).
std::string Printable(const std::string& text);

// The text cut to at most `columns` characters (counting a UTF-8
// sequence as one), never inside a sequence.
std::string FitColumns(const std::string& text, std::size_t columns);

// A device as a person names it in a message: "name" IP MAC, escaped.
std::string DeviceLabel(const DeviceRecord& device);

// The texts one after another with `between` between them ("a; b").
std::string Joined(const std::vector<std::string>& texts, const std::string& between);
