#pragma once
// The deployment's default device key file as tests make it: a key of their
// own, and a writer of OVDsDefault.Key in the working directory with the mode
// a test asks for.

#include <sys/stat.h>

#include <cstdio>
#include <string>

inline const std::string TestDefaultKey =
    "0f1e2d3c4b5a69788796a5b4c3d2e1f000112233445566778899aabbccddeeff";

// Writes the text as OVDsDefault.Key in the working directory, replacing an
// earlier file, and gives it the mode.
inline void WriteDefaultKeyFile(const std::string& text, mode_t mode = 0600)
{
    const char* name = "OVDsDefault.Key";
    std::remove(name);
    if (FILE* file = std::fopen(name, "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    ::chmod(name, mode);
}
