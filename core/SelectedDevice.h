#pragma once
// The check every device button (Configure, Monitor, Manufacturing) makes
// before it starts: the list's selected row must be a usable device.

class MainWindowActions;
class Reporter;

// Makes the selected row the selected device and returns true.  Without a
// usable device the list is emptied, the operator is told "NO Device
// Selected!" under the button's tag, a new scan starts, and it returns false.
bool SelectDeviceOrRescan(MainWindowActions& window, Reporter& reporter, const char* tag);
