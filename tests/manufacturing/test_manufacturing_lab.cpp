// The manufacturing test end to end in the lab: the real main window in
// Verbose mode against the simulator, driven tick by tick with the socket
// notifications run between ticks and real 10 ms between ticks (the device's
// relay keeps real time).  The worker's bench inputs (the door-strike open
// button, the door-sense switch) go through the simulator's control
// interface; the scripted operator answers every box.

#include <gtest/gtest.h>

#include <QListWidget>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "core/Reporter.h"
#include "platform/System.h"
#include "platform/gui/DialogWindow.h"
#include "platform/UiThread.h"
#include "support/KeyFileWriter.h"
#include "support/ListClick.h"
#include "support/ListRows.h"
#include "support/MainWindowScan.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/StatusLogTexts.h"
#include "support/TempDir.h"

namespace {

using namespace MainIds;

const std::string StepTag = "<OVDsUtilDlg::Manufacture()> ";
const std::string StartTag = "<OVDsUtilDlg::OnManufacturing()> ";
const std::string ButtonPrompt = "Press DOOR STRIKE OPEN BUTTON!";
const std::string SensePrompt = "Press and Hold DOOR SENSE SWITCH!";
const std::string SuccessBox = StepTag + "Manufacturing Tests SUCCESSFUL!\nReview LOG, Connect NEXT!";
const std::string FailureBox = StepTag + "Manufacturing Tests FAILED!\nPut aside for Diagnosis!";

// The texts a routine reported, in order, without its tag.
std::vector<std::string> TextsOf(const std::string& tag)
{
    std::vector<std::string> texts;
    for (const std::string& text : StatusLogTexts())
        if (text.rfind(tag, 0) == 0)
            texts.push_back(text.substr(tag.size()));
    return texts;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    for (const std::string& t : texts)
        if (t == text)
            return true;
    return false;
}

class ManufacturingLab : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << "runs only in the lab";
        addresses_ = probe::labAddresses();
        ASSERT_GE(addresses_.size(), 2u);
    }
    void TearDown() override
    {
        SetBeepObserver({});
        if (window_)
            window_->DestroyWindow();
        window_.reset();
        ProcessPendingEvents();
        sim_.reset();
    }

    // The simulator with factory-fresh devices (one unless told), then the
    // window in Verbose mode with them found and the first one selected.
    // The unit on the bench energizes for 2 s rather than the factory's 5:
    // the run's first drop-out poll comes at least 2 s after the energize
    // reply, so it finds the relay dropped out, and no run waits out the
    // longer time.  A test's own arguments come later and override it.
    void Open(std::vector<std::string> simArguments = {}, int devices = 1)
    {
        std::vector<std::string> arguments = {"--count", std::to_string(devices), "--seed", "7",
                                              "--set", "1:energize-time=2"};
        arguments.insert(arguments.end(), simArguments.begin(), simArguments.end());
        sim_ = std::make_unique<probe::SimProcess>(arguments);
        ASSERT_TRUE(sim_->ready()) << sim_->console();

        window_ = std::make_unique<OVDsUtilDlg>();
        ASSERT_TRUE(window_->Create());
        ASSERT_TRUE(ScanToTheEnd(*window_));
        ASSERT_EQ(window_->ListGetCount(DeviceList), devices);
        window_->SelectRow(DeviceList, RowOf(addresses_[0]));
        EXPECT_FALSE(window_->IsDlgItemEnabled(Manufacturing)) << "enabled in Friendly mode";
        window_->OnCommand(MenuVerbose);
        ASSERT_TRUE(window_->IsDlgItemEnabled(Manufacturing));
        ASSERT_EQ(window_->State().SelectedDevice.IPAddr, addresses_[0]);
        window_->KillTimer(OVDsUtilDlg::MainTimer);
    }

    bool ScanEnded() { return ::ScanEnded(*window_); }

    std::int32_t State() { return window_->ManufacturingTests().Run().ManufactureState; }

    // The device list's row of the device at that address, -1 for none.
    int RowOf(const std::string& address)
    {
        return ListRowContaining(*window_, DeviceList, "\t" + address + ":");
    }

    // The device list as the person sees and clicks it.
    QListWidget& List()
    {
        return *window_->Window()->ClientArea()->findChild<QListWidget*>(
            QString::number(DeviceList));
    }

    // One word of the simulator's `state` line of a device ("nonce=..." gives
    // the nonce), empty when it has none.
    std::string DeviceState(int device, const std::string& key)
    {
        const std::vector<std::string> answer = sim_->control("state " + std::to_string(device));
        const std::string line = answer.empty() ? std::string() : " " + answer.front();
        const std::size_t at = line.find(" " + key + "=");
        if (at == std::string::npos)
            return std::string();
        const std::size_t from = at + key.size() + 2;
        return line.substr(from, line.find(' ', from) - from);
    }

    // One tick of the main timer, the notifications that are waiting, and
    // the rest of the tick's 10 ms.  The worker at the bench acts on the
    // prompts unless the test plays the worker itself.
    void Tick()
    {
        using namespace std::chrono;
        window_->OnTimer(OVDsUtilDlg::MainTimer);
        window_->KillTimer(OVDsUtilDlg::MainTimer);
        ProcessPendingEvents();
        if (benchWorker_ && State() == 15 && !pressed_) {
            pressed_ = true;
            EXPECT_EQ(PressTheButton(), "ok");
        }
        if (benchWorker_ && State() == 18 && !held_) {
            held_ = true;
            EXPECT_EQ(Control("hold 1 on"), "ok");
        }
        std::this_thread::sleep_until(lastTick_ + milliseconds(10));
        lastTick_ = steady_clock::now();
    }

    // Ticks until the condition holds or the deadline passes.
    bool TickUntil(const std::function<bool()>& done, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Tick();
        }
        return true;
    }

    // Presses Manufacturing and ticks until the verdict box has been
    // answered and the rescan that follows it has ended.
    void RunToVerdict(int timeoutMs = 40000)
    {
        window_->Click(Manufacturing);
        ASSERT_NE(State(), 0) << "the run did not start";
        ASSERT_TRUE(TickUntil([&] { return State() == 0; }, timeoutMs))
            << "no verdict; state " << State() << ", status: " << window_->GetDlgItemText(StatusArea);
        ASSERT_TRUE(TickUntil([&] { return ScanEnded(); }, 15000)) << "no rescan after the verdict";
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : operator_.MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    // The simulator's answer to a control line, its last line ("ok" or the error).
    std::string Control(const std::string& line)
    {
        const std::vector<std::string> answer = sim_->control(line);
        return answer.empty() ? std::string() : answer.back();
    }

    // The worker presses the unit's door-strike open button, which energizes
    // the relay for the factory's 5 s again: the button poll half a second
    // later has ample time to find it energized.  "ok", or the simulator's error.
    std::string PressTheButton()
    {
        const std::string set = Control("set 1 energize-time 5");
        return set == "ok" ? Control("press 1") : set;
    }

    // What the device sent over its latest log connection.
    std::string SentLog()
    {
        return probe::sentLog(*sim_, "1").value_or("(no answer)");
    }

    TempWorkDir dir_;
    ScriptedOperator operator_;
    std::vector<std::string> addresses_;
    std::unique_ptr<probe::SimProcess> sim_;
    std::unique_ptr<OVDsUtilDlg> window_;
    bool benchWorker_ = true;
    bool pressed_ = false;
    bool held_ = false;
    std::chrono::steady_clock::time_point lastTick_ = std::chrono::steady_clock::now();
};

