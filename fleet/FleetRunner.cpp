/*
 * Carries out one command from start to end. Run checks the firmware file and the log folder
 * first, scans through the station, and hands scan, plan and configure to their own paths. For
 * every other command it calls Choose, which fills refusals_ and doubtful_, then settles pending
 * keys, checks the keys and calls RunJobs. RunJobs builds a DeviceRun with a TerminalRunView,
 * refuses the devices it must not work, runs until the end or a stop, and writes records or the
 * status sheet. Positions in the station's table identify devices throughout.
 */
#include "fleet/FleetRunner.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <unistd.h>

#include "discovery/Packets.h"
#include "fleet/Commissioning.h"
#include "fleet/DeviceChoice.h"
#include "fleet/DeviceRun.h"
#include "fleet/TerminalRunView.h"
#include "fleet/HexFileCheck.h"
#include "fleet/KeyRecovery.h"
#include "fleet/KeysUsable.h"
#include "fleet/OutputFolder.h"
#include "fleet/RunRecords.h"
#include "fleet/ScanFindings.h"
#include "platform/NetworkAdapters.h"
#include "platform/StopRequest.h"

// Subtracts the files held outside the jobs, divides the rest by the files each job holds, and
// keeps the answer between 1 and jobs. With a limit of 1024: (1024 - 32) / 3 = 330, so a request
// for 500 jobs gives 330 and a request for 8 gives 8. With a limit of 30, the result of the
// division is 0, so the answer is still 1.
int JobsWithinFileLimit(int jobs, long fileLimit)
{
    const long fit = (fileLimit - FleetRunner::FilesBesideJobs) / FleetRunner::FilesPerJob;
    // The division truncates toward zero, and a limit below FilesBesideJobs gives a fit of zero or
    // less. std::max still lets one device be worked.
    return static_cast<int>(std::max(1L, std::min(static_cast<long>(jobs), fit)));
}

FleetRunner::FleetRunner(const FleetRequest& request, FleetStation& station,
                         AdapterChoice adapters, std::FILE* out, std::FILE* err,
                         bool terminal)
    : request_(request),
      station_(station),
      adapters_(std::move(adapters)),
      out_(out),
      err_(err),
      terminal_(terminal)
{
}

// The order matters: input that can be checked alone is refused before the scan, and the scan runs
// before any device is chosen or asked for a key.
int FleetRunner::Run()
{
    // From the start, Ctrl-C, TERM and HUP end the run cleanly: the scan,
    // the settling of keys and the devices' work alike.
    CatchStopRequests();
    // The station's scan consults this while it waits for its turn and during each round, so a
    // stop ends the scan too.
    station_.stopWhen = StopRequested;

    // The firmware file is read whole before anything goes out.
    HexFileVerdict image;
    if (request_.command == "firmware") {
        // The verdict is kept for later: RunJobs is given its record size and image.
        image = CheckHexFile(request_.hexFile);
        if (!image.usable) {
            std::fprintf(err_, "relvanta-fleet: %s: %s\n", Printable(request_.hexFile).c_str(),
                         Printable(image.reason).c_str());
            return BadInput;
        }
    }

    // So is the folder the logs go to, before the scan asks anything.
    if (request_.command == "get-log") {
        // The effective user id is passed along with the folder. Any text returned is the reason
        // the folder cannot be used.
        const std::string fault = PrepareOutputFolder(request_.outputFolder, ::geteuid());
        if (!fault.empty()) {
            std::fprintf(err_, "relvanta-fleet: %s\n", Printable(fault).c_str());
            return BadInput;
        }
    }

    // A scan that cannot run (its port held, no adapter to scan on) says
    // why in a message box, as it does in the window.
    station_.reporter.Forget();
    station_.Scan();
    if (station_.Stopped())
        return StoppedBeforeWork({});
    const std::string scanFault = station_.reporter.LastBox();
    if (!scanFault.empty()) {
        std::string why = Printable(scanFault);
        // A scan error that mentions Bind gets the discovery port added to the message as the
        // likely cause.
        if (why.find("Bind") != std::string::npos)
            why += " (another program holds UDP port " + std::to_string(DiscoveryPort) + ")";
        std::fprintf(err_, "relvanta-fleet: the scan could not run: %s\n", why.c_str());
        return ScanFailed;
    }
    if (request_.command == "scan")
        return RunScan();
    if (request_.command == "plan")
        return Commissioning(request_, station_, adapters_, out_, err_).WritePlan();
    if (request_.command == "configure")
        return Commissioning(request_, station_, adapters_, out_, err_).Configure();

    std::vector<std::size_t> chosen;
    // Choose either fills chosen or returns the exit status to end with.
    if (const std::optional<int> refused = Choose(chosen))
        return *refused;
    // A key change that did not finish left keys to try, before anything
    // asks which key a device has; a doubtful device the run will not work
    // is not asked either.
    std::vector<std::size_t> worked;
    // Refused devices are left out of the key steps but stay in chosen, so RunJobs can still fail
    // them with their reasons.
    for (std::size_t index : chosen)
        if (refusals_.count(index) == 0)
            worked.push_back(index);
    SettlePendingKeys(station_, worked, request_.verbose, err_, StopRequested);
    if (StopRequested())
        return StoppedBeforeWork(chosen);
    if (!KeysUsable(worked))
        return BadInput;
    if (request_.command == "firmware")
        return RunJobs(chosen, DeviceJob::Task::Firmware, image.recordBytes, image.image);
    if (request_.command == "set-time")
        return RunJobs(chosen, DeviceJob::Task::SetTime);
    if (request_.command == "reboot")
        return RunJobs(chosen, DeviceJob::Task::ReBoot);
    if (request_.command == "get-log")
        return RunJobs(chosen, DeviceJob::Task::GetLog);
    // Any command not matched above runs the Status task.
    return RunJobs(chosen, DeviceJob::Task::Status);
}

