// The scripted operator: modal dialogs run for real and played by a
// handler, boxes answered from a script, everything recorded in order.

#include <gtest/gtest.h>

#include <thread>

#include "core/Reporter.h"
#include "platform/gui/Operator.h"
#include "platform/UiThread.h"
#include "support/ScriptedOperator.h"

namespace {

// Id of the edit control in the template below. OnInitDialog, OnOK and every handler reach the
// field by this number.
constexpr int kTimeEdit = 1093;

// The ScriptedOperator finds handlers by resourceId 153 and records the caption set here, which
// later tests compare.
DialogTemplate EnergizeTimeTemplate()
{
    DialogTemplate tpl;
    tpl.resourceId = 153;
    tpl.caption = "Energize Time (Seconds)";
    tpl.cx = 126;
    tpl.cy = 45;
    tpl.fontName = "MS Shell Dlg";
    // Each row is id, kind, text, then x, y, width and height, with optional styles. The label
    // needs no id and uses -1.
    tpl.controls = {
        {-1, ControlKind::Static, "Energize Time (Seconds)", 7, 9, 83, 8},
        {kTimeEdit, ControlKind::Edit, "", 93, 7, 25, 14, Style::Left | Style::AutoHScroll},
        {Id::Ok, ControlKind::DefButton, "OK", 69, 24, 50, 14},
        {Id::Cancel, ControlKind::Button, "Cancel", 7, 24, 50, 14},
    };
    return tpl;
}

// Shows its text member in the field and takes it back on OK; a text of
// "ask" makes OK ask the operator first.
class EnergizeTime : public Dialog {
public:
    explicit EnergizeTime(Dialog* parent = nullptr) : Dialog(EnergizeTimeTemplate(), parent) {}
    bool OnInitDialog() override
    {
        // The three-character limit is why typing "abcd" leaves "abc" in the modal test.
        SetEditLimit(kTimeEdit, 3);
        SetDlgItemText(kTimeEdit, time);
        return true;
    }
    // The field is copied into time before the check. Any answer but Yes returns without
    // EndDialog, so the dialog stays open and a later OK click can end it.
    void OnOK() override
    {
        time = GetDlgItemText(kTimeEdit);
        if (time == "ask" &&
            TheOperator().MessageBox(this, "Sure?", "SURE?", Mb::YesNo | Mb::IconQuestion) != Mb::IdYes)
            return;
        EndDialog(Id::Ok);
    }
    std::string time;
};

}  // namespace

TEST(ScriptedOperatorTest, InstallsItselfWhileItLives)
{
    // The real operator's address is kept so the test can show it is installed again once the
    // scripted one is destroyed.
    Operator* real = &TheOperator();
    {
        ScriptedOperator op;
        EXPECT_EQ(&TheOperator(), &op);
    }
    EXPECT_EQ(&TheOperator(), real);
}

TEST(ScriptedOperatorTest, ModalDialogIsMadeForRealAndPlayedByItsHandler)
{
    ScriptedOperator op;
    // The handler runs while the dialog exists and its modal run is active. It plays the user by
    // reading the field, typing and clicking.
    op.OnModal(153, [](Dialog& dialog) {
        EXPECT_TRUE(dialog.IsCreated());
        EXPECT_EQ(dialog.GetDlgItemText(kTimeEdit), "5");
        dialog.TypeText(kTimeEdit, "abcd");
        dialog.Click(Id::Ok);
    });
    EnergizeTime dialog;
    dialog.time = "5";
    EXPECT_EQ(dialog.DoModal(), Id::Ok);
    EXPECT_EQ(dialog.time, "abc");  // the field took three characters
    EXPECT_FALSE(dialog.IsCreated());
    EXPECT_EQ(op.HandlerRuns(153), 1);

    auto modal = op.ModalDialogs();
    ASSERT_EQ(modal.size(), 1u);
    EXPECT_EQ(modal[0].resourceId, 153);
    EXPECT_EQ(modal[0].caption, "Energize Time (Seconds)");
    EXPECT_EQ(modal[0].result, Id::Ok);
}

TEST(ScriptedOperatorTest, ADialogNobodyEndsIsCancelled)
{
    ScriptedOperator op;
    EnergizeTime unhandled;
    unhandled.time = "5";
    // With no handler nobody clicks, so the run ends with Cancel, OnOK never runs and time keeps
    // "5". No handler run is counted.
    EXPECT_EQ(unhandled.DoModal(), Id::Cancel);
    EXPECT_EQ(unhandled.time, "5");
    EXPECT_EQ(op.HandlerRuns(153), 0) << "no handler was registered";

    // This handler types but never ends the dialog, which still gives Cancel. It counts as one
    // run, and both dialogs are recorded.
    op.OnModal(153, [](Dialog& dialog) { dialog.TypeText(kTimeEdit, "9"); });
    EnergizeTime leftOpen;
    EXPECT_EQ(leftOpen.DoModal(), Id::Cancel);
    EXPECT_FALSE(leftOpen.IsCreated());
    EXPECT_EQ(op.ModalDialogs().size(), 2u);
    EXPECT_EQ(op.HandlerRuns(153), 1);
    EXPECT_EQ(op.HandlerRuns(154), 0);

    // Runs add up across handlers registered for the same dialog.
    op.OnModal(153, [](Dialog& dialog) { dialog.Click(Id::Ok); });
    EnergizeTime again;
    EXPECT_EQ(again.DoModal(), Id::Ok);
    EXPECT_EQ(op.HandlerRuns(153), 2);
}

