// The status log file: line format, cut, restart size, failures, and lines
// written from two threads at once.

#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <thread>

#include "core/StatusLog.h"
#include "support/TempDir.h"

namespace {

// Fixes the clock so every line starts with the same 20 characters, "2026/12/16 10:37:56 ", and
// sizes can be counted exactly.
LocalTime FixedTime()
{
    LocalTime t;
    t.year = 2026; t.month = 12; t.day = 16;
    t.hour = 10; t.minute = 37; t.second = 56;
    return t;
}

class StatusLogTest : public ::testing::Test {
protected:
    void SetUp() override { SetLocalTimeSource(FixedTime); }
    // Clearing the time source after each test keeps the fixed time from reaching tests outside
    // this fixture.
    void TearDown() override { SetLocalTimeSource({}); }
    TempWorkDir dir;
};

TEST_F(StatusLogTest, LineIsDateTimeTextAndLineFeed)
{
    EXPECT_EQ(StatusLog::FormatLine(FixedTime(), "Initialized Ok!"),
              "2026/12/16 10:37:56 Initialized Ok!\n");
}

TEST_F(StatusLogTest, LongReportIsCutToTheLineLimit)
{
    const std::string report(1500, 'x');
    const std::string line = StatusLog::FormatLine(FixedTime(), report);
    // The 20-character stamp plus 1001 report characters gives 1021, and the line feed is still
    // added after the cut, making 1022.
    EXPECT_EQ(line.size(), 1021u + 1u);
    EXPECT_EQ(line.substr(20, 1001), std::string(1001, 'x'));
    EXPECT_EQ(line.back(), '\n');
}

TEST_F(StatusLogTest, FirstReportReplacesTheFileAndEachLineReachesTheDisk)
{
    {
        // A file left by an earlier run; the first Write must replace it, not append to it.
        FILE* old = std::fopen("OVDs.Log", "wb");
        std::fputs("left over from the last run\n", old);
        std::fclose(old);
    }
    StatusLog log;
    const StatusLog::Outcome first = log.Write("Initialized Ok!");
    EXPECT_EQ(first.kind, StatusLog::Outcome::Written);
    // 36 is the 20-character stamp, 15 for "Initialized Ok!" and one line feed; the second line,
    // with a 14-character text, adds 35.
    EXPECT_EQ(first.size, 36);
    // Read while the log is still open: nothing may wait in a buffer.
    EXPECT_EQ(ReadWholeFile("OVDs.Log"), "2026/12/16 10:37:56 Initialized Ok!\n");

    const StatusLog::Outcome second = log.Write("Scan Complete!");
    EXPECT_EQ(second.size, 36 + 35);
}

// Reports name devices and addresses: the log is its owner's alone, even
// where an earlier file was open to all.
TEST_F(StatusLogTest, TheFileIsItsOwnersAlone)
{
    WriteFile("OVDs.Log", "left over from the last run\n");
    // Opens the old file to everyone, so the test shows that Write leaves it with mode 0600 rather
    // than keeping the old mode.
    ASSERT_EQ(::chmod("OVDs.Log", 0666), 0);
    StatusLog log;
    ASSERT_EQ(log.Write("Initialized Ok!").kind, StatusLog::Outcome::Written);
    struct stat info {};
    ASSERT_EQ(::stat("OVDs.Log", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StatusLogTest, RestartsEmptyOnceTheFileReachesTheRestartSize)
{
    StatusLog log;
    // 20 + 979 + 1 makes each line exactly 1000 bytes, so the 1000th line brings the file to
    // 1,000,000.
    const std::string report(979, 'r');  // 1000 bytes a line
    for (int i = 0; i < 999; ++i)
        ASSERT_EQ(log.Write(report).size, (i + 1) * 1000L);

    // The line that reaches 1,000,000 bytes closes the file ...
    const StatusLog::Outcome full = log.Write(report);
    EXPECT_EQ(full.kind, StatusLog::Outcome::Written);
    // A size of -1 reports that this line closed the file after reaching the restart size.
    EXPECT_EQ(full.size, -1);
    EXPECT_FALSE(log.IsOpen());

    // ... and the next line starts a new, empty file.
    const StatusLog::Outcome fresh = log.Write("after");
    // 26 is 20 + 5 + 1, one line alone, which shows that the new file started empty.
    EXPECT_EQ(fresh.size, 26);
    EXPECT_EQ(ReadWholeFile("OVDs.Log"), "2026/12/16 10:37:56 after\n");
}

TEST_F(StatusLogTest, CreateFailureIsReportedAndRetriedAtTheNextReport)
{
    mkdir("sub", 0700);
    StatusLog log("sub/OVDs.Log");
    // With the directory gone the file cannot be created; Write reports this, stays closed and
    // tries to create the file again on the next call.
    rmdir("sub");
    EXPECT_EQ(log.Write("lost").kind, StatusLog::Outcome::CreateFailed);
    EXPECT_FALSE(log.IsOpen());

    mkdir("sub", 0700);
    EXPECT_EQ(log.Write("kept").kind, StatusLog::Outcome::Written);
    EXPECT_EQ(ReadWholeFile("sub/OVDs.Log"), "2026/12/16 10:37:56 kept\n");
}

TEST_F(StatusLogTest, WriteFailureClosesTheFile)
{
    // Opening /dev/full succeeds but every write to it fails for lack of space, which is what
    // drives the WriteFailed outcome.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is missing or not writable on this machine";
    StatusLog log("/dev/full");
    EXPECT_EQ(log.Write("no room").kind, StatusLog::Outcome::WriteFailed);
    EXPECT_FALSE(log.IsOpen());
}

TEST_F(StatusLogTest, LinesFromTwoThreadsNeverInterleave)
{
    StatusLog log;
    // 4000 lines of 121 bytes make 484,000 bytes, below the 1,000,000 restart size, so no restart
    // drops lines before the count is checked.
    const int perThread = 2000;
    auto writer = [&](char c) {
        for (int i = 0; i < perThread; ++i)
            log.Write(std::string(100, c));
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();

    const std::string data = ReadWholeFile("OVDs.Log");
    size_t lines = 0, pos = 0;
    while (pos < data.size()) {
        const size_t end = data.find('\n', pos);
        ASSERT_NE(end, std::string::npos);
        // Skips the 20-character stamp; a line mixed from both threads would show a body of the
        // wrong length or with both letters.
        const std::string body = data.substr(pos + 20, end - pos - 20);
        ASSERT_TRUE(body == std::string(100, 'a') || body == std::string(100, 'b')) << body;
        ++lines;
        pos = end + 1;
    }
    EXPECT_EQ(lines, 2u * perThread);
}

}  // namespace
