#pragma once
// The platform's list box as the program's list classes see it: rows of
// text, a selection, the width of a text in the list's font and a
// horizontal extent.  In the window it is a list control of a dialog
// (gui/DialogListBox.h); a program without a display keeps the rows in
// memory.  Calls may come from the scan thread, as the dialog's own
// setters allow.

#include <string>

class ListBox {
public:
    virtual ~ListBox() = default;

    // Index of the row added, -1 when it was not added.
    virtual int AddRow(const std::string& row) = 0;
    virtual void ResetContent() = 0;
    virtual int GetCount() const = 0;
    // -1 when no row is selected.
    virtual int GetCurSel() const = 0;
    virtual void SetCurSel(int row) = 0;
    // Pixels the text takes in the list's font, tabs not expanded, with
    // the borders a row needs beside it.
    virtual int RowWidth(const std::string& text) const = 0;
    virtual void SetHorizontalExtent(int pixels) = 0;
};