TEST_F(ManufacturingLab, FactoryFreshDevicePassesAndItsLogIsSaved)
{
    Open({"--set", "1:energize-time=3"});
    RunToVerdict();

    // Every step's report in order; the relay is polled until it drops out.
    std::vector<std::string> steps = TextsOf(StepTag);
    int dropOutPolls = 0;
    std::vector<std::string> withoutPolls;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] == "Post-Energize Get All Status Command OK!" && i + 1 < steps.size()
            && steps[i + 1] == "Post-Energize Get All Status Response OK!") {
            ++dropOutPolls;
            ++i;
            continue;
        }
        withoutPolls.push_back(steps[i]);
    }
    const std::vector<std::string> expected = {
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
        ButtonPrompt,
        "Door Open Input Get All Status Command OK!",
        "Door Open Input Get All Status Response OK!",
        SensePrompt,
        "Door Sense Input Get All Status Command OK!",
        "Door Sense Input Get All Status Response OK!",
        "Get Log Received END OF LOG FILE!",
        "Manufacturing Tests SUCCESSFUL!",
    };
    EXPECT_EQ(withoutPolls, expected);
    // Energize time 3.  The first drop-out poll goes out at least 200 ticks
    // of 10 ms after the energize reply, mostly while the relay is still
    // energized, and each further one at least 100 ticks later, so the
    // second is at least 3 s after the device energized and finds the relay
    // dropped out at the latest; a slow machine only makes the count smaller.
    EXPECT_GE(dropOutPolls, 1);
    EXPECT_LE(dropOutPolls, 2);

    EXPECT_EQ(TextsOf(StartTag),
              (std::vector<std::string>{"Testing " + addresses_[0] + ":59999!"}));
    EXPECT_EQ(TextsOf("<OVDsUtilDlg::DoGetLog()> "),
              (std::vector<std::string>{"Waiting For Log!", "Listening On Port=49999"}));
    const std::vector<std::string> accepted = TextsOf("<OVDsUtilDlg::OnLAccept()> ");
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].rfind("ACCEPTed Connection From " + addresses_[0] + ":", 0), 0u)
        << accepted[0];

    // The file holds exactly what the device sent, end marker included.
    const std::string log = ReadWholeFile(dir_.File("RUViRiduz.Log"));
    const std::string sent = SentLog();
    EXPECT_EQ(log, sent);
    EXPECT_GE(log.size(), 16u);
    EXPECT_EQ(log.substr(log.size() - 16), "END OF LOG FILE\n");
    const std::vector<std::string> received = TextsOf("<OVDsUtilDlg::OnReceive()> ");
    EXPECT_TRUE(Contains(received, "Saved Log File To =./RUViRiduz.Log,=" + std::to_string(log.size())
                                       + ", CLOSED!"));
    EXPECT_TRUE(Contains(received, "Received Log File=" + std::to_string(log.size()) + "!"));

    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{StepTag + "Validate MAC & Serial Number!",
                                                    SuccessBox}));
    const auto boxes = operator_.MessageBoxes();
    EXPECT_EQ(boxes.back().caption, "MANUFACTURING TESTS SUCCESSFUL!");
    EXPECT_EQ(boxes.back().flags, Mb::IconError);
    EXPECT_EQ(boxes.front().flags, Mb::OkCancel | Mb::IconQuestion);
    // The rescan found the device again.
    EXPECT_EQ(window_->ListGetCount(DeviceList), 1);
}

