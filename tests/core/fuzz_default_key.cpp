// Fuzz target: the text of the default device key file.  Whatever the file
// holds, reading it stays inside the text, and an accepted key is 64
// lower-case hexadecimal digits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/DefaultKeyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto key = DefaultKeyFile::Parse(text);
    if (key) {
        if (key->size() != 64)
            std::abort();
        for (char c : *key)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                std::abort();
    }
    return 0;
}
