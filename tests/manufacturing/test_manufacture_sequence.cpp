// The manufacturing sequence driven tick by tick with fakes: a device that
// answers each queued command (or stays silent) one tick after it is taken
// from the queue, a reporter that answers the boxes, and a window that
// counts scans.  Covers the order of the commands, the factory-default
// check, the relay drop-out polls, the flashing prompt with its alert and
// how soon the alerts stop once the worker acts (against a tone player on a
// clock the test moves 10 ms a tick), every reply time-out, and the three
// ways a run ends early.  The log step itself opens sockets and is tested
// in the lab; here only its failure boxes, one at a time for each of its
// two sockets.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "command/CommandChannel.h"
#include "command/CommandKinds.h"
#include "core/MainState.h"
#include "core/MainWindowActions.h"
#include "manufacturing/ManufactureLog.h"
#include "discovery/DeviceFile.h"
#include "manufacturing/ManufacturingTest.h"
#include "platform/System.h"
#include "support/FakeMainWindow.h"
#include "support/RecordingCommandSocket.h"
#include "support/RecordingReporter.h"
#include "support/RecordingToneSink.h"
#include "support/TempDir.h"

namespace {

using Kind = ReportCall::Kind;
const std::string Tag = "<OVDsUtilDlg::Manufacture()> ";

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
        clock.Advance(10);
        if (pending) {
            // As the sequencer files a command reply: only the reply to a
            // full-status request becomes the all-status text.
            if (pendingKind == CommandKind::GetAllStatus)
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
            pendingKind = kind;
            pending = device(kind, sent.size());
        }
        run->Manufacture();
    }

    // The alerts the hand-clock player started at or after `from`.
    std::vector<std::uint32_t> StartsBetweenAll(std::uint32_t from) const
    {
        std::vector<std::uint32_t> starts;
        for (std::uint32_t start : player.AlertStarts())
            if (start >= from)
                starts.push_back(start);
        return starts;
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

    std::int32_t State() { return run->Run().ManufactureState; }

    // Ticks while the condition does not hold (at most the limit), noting
    // on which tick each status text appeared (0: before the first tick).
    void TickNotingStatusTexts(const std::function<bool()>& done, int limit = 5000)
    {
        NoteNewStatusTexts();
        for (int i = 0; i < limit && !done(); ++i) {
            ++ticks;
            Tick();
            NoteNewStatusTexts();
        }
    }
    void NoteNewStatusTexts()
    {
        const std::vector<std::string> texts = reporter.StatusTexts();
        for (std::size_t i = textTicks.size(); i < texts.size(); ++i)
            textTicks.emplace_back(texts[i], ticks);
    }
    // The tick on which the text appeared for the n-th time (from 1); -1
    // when it did not.
    int TickOf(const std::string& text, int n = 1) const
    {
        for (const auto& [shown, tick] : textTicks)
            if (shown == text && --n == 0)
                return tick;
        return -1;
    }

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
        run->OnManufacturing();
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
    FakeMainWindow window;
    RecordingCommandSocket commandSocket;
    MainState state;
    DeviceFile deviceFile{reporter, dir.File("OVDsDev.OVDS")};
    CommandChannel commands{state, deviceFile, reporter, window};
    ManufacturingTest test{reporter, window, commandSocket, state, commands};
    // The same sequence sounding its alerts through a player on the hand clock.
    HandClock clock;
    RecordingToneSink player{clock};
    ManufacturingTest alerted{reporter, window, commandSocket, state, commands, player};
    // The one the ticks step.
    ManufacturingTest* run = &test;

    std::function<std::optional<std::string>(std::int8_t, std::size_t)> device = FreshDevice();
    std::optional<std::string> pending;
    std::int8_t pendingKind = 0;
    std::vector<std::int8_t> sent;
    std::vector<std::pair<unsigned, unsigned>> tones;
    bool buttonPressed = false;
    bool senseHeld = false;
    int ticks = 0;
    std::vector<std::pair<std::string, int>> textTicks;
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

TEST_F(SequenceTest, EnergizedDeviceMustShowTheRelayActiveTheLedGreenAndTheInputsAtRest)
{
    const std::vector<std::pair<const char*, DeviceStatus>> cases = {
        {"relay stays inactive", {.led = "green"}},
        {"LED stays red", DeviceStatus{.relay = "active"}},
        {"door reads closed", {.door = "closed", .relay = "active", .led = "green"}},
        {"button is active", {.relay = "active", .led = "green", .button = "active"}},
    };
    for (const auto& [name, status] : cases) {
        SCOPED_TRACE(name);
        Reset();
        // Factory-fresh at the default check, then the row's status to
        // every later full status request.
        device = [&, fresh = DeviceStatus{}, statuses = 0](std::int8_t kind, std::size_t) mutable
            -> std::optional<std::string> {
            if (kind != CommandKind::GetAllStatus)
                return "Lobby|open|123456|ok\n";
            return ++statuses == 1 ? fresh.Text() : status.Text();
        };
        Start();
        RunToVerdict();
        using namespace CommandKind;
        EXPECT_EQ(sent, (std::vector<std::int8_t>{SetDateTime, WipeLog, GetAllStatus, Energize,
                                                  GetAllStatus}));
        const auto texts = reporter.StatusTexts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], "Energize Get All Status Response INVALID!");
        EXPECT_EQ(texts.back(), "Manufacturing Tests FAILED!");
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
        window.events.clear();
        const int closesBefore = commandSocket.Closes();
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
        EXPECT_EQ(window.Count("scan"), 1);
        // Closed when the run stopped and again after the verdict.
        EXPECT_EQ(commandSocket.Closes() - closesBefore, 2);
    }
}

