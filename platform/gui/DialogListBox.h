#pragma once
// A list control of a dialog, reached by its control id, as the program's
// list classes use it.

#include "platform/ListBox.h"

class Dialog;

class DialogListBox : public ListBox {
public:
    DialogListBox(Dialog* dialog, int id) : dialog_(dialog), id_(id) {}

    int AddRow(const std::string& row) override;
    void ResetContent() override;
    int GetCount() const override;
    int GetCurSel() const override;
    void SetCurSel(int row) override;
    // The text's width plus three system border widths.
    int RowWidth(const std::string& text) const override;
    void SetHorizontalExtent(int pixels) override;

private:
    Dialog* dialog_;
    int id_;
};
