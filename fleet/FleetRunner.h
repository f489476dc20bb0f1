#pragma once
// Carries out one fleet command: scans, chooses the devices, checks the
// input before any device is touched, works each device through the
// station's machines and writes the result.  Returns the exit status: 0
// when every device succeeded, 1 when any failed, 2 for bad input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fleet/FleetCommandLine.h"
#include "fleet/FleetSheet.h"
#include "fleet/FleetStation.h"

class AdapterChoice;

class FleetRunner {
public:
    static constexpr int AllSucceeded = 0;
    static constexpr int SomeFailed = 1;
    static constexpr int BadInput = 2;
    static constexpr int Stopped = 130;

    FleetRunner(const FleetRequest& request, FleetStation& station, const AdapterChoice& adapters,
                std::FILE* out, std::FILE* err, bool terminal = false);

    int Run();

private:
    int RunScan();
    int RunStatus(const std::vector<std::size_t>& chosen);
    int RunFirmware(const std::vector<std::size_t>& chosen, std::uint64_t imageBytes);
    // set-time, reboot and get-log: the monitor opens for each device in
    // turn and the command's button is pressed once its status has come.
    int RunButton(const std::vector<std::size_t>& chosen, MonitorMachine::Button button);
    // Presses the button in the open monitor and waits for its end; on
    // success says what was done in `done`, on failure why in `reason`.
    bool PressAndWait(MonitorMachine::Button button, std::string& done, std::string& reason);
    // Where get-log saves the device's log: the output folder, the file
    // named after its MAC address.
    std::string LogPathOf(const DeviceRecord& device) const;

    // The devices the request names; false after a message when any word
    // names no device or several.
    bool Choose(std::vector<std::size_t>& chosen);
    // False after a message when a chosen encrypting device would need the
    // default device key and its file cannot give one.
    bool KeysUsable(const std::vector<std::size_t>& chosen);
    // Asks the selected device for its whole status through the monitor;
    // on failure says why in `reason`.
    bool AskStatus(std::string& reason);
    // Ends the monitor's run for the selected device.
    void CloseMonitor();

    std::vector<DeviceRecord> Devices() const;
    SheetFormat Format(SheetFormat terminal) const;
    void Fail(const DeviceRecord& device, const std::string& reason);
    void Write(const std::string& text);

    const FleetRequest& request_;
    FleetStation& station_;
    const AdapterChoice& adapters_;
    std::FILE* out_;
    std::FILE* err_;
    bool terminal_;
};

// A device as a person names it in a message: name, IP and MAC address.
std::string DeviceLabel(const DeviceRecord& device);
