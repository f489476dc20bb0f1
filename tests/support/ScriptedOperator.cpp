// The scripted operator of the tests.

#include "support/ScriptedOperator.h"

#include <algorithm>

#include "core/Reporter.h"
#include "platform/UiThread.h"

// Installs this object as the operator that message boxes, file boxes and modal dialogs are routed
// to, until the destructor installs nullptr in its place; message boxes answer IdOk until told
// otherwise.
ScriptedOperator::ScriptedOperator() : defaultMessageAnswer_(Mb::IdOk)
{
    InstallOperator(this);
}

ScriptedOperator::~ScriptedOperator()
{
    InstallOperator(nullptr);
}

// Answers are appended to any still queued and are used front first, one per message box; once
// they run out, each box gets the default answer.
void ScriptedOperator::AnswerMessageBoxes(const std::vector<int>& answers)
{
    std::lock_guard<std::mutex> lock(mutex_);
    messageAnswers_.insert(messageAnswers_.end(), answers.begin(), answers.end());
}

void ScriptedOperator::SetDefaultMessageAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    defaultMessageAnswer_ = answer;
}

// Each file box uses the front answer; an empty optional in the list answers that box with no
// file.
void ScriptedOperator::AnswerFileBoxes(const std::vector<std::optional<std::string>>& answers)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fileAnswers_.insert(fileAnswers_.end(), answers.begin(), answers.end());
}

// One handler per resource id: a second call for the same id replaces the first.
void ScriptedOperator::OnModal(int resourceId, std::function<void(Dialog&)> handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    modalHandlers_[resourceId] = std::move(handler);
}

int ScriptedOperator::HandlerRuns(int resourceId) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = handlerRuns_.find(resourceId);
    return it == handlerRuns_.end() ? 0 : it->second;
}

std::vector<ScriptedOperator::Record> ScriptedOperator::Records() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

namespace {
// Keeps the order of the records, so the result still shows the sequence in which the boxes and
// dialogs came up.
std::vector<ScriptedOperator::Record> OfKinds(const std::vector<ScriptedOperator::Record>& records,
                                              std::initializer_list<ScriptedOperator::Kind> kinds)
{
    std::vector<ScriptedOperator::Record> matching;
    for (const auto& record : records)
        for (auto kind : kinds)
            if (record.kind == kind)
                matching.push_back(record);
    return matching;
}
}  // namespace

std::vector<ScriptedOperator::Record> ScriptedOperator::MessageBoxes() const
{
    return OfKinds(Records(), {Kind::MessageBox});
}

// Each entry joins text and caption, so a box with text "Saved" and caption "Export" gives "Saved
// / Export".
std::vector<std::string> ScriptedOperator::MessageBoxTexts() const
{
    std::vector<std::string> texts;
    for (const Record& box : MessageBoxes())
        texts.push_back(box.text + " / " + box.caption);
    return texts;
}

std::vector<ScriptedOperator::Record> ScriptedOperator::FileBoxes() const
{
    return OfKinds(Records(), {Kind::OpenFileBox, Kind::SaveFileBox, Kind::FolderBox});
}

std::vector<ScriptedOperator::Record> ScriptedOperator::ModalDialogs() const
{
    return OfKinds(Records(), {Kind::ModalDialog});
}

// The number of scripted message-box answers still waiting to be used.
size_t ScriptedOperator::UnusedMessageAnswers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messageAnswers_.size();
}

void ScriptedOperator::ClearRecords()
{
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
}

// A null owner leaves the record's owner fields as they are. The live window text is read only on
// the UI thread and only for a created window; otherwise the caption comes from the template.
void ScriptedOperator::DescribeOwner(Dialog* owner, Record& record)
{
    if (!owner)
        return;
    record.ownerId = owner->Template().resourceId;
    record.ownerCaption = IsUiThread() && owner->IsCreated() ? owner->GetWindowText()
                                                              : owner->Template().caption;
}

