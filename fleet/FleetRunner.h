#pragma once
// Carries out one fleet command: scans, chooses the devices, checks the
// input before any device is touched, works the devices several at a time
// and writes the result.  Returns the exit status: 0
// when every device succeeded, 1 when any failed, 2 for bad input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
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
                std::uint64_t imageBytes = 0, std::shared_ptr<const std::string> image = nullptr);
    // The answered devices' status as a sheet; the others' failures.
    void WriteStatus(const DeviceRun& run);
    // Where get-log saves the device's log: the output folder, the file
    // named after its MAC address.
    std::string LogPathOf(const DeviceRecord& device) const;

    // The devices the request names; false after a message when any word
    // names no device or several.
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
};

// A device as a person names it in a message: name, IP and MAC address.
std::string DeviceLabel(const DeviceRecord& device);
