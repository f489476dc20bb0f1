/*
 * Pictures boxes for the scripted operator before it answers them: a requested box is saved as an
 * image under out_, and its file name goes into pictured_ only when saving succeeds. Message boxes
 * are matched by caption through boxes_; file boxes take the single pending nextFileBox_ request.
 * Pictures are taken only on the UI thread, and the answer always comes from ScriptedOperator.
 */
#include "support/PictureOperator.h"

#include "platform/UiThread.h"

int PictureOperator::MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                                unsigned flags)
{
    auto wanted = boxes_.find(caption);
    // A box shown off the UI thread leaves its request pending for a later box with the same
    // caption.
    if (wanted != boxes_.end() && IsUiThread()) {
        if (SaveMessageBoxImage(text, caption, flags, out_ + "/" + wanted->second))
            pictured_.insert(wanted->second);
        // Erased even when saving failed, so each request pictures at most one box.
        boxes_.erase(wanted);
    }
    return ScriptedOperator::MessageBox(owner, text, caption, flags);
}

std::optional<std::string> PictureOperator::OpenFileBox(Dialog* owner, const std::string& title,
                                                        const std::string& filter,
                                                        const std::string& initialName)
{
    PictureFileBox(FileBoxKind::Open, title, filter, initialName);
    return ScriptedOperator::OpenFileBox(owner, title, filter, initialName);
}

std::optional<std::string> PictureOperator::SaveFileBox(Dialog* owner, const std::string& title,
                                                        const std::string& filter,
                                                        const std::string& initialName)
{
    PictureFileBox(FileBoxKind::Save, title, filter, initialName);
    return ScriptedOperator::SaveFileBox(owner, title, filter, initialName);
}

void PictureOperator::PictureFileBox(FileBoxKind kind, const std::string& title,
                                     const std::string& filter, const std::string& initialName)
{
    // Off the UI thread the request is kept for the next file box shown on it.
    if (nextFileBox_.empty() || !IsUiThread())
        return;
    if (SaveFileBoxImage(kind, title, filter, initialName, out_ + "/" + nextFileBox_))
        pictured_.insert(nextFileBox_);
    // Cleared whether or not the picture was saved; one request covers one open or save box.
    nextFileBox_.clear();
}
