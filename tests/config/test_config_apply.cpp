// The Configure button with the real configuration dialog, played by the
// scripted operator: no device selected, the status check queued before the
// dialog, the set-commands queued after it in their order, and the life of
// ConfigApplyPending for every way the dialog can end.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/MainState.h"
#include "core/MessageMode.h"
#include "command/CommandQueue.h"
#include "config/ConfigApply.h"
#include "config/ConfigDlg.h"
#include "support/ConfigFakes.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedOperator.h"
#include "support/TempDir.h"

namespace {

using namespace ConfigIds;
const char* const Tag = "<OVDsUtilDlg::OnButtonConfig()> ";

// Connects the real dialog to the fake Change socket, and ConfigApply to the same state and queue.
// After one Configure press a test can inspect the queue, the flag and the socket log.
class ConfigApplyTest : public ::testing::Test {
protected:
    // Members are built in declaration order. dialog_ and apply_ are declared after everything
    // they take, so those members already exist when the two are built.
    ConfigApplyTest()
        : dialog_(reporter_, state_, [this] { return mode_; }, FakeChangeSocket::Factory(log_)),
          apply_(window_, reporter_, state_, queue_, dialog_)
    {
        // Set in the body, after the dialog exists, so every test starts with a selected device.
        state_.SelectedDevice = SampleDevice();
    }

    // Presses Configure; `person` plays the operator in the dialog.  Returns
    // how often the person was asked to play it.
    int Configure(std::function<void(Dialog&)> person)
    {
        // op_ lives for the whole test, so counting handler runs before and after gives the runs
        // for this press alone.
        const int runs = op_.HandlerRuns(Resource);
        // The handler runs while the dialog is modal. It records the queued kinds and the flag as
        // they are at that moment.
        op_.OnModal(Resource, [this, person](Dialog& d) {
            // The status check is queued before the dialog opens, and the
            // flag cleared.
            kindsWhileOpen_ = QueuedKinds(queue_);
            pendingWhileOpen_ = state_.ConfigApplyPending;
            person(d);
        });
        // OnButtonConfig returns only after the modal dialog has ended.
        apply_.OnButtonConfig();
        return op_.HandlerRuns(Resource) - runs;
    }

