// The utility run by an ordinary user, in the lab: the executable starts as
// root only to make a user for the run and to start the simulator in the
// device namespace; then it becomes that user for good, with no capability
// left, and runs every test as that user: scan, configure, monitor, Get Log
// and a firmware load through the real main window and monitor, in the data
// folder that --data-folder makes (with HOME in a temporary folder).  The
// folder is made private (0700), and the device record file and the saved
// log are the user's alone.  The fleet window, too, loads firmware and saves
// logs as that user.  The user is removed when the run ends.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>

#include "platform/DataFolder.h"
#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "command/ParameterDialogs.h"
#include "config/ConfigDlg.h"
#include "fleetwindow/FleetTableModel.h"
#include "fleetwindow/FleetWindow.h"
#include "monitor/MonitorDlg.h"
#include "platform/UiThread.h"
#include "support/HexImage.h"
#include "support/ListRows.h"
#include "support/MainWindowScan.h"
#include "support/OrdinaryUser.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"
#include "support/TestRunResult.h"

namespace {

namespace Main = MainIds;
namespace Cfg = ConfigIds;

// What the root part of the run left for the tests.
struct Run {
    std::string problem;  // "" when the run became the ordinary user
    std::unique_ptr<probe::SimProcess> sim;
    std::string home;
    std::vector<std::string> simFaults;
};
Run& TheRun()
{
    static Run run;
    return run;
}

struct FileFacts {
    uid_t owner = 0;
    mode_t mode = 0;
};

FileFacts Facts(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {0, 0};
    return {info.st_uid, info.st_mode & 07777};
}

class OrdinaryUserLab : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TheRun().problem, "");
        ASSERT_NE(::getuid(), 0u);
        std::string error;
        ASSERT_TRUE(EnterDataFolder(error)) << error;
        folder_ = std::filesystem::current_path().string();
        window_ = std::make_unique<OVDsUtilDlg>();
        ASSERT_TRUE(window_->Create());
    }
    void TearDown() override
    {
        if (HasFailure() && TheRun().sim)
            std::cout << "--- status log\n" << ReadWholeFile("OVDs.Log") << std::endl;
        if (window_) {
            window_->MonitorDialog().DestroyWindow();
            window_->DestroyWindow();
        }
        window_.reset();
        ProcessPendingEvents();
    }

    probe::SimProcess& Sim() { return *TheRun().sim; }
    std::string DeviceState(const std::string& device, const std::string& key)
    {
        const auto state = Sim().state(device);
        const auto at = state.find(key);
        return at == state.end() ? "" : at->second;
    }
    CMonitorDlg& Monitor() { return window_->MonitorDialog(); }
    std::string MonitorStatus() { return Monitor().GetDlgItemText(MonitorIds::StatusArea); }

    void ScanAndSelect(const std::string& name)
    {
        ASSERT_TRUE(ScanAndSelectRow(*window_, name));
        ASSERT_EQ(window_->State().SelectedDevice.DevName, name);
    }

    void OpenMonitor() { ASSERT_TRUE(OpenMonitorAndWaitForPanel(*window_)); }

    std::string folder_;
    ScriptedOperator op_;
    std::unique_ptr<OVDsUtilDlg> window_;
};

TEST_F(OrdinaryUserLab, RunsWithoutRootAndWithoutAnyCapability)
{
    EXPECT_NE(::geteuid(), 0u);
    EXPECT_NE(::getegid(), 0u);
    EXPECT_TRUE(ordinary::HoldsNoCapability());
    EXPECT_EQ(ordinary::FileCapabilities(probe::labVariable("RV_UTILITY")), "");
    EXPECT_EQ(ordinary::FileCapabilities("/proc/self/exe"), "");
}

TEST_F(OrdinaryUserLab, TheDataFolderIsTheUsersAlone)
{
    // HOME itself is open to all; the folders the utility makes are not.
    EXPECT_EQ(Facts(TheRun().home).mode, 0755u);
    EXPECT_EQ(folder_, TheRun().home + "/.local/share/relvanta-utility");
    for (const std::string& folder : {TheRun().home + "/.local", TheRun().home + "/.local/share", folder_}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(Facts(folder).owner, ::getuid());
        EXPECT_EQ(Facts(folder).mode, 0700u);
    }
    EXPECT_EQ(Facts("OVDs.Log").owner, ::getuid());
    EXPECT_EQ(Facts("OVDs.Log").mode, 0600u);
}

