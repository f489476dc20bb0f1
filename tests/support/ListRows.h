#pragma once
// Finding a row of a dialog's list box by what it shows, e.g. the main
// window's device row by the device's name or address.

#include <string>

#include "platform/gui/Dialog.h"

// The first row of the list whose text holds `part`; -1 when none does.
inline int ListRowContaining(const Dialog& dialog, int listId, const std::string& part)
{
    for (int row = 0; row < dialog.ListGetCount(listId); ++row)
        if (dialog.ListGetText(listId, row).find(part) != std::string::npos)
            return row;
    return -1;
}
