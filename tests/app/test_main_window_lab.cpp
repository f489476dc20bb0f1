// The main window in the lab against the simulator, as an operator uses it:
// rows clicked with the mouse select their devices, an encrypting device is
// configured with the key of its record (and a wrong key ends in the status
// time-out and changes nothing), and replies that come late, refused or
// not at all end the way the operator is told they do.  The same tests run
// on a Wayland desktop too (RV_EXPECT_PLATFORM names the platform they must
// find), where the operator's round through the real windows shows what
// such a desktop does differently.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "app/MainWindowTemplate.h"
#include "command/CommandKinds.h"
#include "config/ConfigDlg.h"
#include "monitor/MonitorDlg.h"
#include "platform/gui/DialogWindow.h"
#include "support/ListClick.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/MainWindowScan.h"
#include "support/ModalPerson.h"
#include "support/SimProbe.h"
#include "support/StatusLogTexts.h"

namespace {

using namespace MainIds;
namespace Cfg = ConfigIds;

const std::string DeviceKey = "3c9e1a7f52b04d86e1f7a2c95d3b8046a7e2f19c4b6d8035f1a9c7e24b5d6083";
const std::string OtherKey = "3c9e1a7f52b04d86e1f7a2c95d3b8046a7e2f19c4b6d8035f1a9c7e24b5d6084";
const std::string NewKey = "00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0";

int LogCount(const std::string& part)
{
    int count = 0;
    for (const std::string& text : StatusLogTexts())
        count += text.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// The command words sent, in order, from the log's "SentTo:" lines.
std::vector<std::string> SentWords()
{
    std::vector<std::string> words;
    for (const std::string& text : StatusLogTexts()) {
        const std::size_t at = text.find("SentTo:");
        if (at == std::string::npos)
            continue;
        std::vector<std::string> fields;
        std::istringstream line(text.substr(text.find('=', at) + 1));
        for (std::string field; std::getline(line, field, '|');)
            fields.push_back(field);
        words.push_back(fields.size() > 2 ? fields[2].substr(0, fields[2].find('\n')) : "");
    }
    return words;
}

// Two simulated devices: the first plain, the second encrypting with
// DeviceKey.  A Change makes a device restart only after a minute of quiet,
// so that what the command channel did can be read from it meanwhile.
class MainWindowLab : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(probe::inLab()) << "runs only inside lab/lab.sh";
        if (const char* platform = std::getenv("RV_EXPECT_PLATFORM")) {
            ASSERT_EQ(QGuiApplication::platformName().toStdString(), platform);
        }
        addresses_ = probe::labAddresses();
        ASSERT_GE(addresses_.size(), 2u);
        sim_ = std::make_unique<probe::SimProcess>(std::vector<std::string>{
            "--count", "2", "--seed", "11", "--grace", "60000", "--set", "2:encryption=256",
            "--set", "2:key=" + DeviceKey});
        ASSERT_TRUE(sim_->ready()) << sim_->console();
        Open().Show();
    }

    QListWidget& List()
    {
        return *dlg->Window()->ClientArea()->findChild<QListWidget*>(QString::number(DeviceList));
    }

    bool ScanEnded() { return ::ScanEnded(*dlg); }

    // Scans and waits for the end; both devices are listed.
    void Scan()
    {
        ASSERT_TRUE(ScanToTheEnd(*dlg));
        ASSERT_EQ(dlg->ListGetCount(DeviceList), 2);
    }

    int RowOf(const std::string& address)
    {
        return ListRowContaining(*dlg, DeviceList, "\t" + address + ":");
    }

    // Scans and clicks the device's row with the mouse.
    void ScanAndClick(int device)
    {
        Scan();
        const int row = RowOf(addresses_[device - 1]);
        ASSERT_GE(row, 0);
        ClickListRow(List(), row);
        ASSERT_EQ(dlg->State().SelectedDevice.IPAddr, addresses_[device - 1]);
    }