TEST_F(OrdinaryUserLab, ScanFindsEveryDeviceAndTheRecordFileIsPrivate)
{
    ASSERT_TRUE(ScanToTheEnd(*window_));
    EXPECT_EQ(window_->ListGetCount(Main::DeviceList), 3);
    ScanAndSelect("Lobby");
    EXPECT_TRUE(window_->Commands().Transport().IsCommandSocketOpen());
    EXPECT_EQ(Facts("OVDsDev.OVDS").owner, ::getuid());
    EXPECT_EQ(Facts("OVDsDev.OVDS").mode, 0600u);
}

TEST_F(OrdinaryUserLab, ConfigureRenamesTheDevice)
{
    ScanAndSelect("Loading Dock");
    op_.OnModal(Cfg::Resource, [&](Dialog& d) {
        d.TypeText(Cfg::DevName, "Stock Room");
        d.Click(Id::Ok);
    });
    window_->Click(Main::Configure);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !op_.MessageBoxes().empty(); }, 15000))
        << window_->GetDlgItemText(Main::StatusArea);
    EXPECT_EQ(op_.MessageBoxes().front().caption, "CONFIGURATION UPDATED!");
    EXPECT_EQ(DeviceState("3", "name"), "Stock Room");
    ProcessEventsUntil([&] { return ScanEnded(*window_); }, 15000);
}

TEST_F(OrdinaryUserLab, MonitorEnergizesTheRelay)
{
    ScanAndSelect("Lobby");
    OpenMonitor();
    Monitor().Click(MonitorIds::EnergizeRelay);
    EXPECT_TRUE(ProcessEventsUntil([&] { return DeviceState("1", "relay") == "active"; }, 5000))
        << MonitorStatus();
    EXPECT_TRUE(op_.MessageBoxes().empty());
}

TEST_F(OrdinaryUserLab, GetLogSavesAFileOfTheUsersAlone)
{
    ScanAndSelect("Lobby");
    OpenMonitor();
    const std::string path = folder_ + "/RUViRiduz.Log";
    op_.AnswerFileBoxes({path});
    op_.OnModal(ParameterIds::GetLogPortResource, [](Dialog& d) { d.Click(Id::Ok); });
    Monitor().Click(MonitorIds::GetLog);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return MonitorStatus().rfind("Saved Log File To ", 0) == 0; }, 10000))
        << MonitorStatus();
    const std::string log = ReadWholeFile(path);
    ASSERT_GE(log.size(), 16u);
    EXPECT_EQ(log.substr(log.size() - 16), "END OF LOG FILE\n");
    EXPECT_EQ(Facts(path).owner, ::getuid());
    EXPECT_EQ(Facts(path).mode, 0600u);
}

TEST_F(OrdinaryUserLab, FirmwareLoadReachesTheDevice)
{
    const std::string path = folder_ + "/RUViRiduz.Hex";
    WriteFile(path, heximage::Realistic(8 * 1024));
    ScanAndSelect("Lobby");
    OpenMonitor();
    op_.AnswerFileBoxes({path});
    Monitor().Click(MonitorIds::FirmwareLoad);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Monitor().HasEnded(); }, 30000)) << MonitorStatus();
    std::string verdict;
    EXPECT_TRUE(probe::waitUntil([&] {
        verdict = DeviceState("1", "firmware");
        return verdict == "loaded";
    }, 10000)) << verdict;
}

