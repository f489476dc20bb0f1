// The folder get-log saves its logs in: made when missing and open to its
// owner alone, refused when it is a link, not a folder, another user's, or
// writable by others.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fleet/OutputFolder.h"
#include "support/TempDir.h"

namespace {

TEST(OutputFolder, AMissingFolderAndEveryFolderMadeAboveItAreOpenToTheirOwnerAlone)
{
    TempWorkDir dir;
    // Made under the system's usual mask, which would leave others read
    // and enter the folders above.
    struct stat existing {};
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const mode_t mask = ::umask(022);
    const std::string folder = dir.File("site/logs/today");
    const std::string fault = PrepareOutputFolder(folder, ::geteuid());
    ::umask(mask);
    ASSERT_EQ(fault, "");
    for (const std::string& made : {dir.File("site"), dir.File("site/logs"), folder}) {
        struct stat facts {};
        ASSERT_EQ(::lstat(made.c_str(), &facts), 0) << made;
        EXPECT_TRUE(S_ISDIR(facts.st_mode)) << made;
        EXPECT_EQ(facts.st_mode & 0777, 0700u) << made;
    }
    // The folder that was there already keeps its mode.
    ASSERT_EQ(::lstat(dir.Path().c_str(), &existing), 0);
    EXPECT_EQ(existing.st_mode & 0777, 0755u);
    // Used again, as it is.
    EXPECT_EQ(PrepareOutputFolder(folder + "/", ::geteuid()), "");
}

TEST(OutputFolder, AFolderOthersCouldTamperWithIsRefusedWithTheReason)
{
    struct Case {
        const char* name;
        // Makes the thing at the path.
        void (*make)(const std::string& path, const std::string& beside);
        bool ownedByAnother;
        std::string reason;  // a part of it; "" when usable
    };
    const Case cases[] = {
        {"own 0700", [](const std::string& p, const std::string&) { ::mkdir(p.c_str(), 0700); },
         false, ""},
        {"own 0755", [](const std::string& p, const std::string&) {
             ::mkdir(p.c_str(), 0700);
             ::chmod(p.c_str(), 0755);
         }, false, ""},
        {"group writable", [](const std::string& p, const std::string&) {
             ::mkdir(p.c_str(), 0700);
             ::chmod(p.c_str(), 0770);
         }, false, "can be written by others (mode 0770)"},
        {"others writable", [](const std::string& p, const std::string&) {
             ::mkdir(p.c_str(), 0700);
             ::chmod(p.c_str(), 0702);
         }, false, "can be written by others (mode 0702)"},
        {"world writable and sticky", [](const std::string& p, const std::string&) {
             ::mkdir(p.c_str(), 0700);
             ::chmod(p.c_str(), 01777);
         }, false, "can be written by others (mode 1777)"},
        {"a link to a good folder", [](const std::string& p, const std::string& beside) {
             ::mkdir(beside.c_str(), 0700);
             ::symlink(beside.c_str(), p.c_str());
         }, false, "is a symbolic link"},
        {"a regular file", [](const std::string& p, const std::string&) { WriteFile(p, "x"); },
         false, "is not a folder"},
        {"another user's", [](const std::string& p, const std::string&) { ::mkdir(p.c_str(), 0700); },
         true, "belongs to another user"},
    };
    for (const Case& c : cases) {
        TempWorkDir dir;
        const std::string path = dir.File("out");
        c.make(path, dir.File("real"));
        const uid_t user = c.ownedByAnother ? ::geteuid() + 1 : ::geteuid();
        const std::string fault = PrepareOutputFolder(path, user);
        if (c.reason.empty()) {
            EXPECT_EQ(fault, "") << c.name;
            continue;
        }
        EXPECT_NE(fault.find(c.reason), std::string::npos) << c.name << ": " << fault;
        EXPECT_NE(fault.find(path), std::string::npos) << c.name << ": " << fault;
        // A trailing slash does not lead through the link.
        EXPECT_NE(PrepareOutputFolder(path + "/", user), "") << c.name;
    }
}

}  // namespace