// Lists the scan's devices with the problems found for each. The output is records with --json or
// --csv, otherwise an aligned table followed by a count on standard error.
int FleetRunner::RunScan()
{
    const std::vector<NetworkAdapter> adapters = adapters_.Usable();
    const std::vector<ScanFinding> findings =
        FindScanProblems(station_.responses, adapters, station_.leftOut);
    bool problems = false;
    // problems ends up true as soon as any device has at least one problem. It only changes the
    // count line.
    for (const ScanFinding& f : findings)
        problems = problems || !f.problems.empty();
    // Whatever the output, a person learns that the list is not whole.
    if (station_.leftOutInAll != 0)
        std::fprintf(err_, "relvanta-fleet: %s\n",
                     FleetStation::LeftOutLine(station_.responses.size(), station_.leftOutInAll)
                         .c_str());

    // Records carry the findings themselves, so the table and the count line are not written.
    if (Records()) {
        WriteRecords(ScanRecords(findings, adapters));
        return AllSucceeded;
    }

    FleetSheet sheet;
    // There are 16 columns, and each row below fills them in the same order, with the adapter
    // given by name.
    sheet.columns = {"PacketType", "VendorName", "ProductName", "ProductType", "SerialNum",
                     "MacAddr",    "IPAddr",     "CMDPort",     "DevName",     "DHCP",
                     "SubnetMask", "Gateway",    "FirmWareVer", "Encryption",  "Adapter",
                     "Problems"};
    for (const ScanFinding& f : findings) {
        const DeviceRecord& d = f.device;
        sheet.rows.push_back({d.PacketType, d.VendorName, d.ProductName, d.ProductType,
                              d.SerialNum, d.MacAddr, d.IPAddr, d.CMDPort, d.DevName, d.DHCP,
                              d.SubnetMask, d.Gateway, d.FirmWareVer, d.Encryption,
                              AdapterName(adapters, d.Adapter),
                              Joined(f.problems, "; ")});
    }
    Write(SheetTable(sheet));
    // The count goes to standard error, so standard output holds only the table.
    std::fprintf(err_, "%zu devices found%s\n", findings.size(),
                 problems ? "; see Problems" : "");
    return AllSucceeded;
}

int FleetRunner::JobsThatFit()
{
    // With no query set, or a query that answers with no limit, --jobs is used as it is.
    const std::optional<long> limit = fileLimit_ ? fileLimit_() : std::nullopt;
    if (!limit)
        return request_.jobs;
    const int jobs = JobsWithinFileLimit(request_.jobs, *limit);
    if (jobs < request_.jobs)
        std::fprintf(err_,
                     "relvanta-fleet: --jobs %d needs more open files than the limit of %ld "
                     "allows; working %d devices at a time\n",
                     request_.jobs, *limit, jobs);
    return jobs;
}

