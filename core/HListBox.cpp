/*
 * Wraps the platform list box. AddString cuts text into rows at line breaks, UpdateWidth grows the
 * horizontal extent to the widest row, and ResetContent returns both to zero. Log formats
 * printf-style entries, drops those below its threshold, and passes the rest through AddString.
 * Attach must come before any other call, since every call goes through box_.
 */
#include "core/HListBox.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ListBox.h"

void CHListBox::Attach(ListBox* box)
{
    box_ = box;
}

int CHListBox::AddString(std::string& text)
{
    int result = -1;
    size_t start = 0;
    for (;;) {
        // A line feed is looked for only when no carriage return follows start.
        size_t brk = text.find('\r', start);
        if (brk == std::string::npos)
            brk = text.find('\n', start);

        const size_t end = brk == std::string::npos ? text.size() : brk;
        // Each break character is overwritten with NUL in the caller's string.
        if (brk != std::string::npos)
            text[brk] = '\0';
        const std::string row = text.substr(start, end - start);
        result = box_->AddRow(row);
        if (result >= 0)
            UpdateWidth(row);

        if (brk == std::string::npos)
            return result;
        size_t next = brk + 1;
        // A second break character directly after the first is taken with it, so "a\r\nb" gives
        // the rows "a" and "b".
        if (next < text.size() && (text[next] == '\r' || text[next] == '\n'))
            ++next;
        // A break at the very end adds no empty row.
        if (next >= text.size())
            return result;
        start = next;
    }
}

void CHListBox::UpdateWidth(const std::string& text)
{
    const int width = box_->RowWidth(text);
    // The extent only grows; only ResetContent lowers it.
    if (width > horizontalExtent_) {
        horizontalExtent_ = width;
        box_->SetHorizontalExtent(width);
    }
}

void CHListBox::ResetContent()
{
    box_->ResetContent();
    horizontalExtent_ = 0;
    box_->SetHorizontalExtent(0);
}

int CHListBox::GetCount() const { return box_->GetCount(); }
int CHListBox::GetCurSel() const { return box_->GetCurSel(); }
void CHListBox::SetCurSel(int row) { box_->SetCurSel(row); }

void Log::SetLevel(unsigned level, bool selectLast)
{
    // Levels above 10 are clamped to 10.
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
    // vsnprintf cuts the entry to 255 characters, so wanted may exceed what entry holds.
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
