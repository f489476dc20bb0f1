// The file side of a log retrieval: blocks stored byte for byte, the end
// marker found only whole and before a zero byte, and failed writes told.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "monitor/LogFileStream.h"
#include "support/TempDir.h"

// Each append adds exactly its bytes, so Size grows to 15, 22 and then 38 as the three blocks go
// in.
TEST(LogFileStream, StoresEveryBlockByteForByte)
{
    TempWorkDir dir;
    LogFileStream log;
    ASSERT_TRUE(log.Create("RUViRiduz.Log"));
    // The explicit length 15 keeps the zero byte and the 0xFF after it, which a C string would cut
    // off.
    const std::string blocks[] = {std::string("first\r\n\0binary\xff", 15), "second\n",
                                  "END OF LOG FILE\n"};
    long expected = 0;
    for (const std::string& block : blocks) {
        ASSERT_TRUE(log.Append(block.data(), block.size()));
        expected += static_cast<long>(block.size());
        EXPECT_EQ(log.Size(), expected);
    }
    EXPECT_TRUE(log.Close());
    // The file holds the blocks back to back, zero byte included.
    EXPECT_EQ(ReadWholeFile(dir.File("RUViRiduz.Log")), blocks[0] + blocks[1] + blocks[2]);
}

TEST(LogFileStream, CreateEmptiesAnExistingFile)
{
    TempWorkDir dir;
    {
        // This first stream closes its file when it leaves the inner scope.
        LogFileStream log;
        ASSERT_TRUE(log.Create("old.Log"));
        ASSERT_TRUE(log.Append("old contents", 12));
    }
    LogFileStream log;
    // Creating the same name again truncates the file, so Size is 0 and the file reads back empty.
    ASSERT_TRUE(log.Create("old.Log"));
    EXPECT_EQ(log.Size(), 0);
    log.Close();
    EXPECT_EQ(ReadWholeFile(dir.File("old.Log")), "");
}

// A saved event log is its owner's alone, also when it replaces a file
// that others could read.
TEST(LogFileStream, TheSavedFileIsItsOwnersAlone)
{
    TempWorkDir dir;
    for (const char* name : {"new.Log", "open-to-all.Log"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "open-to-all.Log") {
            WriteFile(name, "old contents");
            // Mode 0666 lets everyone read and write the file before Create replaces it.
            ASSERT_EQ(::chmod(name, 0666), 0);
        }
        LogFileStream log;
        ASSERT_TRUE(log.Create(name));
        // After Create the file is read and write for its owner only, whether it was new or not.
        EXPECT_EQ(std::filesystem::status(name).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

TEST(LogFileStream, EndMarkerOnlyWholeAndBeforeAnyZeroByte)
{
    struct Case {
        const char* name;
        std::string block;
        bool found;
    };
    // The marker is found only as the 16 characters "END OF LOG FILE\n" within one block and
    // before any zero byte. Halves split across blocks, a missing or wrong line end and lower case
    // are all not found. The sizes 24 and 21 count the zero byte.
    const Case cases[] = {
        {"alone", "END OF LOG FILE\n", true},
        {"after records", "0001 door open\nEND OF LOG FILE\n", true},
        {"followed by more", "END OF LOG FILE\ntrailing", true},
        {"first half of a split marker", "records\nEND OF LO", false},
        {"second half of a split marker", "G FILE\n", false},
        {"without its line feed", "END OF LOG FILE", false},
        {"carriage return instead", "END OF LOG FILE\r", false},
        {"lower case", "end of log file\n", false},
        {"behind a zero byte", std::string("records\0END OF LOG FILE\n", 24), false},
        {"before a zero byte", std::string("END OF LOG FILE\n\0tail", 21), true},
        {"empty", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogFileStream::HoldsEndMarker(c.block.data(), c.block.size()), c.found) << c.name;
}

TEST(LogFileStream, SavedTextShowsPathWithBlanksForControlCharacters)
{
    // The text gives the path and the size, and the tab and line feed in the path show as blanks.
    EXPECT_EQ(LogFileStream::SavedText("./RUViRiduz.Log", 5120),
              "Saved Log File To =./RUViRiduz.Log,=5120, CLOSED!");
    EXPECT_EQ(LogFileStream::SavedText("a\tb\nc.Log", 16), "Saved Log File To =a b c.Log,=16, CLOSED!");
}

TEST(LogFileStream, WriteThatCannotReachTheFileIsTold)
{
    // On Linux /dev/full opens, but every write to it fails for lack of space, so Append must
    // return false. An Append with no file open fails too.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "/dev/full is missing on this machine";
    LogFileStream log;
    ASSERT_TRUE(log.Create("/dev/full"));
    EXPECT_FALSE(log.Append("0001 door open\n", 15));
    EXPECT_FALSE(LogFileStream().Append("x", 1)) << "no file open";
}
