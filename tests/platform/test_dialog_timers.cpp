// Window timers, modal runs on nested event loops with the real operator,
// and control updates handed over from other threads.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <thread>

#include "core/Reporter.h"
#include "platform/gui/DialogWindow.h"
#include "platform/gui/Operator.h"
#include "platform/UiThread.h"
#include "SampleDialog.h"

using namespace sample;

namespace {

// Generous: reached only when something is broken.
constexpr int kPatience = 20000;

// A main-window style tick: timer 1 stops itself during the tick and starts
// again at its end; timer 5 ticks once and stops for good.
class TickingDialog : public RecordingDialog {
public:
    // The timer is killed, checked and then restarted, so a kill inside a tick can be seen to take
    // effect at once. The flag is sticky, so one bad tick shows.
    void OnTimer(unsigned id) override
    {
        RecordingDialog::OnTimer(id);
        if (id == 1) {
            KillTimer(1);
            runningDuringTick = runningDuringTick || IsTimerRunning(1);
            SetTimer(1, 2);
        } else if (id == 5) {
            KillTimer(5);
        }
    }
    bool runningDuringTick = false;
};

}  // namespace

TEST(DialogTimerTest, NumberedTimersReachOnTimerWithTheirIds)
{
    TickingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.SetTimer(1, 2);
    dialog.SetTimer(7, 3);
    dialog.SetTimer(5, 1);
    EXPECT_TRUE(dialog.IsTimerRunning(7));
    EXPECT_FALSE(dialog.IsTimerRunning(8));

    // Timer 5 at 1 ms has stopped itself well before these counts are reached.
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.Count("timer 1") >= 5 && dialog.Count("timer 7") >= 3; },
                                   kPatience));
    dialog.KillTimer(7);
    EXPECT_FALSE(dialog.IsTimerRunning(7));
    const int sevens = dialog.Count("timer 7");
    const int ones = dialog.Count("timer 1");
    // Waiting for five more ticks of timer 1 leaves time for any stray tick of the killed timer 7
    // to show up.
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.Count("timer 1") >= ones + 5; }, kPatience));

    EXPECT_EQ(dialog.Count("timer 7"), sevens);
    EXPECT_EQ(dialog.Count("timer 5"), 1);         // killed during its own tick
    EXPECT_FALSE(dialog.runningDuringTick);        // stopped within the tick...
    EXPECT_TRUE(dialog.IsTimerRunning(1));         // ...and running again after it
    for (const auto& call : dialog.calls)
        EXPECT_TRUE(call == "init" || call == "timer 1" || call == "timer 5" || call == "timer 7") << call;
}

TEST(DialogTimerTest, SettingARunningTimerAgainRestartsIt)
{
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    // The second call replaces the hour-long interval. Two ticks within the patience time show the
    // timer was restarted, not left on the hour.
    dialog.SetTimer(3, 3600 * 1000);
    dialog.SetTimer(3, 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.Count("timer 3") >= 2; }, kPatience));
}

TEST(DialogTimerTest, TimersEndWithTheWindow)
{
    RecordingDialog dialog;
    RecordingDialog witness;
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(witness.Create());
    dialog.SetTimer(1, 1);
    witness.SetTimer(1, 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.Count("timer 1") >= 1; }, kPatience));
    dialog.DestroyWindow();
    const int ticks = dialog.Count("timer 1");
    // The witness's ten ticks give the destroyed dialog's timer time to fire, if it had survived.
    ASSERT_TRUE(ProcessEventsUntil([&] { return witness.Count("timer 1") >= 10; }, kPatience));
    EXPECT_EQ(dialog.Count("timer 1"), ticks);
    EXPECT_FALSE(dialog.IsTimerRunning(1));
}

TEST(DialogTimerTest, TimersRunWhileARealMessageBoxWaits)
{
    RecordingDialog owner;
    ASSERT_TRUE(owner.Create());
    owner.SetTimer(1, 2);

    // The person: once the box is up and the timer has ticked five more
    // times, read the box and press OK.
    int ticksAtOpen = -1;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QTimer person;
    // The timer polls every millisecond. It notes the owner's tick count when the box first
    // appears, then answers only after five more ticks, which proves the owner's timer runs inside
    // the box's nested loop.
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (ticksAtOpen < 0)
            ticksAtOpen = owner.Count("timer 1");
        if (owner.Count("timer 1") < ticksAtOpen + 5)
            return;
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = int(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
    person.start(1);
    // Should the box never be answered, close it so the test fails instead of hanging.
    QTimer::singleShot(kPatience, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->reject();
    });

    // The text comes before the caption. OkCancel gives the two buttons and IconQuestion the
    // Question icon checked below.
    int answer = TheOperator().MessageBox(&owner, "Validate MAC & Serial Number!",
                                          "VALIDATE MAC & SERIAL NUMBER!",
                                          Mb::OkCancel | Mb::IconQuestion);
    person.stop();
    EXPECT_EQ(answer, Mb::IdOk);
    EXPECT_GE(ticksAtOpen, 0);
    EXPECT_GE(owner.Count("timer 1"), ticksAtOpen + 5);
    EXPECT_EQ(caption, QStringLiteral("VALIDATE MAC & SERIAL NUMBER!"));
    EXPECT_EQ(text, QStringLiteral("Validate MAC & Serial Number!"));
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(buttons, 2);
}

