// Texts from the network as a terminal shows them: no control character
// passes raw, printable text (UTF-8 included) stays as it is, and lines are
// cut to the terminal's width and height without splitting a character.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fleet/TerminalRunView.h"
#include "fleet/TerminalText.h"

namespace {

struct PrintableCase {
    std::string text;
    std::string shown;
};

TEST(TerminalText, ControlCharactersAreShownEscaped)
{
    const PrintableCase cases[] = {
        {"Lobby", "Lobby"},
        {"", ""},
        {"Door\nFAKE: done", "Door\\nFAKE: done"},
        {"\x1b[2J\x1b]0;x\x07", "\\x1b[2J\\x1b]0;x\\x07"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        // C1 as UTF-8 (CSI, NEL) and as single bytes.
        {"a\xc2\x9b" "31m", "a\\xc2\\x9b31m"},
        {"\xc2\x85", "\\xc2\\x85"},
        {"\x9b" "1m", "\\x9b1m"},
        // Printable UTF-8 stays; bytes that are no UTF-8 are escaped.
        {"Caf\xc3\xa9 \xc2\xa0", "Caf\xc3\xa9 \xc2\xa0"},
        {"T\xfcr", "T\\xfcr"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
    };
    for (const PrintableCase& c : cases)
        EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

TEST(TerminalText, NoControlByteSurvives)
{
    std::string every;
    for (int byte = 0; byte < 256; ++byte)
        every += static_cast<char>(byte);
    for (unsigned char c : Printable(every + "\xc2\x80\xc2\x9f"))
        EXPECT_TRUE(c >= 0x20 && c != 0x7F && c < 0x80) << int(c);
}

TEST(TerminalText, DeviceLabelEscapesEveryText)
{
    DeviceRecord device;
    device.DevName = "Evil\nrelvanta-fleet: \x1b[1mdone";
    device.IPAddr = "198.18.1.1";
    device.MacAddr = "02:52\r";
    EXPECT_EQ(DeviceLabel(device),
              "\"Evil\\nrelvanta-fleet: \\x1b[1mdone\" 198.18.1.1 02:52\\r");
}

struct FitCase {
    std::string text;
    std::size_t columns;
    std::string fitted;
};

TEST(TerminalText, FitColumnsCutsBetweenCharacters)
{
    const FitCase cases[] = {
        {"abcdef", 4, "abcd"},
        {"abc", 10, "abc"},
        {"abc", 0, ""},
        {"\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9"},
        {"a\xe2\x82\xac" "b", 2, "a\xe2\x82\xac"},
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(FitColumns(c.text, c.columns), c.fitted) << c.text << " " << c.columns;
}

struct TerminalCase {
    std::size_t lines;
    std::optional<TerminalSize> size;
    std::vector<std::string> drawn;
};

TEST(TerminalText, ProgressFitsTheTerminalsWidthAndHeight)
{
    const TerminalCase cases[] = {
        // No size known: every line whole.
        {3, std::nullopt, {"device 1: loading 10%", "device 2: loading 10%", "device 3: loading 10%"}},
        // Wide and tall enough.
        {2, TerminalSize{80, 24}, {"device 1: loading 10%", "device 2: loading 10%"}},
        // Narrow: cut one column short of the width.
        {2, TerminalSize{11, 24}, {"device 1: ", "device 2: "}},
        // Low: rows - 2 lines, the last saying how many more.
        {5, TerminalSize{80, 5}, {"device 1: loading 10%", "device 2: loading 10%", "... and 3 more"}},
        {3, TerminalSize{80, 5}, {"device 1: loading 10%", "device 2: loading 10%", "device 3: loading 10%"}},
        {4, TerminalSize{80, 2}, {"... and 4 more"}},
    };
    for (const TerminalCase& c : cases) {
        std::vector<std::string> lines;
        for (std::size_t i = 1; i <= c.lines; ++i)
            lines.push_back("device " + std::to_string(i) + ": loading 10%");
        EXPECT_EQ(FitTerminal(lines, c.size), c.drawn)
            << c.lines << " lines on " << (c.size ? c.size->columns : 0) << "x"
            << (c.size ? c.size->rows : 0);
    }
}

}  // namespace
