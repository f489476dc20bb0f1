// Durable small files: a replacement is whole and private whatever lies
// beside the file, a reading refuses what is not a small regular file, and
// the lock keeps a second holder out until the first lets go.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/DurableFile.h"
#include "support/TempDir.h"

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(DurableFile, AReplacementIsPrivateAndWholeWhateverLiesBesideIt)
{
    TempWorkDir dir;
    const std::string path = dir.File("keys");
    // A stale temporary file of another mode, and a link planted under a
    // name a careless writer would take, pointing at a file of the person's.
    WriteFile(path + ".new", "stale");
    ::chmod((path + ".new").c_str(), 0666);
    WriteFile(dir.File("precious"), "precious");
    ::symlink(dir.File("precious").c_str(), (path + ".tmp").c_str());
    ::umask(0);

    std::string why;
    ASSERT_TRUE(ReplaceFileDurably(path, "one\n", why)) << why;
    ASSERT_TRUE(ReplaceFileDurably(path, "two\n", why)) << why;
    ::umask(022);
    EXPECT_EQ(ReadWholeFile(path), "two\n");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ReadWholeFile(dir.File("precious")), "precious");
    // Nothing of ours is left beside it.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"keys", "keys.new", "keys.tmp", "precious"}));

    ASSERT_TRUE(ReplaceFileDurably(path, "", why)) << why;
    EXPECT_FALSE(std::filesystem::exists(path)) << "an empty text removes the file";
    EXPECT_TRUE(ReplaceFileDurably(path, "", why)) << "and a missing one stays missing";
}

TEST(DurableFile, AFailedReplacementLeavesTheFileAsItWasAndNoTemporaryBehind)
{
    TempWorkDir dir;
    // A folder where the file should be: the rename cannot take its place.
    const std::string path = dir.File("keys");
    std::filesystem::create_directory(path);
    WriteFile(path + "/inside", "kept");
    std::string why;
    EXPECT_FALSE(ReplaceFileDurably(path, "new\n", why));
    EXPECT_NE(why.find("keys"), std::string::npos) << why;
    EXPECT_EQ(ReadWholeFile(path + "/inside"), "kept");
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        entries += entry.path() != path;
    EXPECT_EQ(entries, 0) << "the temporary file was left behind";
}

TEST(DurableFile, OnlyASmallRegularFileIsRead)
{
    TempWorkDir dir;
    WriteFile(dir.File("small"), "text");
    ::mkfifo(dir.File("fifo").c_str(), 0600);
    WriteFile(dir.File("large"), std::string(2048, 'x'));
    struct Case {
        std::string path;
        bool read;
        std::string text;
    };
    const Case cases[] = {
        {dir.File("small"), true, "text"},
        {dir.File("missing"), true, ""},
        {dir.File("fifo"), false, ""},
        {"/dev/zero", false, ""},
        {dir.Path(), false, ""},
        {dir.File("large"), false, ""},
    };
    for (const Case& c : cases) {
        std::string text = "before";
        std::string why;
        EXPECT_EQ(ReadSmallFile(c.path, 1024, text, why), c.read) << c.path;
        if (c.read)
            EXPECT_EQ(text, c.text) << c.path;
        else
            EXPECT_FALSE(why.empty()) << c.path;
    }
}

TEST(DurableFile, ALockIsHeldUntilItsHolderLetsGo)
{
    TempWorkDir dir;
    const std::string path = dir.File("keys.lock");
    std::string why;
    std::unique_ptr<FileLock> first = FileLock::Take(path, 0, why);
    ASSERT_NE(first, nullptr) << why;
    EXPECT_EQ(FileLock::Take(path, 50, why), nullptr);
    EXPECT_NE(why.find("held by another program"), std::string::npos) << why;
    first.reset();
    EXPECT_NE(FileLock::Take(path, 0, why), nullptr) << why;
    EXPECT_EQ(ModeOf(path), 0600u);
}

}  // namespace
