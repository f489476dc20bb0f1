#pragma once
// How a message box's flags look on screen: its icon, its buttons with the
// answer each gives, and which of them Enter and Escape press.  Shared by
// the real operator, which shows boxes, and by the pictures of boxes.

#include <vector>

#include <QMessageBox>

// The answers of a box, with the platform's values.
enum BoxResult { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

struct BoxButton {
    QMessageBox::StandardButton button;
    int result;  // a BoxResult
};

// Gives the box the icon and buttons of the flags, and returns the buttons
// in the order they were added.
std::vector<BoxButton> SetUpMessageBox(QMessageBox& box, unsigned flags);