int FleetRunner::RunJobs(const std::vector<std::size_t>& chosen, DeviceJob::Task task,
                         std::uint64_t imageBytes, std::shared_ptr<const std::string> image)
{
    // Each firmware load sends the image checked (under the file's name);
    // each log goes to the file named after its device's MAC address.
    auto fileFor = [&](std::size_t, const DeviceRecord& device) -> std::string {
        if (task == DeviceJob::Task::Firmware)
            return request_.hexFile;
        if (task == DeviceJob::Task::GetLog)
            return LogPathIn(request_.outputFolder, device);
        return std::string();
    };
    DeviceRunSettings settings;
    settings.task = task;
    settings.jobs = JobsThatFit();
    settings.image = std::move(image);
    settings.retries = request_.retries;
    settings.verbose = request_.verbose;
    settings.expectVersion = request_.expectVersion;
    settings.awaitAnswer = request_.awaitAnswer;
    settings.proveWithinSeconds = request_.proveWithinSeconds;
    settings.canaries = request_.canaries;
    DeviceRun run(station_, chosen, fileFor, settings);
    // The status goes out as a sheet once every device has answered, and
    // records once every device has ended.
    TerminalRunView::Settings shown;
    // For Status and for records the view writes no plain lines: the status is written as a sheet
    // after the run, and records are written once every job has ended.
    shown.out = task == DeviceJob::Task::Status || Records() ? nullptr : out_;
    shown.terminal = terminal_;
    shown.terminalSize = terminalSize_;
    shown.imageBytes = imageBytes;
    TerminalRunView view(run, shown);
    run.AddEvents(view);
    // The devices the run must not work fail before anything goes out: a
    // doubtful device that came by --all alone, and for get-log a device
    // whose MAC address gives no file name.
    for (std::size_t position = 0; position < chosen.size(); ++position) {
        const auto refusal = refusals_.find(chosen[position]);
        DeviceJob& job = *run.Jobs()[position];
        if (refusal != refusals_.end())
            job.Refuse(refusal->second);
        else if (task == DeviceJob::Task::GetLog && !LogNameFault(job.Device()).empty())
            job.Refuse(LogNameFault(job.Device()));
    }
    // all is the run's own answer for whether every job succeeded. The lambda lets a stop request
    // end the run early.
    const bool all = RunToEnd(run, [] { return StopRequested(); });
    // Without plain lines the halt goes to standard error.
    if (run.Halted() && !shown.out)
        std::fprintf(err_, "relvanta-fleet: %s\n", run.HaltLine().c_str());
    if (Records()) {
        // The records do not tell a person why a device failed, so each failure is also printed on
        // standard error.
        for (const auto& job : run.Jobs())
            if (job->CurrentStage() == DeviceJob::Stage::Failed)
                Fail(job->Device(), job->Reason());
        std::vector<bool> doubtful;
        // This is parallel to chosen: one flag per chosen device, whether it was worked or
        // refused.
        for (std::size_t index : chosen)
            doubtful.push_back(doubtful_.count(index) != 0);
        WriteRecords(RunRecords(run, request_.hexFile, doubtful));
    } else if (task == DeviceJob::Task::Status) {
        WriteStatus(run);
    }
    // An interruption takes precedence over the success or failure of the jobs.
    if (run.Interrupted())
        return Stopped;
    return all ? AllSucceeded : SomeFailed;
}

int FleetRunner::StoppedBeforeWork(const std::vector<std::size_t>& chosen)
{
    // Each chosen device is recorded as NotStarted. With no devices chosen, the records have no
    // rows but still carry the command and summary.
    if (Records()) {
        FleetRecords records;
        records.command = request_.command;
        records.sheet.columns = RecordFields();
        records.sheet.numbers = NumberFields();
        std::vector<FleetRecord> kept;
        for (std::size_t index : chosen) {
            // The index comes from the table, so At is expected to give a record.
            const DeviceRecord device = *station_.table.At(index);
            FleetRecord record;
            record.devName = device.DevName;
            record.ipAddr = device.IPAddr;
            record.macAddr = device.MacAddr;
            record.result = FleetResult::NotStarted;
            record.doubtful = doubtful_.count(index) != 0;
            records.sheet.rows.push_back(RecordCells(record));
            kept.push_back(record);
        }
        records.summary = SummaryOf(kept);
        WriteRecords(records);
    }
    std::fprintf(err_, "relvanta-fleet: stopped before any device was worked\n");
    return Stopped;
}

// A job that reached Done gets a row. A Failed job is reported on standard error. A job in any
// other stage is left out without a word.
void FleetRunner::WriteStatus(const DeviceRun& run)
{
    FleetSheet sheet;
    sheet.columns = {"IP Address", "MAC Address"};
    // The columns are the address pair followed by the status labels, and each row's status values
    // must follow the same order.
    sheet.columns.insert(sheet.columns.end(), StatusLabels().begin(), StatusLabels().end());
    for (const auto& job : run.Jobs()) {
        const DeviceRecord& device = job->Device();
        if (job->CurrentStage() != DeviceJob::Stage::Done) {
            if (job->CurrentStage() == DeviceJob::Stage::Failed)
                Fail(device, job->Reason());
            continue;
        }
        std::vector<std::string> row{device.IPAddr, device.MacAddr};
        row.insert(row.end(), job->Status().begin(), job->Status().end());
        sheet.rows.push_back(row);
    }
    // Blocks rather than a table: each device is shown as label-and-value lines.
    Write(SheetBlocks(sheet));
}

