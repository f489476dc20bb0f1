// Fuzz target: the pending-key file's reader on arbitrary file contents.
// A text it takes must come back entry for entry when written and read
// again; a text it refuses leaves no entry and says why.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "discovery/PendingKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    PendingKeys keys;
    std::string why;
    if (!keys.Read(text, why)) {
        if (!keys.Empty() || why.empty())
            std::abort();
        return 0;
    }
    const std::string written = keys.Text();
    PendingKeys again;
    if (!again.Read(written, why) || again.Text() != written)
        std::abort();
    return 0;
}
