// The manufacturing sequence driven tick by tick with fakes: a device that
// answers each queued command (or stays silent) one tick after it is taken
// from the queue, a reporter that answers the boxes, and a window that
// counts scans.  Covers the order of the commands, the factory-default
// check, the relay drop-out polls, the flashing prompt with its alert, every
// reply time-out, and the three ways a run ends early.  The log step itself
// opens sockets and is tested in the lab; here only its failure boxes, one
// at a time for each of its two sockets.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command/CommandChannel.h"
#include "command/CommandKinds.h"
#include "core/CommandSocketControl.h"
#include "core/MainState.h"
#include "core/MainWindowActions.h"
#include "manufacturing/ManufactureLog.h"
#include "discovery/DeviceFile.h"
#include "manufacturing/ManufacturingTest.h"
#include "platform/System.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace {

using Kind = ReportCall::Kind;
const std::string Tag = "<OVDsUtilDlg::Manufacture()> ";

class FakeWindow : public MainWindowActions {
public:
    void OnButtonScan() override { ++scans; }
    void ResetDeviceList() override { ++listResets; }
    void DisableButtons() override {}
    void EnableButtons() override {}
    unsigned CurSelDev() override { return selected ? 0 : 0xFFFF; }

    bool selected = true;
    int scans = 0;
    int listResets = 0;
};

class FakeCommandSocket : public CommandSocketControl {
public:
    void CloseCommandSocket() override { ++closes; }
    bool OpenCommandSocket(std::uint16_t, int&) override { return true; }
    int closes = 0;
};

// The device's inputs and settings as its full status shows them.
struct DeviceStatus {
    std::string door = "open", relay = "inactive", led = "red", button = "inactive";
    std::string dst = "off", encryption = "off", port = "59999", events = "off";
    std::string energize = "5";

    std::string Text() const
    {
        return "Lobby|" + door + "|0a1b2c|" + relay + "|" + led + "|" + button + "|" + dst
               + "|M3.2.0/02:00:00|M11.1.0/02:00:00|" + encryption + "|" + port + "|" + events
               + "|||off|0000|10:37:56|12/16/2026|" + energize + "\n";
    }
    DeviceStatus Energized() const
    {
        DeviceStatus s = *this;
        s.relay = "active";
        s.led = "green";
        return s;
    }
};

