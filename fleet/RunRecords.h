#pragma once
// What a scan and a run come to as records (--json, --csv, the fleet
// window's export), and the words a person reads for a run's command: the
// same for every front-end of the fleet.

#include <cstdint>
#include <string>
#include <vector>

#include "fleet/DeviceJob.h"
#include "fleet/FleetRecords.h"
#include "fleet/ScanFindings.h"
#include "platform/NetworkAdapters.h"

class DeviceRun;

// The command as a person types it ("status", "firmware", ...).
const char* TaskCommand(DeviceJob::Task task);
// What a device that succeeded has had done ("answered", "loaded", ...).
const char* TaskDoneWord(DeviceJob::Task task);
// Where a job stands, for a person: "waiting", "loading 42% (420 of 1000
// bytes)", "loaded", "FAILED: <reason>", ... .  imageBytes is the size of
// a firmware image being loaded (0: unknown), expectVersion the version a
// loaded device must come back running.  Texts from the network are
// escaped.
std::string JobStateText(const DeviceJob& job, std::uint64_t imageBytes,
                         const std::string& expectVersion);
// The labels of the status panel's fields, as the monitor shows them.
const std::vector<std::string>& StatusLabels();

// The adapter's name as a person knows it; its index when the workstation
// no longer lists it.
std::string AdapterName(const std::vector<NetworkAdapter>& adapters, unsigned index);

// A scan's findings as `scan` records: each device with its Response's
// fields, its adapter and its problems.
FleetRecords ScanRecords(const std::vector<ScanFinding>& findings,
                         const std::vector<NetworkAdapter>& adapters);

// A run's jobs as records of its command, in the order of its devices.
// `file` is the HEX file a firmware run loaded; `doubtful` tells, by
// position, the devices the scan found doubtful.  Status adds the panel's
// fields; a proven load the version the device came back running.
FleetRecords RunRecords(const DeviceRun& run, const std::string& file,
                        const std::vector<bool>& doubtful);

// Where get-log keeps a device's log in the folder: the file named after
// the 12 hexadecimal digits of its MAC address alone (025256221001.Log);
// "" when its MAC address has no such digits.
std::string LogPathIn(const std::string& folder, const DeviceRecord& device);
// Why get-log cannot name the device's log file ("" when it can): a job
// that would save it is refused with this reason before anything is sent.
std::string LogNameFault(const DeviceRecord& device);