// Each wait between steps ends exactly at its count: the step after it acts
// on the tick the count runs out, not a tick before and not later.
TEST_F(SequenceTest, EachWaitBetweenStepsLastsItsTickCount)
{
    buttonPressed = true;
    senseHeld = true;
    test.OnManufacturing();
    TickNotingStatusTexts([&] { return State() == 20; });
    ASSERT_EQ(State(), 20);

    struct Gap {
        const char* from;
        int fromN;
        const char* to;
        int toN;
        int ticks;
    };
    const std::vector<Gap> gaps = {
        // The box comes on the first tick, then 50 ticks pass.
        {"Testing 198.18.1.1:59999!", 1, "Set Date & Time Command OK!", 1, 51},
        {"Set Date & Time Command Response OK!", 1, "Clear Log Command OK!", 1, 50},
        {"Clear Log Command Response OK!", 1, "Get All Status Command OK!", 1, 50},
        {"Get All Status Default Response OK!", 1, "Energize Command OK!", 1, 50},
        {"Energize Command Response OK!", 1, "Energize Get All Status Command OK!", 1, 100},
        {"Energize Get All Status Response OK!", 1, "Post-Energize Get All Status Command OK!", 1,
         100},
        // Still energized: the next poll 100 ticks later.
        {"Post-Energize Get All Status Response OK!", 1,
         "Post-Energize Get All Status Command OK!", 2, 100},
        // Dropped out.
        {"Post-Energize Get All Status Response OK!", 2, "Press DOOR STRIKE OPEN BUTTON!", 1, 50},
        {"Press DOOR STRIKE OPEN BUTTON!", 1, "Door Open Input Get All Status Command OK!", 1, 50},
        {"Door Open Input Get All Status Response OK!", 1, "Press and Hold DOOR SENSE SWITCH!", 1,
         50},
        {"Press and Hold DOOR SENSE SWITCH!", 1, "Door Sense Input Get All Status Command OK!", 1,
         50},
    };
    for (const Gap& gap : gaps) {
        SCOPED_TRACE(std::string(gap.from) + " -> " + gap.to);
        const int from = TickOf(gap.from, gap.fromN);
        const int to = TickOf(gap.to, gap.toN);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        EXPECT_EQ(to - from, gap.ticks);
    }
    // The log step begins 50 ticks after the door-sense reply.
    const int senseReply = TickOf("Door Sense Input Get All Status Response OK!");
    EXPECT_EQ(test.Run().ManufactureTicks, 50 - (ticks - senseReply));
}

