// A plan on disk: only a regular file of sane size is read, and a plan is
// written whole under its name or not at all, never through a link.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fleet/PlanFile.h"
#include "support/TempDir.h"

namespace {

// A readable plan comes back byte for byte; each refused path must return false with a reason of
// the form "path: cause", and only that reason is checked, not what text holds afterwards.
TEST(PlanFile, OnlyARegularFileOfSaneSizeIsRead)
{
    TempWorkDir dir;
    // The leading non-ASCII bytes and the CRLF ending must survive the read unchanged.
    WriteFile(dir.File("site.csv"), "\xEF\xBB\xBFMacAddr\r\n");
    std::string text;
    std::string why;
    ASSERT_TRUE(ReadPlanFileText(dir.File("site.csv"), text, why)) << why;
    EXPECT_EQ(text, "\xEF\xBB\xBFMacAddr\r\n");

    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    // Growing the same file to one byte past PlanFileLimit pads it with zero bytes, so its size
    // alone is why it is refused.
    std::filesystem::resize_file(dir.File("site.csv"), PlanFileLimit + 1);
    struct Case {
        std::string path;
        std::string why;
    };
    // A character device, a named pipe, a directory, an oversized file and a missing path; the
    // last reason is the system's own text for a missing file.
    const Case cases[] = {
        {"/dev/zero", "/dev/zero: not a regular file"},
        {dir.File("pipe"), dir.File("pipe") + ": not a regular file"},
        {dir.Path(), dir.Path() + ": not a regular file"},
        {dir.File("site.csv"), dir.File("site.csv") + ": larger than 16 MiB"},
        {dir.File("missing.csv"), dir.File("missing.csv") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ReadPlanFileText(c.path, text, why)) << c.path;
        EXPECT_EQ(why, c.why);
    }
}

// Replacing a 0644 file must leave mode 0600 and a directory holding just that file, so the mode
// is not carried over and no temporary name remains.
TEST(PlanFile, APlanIsWrittenPrivatelyUnderItsNameAndNothingIsLeftBeside)
{
    TempWorkDir dir;
    const std::string path = dir.File("site.csv");
    WriteFile(path, "old plan");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    std::string why;
    ASSERT_TRUE(WritePlanFileText(path, "MacAddr\r\n", why)) << why;
    EXPECT_EQ(ReadWholeFile(path), "MacAddr\r\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1u) << "a temporary file was left beside the plan";

    // A plan named without a folder goes to the working directory.
    ASSERT_TRUE(WritePlanFileText("here.csv", "MacAddr\r\n", why)) << why;
    // Reading it back under dir relies on TempWorkDir having made dir the working directory.
    EXPECT_EQ(ReadWholeFile(dir.File("here.csv")), "MacAddr\r\n");
}

// A refused write must leave the link in place, still a link, with its target's content untouched.
TEST(PlanFile, ALinkInThePlansPlaceIsRefusedAndItsTargetKept)
{
    TempWorkDir dir;
    WriteFile(dir.File("target"), "keep me");
    const std::string link = dir.File("site.csv");
    ASSERT_EQ(::symlink(dir.File("target").c_str(), link.c_str()), 0);
    std::string why;
    EXPECT_FALSE(WritePlanFileText(link, "MacAddr\r\n", why));
    EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
    EXPECT_EQ(ReadWholeFile(dir.File("target")), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    // A link to nowhere is no way out either.
    const std::string dangling = dir.File("dangling.csv");
    ASSERT_EQ(::symlink(dir.File("nowhere").c_str(), dangling.c_str()), 0);
    EXPECT_FALSE(WritePlanFileText(dangling, "MacAddr\r\n", why));
    // Nothing may be created at the name the dangling link points to.
    EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
}

}  // namespace