    TempWorkDir dir_;
    ScriptedOperator op_;
    RecordingReporter reporter_;
    FakeMainWindow window_;
    MainState state_;
    CommandQueue queue_;
    BroadcastLog log_;
    int mode_ = Verbose;
    CConfigDlg dialog_;
    ConfigApply apply_;
    std::vector<int> kindsWhileOpen_;
    // -1 means that no dialog has run yet.
    int pendingWhileOpen_ = -1;
};

TEST_F(ConfigApplyTest, WithoutASelectedDeviceTheListIsEmptiedAndAScanStarts)
{
    // This selection value makes the fake window report that no device is selected.
    window_.selection = 0xFFFF;
    EXPECT_EQ(Configure([](Dialog&) { ADD_FAILURE() << "no dialog expected"; }), 0);
    // The window is asked for its selection, then the list is reset and a scan starts.
    EXPECT_EQ(window_.events, (std::vector<std::string>{"select", "reset list", "scan"}));
    EXPECT_EQ(reporter_.Calls(),
              (std::vector<ReportCall>{
                  ReportCall::Status(Tag, "NO Device Selected!"),
                  ReportCall::Ask(Tag, "NO Device Selected!", "SELECT A DEVICE!", Mb::IconInformation)}));
    EXPECT_TRUE(op_.ModalDialogs().empty());
    EXPECT_FALSE(queue_.HasCommand());
}

TEST_F(ConfigApplyTest, AcceptedChangesQueueTheirCommandsAfterTheStatusCheck)
{
    struct Case {
        const char* what;
        std::function<void(Dialog&)> edits;
        std::vector<int> kinds;
    };
    // Kind 1 is the status check queued before the dialog opens. The other kinds follow in a fixed
    // order whatever the order of the edits: "everything" edits the gateway first yet expects 3,
    // 4, 6, 5. A gateway change and DHCP both give kind 5.
    const Case cases[] = {
        {"name only", [](Dialog& d) { d.TypeText(DevName, "Front Door"); }, {1, 3}},
        {"serial, encryption and gateway",
         [](Dialog& d) {
             d.TypeText(SerialNum, "RV2209999");
             d.SelectItem(Encryption, 1);
             d.TypeText(Key, "door");
             d.TypeText(Gateway, "198.18.0.1");
         },
         {1, 4, 6, 5}},
        {"everything",
         [](Dialog& d) {
             d.TypeText(Gateway, "198.18.0.1");
             d.TypeText(MacAddr, "02:52:56:22:99:99");
             d.SelectItem(Encryption, 1);
             d.TypeText(Key, "door");
             d.TypeText(DevName, "Front Door");
         },
         {1, 3, 4, 6, 5}},
        {"DHCP only", [](Dialog& d) { d.Click(UseDhcp); }, {1, 5}},
    };
    for (const Case& c : cases) {
        // The queue and flag are reset for each case. Starting the flag at 5 shows that
        // OnButtonConfig sets it to 0 before the dialog and an accepted change leaves it at 1.
        queue_.ClearCommands();
        state_.ConfigApplyPending = 5;
        ASSERT_EQ(Configure([&c](Dialog& d) {
                      c.edits(d);
                      d.Click(Id::Ok);
                  }),
                  1)
            << c.what;
        EXPECT_EQ(kindsWhileOpen_, std::vector<int>{1}) << c.what;
        EXPECT_EQ(pendingWhileOpen_, 0) << c.what;
        EXPECT_EQ(QueuedKinds(queue_), c.kinds) << c.what;
        EXPECT_EQ(state_.ConfigApplyPending, 1) << c.what;
    }
    // One Change packet for each accepted case, four in all, and one selection query for each
    // press.
    EXPECT_EQ(log_.packets.size(), 4u);
    EXPECT_EQ(window_.events, (std::vector<std::string>{"select", "select", "select", "select"}));
}

TEST_F(ConfigApplyTest, ADialogThatDoesNotEndWithOkLeavesTheStatusCheckAlone)
{
    struct Case {
        const char* what;
        BroadcastLog::FailAt failAt;
        std::function<void(Dialog&)> person;
    };
    // Cancel, OK with no edits, OK with a refused IP address, and a failed socket all end without
    // applying. Only kind 1 stays queued, and the flag goes back to 0.
    const Case cases[] = {
        {"cancel", BroadcastLog::FailAt::Nothing,
         [](Dialog& d) {
             d.TypeText(DevName, "Front Door");
             d.Click(Id::Cancel);
         }},
        {"nothing changed", BroadcastLog::FailAt::Nothing, [](Dialog& d) { d.Click(Id::Ok); }},
        {"refused", BroadcastLog::FailAt::Nothing,
         [](Dialog& d) {
             d.TypeText(IpAddress, "127.0.0.1");
             d.Click(Id::Ok);
         }},
        // The dialog set the flag before its socket failed.
        {"socket failed", BroadcastLog::FailAt::Open,
         [](Dialog& d) {
             d.TypeText(DevName, "Front Door");
             d.Click(Id::Ok);
         }},
    };
    for (const Case& c : cases) {
        queue_.ClearCommands();
        // Reset so that packets and steps from earlier cases do not count.
        log_ = BroadcastLog();
        log_.failAt = c.failAt;
        state_.ConfigApplyPending = 5;
        ASSERT_EQ(Configure(c.person), 1) << c.what;
        EXPECT_EQ(QueuedKinds(queue_), std::vector<int>{1}) << c.what;
        EXPECT_EQ(state_.ConfigApplyPending, 0) << c.what;
        EXPECT_TRUE(log_.packets.empty()) << c.what;
    }
}

TEST_F(ConfigApplyTest, AChangeWhoseSendFailedIsStillApplied)
{
    // The change still applies after a failed send: its command is queued, the flag is 1 and
    // NewSettings holds the new name.
    log_.failAt = BroadcastLog::FailAt::Send;
    Configure([](Dialog& d) {
        d.TypeText(DevName, "Front Door");
        d.Click(Id::Ok);
    });
    EXPECT_EQ(QueuedKinds(queue_), (std::vector<int>{1, 3}));
    EXPECT_EQ(state_.ConfigApplyPending, 1);
    EXPECT_EQ(state_.NewSettings.DevName, "Front Door");
}

TEST_F(ConfigApplyTest, AFullQueueIsReported)
{
    // Fills the queue to Capacity with dummy commands, so queuing the status check fails.
    while (queue_.Count() < CommandQueue::Capacity)
        queue_.QueueCommand(17);
    // Even a cancelled dialog reports the full queue, because the status check is queued before
    // the dialog opens.
    Configure([](Dialog& d) { d.Click(Id::Cancel); });
    EXPECT_EQ(reporter_.StatusTexts(),
              std::vector<std::string>{"Command Queue Full, Command Not Queued!"});
}

}  // namespace