// A reply is awaited for exactly its count of ticks: 300 for a command, 100
// for an input poll.  The step fails on the tick the count runs out.
TEST_F(SequenceTest, EachReplyIsAwaitedForItsTickCount)
{
    struct Case {
        std::size_t silentAt;
        const char* sent;
        const char* failed;
        int ticks;
    };
    const std::vector<Case> cases = {
        {1, "Set Date & Time Command OK!", "Set Date & Time Command Response FAILED!", 300},
        {2, "Clear Log Command OK!", "Clear Log Command Response FAILED!", 300},
        {3, "Get All Status Command OK!", "Get All Status Command Response FAILED!", 300},
        {4, "Energize Command OK!", "Energize Command Response FAILED!", 300},
        {5, "Energize Get All Status Command OK!", "Energize Get All Status Response FAILED!", 300},
        {6, "Post-Energize Get All Status Command OK!",
         "Post-Energize Get All Status Response FAILED!", 300},
        {8, "Door Open Input Get All Status Command OK!",
         "Door Open Input Get All Status Response FAILED!", 100},
        {9, "Door Sense Input Get All Status Command OK!",
         "Door Sense Input Get All Status Response FAILED!", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failed);
        Reset();
        textTicks.clear();
        ticks = 0;
        buttonPressed = true;
        device = FreshDevice({}, 2, c.silentAt);
        Start();
        TickNotingStatusTexts([&] { return State() == 26; });
        ASSERT_EQ(State(), 26);
        EXPECT_EQ(TickOf(c.failed) - TickOf(c.sent), c.ticks);
        RunToVerdict();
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
    EXPECT_EQ(window.Count("scan"), 1);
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
    window.selection = 0xFFFF;
    test.OnManufacturing();
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(window.Count("reset list"), 1);
    EXPECT_EQ(window.Count("scan"), 1);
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

// When the worker acts on a prompt, and which prompt.
struct PromptCase {
    const char* name;
    bool senseSwitch;     // the door-sense switch, else the door-strike button
    int unansweredPolls;  // polls that see no input first
    int ticksIntoPoll;    // ticks after the last of them before the worker acts
};

void PrintTo(const PromptCase& c, std::ostream* out)
{
    *out << c.name;
}

class AlertsStop : public SequenceTest, public ::testing::WithParamInterface<PromptCase> {
protected:
    static constexpr std::uint32_t AlertMs = 600;

    // The alerts that started in [from, to).
    std::vector<std::uint32_t> StartsBetween(std::uint32_t from, std::uint32_t to) const
    {
        std::vector<std::uint32_t> starts;
        for (std::uint32_t start : player.AlertStarts())
            if (start >= from && start < to)
                starts.push_back(start);
        return starts;
    }
};

TEST_P(AlertsStop, NoAlertStartsMoreThanOnePollAfterTheInput)
{
    const PromptCase& c = GetParam();
    run = &alerted;
    buttonPressed = c.senseSwitch;  // the button prompt passes at its first poll
    const std::int32_t waiting = c.senseSwitch ? 18 : 15;
    const std::int32_t reading = waiting + 1;
    const std::int32_t next = c.senseSwitch ? 20 : 17;

    Start();
    ASSERT_TRUE(TickUntil([&] { return State() == waiting; }));
    const std::uint32_t promptAt = clock.ms;
    // The moments the prompt came and each poll was read.
    std::vector<std::uint32_t> polls = {promptAt};
    for (int poll = 0; poll < c.unansweredPolls; ++poll) {
        ASSERT_TRUE(TickUntil([&] { return State() == reading; }));
        ASSERT_TRUE(TickUntil([&] { return State() == waiting; }));
        polls.push_back(clock.ms);
    }
    for (int i = 0; i < c.ticksIntoPoll; ++i)
        Tick();
    ASSERT_EQ(State() == waiting || State() == reading, true) << "state " << State();

    const std::uint32_t inputAt = clock.ms;
    (c.senseSwitch ? senseHeld : buttonPressed) = true;
    ASSERT_TRUE(TickUntil([&] { return State() == next; }));
    const std::uint32_t seenAt = clock.ms;
    polls.push_back(seenAt);

    std::uint32_t onePoll = 0;
    for (std::size_t i = 1; i < polls.size(); ++i)
        onePoll = std::max(onePoll, polls[i] - polls[i - 1]);
    EXPECT_LE(seenAt - inputAt, onePoll) << "the input was seen only after more than a poll";

    // Until the input was seen the alert sounded without a pause of a poll
    // (each poll asks for one; the player plays them back to back).
    const std::vector<std::uint32_t> sounded = StartsBetween(promptAt, seenAt + 1);
    ASSERT_FALSE(sounded.empty());
    EXPECT_EQ(sounded.front(), promptAt);
    for (std::size_t i = 1; i < sounded.size(); ++i)
        EXPECT_LE(sounded[i] - sounded[i - 1], AlertMs + onePoll);
    // Nothing ever piled up in the player: an alert is handed over only
    // when the one before has ended.
    EXPECT_EQ(player.LongestBacklogMs(), AlertMs);
    EXPECT_FALSE(run->Sequence().Alert().Waiting()) << "an alert still waits";

    if (c.senseSwitch) {
        // The run goes on to fetch the log (a socket: not ticked that far).
        for (int i = 0; i < 40; ++i)
            Tick();
        ASSERT_EQ(State(), 20);
        EXPECT_TRUE(StartsBetween(seenAt + 1, clock.ms + 1).empty());
        EXPECT_LE(player.SilentFromMs(), seenAt + AlertMs);
    } else {
        // The next prompt sounds its own alert, and nothing comes before it.
        ASSERT_TRUE(TickUntil([&] { return State() == 18; }));
        const std::uint32_t nextPromptAt = clock.ms;
        EXPECT_EQ(reporter.LastStatusText(), "Press and Hold DOOR SENSE SWITCH!");
        EXPECT_TRUE(StartsBetween(seenAt + 1, nextPromptAt).empty());
        // Up to just before its first poll, which would ask for another.
        for (int i = 0; i < 40; ++i)
            Tick();
        ASSERT_EQ(State(), 18);
        const std::vector<std::uint32_t> nextAlert = StartsBetween(nextPromptAt, clock.ms + 1);
        ASSERT_EQ(nextAlert.size(), 1u);
        EXPECT_LE(nextAlert[0], nextPromptAt + AlertMs);
    }
    run->StopManufacturing();
    EXPECT_FALSE(run->Sequence().Alert().Waiting());
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, AlertsStop,
    ::testing::Values(PromptCase{"ButtonAtOnce", false, 0, 0},
                      PromptCase{"ButtonAfterOnePoll", false, 1, 10},
                      PromptCase{"ButtonAfterTwelvePollsJustAfterOne", false, 12, 1},
                      PromptCase{"ButtonAfterTwelvePollsJustBeforeTheNext", false, 12, 50},
                      PromptCase{"SwitchAfterOnePoll", true, 1, 25},
                      PromptCase{"SwitchAfterTwelvePollsJustBeforeTheNext", true, 12, 50},
                      PromptCase{"SwitchAfterFortyPolls", true, 40, 30}),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, ARunThatEndsWhileAnAlertWaitsStartsNoMore)
{
    run = &alerted;
    const std::vector<std::pair<const char*, std::function<void()>>> endings = {
        {"the worker cancels", [&] { alerted.OnManufacturing(); }},
        {"the poll goes unanswered", [&] { device = FreshDevice({}, 2, sent.size() + 1); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        Reset();
        device = FreshDevice();
        buttonPressed = false;
        Start();
        ASSERT_TRUE(TickUntil([&] { return State() == 15; }));
        // Polls until one alert waits behind the one playing.
        ASSERT_TRUE(TickUntil([&] { return alerted.Sequence().Alert().Waiting(); }));
        end();
        ASSERT_TRUE(TickUntil([&] { return State() == 26; }));
        const std::uint32_t endedAt = clock.ms;
        EXPECT_FALSE(alerted.Sequence().Alert().Waiting());
        RunToVerdict();
        for (int i = 0; i < 100; ++i)
            Tick();
        EXPECT_TRUE(StartsBetweenAll(endedAt + 1).empty());
        EXPECT_LE(player.SilentFromMs(), endedAt + 600);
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