    // The selected device's record in the device record file gets the key;
    // a click on its row then selects it with that key.
    void KeyInRecord(const std::string& key)
    {
        DeviceFile& file = dlg->DeviceRecordFile();
        file.Record().SetKey(key);
        ASSERT_EQ(file.DeviceFileWriteCurrent(), 0);
        ClickListRow(List(), dlg->ListGetCurSel(DeviceList));
        ASSERT_EQ(dlg->State().SelectedDevice.Key, key);
    }

    // The key held in the device record file for the device with that MAC.
    std::string RecordKey(const std::string& mac)
    {
        const std::string file = ReadWholeFile("OVDsDev.OVDS");
        for (std::size_t at = 0; at + 256 <= file.size(); at += 256)
            if (std::string(file.c_str() + at + 31) == mac)
                return std::string(file.c_str() + at + 178);
        return "(no record)";
    }

    std::vector<ScriptedOperator::Record> Boxes() { return op.MessageBoxes(); }

    bool WaitForBoxes(std::size_t count, int milliseconds)
    {
        return ProcessEventsUntil([&] { return Boxes().size() >= count; }, milliseconds);
    }

    std::string SimState(const std::string& key) { return sim_->state("1").at(key); }

    void Fault(const std::string& line)
    {
        ASSERT_EQ(sim_->control("fault " + line).back(), "ok") << line;
    }

    std::vector<std::string> addresses_;
    std::unique_ptr<probe::SimProcess> sim_;
};

TEST_F(MainWindowLab, AClickOnTheRowTheScanLeftSelectedSelectsItsDevice)
{
    Scan();
    // The scan selects the last row quietly: no device is selected yet.
    ASSERT_EQ(dlg->ListGetCurSel(DeviceList), 1);
    ASSERT_TRUE(dlg->State().SelectedDevice.IPAddr.empty());
    ASSERT_FALSE(dlg->Commands().Transport().IsCommandSocketOpen());

    struct Case {
        const char* what;
        int row;
    };
    for (const Case& c : {Case{"the row already selected", 1}, Case{"the same row again", 1},
                          Case{"another row", 0}}) {
        SCOPED_TRACE(c.what);
        const int selections = LogCount("Device Is DoorLock!");
        ClickListRow(List(), c.row);
        const std::string text = dlg->ListGetText(DeviceList, c.row);
        EXPECT_EQ(LogCount("Device Is DoorLock!"), selections + 1);
        EXPECT_NE(text.find("\t" + dlg->State().SelectedDevice.IPAddr + ":"), std::string::npos)
            << text;
        EXPECT_TRUE(dlg->Commands().Transport().Socket().IsOpen());
    }
    EXPECT_TRUE(Boxes().empty());
}

// The real operator in place of the scripted one while it lives.
class RealOperator {
public:
    explicit RealOperator(ScriptedOperator& scripted) : scripted_(scripted)
    {
        InstallOperator(nullptr);
    }
    ~RealOperator() { InstallOperator(&scripted_); }

private:
    ScriptedOperator& scripted_;
};

// The push button of a control id in a dialog's window.
QPushButton* ButtonOf(QWidget& window, int id)
{
    return window.findChild<QPushButton*>(QString::number(id));
}

