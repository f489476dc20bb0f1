#pragma once
// Carries out one fleet command: scans, chooses the devices, checks the
// input before any device is touched, works the devices several at a time
// and writes the result: for a person, or as records (--json, --csv).
// Returns the exit status: 0 when every device succeeded, 1 when any
// failed, 2 for bad input, 3 when the scan could not run, 5 when a device
// named (or, with --all, any device) did not answer the scan, 130 when
// stopped (the program itself makes it 4 when its output could not be
// written).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fleet/DeviceJob.h"
#include "fleet/FleetCommandLine.h"
#include "fleet/FleetRecords.h"
#include "fleet/FleetSheet.h"
#include "fleet/FleetStation.h"
#include "fleet/TerminalText.h"
#include "platform/NetworkAdapters.h"
#include "platform/TerminalLimits.h"

class DeviceRun;

class FleetRunner {
public:
    static constexpr int AllSucceeded = 0;
    static constexpr int SomeFailed = 1;
    static constexpr int BadInput = 2;
    static constexpr int ScanFailed = 3;
    static constexpr int OutputFailed = 4;
    static constexpr int NoDeviceAnswered = 5;
    static constexpr int Stopped = 130;

    // Each device worked at once holds this many open files: its command
    // socket, its log connection or firmware file, and its log file.
    static constexpr long FilesPerJob = 3;
    // Open files the run holds besides its jobs: the standard streams, the
    // log port's listener, the event loop's own, the record and key files.
    static constexpr long FilesBesideJobs = 32;

    using FileLimitQuery = std::function<std::optional<long>()>;
    using TerminalSizeQuery = std::function<std::optional<TerminalSize>()>;

    FleetRunner(const FleetRequest& request, FleetStation& station, AdapterChoice adapters,
                std::FILE* out, std::FILE* err, bool terminal = false);

    int Run();

    // Raises the open-file limit and answers the limit now in force
    // (RaiseOpenFileLimit unless replaced).
    void SetFileLimitQuery(FileLimitQuery query) { fileLimit_ = std::move(query); }
    // The size of the terminal the progress lines go to (standard output's
    // unless replaced).
    void SetTerminalSizeQuery(TerminalSizeQuery query) { terminalSize_ = std::move(query); }

private:
    int RunScan();
    // --jobs, or fewer when that many would not fit the open-file limit
    // (said on standard error).
    int JobsThatFit();
    // Works the chosen devices, several at a time (DeviceRun).
    int RunJobs(const std::vector<std::size_t>& chosen, DeviceJob::Task task,
                std::uint64_t imageBytes = 0, std::shared_ptr<const std::string> image = nullptr);
    // The answered devices' status as a sheet; the others' failures.
    void WriteStatus(const DeviceRun& run);
    bool Records() const { return request_.json || request_.csv; }
    // A run stopped before any device was worked: the chosen devices as
    // not started (with --json, --csv); the exit status.
    int StoppedBeforeWork(const std::vector<std::size_t>& chosen);
    // The records on standard output; with --csv the summary goes to
    // standard error.
    void WriteRecords(const FleetRecords& records);
    // The devices the request names; otherwise, after a message, the exit
    // status: NoDeviceAnswered when a word names no device that answered
    // (or --all found none), BadInput when a word names several or names a
    // doubtful device (without --force).  The doubtful devices that came
    // by --all alone are chosen too, and kept in refusals_ with their
    // reasons, to fail by themselves.
    std::optional<int> Choose(std::vector<std::size_t>& chosen);
    // False after a message when a chosen encrypting device would need the
    // default device key and its file cannot give one.
    bool KeysUsable(const std::vector<std::size_t>& chosen);
    std::vector<DeviceRecord> Devices() const;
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
    // Chosen devices the scan found doubtful, worked or not.
    std::set<std::size_t> doubtful_;
    FileLimitQuery fileLimit_ = RaiseOpenFileLimit;
    TerminalSizeQuery terminalSize_ = [] { return TerminalSizeOf(1); };
};

// The most devices that can be worked at once within the open-file limit.
int JobsWithinFileLimit(int jobs, long fileLimit);