TEST_F(ManufacturingLab, PromptFlashesAndBeepsUntilTheWorkerActs)
{
    std::vector<unsigned> tones;
    SetBeepObserver([&](unsigned frequency, unsigned) { tones.push_back(frequency); });
    Open();
    benchWorker_ = false;
    window_->Click(Manufacturing);
    ASSERT_TRUE(TickUntil([&] { return State() == 15; }, 30000)) << "state " << State();

    // Nobody presses the button: the prompt comes and goes, poll after poll.
    std::vector<std::string> shown;
    tones.clear();
    for (int poll = 0; poll < 4; ++poll) {
        ASSERT_TRUE(TickUntil([&] { return State() == 16; }, 3000));
        ASSERT_TRUE(TickUntil([&] { return State() == 15; }, 3000)) << "the run did not wait";
        shown.push_back(window_->GetDlgItemText(StatusArea));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"  ", StepTag + ButtonPrompt, "  ",
                                               StepTag + ButtonPrompt}));
    EXPECT_EQ(tones, (std::vector<unsigned>{200, 320, 2000, 200, 320, 2000, 200, 320, 2000,
                                             200, 320, 2000}));

    // The button: the run goes on to the door-sense switch, which it waits for too.
    ASSERT_EQ(PressTheButton(), "ok");
    ASSERT_TRUE(TickUntil([&] { return State() == 18; }, 3000));
    for (int poll = 0; poll < 2; ++poll) {
        ASSERT_TRUE(TickUntil([&] { return State() == 19; }, 3000));
        ASSERT_TRUE(TickUntil([&] { return State() == 18; }, 3000)) << "the run did not wait";
    }
    EXPECT_EQ(window_->GetDlgItemText(StatusArea), StepTag + SensePrompt);
    ASSERT_EQ(Control("hold 1 on"), "ok");
    ASSERT_TRUE(TickUntil([&] { return State() == 0; }, 15000)) << "state " << State();
    EXPECT_EQ(BoxTexts().back(), SuccessBox);
}

