// Private files: whatever the umask and whatever mode a file had, the file
// written anew is its owner's alone and starts empty.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/PrivateFile.h"
#include "support/TempDir.h"

namespace {

// Keeps only the permission bits plus setuid, setgid and sticky (mask 07777). A failed stat gives
// 0, which matches no expected mode in the table, so a missing file fails the check.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the umask for one scope.
class Umask {
public:
    // umask returns the mask it replaces, so the old one is kept here. The destructor puts it back
    // when the iteration ends, even when an ASSERT leaves the loop body early.
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

struct Case {
    const char* what;
    mode_t umask;
    int existingMode;  // -1: no file before
    // The expected mode is 0600 in every row except the executable one. There 0744 becomes 0700:
    // the owner's execute bit stays, and all group and other bits go.
    mode_t expected;
};

TEST(PrivateFile, IsTheOwnersAloneAndStartsEmpty)
{
    for (const Case& c : {Case{"new file, usual umask", 022, -1, 0600},
                          Case{"new file, no umask", 0, -1, 0600},
                          Case{"new file, strict umask", 077, -1, 0600},
                          Case{"existing file readable by all", 022, 0644, 0600},
                          Case{"existing file writable by all", 0, 0666, 0600},
                          Case{"existing owner-only file keeps its mode", 022, 0600, 0600},
                          Case{"existing owner-only executable stays so", 022, 0744, 0700}}) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        const std::string path = dir.File("saved.Log");
        // The old file is written and given its mode before the test's umask takes effect, so the
        // umask bears only on CreatePrivateFile. The final read shows that "old contents" was cut
        // away.
        if (c.existingMode >= 0) {
            WriteFile(path, "old contents");
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.existingMode)), 0);
        }
        // Set after the old file is made and restored at the end of each pass, so the next case's
        // WriteFile runs under the umask from before the loop.
        Umask mask(c.umask);
        std::FILE* file = CreatePrivateFile(path);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ModeOf(path), c.expected);
        ASSERT_EQ(std::fputs("new", file), 1);
        ASSERT_EQ(std::fclose(file), 0);
        EXPECT_EQ(ReadWholeFile(path), "new");
    }
}

TEST(PrivateFile, AFolderThatCannotHoldItGivesNull)
{
    TempWorkDir dir;
    // errno is cleared first, so a value left over from earlier calls cannot satisfy the ENOENT
    // check below.
    errno = 0;
    EXPECT_EQ(CreatePrivateFile(dir.File("no-such-folder/saved.Log")), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
