#pragma once
// What the fleet program's command line asks for: a command with the
// devices it works on and its options, help, the version, or a refusal
// with the reason.

#include <string>
#include <vector>

struct FleetRequest {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    // For a refusal: what was wrong, for standard error.
    std::string message;

    // scan, status, ...
    std::string command;
    // The devices named (names, IP or MAC addresses), and --all.
    std::vector<std::string> devices;
    bool all = false;
    // firmware: the HEX file.
    std::string hexFile;
    // get-log: the folder the logs go to.
    std::string outputFolder;
    // How many devices are worked at a time: 64 brings status --all of 500
    // devices within twice the scan's time (8 took nearly four times).
    int jobs = 256;
    // Tries after a device's first one that lost a reply or a connection.
    int retries = 2;
    bool csv = false;
    bool json = false;
    bool dataFolder = false;
    bool verbose = false;
    // Work doubtful devices too (--force).
    bool force = false;
    // The receive buffer the scan asks for (--scan-buffer); 0 for the
    // scan's own.
    int scanBufferBytes = 0;
    // The one network adapter to work on (--interface); "" for every one.
    std::string adapter;
    // configure: the plan it applies (--plan), and --dry-run.
    std::string planFile;
    bool dryRun = false;
    // plan: the first address to give out (--first-ip), the name pattern
    // (--names); its file is outputFolder (--output).
    std::string firstAddress;
    std::string names;
    // firmware: the version each device must come back running after its
    // load (--expect-version; "" proves nothing), within this many seconds
    // (--prove-within), and how many devices are loaded and proven before
    // the others start (--canary; 0 for all at once).
    std::string expectVersion;
    // firmware, reboot: wait for each device loaded or restarted to answer
    // a scan again, any version (--wait), within --prove-within too.
    bool awaitAnswer = false;
    int proveWithinSeconds = 120;
    int canaries = 0;
};

// Reads the arguments after the program name.
FleetRequest ParseFleetCommandLine(const std::vector<std::string>& arguments);

std::string FleetUsageText();
std::string FleetVersionText();