class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetBeepObserver([this](unsigned f, unsigned d) { tones.emplace_back(f, d); });
        SetLocalTimeSource([] {
            LocalTime t;
            t.year = 2026; t.month = 12; t.day = 16;
            t.hour = 10; t.minute = 37; t.second = 56;
            return t;
        });
        DeviceRecord& device = state.SelectedDevice;
        device.ProductType = "DoorLock";
        device.IPAddr = "198.18.1.1";
        device.CMDPort = "59999";
        device.DevName = "Lobby";
        device.Encryption = "off";
    }
    void TearDown() override
    {
        SetBeepObserver({});
        SetLocalTimeSource({});
    }

    // One main-timer tick: the reply taken last tick arrives, the sequencer
    // takes a newly queued command (emptying the command reply), then the
    // manufacturing step runs.
    void Tick()
    {
        if (pending) {
            state.AllStatusText = *pending;
            commands.Replies().CommandResponse.Fill(*pending);
            pending.reset();
        }
        std::int8_t kind = 0;
        CommandStage stage = CommandStage::Done;
        if (commands.Queue().PeekCommand(kind, stage)) {
            commands.Queue().ClearCommands();
            commands.Replies().CommandResponse.Empty();
            sent.push_back(kind);
            pending = device(kind, sent.size());
        }
        test.Manufacture();
    }

    // Ticks until the condition holds; false after the limit.
    bool TickUntil(const std::function<bool()>& done, int limit = 5000)
    {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            Tick();
        }
        return done();
    }

    std::int32_t State() { return test.Run().ManufactureState; }

    // Between the cases of a table: nothing recorded, queued or on its way.
    void Reset()
    {
        reporter.Clear();
        sent.clear();
        pending.reset();
        commands.Queue().ClearCommands();
    }

    // Starts a run and answers the first box with OK (the reporter's default).
    void Start()
    {
        test.OnManufacturing();
        ASSERT_EQ(State(), 1);
    }

    // Ticks until the run is back to idle after its verdict.
    void RunToVerdict()
    {
        ASSERT_TRUE(TickUntil([&] { return State() == 0 && reporter.Count(Kind::AskOperator) >= 2; }))
            << "state " << State();
    }

    std::string LastBoxCaption()
    {
        const auto boxes = reporter.Calls(Kind::AskOperator);
        return boxes.empty() ? std::string() : boxes.back().caption;
    }

    // Answers like a factory-fresh device whose relay shows active for
    // energizedPolls full statuses after the factory check (the check right
    // after energizing included); the n-th command sent (from 1) can be made
    // silent.
    std::function<std::optional<std::string>(std::int8_t, std::size_t)> FreshDevice(
        DeviceStatus fresh = {}, int energizedPolls = 2, std::size_t silentAt = 0)
    {
        return [=, this, polls = 0](std::int8_t kind, std::size_t n) mutable
                   -> std::optional<std::string> {
            if (n == silentAt)
                return std::nullopt;
            if (kind != CommandKind::GetAllStatus)
                return "Lobby|open|123456|ok\n";
            // The input polls show what the operator does.
            if (State() == 16)
                return buttonPressed ? fresh.Energized().Text() : fresh.Text();
            if (State() == 19) {
                DeviceStatus sensed = fresh;
                sensed.door = senseHeld ? "closed" : "open";
                return sensed.Text();
            }
            // The first full status is the factory check, then the relay.
            const int statusNumber = ++polls;
            if (statusNumber == 1)
                return fresh.Text();
            if (statusNumber <= 1 + energizedPolls)
                return fresh.Energized().Text();
            return fresh.Text();
        };
    }

    TempWorkDir dir;
    RecordingReporter reporter;
    FakeWindow window;
    FakeCommandSocket commandSocket;
    MainState state;
    DeviceFile deviceFile{reporter, dir.File("OVDsDev.OVDS")};
    CommandChannel commands{state, deviceFile, reporter, window};
    ManufacturingTest test{reporter, window, commandSocket, state, commands};

    std::function<std::optional<std::string>(std::int8_t, std::size_t)> device = FreshDevice();
    std::optional<std::string> pending;
    std::vector<std::int8_t> sent;
    std::vector<std::pair<unsigned, unsigned>> tones;
    bool buttonPressed = false;
    bool senseHeld = false;
};

TEST_F(SequenceTest, FreshDeviceGoesThroughEveryCommandStepInOrder)
{
    Start();
    ASSERT_TRUE(TickUntil([&] { return State() == 15; }));
    buttonPressed = true;
    ASSERT_TRUE(TickUntil([&] { return State() == 18; }));
    senseHeld = true;
    ASSERT_TRUE(TickUntil([&] { return State() == 20; }));

    using namespace CommandKind;
    // Date and time, clear log, defaults, energize, energized check, one
    // poll still energized, the drop-out poll, the button poll, the sense poll.
    EXPECT_EQ(sent, (std::vector<std::int8_t>{SetDateTime, WipeLog, GetAllStatus, Energize,
                                              GetAllStatus, GetAllStatus, GetAllStatus,
                                              GetAllStatus, GetAllStatus}));
    const std::vector<std::string> expected = {
        "Testing 198.18.1.1:59999!",
        "Set Date & Time Command OK!",
        "Set Date & Time Command Response OK!",
        "Clear Log Command OK!",
        "Clear Log Command Response OK!",
        "Get All Status Command OK!",
        "Get All Status Default Response OK!",
        "Energize Command OK!",
        "Energize Command Response OK!",
        "Energize Get All Status Command OK!",
        "Energize Get All Status Response OK!",
        "Post-Energize Get All Status Command OK!",
        "Post-Energize Get All Status Response OK!",
        "Post-Energize Get All Status Command OK!",
        "Post-Energize Get All Status Response OK!",
        "Press DOOR STRIKE OPEN BUTTON!",
        "Door Open Input Get All Status Command OK!",
        "Door Open Input Get All Status Response OK!",
        "Press and Hold DOOR SENSE SWITCH!",
        "Door Sense Input Get All Status Command OK!",
        "Door Sense Input Get All Status Response OK!",
    };
    EXPECT_EQ(reporter.StatusTexts(), expected);
    const auto box = reporter.Calls(Kind::AskOperator).at(0);
    EXPECT_EQ(box, ReportCall::Ask(Tag, "Validate MAC & Serial Number!",
                                   "VALIDATE MAC & SERIAL NUMBER!", Mb::OkCancel | Mb::IconQuestion));
    EXPECT_EQ(test.Sequence().EnergizeSeconds(), 5);
    EXPECT_EQ(state.Parameters.EnergizeTime, "5");
    EXPECT_EQ(state.ClockSnapshot.year, 2026);
    EXPECT_EQ(state.ClockSnapshot.month, 12);
    // Each prompt sounds the alert once: low, middle, high.
    const std::vector<std::pair<unsigned, unsigned>> alert = {{200, 200}, {320, 200}, {2000, 200}};
    std::vector<std::pair<unsigned, unsigned>> twice = alert;
    twice.insert(twice.end(), alert.begin(), alert.end());
    EXPECT_EQ(tones, twice);
}