TEST(ScriptedOperatorTest, BoxesAreAnsweredFromTheScriptAndRecordedInOrder)
{
    ScriptedOperator op;
    // Answers are taken in order: the first message box gets No, the second Yes. The file answers
    // are shared by save and open boxes, so the save box takes the path and the first open box the
    // nullopt.
    op.AnswerMessageBoxes({Mb::IdNo, Mb::IdYes});
    op.AnswerFileBoxes({std::string("/tmp/RUViRiduz.Log"), std::nullopt});
    op.OnModal(153, [](Dialog& dialog) {
        dialog.TypeText(kTimeEdit, "ask");
        dialog.Click(Id::Ok);  // answered No: stays open
        EXPECT_FALSE(dialog.HasEnded());
        // This second OK consumes the second scripted answer, Yes, which lets OnOK reach
        // EndDialog.
        dialog.Click(Id::Ok);  // answered Yes: ends
    });

    EnergizeTime dialog;
    EXPECT_EQ(dialog.DoModal(), Id::Ok);
    EXPECT_EQ(op.HandlerRuns(153), 1);
    EXPECT_EQ(op.SaveFileBox(&dialog, "Save Log", "Log Files (*.log)|*.log||", ".\\RUViRiduz.Log"),
              std::optional<std::string>("/tmp/RUViRiduz.Log"));
    EXPECT_EQ(op.OpenFileBox(nullptr, "Open", "*.hex", "x.hex"), std::nullopt);
    EXPECT_EQ(op.OpenFileBox(nullptr, "Open", "*.hex", "x.hex"), std::nullopt);  // script used up
    EXPECT_EQ(op.MessageBox(nullptr, "Done", "DONE", Mb::Ok), Mb::IdOk);      // the default
    // Changes the answer given once the script is empty, as the OkCancel box below shows.
    op.SetDefaultMessageAnswer(Mb::IdCancel);
    EXPECT_EQ(op.MessageBox(nullptr, "Again", "AGAIN", Mb::OkCancel), Mb::IdCancel);

    using Kind = ScriptedOperator::Kind;
    // Records keep every kind in call order. Index 0 is the modal dialog, logged before the two
    // boxes raised inside it (1 and 2). Then come the save box (3), two open boxes (4 and 5) and
    // two message boxes (6 and 7), for 8 in all.
    auto records = op.Records();
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(records[0].kind, Kind::ModalDialog);
    EXPECT_EQ(records[1].kind, Kind::MessageBox);
    // A box owned by a dialog records that dialog's resource id and caption. A box with a null
    // owner records id 0, as records[6] shows.
    EXPECT_EQ(records[1].ownerId, 153);
    EXPECT_EQ(records[1].ownerCaption, "Energize Time (Seconds)");
    EXPECT_EQ(records[1].text, "Sure?");
    EXPECT_EQ(records[1].caption, "SURE?");
    EXPECT_EQ(records[1].flags, Mb::YesNo | Mb::IconQuestion);
    EXPECT_EQ(records[1].result, Mb::IdNo);
    EXPECT_EQ(records[2].result, Mb::IdYes);
    EXPECT_EQ(records[3].kind, Kind::SaveFileBox);
    EXPECT_EQ(records[3].caption, "Save Log");
    EXPECT_EQ(records[3].filter, "Log Files (*.log)|*.log||");
    EXPECT_EQ(records[3].initialName, ".\\RUViRiduz.Log");
    EXPECT_EQ(records[4].kind, Kind::OpenFileBox);
    EXPECT_EQ(records[4].fileName, std::nullopt);
    EXPECT_EQ(records[6].ownerId, 0);
    EXPECT_EQ(records[6].result, Mb::IdOk);
    EXPECT_EQ(records[7].result, Mb::IdCancel);
    EXPECT_EQ(op.UnusedMessageAnswers(), 0u);
}

TEST(ScriptedOperatorTest, NestedModalRunsAndOwners)
{
    ScriptedOperator op;
    EnergizeTime outer;
    outer.time = "1";
    // One handler serves both dialogs and tells them apart by address. The inner DoModal runs
    // nested inside the outer dialog's handler, while the outer dialog is still created.
    op.OnModal(153, [&](Dialog& dialog) {
        if (&dialog == &outer) {
            EnergizeTime inner(&outer);
            inner.time = "2";
            EXPECT_EQ(inner.DoModal(), Id::Ok);
            EXPECT_TRUE(outer.IsCreated());
            dialog.Click(Id::Cancel);
        } else {
            dialog.Click(Id::Ok);
        }
    });
    EXPECT_EQ(outer.DoModal(), Id::Cancel);
    auto modal = op.ModalDialogs();
    ASSERT_EQ(modal.size(), 2u);
    // The outer dialog ends last but is listed first, so ModalDialogs keeps the order in which
    // runs began.
    EXPECT_EQ(modal[0].result, Id::Cancel);
    EXPECT_EQ(modal[1].ownerId, 153);  // the inner one's parent is the outer one
    EXPECT_EQ(modal[1].result, Id::Ok);
}

TEST(ScriptedOperatorTest, MessageBoxesFromAnotherThreadAreAnsweredThere)
{
    ScriptedOperator op;
    op.AnswerMessageBoxes({Mb::IdCancel});
    int answer = 0;
    // The box is raised on the worker thread and answered there from the same script. join comes
    // before answer is read, so the write is complete.
    std::thread worker([&] {
        answer = op.MessageBox(nullptr, "Error Creating Socket!", "CREATE SOCKET ERROR", Mb::IconError);
    });
    worker.join();
    EXPECT_EQ(answer, Mb::IdCancel);
    ASSERT_EQ(op.MessageBoxes().size(), 1u);
    EXPECT_EQ(op.MessageBoxes()[0].caption, "CREATE SOCKET ERROR");
}