// How a failing run is brought about, and what it must report.
struct FailureCase {
    const char* name;
    std::vector<std::string> simArguments;
    // Before Manufacturing is pressed (the fixture at hand).
    std::function<void(class ManufacturingFailures&)> prepare;
    // The state at which `act` is done, 0 for none.
    std::int32_t actAt;
    std::function<void(class ManufacturingFailures&)> act;
    std::string tag;   // of the text that names the failure
    std::string text;  // the failure, as the status log shows it
    std::vector<std::string> boxes;  // boxes before the verdict, without the first one
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class ManufacturingFailures : public ManufacturingLab,
                              public ::testing::WithParamInterface<FailureCase> {
public:
    using ManufacturingLab::Control;
    using ManufacturingLab::window_;
    using ManufacturingLab::addresses_;
    using ManufacturingLab::operator_;
};

TEST_P(ManufacturingFailures, EndWithTheFailureVerdict)
{
    const FailureCase& c = GetParam();
    Open(c.simArguments);
    if (c.prepare)
        c.prepare(*this);
    if (c.actAt != 0) {
        window_->Click(Manufacturing);
        ASSERT_TRUE(TickUntil([&] { return State() == c.actAt; }, 40000)) << "state " << State();
        c.act(*this);
        ASSERT_TRUE(TickUntil([&] { return State() == 0; }, 40000)) << "state " << State();
        ASSERT_TRUE(TickUntil([&] { return ScanEnded(); }, 15000));
    } else {
        RunToVerdict();
    }

    EXPECT_TRUE(Contains(TextsOf(c.tag), c.text)) << "no \"" << c.text << "\"";
    const std::vector<std::string> steps = TextsOf(StepTag);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "Manufacturing Tests FAILED!");
    EXPECT_FALSE(Contains(steps, "Manufacturing Tests SUCCESSFUL!"));

    std::vector<std::string> expected = {StepTag + "Validate MAC & Serial Number!"};
    expected.insert(expected.end(), c.boxes.begin(), c.boxes.end());
    expected.push_back(FailureBox);
    EXPECT_EQ(BoxTexts(), expected);
    EXPECT_EQ(operator_.MessageBoxes().back().caption, "MANUFACTURING TESTS FAILED!");
    // Nothing of the log step is left open.
    ManufactureLog& log = window_->ManufacturingTests().Log();
    EXPECT_FALSE(log.IsLogFileOpen());
    EXPECT_FALSE(log.IsListenerOpen());
    EXPECT_FALSE(log.IsConnectionOpen());
}

void Press(ManufacturingFailures& t)
{
    t.window_->Click(Manufacturing);
}