TEST_F(SequenceTest, DeviceNotFactoryFreshFailsTheDefaultCheck)
{
    const std::vector<std::pair<const char*, DeviceStatus>> cases = {
        {"encryption on", {.encryption = "256"}},
        {"another command port", {.port = "60000"}},
        {"events on", {.events = "on"}},
        {"daylight saving on", {.dst = "on"}},
        {"door closed", {.door = "closed"}},
        {"relay active", DeviceStatus{}.Energized()},
    };
    for (const auto& [name, status] : cases) {
        SCOPED_TRACE(name);
        Reset();
        device = FreshDevice(status);
        Start();
        RunToVerdict();
        EXPECT_EQ(sent.size(), 3u);
        const auto texts = reporter.StatusTexts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], "Get All Status Default Response INVALID!");
        EXPECT_EQ(texts.back(), "Manufacturing Tests FAILED!");
        EXPECT_EQ(LastBoxCaption(), "MANUFACTURING TESTS FAILED!");
    }
}

TEST_F(SequenceTest, RelayMustDropOutWithinEnergizeTimePolls)
{
    struct Case {
        const char* energize;
        int energizedPolls;  // polls after energizing that still show it active
        bool passes;
        int postEnergizePolls;
    };
    const std::vector<Case> cases = {
        {"3", 3, false, 3},   // the third poll still energized: fails
        {"3", 2, true, 3},    // drops out at the third poll
        {"1", 1, false, 1},   // no poll may fail
        {"0", 1, false, 1},
        {"5x", 4, true, 5},   // leading digits only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.energize + std::string(" with ") + std::to_string(c.energizedPolls));
        Reset();
        // The first energized answer is the check right after energizing.
        device = FreshDevice(DeviceStatus{.energize = c.energize}, 1 + c.energizedPolls);
        Start();
        ASSERT_TRUE(TickUntil([&] { return State() == 14 || State() == 26; }));
        const auto texts = reporter.StatusTexts();
        int polls = 0;
        for (const std::string& t : texts)
            polls += t == "Post-Energize Get All Status Command OK!";
        EXPECT_EQ(polls, c.postEnergizePolls);
        if (c.passes) {
            EXPECT_EQ(State(), 14);
        } else {
            EXPECT_EQ(texts.back(), "Post-Energize De-Energize Status INVALID!");
        }
        test.StopManufacturing();
        RunToVerdict();
    }
}

TEST_F(SequenceTest, PromptFlashesAndAlertSoundsUntilTheButtonIsPressed)
{
    Start();
    ASSERT_TRUE(TickUntil([&] { return State() == 15; }));
    tones.clear();
    // Six polls without the button.
    for (int poll = 0; poll < 6; ++poll) {
        ASSERT_TRUE(TickUntil([&] { return State() == 16; }));
        ASSERT_TRUE(TickUntil([&] { return State() == 15; }));
    }
    std::vector<std::string> shown;
    for (const ReportCall& call : reporter.Calls(Kind::StatusText))
        if (call.text == "Press DOOR STRIKE OPEN BUTTON!" || call.tag == " ")
            shown.push_back(call.text);
    // Shown at the prompt, then blanked and shown again at every poll.
    EXPECT_EQ(shown, (std::vector<std::string>{"Press DOOR STRIKE OPEN BUTTON!", " ",
                                               "Press DOOR STRIKE OPEN BUTTON!", " ",
                                               "Press DOOR STRIKE OPEN BUTTON!", " ",
                                               "Press DOOR STRIKE OPEN BUTTON!"}));
    EXPECT_EQ(tones.size(), 6u * 3u);

    buttonPressed = true;
    ASSERT_TRUE(TickUntil([&] { return State() == 18; }));
    EXPECT_EQ(reporter.LastStatusText(), "Press and Hold DOOR SENSE SWITCH!");
}