// The operator's round through the real windows, as the desktop shows them:
// a scan and a click on a row, the configuration dialog cancelled, then
// opened again with a command port it refuses in a box, answered with OK,
// and the monitor opened and closed with its close box.  Each window is
// modal and kept with the window it belongs to (its transient parent: a
// Wayland desktop places a toplevel itself, beside that window), and a
// dialog has its first control ready for the keys whether or not the
// desktop has made it the active window.
TEST_F(MainWindowLab, TheOperatorsRoundThroughTheRealWindows)
{
    ScanAndClick(1);
    const std::string name = SimState("name");
    const RealOperator real(op);
    ModalPerson person;
    QWindow* mainWindow = dlg->Window()->windowHandle();
    ASSERT_NE(mainWindow, nullptr);

    // Each opening asks the device for its status; the next waits for the
    // answer, as a new selection of the device opens a new command socket.
    person.Then([](QWidget& window) { ButtonOf(window, Id::Cancel)->click(); });
    dlg->Click(MainIds::Configure);
    ASSERT_TRUE(ProcessEventsUntil([&] { return LogCount("Received From:") == 1; }, 10000));

    QWindow* configWindow = nullptr;
    person.Then([&](QWidget& window) {
        configWindow = window.windowHandle();
        auto* port = window.findChild<QLineEdit*>(QString::number(Cfg::CmdPort));
        ASSERT_NE(port, nullptr);
        port->setText("1");
        ButtonOf(window, Id::Ok)->click();  // the box comes up inside the click
    });
    person.Then([](QWidget& window) {
        auto* box = qobject_cast<QMessageBox*>(&window);
        ASSERT_NE(box, nullptr) << window.windowTitle().toStdString();
        EXPECT_NE(box->text().toStdString().find("Valid Command Port Value is 2000-65000!"),
                  std::string::npos);
        box->button(QMessageBox::Ok)->click();
    });
    dlg->Click(MainIds::Configure);
    EXPECT_EQ(person.ActionsLeft(), 0u);
    ASSERT_TRUE(ProcessEventsUntil([&] { return LogCount("Received From:") == 2; }, 10000));
    ProcessEventsFor(300);
    EXPECT_EQ(SentWords(), (std::vector<std::string>{"status", "status"}));
    EXPECT_EQ(dlg->State().ConfigApplyPending, 0);
    EXPECT_EQ(SimState("name"), name);

    person.Then([](QWidget& window) { window.close(); });
    dlg->Click(MainIds::Monitor);
    EXPECT_EQ(person.ActionsLeft(), 0u);

    struct Expected {
        const char* title;
        bool messageBox;
        QWindow* owner;
    };
    const Expected expected[] = {{"Network Configuration", false, mainWindow},
                                 {"Network Configuration", false, mainWindow},
                                 {"INVALID COMMAND PORT!", true, configWindow},
                                 {"Davu Dedidu Voviz ", false, mainWindow}};
    const std::vector<ModalPerson::Window>& seen = person.Seen();
    std::string titles;
    for (const ModalPerson::Window& window : seen)
        titles += "[" + window.title.toStdString() + "] ";
    ASSERT_EQ(seen.size(), std::size(expected)) << titles;
    ASSERT_NE(configWindow, nullptr);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(seen[i].title.toStdString(), expected[i].title);
        EXPECT_EQ(seen[i].messageBox, expected[i].messageBox);
        EXPECT_TRUE(seen[i].visible);
        EXPECT_TRUE(seen[i].modal);
        EXPECT_EQ(seen[i].transientParent, expected[i].owner);
        EXPECT_TRUE(seen[i].focusInside);
    }
    // Every window but the main one is gone, and nothing came through the
    // scripted operator.
    ProcessPendingEvents();
    int shown = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        shown += window->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(op.Records().empty());
    ProcessEventsUntil([&] { return ScanEnded(); }, 15000);
}

// The encrypting device, configured through the window with the key of its
// record: the right key renames it; a key that differs from the device's
// ends in the status time-out, and nothing else changes.  (A Change makes
// the device restart only after a minute of quiet, so the name read from it
// is what the command channel left.)
class EncryptingDeviceLab : public MainWindowLab, public ::testing::WithParamInterface<bool> {};

