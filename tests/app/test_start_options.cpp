// The program's command line and the per-user data folder it may start in.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/DataFolder.h"
#include "support/TempDir.h"

namespace {

using Action = StartRequest::Action;

struct CommandLineCase {
    std::vector<std::string> arguments;
    Action action;
    bool dataFolder;
    // An empty part always matches, because find("") returns 0, so such a case leaves the message
    // unchecked.
    std::string messagePart;
};

TEST(CommandLine, EachCommandLineGivesItsAction)
{
    const std::vector<CommandLineCase> cases = {
        {{}, Action::Run, false, ""},
        {{"--data-folder"}, Action::Run, true, ""},
        {{"--help"}, Action::Help, false, ""},
        {{"-h"}, Action::Help, false, ""},
        {{"--version"}, Action::Version, false, ""},
        {{"--data-folder", "--version"}, Action::Version, false, ""},
        {{"--verbose"}, Action::Refuse, false, "unknown option '--verbose'"},
        {{"--data-folder", "-x"}, Action::Refuse, false, "unknown option '-x'"},
        {{"somefile"}, Action::Refuse, false, "unexpected argument 'somefile'"},
        {{"--help=yes"}, Action::Refuse, false, "unknown option '--help=yes'"},
    };
    for (const auto& c : cases) {
        const StartRequest request = ParseCommandLine(c.arguments);
        // Only the first argument labels a failure, which is enough to tell these cases apart.
        const std::string line = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(request.action, c.action) << line;
        EXPECT_EQ(request.dataFolder, c.dataFolder) << line;
        EXPECT_NE(request.message.find(c.messagePart), std::string::npos) << line << ": " << request.message;
        // Every refusal must point the user at --help, whatever made the command line wrong.
        if (c.action == Action::Refuse) {
            EXPECT_NE(request.message.find("--help"), std::string::npos) << "a refusal points at --help";
        }
    }
}

struct InterfaceCase {
    std::vector<std::string> arguments;
    Action action;
    std::string adapter;
    bool dataFolder;
};

TEST(CommandLine, InterfaceNamesTheOneAdapter)
{
    // The last --interface wins, its value is taken as it stands even when it looks like an option
    // (so --data-folder stays off there), and a missing or empty value is refused.
    const std::vector<InterfaceCase> cases = {
        {{}, Action::Run, "", false},
        {{"--interface", "eth1"}, Action::Run, "eth1", false},
        {{"--interface=lab0"}, Action::Run, "lab0", false},
        {{"--interface", "eth1", "--data-folder"}, Action::Run, "eth1", true},
        {{"--data-folder", "--interface", "eth1"}, Action::Run, "eth1", true},
        // The last one named counts.
        {{"--interface", "eth0", "--interface", "eth1"}, Action::Run, "eth1", false},
        // The name is taken as it is, even one that looks like an option.
        {{"--interface", "--data-folder"}, Action::Run, "--data-folder", false},
        {{"--interface"}, Action::Refuse, "", false},
        {{"--interface="}, Action::Refuse, "", false},
        {{"--data-folder", "--interface"}, Action::Refuse, "", false},
        {{"--interfaces", "eth1"}, Action::Refuse, "", false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += argument + " ";
        const StartRequest request = ParseCommandLine(c.arguments);
        EXPECT_EQ(request.action, c.action) << line;
        if (c.action == Action::Refuse) {
            // For "--interfaces" this holds too, since the unknown option's name contains
            // "--interface".
            EXPECT_NE(request.message.find("--interface"), std::string::npos) << line;
            EXPECT_NE(request.message.find("--help"), std::string::npos) << line;
            continue;
        }
        EXPECT_EQ(request.adapter, c.adapter) << line;
        EXPECT_EQ(request.dataFolder, c.dataFolder) << line;
    }
}

TEST(CommandLine, HelpNamesEveryOptionAndVersionTheNumber)
{
    for (const char* option : {"--data-folder", "--interface NAME", "--help", "--version"})
        EXPECT_NE(UsageText().find(option), std::string::npos) << option;
    // The version text is compared exactly, trailing newline included.
    EXPECT_EQ(VersionText(), "relvanta-utility (Relvanta Utility) 1.1.3.1\n");
}

struct FolderPathCase {
    const char* xdgDataHome;
    const char* home;
    std::string expected;
};

TEST(DataFolder, PathFollowsTheFreedesktopRules)
{
    // XDG_DATA_HOME counts only when it is absolute; an unset, empty or relative one falls back to
    // HOME/.local/share, and with no usable base at all the path is empty.
    const std::vector<FolderPathCase> cases = {
        {"/data/u", "/home/u", "/data/u/relvanta-utility"},
        {nullptr, "/home/u", "/home/u/.local/share/relvanta-utility"},
        {"", "/home/u", "/home/u/.local/share/relvanta-utility"},
        {"relative/data", "/home/u", "/home/u/.local/share/relvanta-utility"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
        {"/data/u", nullptr, "/data/u/relvanta-utility"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataFolderPath(c.xdgDataHome, c.home), c.expected)
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " / " << (c.home ? c.home : "(unset)");
}

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    // std::nullopt unsets the variable; the old value is recorded only when the variable was set,
    // so the destructor either puts it back or unsets it again.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    // On failure the test carries on with a zeroed stat, so the mode compared is 0.
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Each test runs in a temporary folder of its own, with the usual umask.
class DataFolderEntry : public ::testing::Test {
protected:
    TempWorkDir temp_;
    // Members are built in order, so the temporary folder comes first; umask 022 ensures that 0700
    // modes come from the code under test and not from a stricter umask.
    mode_t old_umask_ = umask(022);
    ~DataFolderEntry() override { umask(old_umask_); }
};

TEST_F(DataFolderEntry, FirstStartMakesThePrivateFolderAndItsParentsUnderHome)
{
    ScopedVariable home("HOME", temp_.Path());
    ScopedVariable xdg("XDG_DATA_HOME", std::nullopt);
    std::string error;
    ASSERT_TRUE(EnterDataFolder(error)) << error;
    const std::string folder = temp_.Path() + "/.local/share/relvanta-utility";
    // Entering the folder also changes the working directory to it.
    EXPECT_EQ(std::filesystem::current_path(), folder);
    EXPECT_EQ(ModeOf(folder), 0700u);
    // Parents made on the way get 0700 as well, not just the folder itself.
    EXPECT_EQ(ModeOf(temp_.Path() + "/.local"), 0700u);
    EXPECT_EQ(ModeOf(temp_.Path() + "/.local/share"), 0700u);
}

TEST_F(DataFolderEntry, XdgDataHomeWinsAndAnExistingFolderIsKeptAsItIs)
{
    ScopedVariable home("HOME", temp_.Path() + "/home");
    ScopedVariable xdg("XDG_DATA_HOME", temp_.Path() + "/xdg");
    const std::string folder = temp_.Path() + "/xdg/relvanta-utility";
    std::filesystem::create_directories(folder);
    // A folder that already exists with 0750 must keep that mode, and its files must stay as they
    // are.
    chmod(folder.c_str(), 0750);
    { FILE* f = std::fopen((folder + "/OVDs.Log").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    std::string error;
    ASSERT_TRUE(EnterDataFolder(error)) << error;
    EXPECT_EQ(std::filesystem::current_path(), folder);
    EXPECT_TRUE(std::filesystem::exists("OVDs.Log"));
    EXPECT_EQ(ModeOf(folder), 0750u);
    // When XDG_DATA_HOME is usable, nothing is made under HOME.
    EXPECT_FALSE(std::filesystem::exists(temp_.Path() + "/home"));
}

TEST_F(DataFolderEntry, AFileInTheWayOrNoHomeIsRefusedWithAReason)
{
    ScopedVariable xdg("XDG_DATA_HOME", temp_.Path());
    { FILE* f = std::fopen((temp_.Path() + "/relvanta-utility").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    std::string error;
    // A regular file at the folder's path is refused; the error names that path, and the working
    // directory stays where it was.
    EXPECT_FALSE(EnterDataFolder(error));
    EXPECT_NE(error.find(temp_.Path() + "/relvanta-utility"), std::string::npos) << error;
    EXPECT_EQ(std::filesystem::current_path(), temp_.Path());

    // With both variables unset, no path can be formed and entry must fail with a non-empty
    // reason.
    ScopedVariable noXdg("XDG_DATA_HOME", std::nullopt);
    ScopedVariable noHome("HOME", std::nullopt);
    error.clear();
    EXPECT_FALSE(EnterDataFolder(error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