TEST_F(SequenceTest, SilentReplyFailsItsStepWhenTheCountdownRunsOut)
{
    const std::vector<std::pair<std::size_t, const char*>> cases = {
        {1, "Set Date & Time Command Response FAILED!"},
        {2, "Clear Log Command Response FAILED!"},
        {3, "Get All Status Command Response FAILED!"},
        {4, "Energize Command Response FAILED!"},
        {5, "Energize Get All Status Response FAILED!"},
        {6, "Post-Energize Get All Status Response FAILED!"},
        {8, "Door Open Input Get All Status Response FAILED!"},
        {9, "Door Sense Input Get All Status Response FAILED!"},
    };
    for (const auto& [silentAt, text] : cases) {
        SCOPED_TRACE(text);
        Reset();
        window.scans = 0;
        const int closesBefore = commandSocket.closes;
        buttonPressed = true;
        device = FreshDevice({}, 2, silentAt);
        Start();
        ASSERT_TRUE(TickUntil([&] { return State() == 26; }));
        EXPECT_EQ(sent.size(), silentAt);
        EXPECT_EQ(reporter.LastStatusText(), text);
        RunToVerdict();
        EXPECT_EQ(reporter.LastStatusText(), "Manufacturing Tests FAILED!");
        EXPECT_EQ(reporter.Calls(Kind::AskOperator).back(),
                  ReportCall::Ask(Tag, "Manufacturing Tests FAILED!\nPut aside for Diagnosis!",
                                  "MANUFACTURING TESTS FAILED!", Mb::IconError));
        EXPECT_EQ(window.scans, 1);
        // Closed when the run stopped and again after the verdict.
        EXPECT_EQ(commandSocket.closes - closesBefore, 2);
    }
}

TEST_F(SequenceTest, CancelAtTheFirstBoxGivesTheFailureVerdictTenTicksLater)
{
    reporter.ScriptAnswer(Mb::IdCancel);
    Start();
    Tick();
    EXPECT_EQ(State(), 26);
    EXPECT_EQ(test.Run().ManufactureTicks, 10);
    for (int i = 0; i < 9; ++i)
        Tick();
    EXPECT_EQ(reporter.Count(Kind::AskOperator), 1u);
    Tick();
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(LastBoxCaption(), "MANUFACTURING TESTS FAILED!");
    EXPECT_EQ(window.scans, 1);
    EXPECT_TRUE(sent.empty());
}

TEST_F(SequenceTest, SecondPressCancelsTheRun)
{
    Start();
    ASSERT_TRUE(TickUntil([&] { return State() == 5; }));
    test.OnManufacturing();
    EXPECT_EQ(reporter.Calls(Kind::StatusText).back(),
              ReportCall::Status("<OVDsUtilDlg::OnManufacturing()> ", "Manufacturing CANCELLED!"));
    EXPECT_EQ(State(), 26);
    RunToVerdict();
    EXPECT_EQ(LastBoxCaption(), "MANUFACTURING TESTS FAILED!");
}

TEST_F(SequenceTest, NoDeviceSelectedAsksForOneAndScans)
{
    window.selected = false;
    test.OnManufacturing();
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(window.listResets, 1);
    EXPECT_EQ(window.scans, 1);
    EXPECT_EQ(reporter.Calls(Kind::AskOperator),
              (std::vector<ReportCall>{ReportCall::Ask("<OVDsUtilDlg::OnManufacturing()> ",
                                                       "NO Device Selected!", "SELECT A DEVICE!",
                                                       Mb::IconInformation)}));
}

TEST_F(SequenceTest, FullStatusWithoutAllFieldsLeavesTheEnergizeTimeParameter)
{
    state.Parameters.EnergizeTime = "7";
    state.AllStatusText = DeviceStatus{.energize = "3"}.Text();
    state.AllStatusText.pop_back();  // no separator after the last field
    test.Sequence().SplitAllStatus();
    EXPECT_EQ(test.Sequence().AllStatusFields().Found, 18u);
    EXPECT_EQ(test.Sequence().AllStatusFields().Field(StatusField::EnergizeTime), "");
    EXPECT_EQ(state.Parameters.EnergizeTime, "7");

    state.AllStatusText += "\n";
    test.Sequence().SplitAllStatus();
    EXPECT_EQ(state.Parameters.EnergizeTime, "3");
}

