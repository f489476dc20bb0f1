/*
 * Each method forwards to the owning Dialog's list calls with the stored control id, so the
 * threading rules and empty results of those calls apply unchanged.
 */
#include "platform/gui/DialogListBox.h"

#include "platform/gui/Dialog.h"

int DialogListBox::AddRow(const std::string& row) { return dialog_->ListAddString(id_, row); }
void DialogListBox::ResetContent() { dialog_->ListResetContent(id_); }
int DialogListBox::GetCount() const { return dialog_->ListGetCount(id_); }
int DialogListBox::GetCurSel() const { return dialog_->ListGetCurSel(id_); }
void DialogListBox::SetCurSel(int row) { dialog_->ListSetCurSel(id_, row); }
void DialogListBox::SetHorizontalExtent(int pixels) { dialog_->ListSetHorizontalExtent(id_, pixels); }

int DialogListBox::RowWidth(const std::string& text) const
{
    // The text width comes from the dialog font with tabs counted as blanks; with a 1-pixel border
    // width, a 40-pixel text gives 43.
    return dialog_->ListTextWidth(id_, text) + 3 * Dialog::SystemBorderWidth();
}
