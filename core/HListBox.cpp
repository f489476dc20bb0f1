#include "core/HListBox.h"

#include <cstdarg>
#include <cstdio>

#include "platform/Dialog.h"

void CHListBox::Attach(Dialog* dialog, int id)
{
    dialog_ = dialog;
    id_ = id;
}

int CHListBox::AddString(std::string& text)
{
    int result = -1;
    size_t start = 0;
    for (;;) {
        size_t brk = text.find('\r', start);
        if (brk == std::string::npos)
            brk = text.find('\n', start);

        const size_t end = brk == std::string::npos ? text.size() : brk;
        if (brk != std::string::npos)
            text[brk] = '\0';
        const std::string row = text.substr(start, end - start);
        result = dialog_->ListAddString(id_, row);
        if (result >= 0)
            UpdateWidth(row);

        if (brk == std::string::npos)
            return result;
        size_t next = brk + 1;
        if (next < text.size() && (text[next] == '\r' || text[next] == '\n'))
            ++next;
        if (next >= text.size())
            return result;
        start = next;
    }
}

void CHListBox::UpdateWidth(const std::string& text)
{
    const int width = dialog_->ListTextWidth(id_, text) + 3 * Dialog::SystemBorderWidth();
    if (width > horizontalExtent_) {
        horizontalExtent_ = width;
        dialog_->ListSetHorizontalExtent(id_, width);
    }
}

void CHListBox::ResetContent()
{
    dialog_->ListResetContent(id_);
    horizontalExtent_ = 0;
    dialog_->ListSetHorizontalExtent(id_, 0);
}

int CHListBox::GetCount() const { return dialog_->ListGetCount(id_); }
int CHListBox::GetCurSel() const { return dialog_->ListGetCurSel(id_); }
void CHListBox::SetCurSel(int row) { dialog_->ListSetCurSel(id_, row); }

void Log::SetLevel(unsigned level, bool selectLast)
{
    level_ = level > MaxLevel ? MaxLevel : level;
    selectLast_ = selectLast;
}

int Log::Write(unsigned level, const char* format, ...)
{
    if (level < level_)
        return 0;

    char entry[EntrySize];
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(entry, sizeof entry, format, args);
    va_end(args);
    if (wanted < 0)
        return 0;

    std::string text = entry;
    const int added = static_cast<int>(text.size());
    const int row = AddString(text);
    if (selectLast_ && row >= 0)
        SetCurSel(row);
    return added;
}