const std::string Unexpected = "<OVDsUtilDlg::OnLAccept()> Unexpected TCP Connection!";

INSTANTIATE_TEST_SUITE_P(
    Lab, ManufacturingFailures,
    ::testing::Values(
        FailureCase{"CancelAtTheFirstBox", {},
                    [](ManufacturingFailures& t) { t.operator_.AnswerMessageBoxes({Mb::IdCancel}); },
                    0, {}, StepTag, "Manufacturing Tests FAILED!", {}},
        // Pressed while no command is outstanding (one still queued would
        // go on to fail on the closed command socket with boxes of its own).
        FailureCase{"SecondPress", {}, {}, 4, Press, StartTag, "Manufacturing CANCELLED!", {}},
        // The device encrypts under the deployment's default key, so it
        // answers, and its status shows encryption on.
        FailureCase{"EncryptionOn",
                    {"--set", "1:encryption=256", "--set", "1:key=" + TestDefaultKey},
                    [](ManufacturingFailures&) { WriteDefaultKeyFile(TestDefaultKey); }, 0, {},
                    StepTag, "Get All Status Default Response INVALID!", {}},
        FailureCase{"AnotherCommandPort", {"--set", "1:cmdport=60000"}, {}, 0, {}, StepTag,
                    "Get All Status Default Response INVALID!", {}},
        FailureCase{"EventsOn", {},
                    [](ManufacturingFailures& t) {
                        probe::UdpProbe socket("0.0.0.0", 0);
                        probe::CommandClient client(socket, t.addresses_[0], 59999, "Door 001");
                        const std::string reply =
                            client.command("broadcast|on|BIP|198.18.0.1|BPO|5000");
                        EXPECT_NE(reply.find("broadcast ok"), std::string::npos) << reply;
                    },
                    0, {}, StepTag, "Get All Status Default Response INVALID!", {}},
        FailureCase{"RelayStuck", {"--fault", "1:relay-stuck"}, {}, 0, {}, StepTag,
                    "Post-Energize De-Energize Status INVALID!", {}},
        FailureCase{"RelayIgnoresTheEnergizeCommand", {"--fault", "1:relay-dead"}, {}, 0, {},
                    StepTag, "Energize Get All Status Response INVALID!", {}},
        FailureCase{"SilentAtEnergize", {}, {}, 8,
                    [](ManufacturingFailures& t) {
                        EXPECT_EQ(t.Control("fault 1 silent-command"), "ok");
                    },
                    StepTag, "Energize Command Response FAILED!",
                    {"<OVDsUtilDlg::PPCommands()> Command Response TIMEOUT!"}},
        FailureCase{"DeviceNeverConnects", {}, {}, 20,
                    [](ManufacturingFailures& t) {
                        EXPECT_EQ(t.Control("fault 1 silent-command"), "ok");
                    },
                    StepTag, "Get Log TCP Connect FAILED!", {}},
        FailureCase{"ConnectionFromAnotherAddress", {}, {}, 20,
                    [](ManufacturingFailures& t) {
                        EXPECT_EQ(t.Control("fault 1 log-wrong-source " + t.addresses_[1]), "ok");
                    },
                    "<OVDsUtilDlg::OnLAccept()> ", "Unexpected TCP Connection!", {Unexpected}},
        // The device closes before its end marker: our side closes
        // silently and the run fails when no more of the log comes.
        FailureCase{"LogClosedBeforeTheEndMarker", {"--fault", "1:log-close-early"}, {}, 0, {},
                    StepTag, "Get Log Receive FAILED!", {}},
        FailureCase{"LogFileOnAFullDisk", {},
                    [](ManufacturingFailures&) {
                        std::filesystem::create_symlink("/dev/full", "RUViRiduz.Log");
                    },
                    0, {}, "<OVDsUtilDlg::OnReceive()> ", "Error Writing Log File!",
                    {"<OVDsUtilDlg::OnReceive()> Error Writing Log File!"}},
        FailureCase{"LogFileIsAFolder", {},
                    [](ManufacturingFailures&) { std::filesystem::create_directory("RUViRiduz.Log"); },
                    0, {}, StepTag, "Get Log Listen Socket FAILED!",
                    {"<OVDsUtilDlg::DoGetLog()> Error Creating Log File"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The log step's waits end on exactly their counts of main-timer ticks: 500
// for the device to connect, 500 for its first block after the connection,
// 300 after each block.  Each wait is measured from the tick that armed it
// (the count going up) to the tick on which the run failed.
TEST_F(ManufacturingLab, LogStepWaitsEndAtTheirTickCounts)
{
    struct Case {
        const char* name;
        std::vector<std::string> simArguments;
        const char* faultAtStep20;  // switched on when the run reaches step 20
        std::int32_t waitingState;
        int ticks;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"the connection", {}, "fault 1 silent-command", 22, 500, "Get Log TCP Connect FAILED!"},
        {"the first block", {"--fault", "1:log-no-data"}, nullptr, 23, 500,
         "Get Log Receive FAILED!"},
        {"the block after a block", {"--fault", "1:log-close-early"}, nullptr, 23, 300,
         "Get Log Receive FAILED!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (window_) {
            window_->DestroyWindow();
            window_.reset();
            ProcessPendingEvents();
        }
        sim_.reset();
        pressed_ = held_ = false;
        Open(c.simArguments);
        window_->Click(Manufacturing);
        ASSERT_TRUE(TickUntil([&] { return State() == 20; }, 40000)) << "state " << State();
        if (c.faultAtStep20) {
            EXPECT_EQ(Control(c.faultAtStep20), "ok");
        }

        const ManufactureRun& run = window_->ManufacturingTests().Run();
        // A tick that leaves anything but one less (down to 0) armed a wait.
        int tick = 0;
        int armedAt = -1;
        std::int32_t before = run.ManufactureTicks;
        std::int32_t lastState = State();
        while (State() != 26 && tick < 2000) {
            lastState = State();
            Tick();
            ++tick;
            if (State() != 26 && run.ManufactureTicks != std::max(before - 1, 0))
                armedAt = tick;
            before = run.ManufactureTicks;
        }
        ASSERT_EQ(State(), 26) << "no failure after " << tick << " ticks";
        EXPECT_EQ(lastState, c.waitingState);
        EXPECT_EQ(tick - armedAt, c.ticks);
        EXPECT_EQ(TextsOf(StepTag).back(), c.failure);
        ASSERT_TRUE(TickUntil([&] { return State() == 0; }, 15000));
        ASSERT_TRUE(TickUntil([&] { return ScanEnded(); }, 15000));
    }
}

TEST_F(ManufacturingLab, SplitEndMarkerLeavesEveryByteInTheFile)
{
    Open({"--fault", "1:log-split-marker"});
    RunToVerdict();
    EXPECT_TRUE(Contains(TextsOf(StepTag), "Get Log Receive FAILED!"));
    EXPECT_EQ(ReadWholeFile(dir_.File("RUViRiduz.Log")), SentLog());
    EXPECT_EQ(BoxTexts().back(), FailureBox);
}

TEST_F(ManufacturingLab, BytesAfterTheEndMarkerAreOnlyReported)
{
    Open({"--fault", "1:log-after-marker"});
    RunToVerdict();
    const std::string sent = SentLog();
    const std::string trailer = "TRAILING BYTES AFTER THE END MARKER\n";
    ASSERT_GT(sent.size(), trailer.size());
    ASSERT_EQ(sent.substr(sent.size() - trailer.size()), trailer);
    EXPECT_EQ(ReadWholeFile(dir_.File("RUViRiduz.Log")), sent.substr(0, sent.size() - trailer.size()));
    EXPECT_TRUE(Contains(TextsOf("<OVDsUtilDlg::OnReceive()> "), "Unexpected Receive!"));
    EXPECT_EQ(BoxTexts().back(), SuccessBox);
}

// A click on another device's row while a unit is on the bench: the click
// is refused with a report, the list's selection goes back to the unit, and
// every later poll, the log and the verdict are the unit's own.
TEST_F(ManufacturingLab, AClickOnAnotherRowMidRunLeavesTheRunOnItsUnit)
{
    Open({}, 2);
    window_->Show();
    const int unitRow = RowOf(addresses_[0]);
    const int otherRow = RowOf(addresses_[1]);
    ASSERT_GE(unitRow, 0);
    ASSERT_GE(otherRow, 0);
    window_->Click(Manufacturing);
    ASSERT_NE(State(), 0);
    // The run waits for the door-strike button, which the worker presses on
    // the unit only: the run gets past it only by polling the unit.
    benchWorker_ = false;
    ASSERT_TRUE(TickUntil([&] { return State() == 12; }, 30000)) << "state " << State();
    const std::string otherNonce = DeviceState(2, "nonce");
    ASSERT_FALSE(otherNonce.empty());

    ClickListRow(List(), otherRow);
    EXPECT_EQ(window_->ListGetCurSel(DeviceList), unitRow) << "the selection left the unit";
    EXPECT_EQ(window_->State().SelectedDevice.IPAddr, addresses_[0]);
    EXPECT_EQ(window_->GetDlgItemText(StatusArea),
              "<OVDsUtilDlg::CurSelDev()> Manufacturing In Progress, Device NOT Changed!");
    ProcessPendingEvents();

    ASSERT_TRUE(TickUntil([&] { return State() == 15; }, 15000)) << "state " << State();
    // Another click, at the prompt.
    ClickListRow(List(), otherRow);
    EXPECT_EQ(window_->ListGetCurSel(DeviceList), unitRow);
    ASSERT_EQ(PressTheButton(), "ok");
    ASSERT_TRUE(TickUntil([&] { return State() == 18; }, 5000)) << "state " << State();
    ASSERT_EQ(Control("hold 1 on"), "ok");
    ASSERT_TRUE(TickUntil([&] { return State() == 0; }, 20000))
        << "no verdict; state " << State() << ", status: " << window_->GetDlgItemText(StatusArea);

    EXPECT_EQ(BoxTexts().back(), SuccessBox);
    EXPECT_EQ(TextsOf(StartTag),
              (std::vector<std::string>{"Testing " + addresses_[0] + ":59999!"}));
    // From the first click on, nothing was selected anew: both were refused.
    const std::string refused = "Manufacturing In Progress, Device NOT Changed!";
    std::vector<std::string> selections = TextsOf("<OVDsUtilDlg::CurSelDev()> ");
    const auto firstRefusal = std::find(selections.begin(), selections.end(), refused);
    EXPECT_EQ(std::vector<std::string>(firstRefusal, selections.end()),
              (std::vector<std::string>{refused, refused}));
    const std::vector<std::string> accepted = TextsOf("<OVDsUtilDlg::OnLAccept()> ");
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].rfind("ACCEPTed Connection From " + addresses_[0] + ":", 0), 0u)
        << accepted[0];
    EXPECT_EQ(ReadWholeFile(dir_.File("RUViRiduz.Log")), SentLog());
    // The other device was never asked anything: a status request would
    // have given it a new nonce, and it sent no log.
    EXPECT_EQ(DeviceState(2, "nonce"), otherNonce);
    EXPECT_EQ(DeviceState(2, "logs-sent"), "0");
    EXPECT_EQ(DeviceState(2, "relay"), "inactive");
    // Once the verdict is in, a click selects again.
    ASSERT_TRUE(TickUntil([&] { return ScanEnded(); }, 15000));
    const int otherAfterScan = RowOf(addresses_[1]);
    ASSERT_GE(otherAfterScan, 0);
    ClickListRow(List(), otherAfterScan);
    EXPECT_EQ(window_->State().SelectedDevice.IPAddr, addresses_[1]);
}

}  // namespace