TEST(DialogTimerTest, RealMessageBoxAnswersWithThePlatformsValues)
{
    struct Case {
        unsigned flags;
        QMessageBox::StandardButton press;
        int answer;
    };
    const Case cases[] = {
        {Mb::Ok | Mb::IconError, QMessageBox::Ok, Mb::IdOk},
        {Mb::OkCancel, QMessageBox::Cancel, Mb::IdCancel},
        {Mb::YesNo | Mb::IconWarning, QMessageBox::Yes, Mb::IdYes},
        {Mb::YesNo | Mb::IconInformation, QMessageBox::No, Mb::IdNo},
    };
    for (const auto& c : cases) {
        // A new person per case. It is destroyed at the end of each iteration, which also stops
        // it.
        QTimer person;
        QObject::connect(&person, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                if (QAbstractButton* button = box->button(c.press))
                    button->click();
        });
        person.start(1);
        EXPECT_EQ(TheOperator().MessageBox(nullptr, "text", "CAPTION", c.flags), c.answer) << c.flags;
    }
}

namespace {

// Ends itself with OK after three ticks of its own timer.
class SelfEndingDialog : public RecordingDialog {
public:
    using RecordingDialog::RecordingDialog;
    bool OnInitDialog() override
    {
        RecordingDialog::OnInitDialog();
        // The timer starts in OnInitDialog, so it ticks inside DoModal's loop.
        SetTimer(9, 1);
        return true;
    }
    void OnTimer(unsigned id) override
    {
        RecordingDialog::OnTimer(id);
        if (Count("timer 9") == 3)
            EndDialog(Id::Ok);
    }
};

}  // namespace

TEST(DialogTimerTest, RealModalRunKeepsTheOwnersTimersRunning)
{
    RecordingDialog owner;
    ASSERT_TRUE(owner.Create());
    owner.SetTimer(1, 1);
    SelfEndingDialog child(EveryControl(), &owner);

    EXPECT_EQ(child.DoModal(), Id::Ok);
    EXPECT_FALSE(child.IsCreated());
    EXPECT_EQ(child.Count("destroy"), 1);
    // Exactly three ticks means the timer stopped when EndDialog closed the dialog.
    EXPECT_EQ(child.Count("timer 9"), 3);
    EXPECT_TRUE(owner.IsTimerRunning(1));
}

TEST(DialogTimerTest, SettersFromAnotherThreadAreQueuedAndReturnAtOnce)
{
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.SetDlgItemText(kStatus, "before");

    int added = 0;
    std::thread worker([&] {
        dialog.SetDlgItemText(kStatus, "Scanning For Devices!");
        dialog.EnableDlgItem(kScan, false);
        // Called off the UI thread, each setter is queued and returns at once. ListAddString
        // cannot know the row index yet, so it returns -1.
        added = dialog.ListAddString(kList, "DoorLock\t10.0.0.1:10004\t");
        dialog.ListSetCurSel(kList, 0);
    });
    // The worker finishes while this thread handles no events at all.
    worker.join();
    EXPECT_EQ(added, -1);  // queued: the row's index is not known yet
    EXPECT_EQ(dialog.GetDlgItemText(kStatus), "before");
    EXPECT_TRUE(dialog.IsDlgItemEnabled(kScan));

    ProcessPendingEvents();
    EXPECT_EQ(dialog.GetDlgItemText(kStatus), "Scanning For Devices!");
    EXPECT_FALSE(dialog.IsDlgItemEnabled(kScan));
    EXPECT_EQ(dialog.ListGetCount(kList), 1);
    EXPECT_EQ(dialog.ListGetCurSel(kList), 0);
    // The queued ListSetCurSel is a selection by the program, so it sends no selchange.
    EXPECT_EQ(dialog.Count("selchange 1000"), 0);
}

TEST(DialogTimerTest, QueuedCallsForAGoneDialogAreDropped)
{
    auto dialog = std::make_unique<RecordingDialog>();
    ASSERT_TRUE(dialog->Create());
    std::thread worker([&] { dialog->SetDlgItemText(kStatus, "late"); });
    worker.join();
    dialog.reset();

    // A new dialog, quite possibly at the same address, gets nothing of it.
    auto next = std::make_unique<RecordingDialog>();
    ASSERT_TRUE(next->Create());
    // "late" was queued before "fresh" was set, so if it were delivered it would overwrite it.
    // Reading "fresh" shows the queued call was dropped.
    next->SetDlgItemText(kStatus, "fresh");
    ProcessPendingEvents();
    EXPECT_EQ(next->GetDlgItemText(kStatus), "fresh");
}

TEST(DialogTimerTest, RunOnUiThreadRunsInOrderOnTheUiThread)
{
    ASSERT_TRUE(IsUiThread());
    std::vector<int> order;
    std::atomic<bool> allOnUi{true};
    std::thread worker([&] {
        EXPECT_FALSE(IsUiThread());
        for (int i = 0; i < 5; ++i)
            RunOnUiThread([&, i] {
                allOnUi = allOnUi && IsUiThread();
                order.push_back(i);
            });
    });
    worker.join();
    EXPECT_TRUE(order.empty());
    ProcessPendingEvents();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allOnUi);

    bool ranAtOnce = false;
    // On the UI thread itself, the function runs before RunOnUiThread returns.
    RunOnUiThread([&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce);
}
