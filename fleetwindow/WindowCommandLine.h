#pragma once
// What relvanta-fleet-window's command line asks for: the window (in the
// current folder or the per-user data folder, on every adapter or one),
// the help or the version text, or a refusal with its reason.

#include <string>
#include <vector>

struct WindowRequest {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    bool dataFolder = false;
    // The one network adapter to scan and work on; "" for every one.
    std::string adapter;
    // For a refusal: what was wrong, for standard error.
    std::string message;
};

// Reads the arguments after the program's name.
WindowRequest ParseWindowCommandLine(const std::vector<std::string>& arguments);

std::string WindowUsageText();
std::string WindowVersionText();
