// Fuzz target for the log stream as the workstation stores it: an arbitrary
// sequence of received blocks (each input byte pair gives a block length,
// the rest of the input is cut into blocks of those lengths, at most 2047
// bytes each).  Every block is appended until one holds the end marker
// before its first zero byte; the file must then hold exactly the bytes
// appended, and its reported size must be theirs.  Each input starts with
// a fresh file, removed again at its end.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "monitor/LogFileStream.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const std::string& FilePath()
{
    static const std::string path = "/tmp/rv-fuzz-log-" + std::to_string(::getpid()) + ".Log";
    return path;
}

std::string ReadAll(const std::string& path)
{
    std::string data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            data.append(buffer, n);
        std::fclose(f);
    }
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t blocks = data[0] % 16 + 1;
    ++data;
    --size;
    if (size < 2 * blocks)
        return 0;
    const std::uint8_t* lengths = data;
    data += 2 * blocks;
    size -= 2 * blocks;

    LogFileStream file;
    Check(file.Create(FilePath()));
    Check(file.Size() == 0);
    std::string expected;
    bool ended = false;
    for (std::size_t b = 0; b < blocks && size > 0 && !ended; ++b) {
        std::size_t n = (lengths[2 * b] | lengths[2 * b + 1] << 8) % 2047 + 1;
        if (n > size)
            n = size;
        const char* block = reinterpret_cast<const char*>(data);
        Check(file.Append(block, n));
        expected.append(block, n);
        Check(file.Size() == static_cast<long>(expected.size()));

        const std::string_view text(block, strnlen(block, n));
        ended = file.HoldsEndMarker(block, n);
        Check(ended == (text.find("END OF LOG FILE\n") != std::string_view::npos));
        data += n;
        size -= n;
    }
    const long stored = file.Size();
    Check(file.Close());
    Check(ReadAll(FilePath()) == expected);
    const std::string saved = LogFileStream::SavedText(FilePath(), stored);
    Check(saved == "Saved Log File To =" + FilePath() + ",=" + std::to_string(stored) + ", CLOSED!");
    std::remove(FilePath().c_str());
    return 0;
}
