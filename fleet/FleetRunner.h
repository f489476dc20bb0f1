#pragma once
// Carries out one fleet command: scans, chooses the devices, checks the
// input before any device is touched, works the devices several at a time
// and writes the result.  Returns the exit status: 0
// when every device succeeded, 1 when any failed, 2 for bad input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fleet/DeviceJob.h"
#include "fleet/FleetCommandLine.h"
#include "fleet/FleetSheet.h"
#include "fleet/FleetStation.h"
#include "platform/NetworkAdapters.h"

class DeviceRun;

class FleetRunner {
public:
    static constexpr int AllSucceeded = 0;
    static constexpr int SomeFailed = 1;
    static constexpr int BadInput = 2;
    static constexpr int Stopped = 130;

    FleetRunner(const FleetRequest& request, FleetStation& station, AdapterChoice adapters,
                std::FILE* out, std::FILE* err, bool terminal = false);

    int Run();

private:
    int RunScan();
    // Works the chosen devices, several at a time (DeviceRun).
    int RunJobs(const std::vector<std::size_t>& chosen, DeviceJob::Task task,
                std::uint64_t imageBytes = 0);
    // The answered devices' status as a sheet; the others' failures.
    void WriteStatus(const DeviceRun& run);
    // Where get-log saves the device's log: the output folder, the file
    // named after the 12 hexadecimal digits of its MAC address alone
    // (025256221001.Log); "" when its MAC address has no such digits.
    std::string LogPathOf(const DeviceRecord& device) const;

    // The devices the request names; false after a message when any word
    // names no device or several, or names a doubtful device (without
    // --force).  The doubtful devices that came by --all alone are chosen
    // too, and kept in refusals_ with their reasons, to fail by themselves.
    bool Choose(std::vector<std::size_t>& chosen);
    // False after a message when a chosen encrypting device would need the
    // default device key and its file cannot give one.
    bool KeysUsable(const std::vector<std::size_t>& chosen);
    std::vector<DeviceRecord> Devices() const;
    SheetFormat Format(SheetFormat terminal) const;
    void Fail(const DeviceRecord& device, const std::string& reason);
    void Write(const std::string& text);

    const FleetRequest& request_;
    FleetStation& station_;
    const AdapterChoice adapters_;
    std::FILE* out_;
    std::FILE* err_;
    bool terminal_;
    // Chosen devices that must fail without being worked, by their
    // positions in the table, with the reason.
    std::map<std::size_t, std::string> refusals_;
};

// A device as a person names it in a message: name, IP and MAC address.
std::string DeviceLabel(const DeviceRecord& device);
