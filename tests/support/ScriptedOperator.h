#pragma once
// The operator of the tests: it records every message box, file box and
// modal dialog in order and answers them from a script, so no test ever
// waits on a real window.
//
//   ScriptedOperator op;                       // installed while it lives
//   op.AnswerMessageBoxes({Mb::IdYes});        // later boxes answer IdOk
//   op.AnswerFileBoxes({"/tmp/log.txt"});      // later boxes are cancelled
//   op.OnModal(153, [](Dialog& d) { d.TypeText(1093, "7"); d.Click(Id::Ok); });
//   ... run the code under test ...
//   EXPECT_EQ(op.MessageBoxes().at(0).text, "Make A Selection!");
//
// A real message box runs a nested event loop, so the program's timers and
// socket notifications go on while it is on the screen.  A test that needs
// that sets an action to run while each box is open (for example
// ProcessEventsFor), and reads how many boxes of a caption were open at once.
//
// A modal dialog is made for real (Dialog::Create, with its widgets on the
// offscreen platform); the handler registered for its template resource id
// fills controls and presses a button.  When the handler leaves the dialog
// running (or there is none), the operator ends it with Cancel.  Either way
// the window is destroyed and the dialog's result returned.
//
// Message and file boxes may be asked for from any thread; modal dialogs
// run on the UI thread.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/Dialog.h"
#include "platform/gui/Operator.h"

class ScriptedOperator : public Operator {
public:
    enum class Kind { MessageBox, OpenFileBox, SaveFileBox, FolderBox, ModalDialog };

    struct Record {
        Kind kind = Kind::MessageBox;
        int ownerId = 0;           // owner's template resource id, 0 for none
        std::string ownerCaption;  // owner's window text (template caption before it exists)
        std::string text;          // message text
        std::string caption;       // message caption, file box title, dialog caption
        unsigned flags = 0;        // message flags
        std::string filter;        // file boxes
        std::string initialName;   // file boxes
        int resourceId = 0;        // modal dialogs: the template resource id
        int result = 0;            // what was answered (message boxes, modal dialogs)
        std::optional<std::string> fileName;  // what a file box answered
    };

    // Installs itself as the operator; the destructor restores the real one.
    ScriptedOperator();
    ~ScriptedOperator() override;
    ScriptedOperator(const ScriptedOperator&) = delete;
    ScriptedOperator& operator=(const ScriptedOperator&) = delete;

    // Answers for the next message boxes, in order; after them the default.
    void AnswerMessageBoxes(const std::vector<int>& answers);
    void SetDefaultMessageAnswer(int answer);  // Mb::IdOk unless set
    // Answers for the next open, save and folder boxes; nullopt cancels.  After
    // them every file box is cancelled.
    void AnswerFileBoxes(const std::vector<std::optional<std::string>>& answers);
    // The handler that plays the person in every modal run of the dialog
    // with this template resource id (replaces an earlier one).
    void OnModal(int resourceId, std::function<void(Dialog&)> handler);
    // How often a handler ran for the dialog with this template resource id
    // (across every handler registered for it).  A test whose checks sit
    // inside a handler asserts this, so checks that never ran cannot pass.
    int HandlerRuns(int resourceId) const;

    // Runs action (on the asking thread) inside every later message box,
    // before it is answered.
    void WhileMessageBoxOpen(std::function<void(const Record&)> action);
    // The most message boxes with this caption that were open at once.
    int MostOpenAtOnce(const std::string& caption) const;

    std::vector<Record> Records() const;
    std::vector<Record> MessageBoxes() const;
    // The message boxes as "text / caption", for comparing with a list.
    std::vector<std::string> MessageBoxTexts() const;
    std::vector<Record> FileBoxes() const;
    std::vector<Record> ModalDialogs() const;
    size_t UnusedMessageAnswers() const;
    void ClearRecords();

    // Operator.
    int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                   unsigned flags) override;
    int RunModal(Dialog& dialog) override;
    std::optional<std::string> OpenFileBox(Dialog* owner, const std::string& title,
                                           const std::string& filter,
                                           const std::string& initialName) override;
    std::optional<std::string> SaveFileBox(Dialog* owner, const std::string& title,
                                           const std::string& filter,
                                           const std::string& initialName) override;
    std::optional<std::string> FolderBox(Dialog* owner, const std::string& title,
                                         const std::string& initialFolder) override;

private:
    std::optional<std::string> FileBox(Kind kind, Dialog* owner, const std::string& title,
                                       const std::string& filter, const std::string& initialName);
    static void DescribeOwner(Dialog* owner, Record& record);

    mutable std::mutex mutex_;
    std::vector<Record> records_;
    std::deque<int> messageAnswers_;
    int defaultMessageAnswer_;
    std::deque<std::optional<std::string>> fileAnswers_;
    std::map<int, std::function<void(Dialog&)>> modalHandlers_;
    std::map<int, int> handlerRuns_;
    std::function<void(const Record&)> whileMessageBoxOpen_;
    std::map<std::string, int> openByCaption_;
    std::map<std::string, int> mostOpenByCaption_;
};