void FleetRunner::WriteRecords(const FleetRecords& records)
{
    // With --json the summary is inside the JSON. With --csv it goes to standard error, so the CSV
    // stays plain rows.
    if (request_.json) {
        Write(RecordsJson(records));
        return;
    }
    Write(RecordsCsv(records));
    std::fprintf(err_, "%s\n", SummaryLine(records.command, records.summary).c_str());
}

std::optional<int> FleetRunner::Choose(std::vector<std::size_t>& chosen)
{
    const std::vector<DeviceRecord> devices = Devices();
    // Each word in request_.devices is matched against the scanned devices, or every device is
    // taken with --all.
    const DeviceChoiceResult choice = ChooseDevices(devices, request_.devices, request_.all);
    // Words that name no device are reported one by one. This alone does not end the run unless
    // choice.Ok() is false.
    for (const std::string& word : choice.unknown)
        std::fprintf(err_, "relvanta-fleet: no device '%s' answered the scan\n",
                     Printable(word).c_str());
    for (const std::string& word : choice.ambiguous)
        std::fprintf(err_, "relvanta-fleet: '%s' names more than one device\n",
                     Printable(word).c_str());
    // A device that did not answer is no wrong call: it may be restarting,
    // or off the segment.  A word that names several devices is one.
    if (!choice.ambiguous.empty())
        return BadInput;
    if (!choice.Ok())
        return NoDeviceAnswered;
    if (choice.chosen.empty()) {
        std::fprintf(err_, "relvanta-fleet: no device answered the scan\n");
        return NoDeviceAnswered;
    }
    // The findings stand at the table's positions.
    const std::vector<ScanFinding> findings =
        FindScanProblems(station_.responses, adapters_.Usable(), station_.leftOut);
    std::vector<bool> doubtful;
    for (const ScanFinding& finding : findings)
        doubtful.push_back(finding.Doubtful());
    const auto why = [&](std::size_t index) {
        // A position with no finding gets an empty reason instead of being read out of range.
        return index < findings.size() ? Printable(Joined(findings[index].doubts, "; "))
                                       : std::string();
    };
    // The doubtful devices are sorted into three groups: refused (named outright without --force),
    // failing (came by --all alone), and forced (kept because of --force).
    const DoubtfulChoice doubts = SortOutDoubtful(choice, doubtful, request_.force);
    const auto label = [&](std::size_t index) { return DeviceLabel(devices[index]); };
    for (const std::string& line : DoubtfulLines(doubts, label, why))
        std::fprintf(err_, "%s\n", line.c_str());
    // The lines above already said which devices were refused and why.
    if (!doubts.refused.empty())
        return BadInput;
    // Both are cleared, so a second call does not keep the previous call's devices.
    refusals_.clear();
    doubtful_.clear();
    for (std::size_t index : doubts.failing) {
        // A failing device is both refused and doubtful. A forced device is only doubtful and is
        // worked.
        refusals_[index] = "doubtful, not worked: " + why(index);
        doubtful_.insert(index);
    }
    for (std::size_t index : doubts.forced)
        doubtful_.insert(index);
    chosen = choice.chosen;
    return std::nullopt;
}

bool FleetRunner::KeysUsable(const std::vector<std::size_t>& chosen)
{
    std::vector<DeviceRecord> devices;
    for (std::size_t index : chosen)
        devices.push_back(*station_.table.At(index));
    // An empty fault means the device file can give every key the chosen devices need.
    const std::string fault = KeysUnusable(station_.deviceFile, devices);
    if (!fault.empty())
        std::fprintf(err_, "relvanta-fleet: %s\n", fault.c_str());
    return fault.empty();
}

std::vector<DeviceRecord> FleetRunner::Devices() const
{
    std::vector<DeviceRecord> devices;
    // Each record is copied in table order, so a position in the result is the same position in
    // the table.
    for (std::size_t i = 0; i < station_.table.Count(); ++i)
        devices.push_back(*station_.table.At(i));
    return devices;
}

void FleetRunner::Fail(const DeviceRecord& device, const std::string& reason)
{
    // The reason is escaped, since it may carry text from a device.
    std::fprintf(err_, "relvanta-fleet: %s failed: %s\n", DeviceLabel(device).c_str(),
                 Printable(reason).c_str());
}

void FleetRunner::Write(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), out_);
    // The flush makes each piece visible at once, before anything written to standard error that
    // follows.
    std::fflush(out_);
}
