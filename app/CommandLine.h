#pragma once
// What the program's command line asks for: run (in the current folder or in
// the per-user data folder), print help or the version, or a refusal.

#include <string>
#include <vector>

struct StartRequest {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    // Run in the per-user data folder rather than the current folder.
    bool dataFolder = false;
    // For a refusal: what was wrong, for standard error.
    std::string message;
    // The one network adapter to work on (--interface); "" for every one.
    std::string adapter;
};

// Reads the arguments after the program name.
StartRequest ParseCommandLine(const std::vector<std::string>& arguments);

// The text of --help and of --version.
std::string UsageText();
std::string VersionText();