// The record is filled outside the lock, because DescribeOwner may read window text. The answer,
// the record, the open count and the callback copy are all taken under a single lock.
int ScriptedOperator::MessageBox(Dialog* owner, const std::string& text,
                                 const std::string& caption, unsigned flags)
{
    Record record;
    record.kind = Kind::MessageBox;
    DescribeOwner(owner, record);
    record.text = text;
    record.caption = caption;
    record.flags = flags;
    std::function<void(const Record&)> whileOpen;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        record.result = defaultMessageAnswer_;
        if (!messageAnswers_.empty()) {
            record.result = messageAnswers_.front();
            messageAnswers_.pop_front();
        }
        records_.push_back(record);
        // Counts boxes with this caption that are open now, and keeps the highest count. For
        // example, a callback that opens a second box with the same caption brings the count to 2,
        // so MostOpenAtOnce returns 2.
        const int open = ++openByCaption_[caption];
        int& most = mostOpenByCaption_[caption];
        most = std::max(most, open);
        whileOpen = whileMessageBoxOpen_;
    }
    // Runs with the mutex released, because std::mutex is not recursive. A callback that opens
    // another box or queues more answers would otherwise deadlock.
    if (whileOpen)
        whileOpen(record);
    std::lock_guard<std::mutex> lock(mutex_);
    --openByCaption_[caption];
    return record.result;
}

void ScriptedOperator::WhileMessageBoxOpen(std::function<void(const Record&)> action)
{
    std::lock_guard<std::mutex> lock(mutex_);
    whileMessageBoxOpen_ = std::move(action);
}

int ScriptedOperator::MostOpenAtOnce(const std::string& caption) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = mostOpenByCaption_.find(caption);
    return found == mostOpenByCaption_.end() ? 0 : found->second;
}

// If no answer is queued, the record's fileName keeps its default, and that default is what is
// returned.
std::optional<std::string> ScriptedOperator::FileBox(Kind kind, Dialog* owner,
                                                     const std::string& title,
                                                     const std::string& filter,
                                                     const std::string& initialName)
{
    Record record;
    record.kind = kind;
    DescribeOwner(owner, record);
    record.caption = title;
    record.filter = filter;
    record.initialName = initialName;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!fileAnswers_.empty()) {
        record.fileName = fileAnswers_.front();
        fileAnswers_.pop_front();
    }
    records_.push_back(record);
    return record.fileName;
}

std::optional<std::string> ScriptedOperator::OpenFileBox(Dialog* owner, const std::string& title,
                                                         const std::string& filter,
                                                         const std::string& initialName)
{
    return FileBox(Kind::OpenFileBox, owner, title, filter, initialName);
}

std::optional<std::string> ScriptedOperator::SaveFileBox(Dialog* owner, const std::string& title,
                                                         const std::string& filter,
                                                         const std::string& initialName)
{
    return FileBox(Kind::SaveFileBox, owner, title, filter, initialName);
}

std::optional<std::string> ScriptedOperator::FolderBox(Dialog* owner, const std::string& title,
                                                       const std::string& initialFolder)
{
    // A folder box has no filter, and its initial folder is stored as the record's initialName.
    return FileBox(Kind::FolderBox, owner, title, "", initialFolder);
}

// The record is pushed before the dialog runs, and its index is kept so the result can be written
// in afterwards. The handler is copied under the lock and called without it, so it can call back
// into the operator.
int ScriptedOperator::RunModal(Dialog& dialog)
{
    size_t index;
    std::function<void(Dialog&)> handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Record record;
        record.kind = Kind::ModalDialog;
        DescribeOwner(dialog.Parent(), record);
        record.resourceId = dialog.Template().resourceId;
        record.caption = dialog.Template().caption;
        index = records_.size();
        records_.push_back(record);
        auto it = modalHandlers_.find(record.resourceId);
        if (it != modalHandlers_.end())
            handler = it->second;
    }

    // If Create fails, the dialog is never run and -1 is recorded as the result.
    int result = -1;
    if (dialog.Create()) {
        // The handler is skipped, and not counted, if the dialog already ended while it was being
        // created.
        if (handler && !dialog.HasEnded()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++handlerRuns_[dialog.Template().resourceId];
            }
            handler(dialog);
        }
        // A dialog the handler left open is ended with Cancel, so every created dialog has a
        // result and is destroyed before returning.
        if (!dialog.HasEnded())
            dialog.EndDialog(Id::Cancel);
        result = dialog.Result();
        dialog.DestroyWindow();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    records_[index].result = result;
    return result;
}