TEST_F(SequenceTest, LogListenerTakesThePortTheDeviceIsTold)
{
    const std::vector<std::pair<std::string, std::pair<std::uint16_t, std::string>>> cases = {
        {"49999", {49999, "49999"}},
        {"50123", {50123, "50123"}},
        {"", {49999, "49999"}},
        {"0", {49999, "49999"}},
        {"70000", {49999, "49999"}},
        {"4999x", {49999, "49999"}},
    };
    for (const auto& [setting, expected] : cases) {
        state.LogPort = setting;
        EXPECT_EQ(test.Log().ListenPort(), expected.first) << "\"" << setting << "\"";
        EXPECT_EQ(state.LogPort, expected.second) << "\"" << setting << "\"";
    }
}

// A box runs a nested event loop, so a socket that keeps failing delivers
// its next failures while its box is open: they reach the status line only,
// and the run stops once, when the box is answered.  A failure of the other
// socket still has its own box.
TEST_F(SequenceTest, WhileASocketsFailureBoxIsOpenItsFurtherFailuresOnlyReport)
{
    ManufactureLog& log = test.Log();
    struct Failure {
        std::function<void()> deliver;
        std::string status;
        std::string caption;
    };
    const std::vector<Failure> listener = {
        {[&] { log.OnLAccept(); }, "Unexpected TCP Connection!", "UNEXPECTED TCP CONNECTION!"},
        {[&] { log.OnLConnect(); }, "Unexpected TCP Connection!", "UNEXPECTED TCP CONNECTION!"},
        {[&] { log.OnLReceive(); }, "Unexpected TCP Receive!", "UNEXPECTED TCP RECEIVE!"},
        {[&] { log.OnLSend(); }, "Unexpected TCP Send!", "UNEXPECTED TCP SEND!"},
    };
    const std::vector<Failure> connection = {
        {[&] { log.OnReceive(); }, "Receive Error From 198.18.1.1!", "RECEIVE ERROR"},
        {[&] { log.OnAccept(); }, "Unexpected TCP Connect!", "UNEXPECTED TCP CONNECT!"},
        {[&] { log.OnConnect(); }, "Unexpected TCP Connect!", "UNEXPECTED TCP CONNECT!"},
    };
    const struct {
        const char* name;
        const std::vector<Failure>& same;
        const std::vector<Failure>& other;
    } sockets[] = {{"listener", listener, connection}, {"connection", connection, listener}};

    for (const auto& socket : sockets) {
        SCOPED_TRACE(socket.name);
        Reset();
        test.Reset();
        reporter.WhileBoxOpen([&] {
            if (reporter.BoxesOpen() > 1)
                return;
            const std::int32_t before = State();
            for (int round = 0; round < 3; ++round)
                for (const Failure& failure : socket.same)
                    failure.deliver();
            EXPECT_EQ(State(), before) << "the run stops once, when the open box is answered";
            socket.other.front().deliver();
        });
        socket.same.front().deliver();
        reporter.WhileBoxOpen({});

        std::vector<std::string> captions;
        for (const ReportCall& box : reporter.Calls(Kind::AskOperator))
            captions.push_back(box.caption);
        EXPECT_EQ(captions, (std::vector<std::string>{socket.same.front().caption,
                                                      socket.other.front().caption}));
        // Every failure still wrote its status line.
        const std::vector<std::string> status = reporter.StatusTexts();
        for (const Failure& failure : socket.same) {
            int expected = 0;
            for (const Failure& f : socket.same)
                expected += f.status == failure.status ? 3 : 0;
            expected += failure.status == socket.same.front().status ? 1 : 0;
            EXPECT_EQ(std::count(status.begin(), status.end(), failure.status), expected)
                << failure.status;
        }
        EXPECT_EQ(State(), 26) << "the run is stopped";

        // Once answered, the socket's next failure has its box again.
        socket.same.back().deliver();
        EXPECT_EQ(reporter.Count(Kind::AskOperator), 3u);
    }
}

}  // namespace