TEST_P(EncryptingDeviceLab, IsConfiguredWithTheKeyOfItsRecord)
{
    const bool rightKey = GetParam();
    const std::string recordKey = rightKey ? DeviceKey : OtherKey;
    const std::string nameBefore = sim_->state("2").at("name");
    ScanAndClick(2);
    KeyInRecord(recordKey);
    const std::string mac = dlg->State().SelectedDevice.MacAddr;

    op.OnModal(Cfg::Resource, [&](Dialog& d) {
        d.TypeText(Cfg::DevName, "Vault");
        d.Click(Id::Ok);
    });
    dlg->Click(MainIds::Configure);
    ASSERT_TRUE(WaitForBoxes(1, 10000)) << "no box within 10 s";
    ProcessEventsUntil([&] { return ScanEnded(); }, 15000);

    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    if (rightKey) {
        EXPECT_EQ(boxes[0].caption, "CONFIGURATION UPDATED!");
        EXPECT_EQ(SentWords(), (std::vector<std::string>{"status", "status", "setname"}));
        EXPECT_EQ(sim_->state("2").at("name"), "Vault");
    } else {
        EXPECT_EQ(boxes[0].text, "Status Response TIMEOUT!");
        EXPECT_EQ(boxes[0].caption, "STATUS RESPONSE FAILED!");
        EXPECT_EQ(SentWords(), std::vector<std::string>{"status"});
        EXPECT_EQ(LogCount("Received From:"), 0);
        EXPECT_EQ(sim_->state("2").at("name"), nameBefore);
        EXPECT_EQ(dlg->State().SelectedDevice.DevName, nameBefore);
        EXPECT_EQ(dlg->State().ConfigApplyPending, 0);
        EXPECT_FALSE(dlg->Commands().Queue().HasCommand());
    }
    // The key stays what it was, on the device, in the window and in the record.
    EXPECT_EQ(sim_->state("2").at("key"), DeviceKey);
    EXPECT_EQ(sim_->state("2").at("encryption"), "256");
    EXPECT_EQ(dlg->State().SelectedDevice.Key, recordKey);
    EXPECT_EQ(dlg->State().SelectedDevice.Encryption, "256");
    EXPECT_EQ(RecordKey(mac), recordKey);
    // The key never reaches the status log.
    EXPECT_EQ(ReadWholeFile("OVDs.Log").find(recordKey), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(RecordKey, EncryptingDeviceLab, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Right" : "Wrong"; });

// A reply that comes after its time-out: whether it arrives while nothing
// waits or while the next command already waits for its status reply, the
// next command goes out with the nonce of its own status reply and is
// carried out, and nothing but the one time-out box is shown.  The device
// holds its answers until the test releases them, so the late reply is late
// however slowly the machine runs.
TEST_F(MainWindowLab, ALateReplyIsNotTakenForTheNextCommandsReply)
{
    ScanAndClick(1);
    struct Case {
        const char* what;
        bool releaseBeforeNextCommand;  // else while the next command waits
    };
    for (const Case& c : {Case{"late reply before the next command", true},
                          Case{"late reply while the next command waits", false}}) {
        SCOPED_TRACE(c.what);
        op.ClearRecords();
        Fault("1 clear");
        ASSERT_TRUE(ProcessEventsUntil([&] { return SimState("relay") == "inactive"; }, 10000));
        Fault("1 hold-replies");
        const int received = LogCount("Received From:");
        const std::string nonceBefore = SimState("nonce");

        ASSERT_EQ(dlg->QueueCommand(CommandKind::Energize), 0);
        ASSERT_TRUE(WaitForBoxes(1, 5000));
        EXPECT_EQ(Boxes()[0].text, "Status Response TIMEOUT!");
        EXPECT_EQ(LogCount("Received From:"), received);  // the answer is still held
        const std::string lateNonce = SimState("nonce");
        ASSERT_NE(lateNonce, nonceBefore) << "the device never answered the status request";

        if (c.releaseBeforeNextCommand) {
            Fault("1 hold-replies off");
            ASSERT_TRUE(ProcessEventsUntil(
                [&] { return LogCount("Received From:") > received; }, 3000));
            ASSERT_EQ(dlg->QueueCommand(CommandKind::Energize), 0);
        } else {
            // The next command's status request is answered (and held) before
            // the late reply is let go: both leave together, the late one first.
            ASSERT_EQ(dlg->QueueCommand(CommandKind::Energize), 0);
            ASSERT_TRUE(ProcessEventsUntil([&] { return SimState("nonce") != lateNonce; }, 3000))
                << "the next command's status request never reached the device";
            Fault("1 hold-replies off");
        }
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return !dlg->Commands().Queue().HasCommand() || Boxes().size() > 1; }, 8000));

        EXPECT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(SimState("relay"), "active") << "the energize command was not carried out";
        ProcessEventsUntil([&] { return ScanEnded(); }, 15000);
    }
}