TEST_F(OrdinaryUserLab, TheFleetWindowLoadsFirmwareAndSavesLogsOfTheUsersAlone)
{
    FleetWindow fleet{FleetWindow::Settings{}};
    fleet.show();
    const auto press = [&](const char* name) {
        fleet.findChild<QPushButton*>(name)->click();
        return ProcessEventsUntil([&] { return !fleet.Busy(); }, 60000);
    };
    ASSERT_TRUE(press("scan"));
    ASSERT_EQ(fleet.Model().rowCount(), 3);
    int lobby = -1;
    for (int row = 0; row < 3; ++row)
        if (fleet.Model().Finding(row).device.DevName == "Lobby")
            lobby = row;
    ASSERT_GE(lobby, 0);
    fleet.Model().SetTicked({lobby}, true);

    const std::string image = folder_ + "/door.Hex";
    // Not the image the monitor's test loads, so that its arrival tells.
    const std::string text = heximage::Realistic(12 * 1024);
    WriteFile(image, text);
    op_.AnswerFileBoxes({image});
    op_.AnswerMessageBoxes({Mb::IdYes});
    ASSERT_TRUE(press("loadFirmware"));
    // The one box asked whether to load.
    ASSERT_EQ(op_.MessageBoxes().size(), 1u) << op_.MessageBoxes().back().text;
    std::string verdict;
    EXPECT_TRUE(probe::waitUntil([&] {
        verdict = DeviceState("1", "firmware");
        return verdict == "loaded" &&
               ReadWholeFile(DeviceState("1", "firmware-file")) == heximage::SentStream(text);
    }, 10000)) << verdict;
    ASSERT_TRUE(probe::waitUntil([&] { return DeviceState("1", "up") == "yes"; }, 10000));

    const std::string logs = folder_ + "/logs";
    op_.AnswerFileBoxes({logs});
    ASSERT_TRUE(press("getLogs"));
    const std::string log = logs + "/025256221001.Log";
    EXPECT_EQ(Facts(logs).owner, ::getuid());
    EXPECT_EQ(Facts(logs).mode, 0700u);
    EXPECT_EQ(Facts(log).owner, ::getuid());
    EXPECT_EQ(Facts(log).mode, 0600u);
    EXPECT_EQ(Facts("OVDsDev.OVDS").owner, ::getuid());
    EXPECT_EQ(Facts("OVDsDev.OVDS").mode, 0600u);
}

// The root part: the user, the simulator and HOME; then the step into the
// user.  Whatever fails is kept in TheRun().problem and fails every test.
void PrepareAsRoot(const ordinary::User& user)
{
    Run& run = TheRun();
    if (!probe::inLab()) {
        run.problem = "not inside lab/lab.sh: " + probe::labProblem();
        return;
    }
    run.sim = std::make_unique<probe::SimProcess>(
        std::vector<std::string>{"--default-lab", "--seed", "11", "--restart-delay", "300"},
        [](const std::string& fault) { TheRun().simFaults.push_back(fault); });
    if (!run.sim->ready()) {
        run.problem = "the simulator did not start: " + run.sim->console();
        return;
    }
    // The simulator's folder becomes the user's, so that it is removed at the end.
    for (const auto& entry : std::filesystem::directory_iterator(run.sim->directory()))
        (void)!::chown(entry.path().c_str(), user.uid, user.gid);
    (void)!::chown(run.sim->directory().c_str(), user.uid, user.gid);

    char pattern[] = "/tmp/rv-user-home-XXXXXX";
    if (!::mkdtemp(pattern) || ::chown(pattern, user.uid, user.gid) != 0 || ::chmod(pattern, 0755) != 0) {
        run.problem = "cannot make the user's HOME";
        return;
    }
    run.home = pattern;
    ::setenv("HOME", pattern, 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_RUNTIME_DIR");
    run.problem = ordinary::Become(user);
}

// Runs the tests as the user; the exit code of the run.
int RunAsUser(const ordinary::User& user, int argc, char** argv)
{
    PrepareAsRoot(user);
    int code = 0;
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
        QApplication app(argc, argv);
        code = TestRunExitCode(RUN_ALL_TESTS());
    }
    Run& run = TheRun();
    run.sim.reset();
    for (const std::string& fault : run.simFaults) {
        std::cerr << fault << "\n";
        code = 1;
    }
    if (!run.home.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(run.home, ignored);
    }
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (::geteuid() != 0) {
        std::cerr << "must start as root: it makes the user it then becomes\n";
        return 1;
    }
    const std::string name = "rv-op-" + std::to_string(::getpid());
    const std::optional<ordinary::User> user = ordinary::Make(name);
    if (!user) {
        std::cerr << "useradd could not make the user " << name << "\n";
        return 1;
    }
    // The user is removed by the root parent once the run as that user ends.
    const pid_t child = ::fork();
    if (child == 0)
        std::_Exit(RunAsUser(*user, argc, argv));
    int status = 1;
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    const bool removed = ordinary::Remove(*user);
    if (!removed)
        std::cerr << "userdel could not remove the user " << name << "\n";
    if (!waited || !WIFEXITED(status))
        return 1;
    return removed ? WEXITSTATUS(status) : 1;
}
