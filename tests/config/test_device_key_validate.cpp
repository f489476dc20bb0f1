// The key check: what each form of typed key becomes, and how a refused key
// is reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "config/DeviceKeyValidate.h"
#include "support/RecordingReporter.h"

namespace {

// Checks DeviceKeyValidate. On success it returns 0 and writes 64 lower-case hex digits into the
// caller's buffer. On failure it returns 0xFFFF after a status line and an error box, and writes
// nothing. An all-hex text of even length up to 64 is lower-cased and padded with '0' to 64
// digits. A text that is not all hex, up to 32 characters, becomes the two hex digits of each
// character's byte, padded the same way. Output marks every byte with '#' so that any write,
// including one into the guard byte, shows.
constexpr std::uint16_t Failure = 0xFFFF;
constexpr const char* Tag = "<DeviceKeyValidate()> ";

// A caller's output buffer of 65 bytes and a guard byte after it, filled
// with a mark so that every byte written can be seen.
struct Output {
    char bytes[66];
    Output() { std::fill(std::begin(bytes), std::end(bytes), '#'); }
    std::string Digits() const { return std::string(bytes, 64); }
    bool Untouched() const
    {
        return std::all_of(std::begin(bytes), std::end(bytes), [](char c) { return c == '#'; });
    }
};

TEST(DeviceKeyValidate, AcceptedKeysComeBackAs64LowerCaseDigits)
{
    struct Case {
        const char* what;
        std::string typed;
        std::string canonical;
    };
    const Case cases[] = {
        {"64 upper-case hex digits",
         "00112233445566778899AABBCCDDEEFF0123456789ABCDEFFEDCBA9876543210",
         "00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210"},
        {"four hex digits", "aB1f", "ab1f" + std::string(60, '0')},
        {"empty text", "", std::string(64, '0')},
        {"32 characters, not all hex", "Door key for the lab, no 1 hex!?",
         "446f6f72206b657920666f7220746865206c61622c206e6f203120686578213f"},
        {"three characters, not all hex", "k#y", "6b2379" + std::string(58, '0')},
        {"hex digits with one other character", "0123456789abcdeg",
         "30313233343536373839616263646567" + std::string(32, '0')},
    };
    // Worked example: "k#y" is not all hex, so each of its three characters gives two digits, six
    // in all, and 58 zeros fill the rest to 64. A single non-hex character is enough to switch the
    // whole text to this form.
    for (const Case& c : cases) {
        RecordingReporter reporter;
        Output output;
        EXPECT_EQ(DeviceKeyValidate(reporter, c.typed.data(), c.typed.size(), output.bytes, 64), 0)
            << c.what;
        EXPECT_EQ(output.Digits(), c.canonical) << c.what;
        EXPECT_EQ(output.bytes[64], '#') << c.what << ": the 65th byte is the caller's";
        EXPECT_EQ(reporter.Count(), 0u) << c.what;
    }
}

TEST(DeviceKeyValidate, RefusedKeysAreReportedAndLeaveTheOutputAlone)
{
    struct Case {
        const char* what;
        std::string typed;
        std::size_t capacity;
        const char* statusText;
        const char* boxText;
        const char* caption;
    };
    const Case cases[] = {
        {"63 hex digits", std::string(63, 'A'), 64, "Invalid Key Length!", "Odd HEX Key Length!",
         "INVALID HEX KEY LENGTH!"},
        {"three hex digits", "abc", 64, "Invalid Key Length!", "Odd HEX Key Length!",
         "INVALID HEX KEY LENGTH!"},
        {"33 characters, not all hex", std::string(32, 'z') + "!", 64,
         "Invalid ASCII Key Length!", "Invalid ASCII Key Length!", "INVALID ASCII KEY LENGTH!"},
        {"64 characters, not all hex", std::string(63, '0') + "x", 64,
         "Invalid ASCII Key Length!", "Invalid ASCII Key Length!", "INVALID ASCII KEY LENGTH!"},
        {"65 hex digits", std::string(65, 'a'), 64, "Invalid Key Length!", "Invalid Key Length!",
         "INVALID KEY LENGTH!"},
        {"65 other characters", std::string(65, 'z'), 64, "Invalid Key Length!",
         "Invalid Key Length!", "INVALID KEY LENGTH!"},
        {"room for only 63", "abcd", 63, "Invalid Key Length!", "Invalid Key Length!",
         "INVALID KEY LENGTH!"},
    };
    for (const Case& c : cases) {
        RecordingReporter reporter;
        Output output;
        EXPECT_EQ(DeviceKeyValidate(reporter, c.typed.data(), c.typed.size(), output.bytes,
                                    c.capacity),
                  Failure)
            << c.what;
        // Every refusal leaves all 66 bytes marked. An odd count of hex digits gets a status text
        // different from its box text. Text that is not all hex fails above 32 characters. More
        // than 64 characters, or room for fewer than 64, fails the general length check whatever
        // the text holds.
        EXPECT_TRUE(output.Untouched()) << c.what;
        EXPECT_EQ(reporter.Calls(), (std::vector<ReportCall>{
                                        ReportCall::Status(Tag, c.statusText),
                                        ReportCall::Error(Tag, c.boxText, c.caption)}))
            << c.what;
    }
}

TEST(DeviceKeyValidate, OnlyTheGivenLengthOfTheTextIsLookedAt)
{
    // The text goes on past the length the caller gave; those characters
    // neither make it an ASCII key nor end up in it.
    const char typed[] = "abcdXYZ";
    RecordingReporter reporter;
    Output output;
    // With a length of 4 only "abcd" is seen, which is all hex and so padded as a hex key.
    // Counting "XYZ" would have made it an ASCII key.
    ASSERT_EQ(DeviceKeyValidate(reporter, typed, 4, output.bytes, 64), 0);
    EXPECT_EQ(output.Digits(), "abcd" + std::string(60, '0'));
}

}  // namespace
