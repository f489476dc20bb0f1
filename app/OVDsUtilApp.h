#pragma once
// The application object: starts socket support and runs the main window
// modally; the program ends when the window closes.

class OVDsUtilApp {
public:
    // Returns the process exit code.
    int InitInstance();
};
