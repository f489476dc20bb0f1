#pragma once
// A commissioning plan on disk.  Reading takes a regular file of at most
// PlanFileLimit bytes, and nothing else (a device, a pipe or a huge file
// would hold the program up or fill its memory).  Writing never touches the
// file until the whole plan is on disk: the text goes into a fresh private
// file beside it (created exclusively, mode 0600, never a name used before),
// is synced and takes the file's name; a symbolic link in the file's place
// is refused, not followed or replaced.

#include <cstddef>
#include <string>

constexpr std::size_t PlanFileLimit = 16 * 1024 * 1024;

// The file's bytes; false, with why, when it is missing, unreadable, not a
// regular file or larger than the limit.
bool ReadPlanFileText(const std::string& path, std::string& text, std::string& why);

// False, with why, when the path is a symbolic link or the plan could not
// be written whole; the file is then as it was.
bool WritePlanFileText(const std::string& path, const std::string& text, std::string& why);