// A device that refuses the command (the nonce of its status reply is not
// the one it then accepts) ends in the command time-out.
TEST_F(MainWindowLab, ARefusedCommandEndsInTheCommandTimeout)
{
    ScanAndClick(1);
    Fault("1 wrong-nonce");
    ASSERT_EQ(dlg->QueueCommand(CommandKind::Energize), 0);
    ASSERT_TRUE(WaitForBoxes(1, 5000));
    ProcessEventsFor(300);

    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Command Response TIMEOUT!");
    EXPECT_EQ(boxes[0].caption, "COMMAND RESPONSE FAILED!");
    EXPECT_NE(std::string(dlg->Commands().Replies().OtherResponse.View()).find("|error|"),
              std::string::npos);
    EXPECT_EQ(SimState("relay"), "inactive");
    EXPECT_FALSE(dlg->Commands().Queue().HasCommand());
    ProcessEventsUntil([&] { return ScanEnded(); }, 15000);
}

// A command socket that could not be created: the status request cannot be
// sent, the failure is reported, and the entry waits at its stage until the
// status time-out.
TEST_F(MainWindowLab, ASendFailureLeavesTheStageUntilTheTimeOut)
{
    probe::UdpProbe portTaken("0.0.0.0", 59999);
    ASSERT_TRUE(portTaken.valid());
    Scan();
    ClickListRow(List(), RowOf(addresses_[0]));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "COMMAND UDP SOCKET CREATE FAILED!");

    ASSERT_EQ(dlg->QueueCommand(CommandKind::Energize), 0);
    ASSERT_TRUE(WaitForBoxes(2, 2000));
    EXPECT_EQ(Boxes()[1].caption, "STATUS REQUEST SEND FAILED!");
    ProcessEventsFor(500);
    std::int8_t kind = 0;
    CommandStage stage = CommandStage::Done;
    ASSERT_TRUE(dlg->Commands().Queue().PeekCommand(kind, stage));
    EXPECT_EQ(stage, CommandStage::AwaitStatus);

    ASSERT_TRUE(WaitForBoxes(3, 4000));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, "Status Response TIMEOUT!");
    EXPECT_FALSE(dlg->Commands().Queue().HasCommand());
    EXPECT_EQ(SimState("relay"), "inactive");
    ProcessEventsUntil([&] { return ScanEnded(); }, 15000);
}

// The descriptor of the open device record file, or -1.
int RecordFileDescriptor()
{
    char wanted[PATH_MAX];
    if (!::realpath("OVDsDev.OVDS", wanted))
        return -1;
    for (int fd = 0; fd < 1024; ++fd) {
        char target[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == wanted)
            return fd;
    }
    return -1;
}

// The record file refuses the key switch-over's write: the failure is
// reported, and the configuration goes on with the new key to its end.
TEST_F(MainWindowLab, AFailedRecordWriteDuringTheKeySwitchIsReportedAndTheSequenceGoesOn)
{
    dlg->OnMessageVerbose();  // the encryption fields are open in Verbose mode
    ScanAndClick(1);
    const std::string mac = dlg->State().SelectedDevice.MacAddr;
    op.OnModal(Cfg::Resource, [&](Dialog& d) {
        // The record file is open now; from here on it can only be read.
        const int fd = RecordFileDescriptor();
        ASSERT_GE(fd, 0);
        const int readOnly = ::open("OVDsDev.OVDS", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(::dup2(readOnly, fd), 0);
        ::close(readOnly);
        d.SelectItem(Cfg::Encryption, 1);
        d.TypeText(Cfg::Key, NewKey);
        d.TypeText(Cfg::Gateway, "198.18.0.1");
        d.Click(Id::Ok);
    });
    dlg->Click(MainIds::Configure);
    ASSERT_EQ(op.HandlerRuns(Cfg::Resource), 1);
    ASSERT_TRUE(WaitForBoxes(1, 15000));

    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "CONFIGURATION UPDATED!");
    EXPECT_EQ(LogCount("Error Writing Device File!"), 1);
    EXPECT_EQ(SentWords(), (std::vector<std::string>{"status", "status", "encryption", "status",
                                                     "DHCP"}));
    // The device took the new key and answered the commands after it.
    EXPECT_EQ(SimState("key"), NewKey);
    EXPECT_EQ(dlg->State().SelectedDevice.Key, NewKey);
    EXPECT_EQ(RecordKey(mac), "");
    ProcessEventsUntil([&] { return ScanEnded(); }, 15000);
}

}  // namespace
