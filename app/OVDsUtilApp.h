#pragma once
// The application object: starts socket support and runs the main window
// modally; the program ends when the window closes.

#include <string>
#include <utility>

class OVDsUtilApp {
public:
    // onlyAdapter: the adapter named by --interface, or "".
    explicit OVDsUtilApp(std::string onlyAdapter = "") : onlyAdapter_(std::move(onlyAdapter)) {}

    // Returns the process exit code.
    int InitInstance();

private:
    std::string onlyAdapter_;
};
