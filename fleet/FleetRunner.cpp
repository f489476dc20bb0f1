#include "fleet/FleetRunner.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/DefaultKeyFile.h"
#include "fleet/Commissioning.h"
#include "fleet/DeviceChoice.h"
#include "fleet/DeviceRun.h"
#include "fleet/HexFileCheck.h"
#include "fleet/ImageCopies.h"
#include "fleet/KeyRecovery.h"
#include "fleet/ScanFindings.h"
#include "platform/NetworkAdapters.h"
#include "platform/StopRequest.h"

namespace {

// The panel's labels, as the monitor shows them.
const char* const StatusLabels[StatusFieldCount] = {
    "Name",      "Door",         "Nonce",      "Relay",    "LED",
    "Button",    "DST",          "DST Start",  "DST End",  "Encryption",
    "Command Port", "Send Event", "Event IP",  "Event Port", "Intrusion Alarm",
    "JP4, 6, 9, 10", "Time",     "Date",       "Energize Time",
};

// The adapter's name as a person knows it; its index when the workstation
// no longer lists it.
std::string AdapterName(const std::vector<NetworkAdapter>& adapters, unsigned index)
{
    const NetworkAdapter* adapter = AdapterOfIndex(adapters, index);
    return adapter ? adapter->name : std::to_string(index);
}

std::string Joined(const std::vector<std::string>& texts, const std::string& between)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : between) + text;
    return joined;
}

}  // namespace

std::string DeviceLabel(const DeviceRecord& device)
{
    return "\"" + device.DevName + "\" " + device.IPAddr + " " + device.MacAddr;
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

int FleetRunner::Run()
{
    // The firmware file is read whole before anything goes out.
    HexFileVerdict image;
    if (request_.command == "firmware") {
        image = CheckHexFile(request_.hexFile);
        if (!image.usable) {
            std::fprintf(err_, "relvanta-fleet: %s: %s\n", request_.hexFile.c_str(),
                         image.reason.c_str());
            return BadInput;
        }
    }

    station_.Scan();
    if (request_.command == "scan")
        return RunScan();
    if (request_.command == "plan")
        return Commissioning(request_, station_, adapters_, out_, err_).WritePlan();
    if (request_.command == "configure")
        return Commissioning(request_, station_, adapters_, out_, err_).Configure();

    std::vector<std::size_t> chosen;
    if (!Choose(chosen) || !KeysUsable(chosen))
        return BadInput;
    // A key change that did not finish left keys to try.
    SettlePendingKeys(station_, chosen, request_.verbose, err_);
    if (request_.command == "firmware")
        return RunJobs(chosen, DeviceJob::Task::Firmware, image.recordBytes);
    if (request_.command == "set-time")
        return RunJobs(chosen, DeviceJob::Task::SetTime);
    if (request_.command == "reboot")
        return RunJobs(chosen, DeviceJob::Task::ReBoot);
    if (request_.command == "get-log")
        return RunJobs(chosen, DeviceJob::Task::GetLog);
    return RunJobs(chosen, DeviceJob::Task::Status);
}

int FleetRunner::RunScan()
{
    FleetSheet sheet;
    sheet.columns = {"PacketType", "VendorName", "ProductName", "ProductType", "SerialNum",
                     "MacAddr",    "IPAddr",     "CMDPort",     "DevName",     "DHCP",
                     "SubnetMask", "Gateway",    "FirmWareVer", "Encryption",  "Adapter",
                     "Problems"};
    const std::vector<NetworkAdapter> adapters = adapters_.Usable();
    const std::vector<ScanFinding> findings =
        FindScanProblems(Devices(), station_.responses, adapters);
    bool problems = false;
    for (const ScanFinding& f : findings) {
        const DeviceRecord& d = f.device;
        sheet.rows.push_back({d.PacketType, d.VendorName, d.ProductName, d.ProductType,
                              d.SerialNum, d.MacAddr, d.IPAddr, d.CMDPort, d.DevName, d.DHCP,
                              d.SubnetMask, d.Gateway, d.FirmWareVer, d.Encryption,
                              AdapterName(adapters, d.Adapter),
                              Joined(f.problems, "; ")});
        problems = problems || !f.problems.empty();
    }
    Write(WriteSheet(sheet, Format(SheetFormat::Table)));
    if (!request_.csv && !request_.json)
        std::fprintf(err_, "%zu devices found%s\n", findings.size(),
                     problems ? "; see Problems" : "");
    return AllSucceeded;
}

int FleetRunner::RunJobs(const std::vector<std::size_t>& chosen, DeviceJob::Task task,
                         std::uint64_t imageBytes)
{
    std::optional<ImageCopies> copies;
    if (task == DeviceJob::Task::Firmware) {
        copies.emplace(request_.hexFile);
        if (!copies->Ok()) {
            std::fprintf(err_, "relvanta-fleet: %s\n", copies->Error().c_str());
            return BadInput;
        }
    }
    if (task == DeviceJob::Task::GetLog) {
        std::error_code failed;
        std::filesystem::create_directories(request_.outputFolder, failed);
        if (!std::filesystem::is_directory(request_.outputFolder)) {
            std::fprintf(err_, "relvanta-fleet: cannot make the folder %s\n",
                         request_.outputFolder.c_str());
            return BadInput;
        }
    }
    // Each firmware load reads its own copy of the image; each log goes to
    // the file named after its device's MAC address.
    auto fileFor = [&](std::size_t position, const DeviceRecord& device) -> std::string {
        if (copies)
            return copies->CopyFor(position);
        if (task == DeviceJob::Task::GetLog)
            return LogPathOf(device);
        return std::string();
    };
    DeviceRunSettings settings;
    settings.task = task;
    settings.jobs = request_.jobs;
    settings.imageBytes = imageBytes;
    settings.verbose = request_.verbose;
    // The status goes out as a sheet once every device has answered.
    settings.out = task == DeviceJob::Task::Status ? nullptr : out_;
    settings.terminal = terminal_;
    DeviceRun run(station_, chosen, fileFor, settings);
    // From here on Ctrl-C ends the run cleanly instead of killing the
    // program in the middle of the devices' work; before, it simply ends it.
    CatchStopRequests();
    const bool all = run.Run([] { return StopRequested(); });
    if (task == DeviceJob::Task::Status)
        WriteStatus(run);
    if (run.Interrupted())
        return Stopped;
    return all ? AllSucceeded : SomeFailed;
}

void FleetRunner::WriteStatus(const DeviceRun& run)
{
    FleetSheet sheet;
    sheet.columns = {"IP Address", "MAC Address"};
    for (const char* label : StatusLabels)
        sheet.columns.push_back(label);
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
    Write(WriteSheet(sheet, Format(SheetFormat::Blocks)));
}

std::string FleetRunner::LogPathOf(const DeviceRecord& device) const
{
    std::string name = device.MacAddr;
    for (char& c : name)
        if (c == ':')
            c = '-';
    return request_.outputFolder + "/" + name + ".Log";
}

bool FleetRunner::Choose(std::vector<std::size_t>& chosen)
{
    const DeviceChoiceResult choice = ChooseDevices(Devices(), request_.devices, request_.all);
    for (const std::string& word : choice.unknown)
        std::fprintf(err_, "relvanta-fleet: no device '%s' answered the scan\n", word.c_str());
    for (const std::string& word : choice.ambiguous)
        std::fprintf(err_, "relvanta-fleet: '%s' names more than one device\n", word.c_str());
    if (!choice.Ok())
        return false;
    if (choice.chosen.empty()) {
        std::fprintf(err_, "relvanta-fleet: no device answered the scan\n");
        return false;
    }
    chosen = choice.chosen;
    return true;
}

bool FleetRunner::KeysUsable(const std::vector<std::size_t>& chosen)
{
    std::string key;
    const DefaultKeyFile::Fault fault = DefaultKeyFile::Read(key);
    if (fault == DefaultKeyFile::Fault::None)
        return true;
    if (fault != DefaultKeyFile::Fault::Missing) {
        static const char* const why[] = {"", "missing", "unreadable", "not a regular file",
                                          "open to group or others (mode 0600 wanted)",
                                          "not 64 hexadecimal digits"};
        std::fprintf(err_, "relvanta-fleet: default device key file %s is %s\n",
                     DefaultKeyFile::FileName, why[static_cast<int>(fault)]);
        return false;
    }
    for (std::size_t index : chosen) {
        const DeviceRecord device = *station_.table.At(index);
        if (device.Encryption == "off")
            continue;
        const bool stored = station_.deviceFile.DeviceFileLookup(device) == 0 &&
                            !station_.deviceFile.Record().Key().empty();
        if (!stored) {
            std::fprintf(err_,
                         "relvanta-fleet: device %s encrypts, its record holds no key and the "
                         "default device key file %s is missing\n",
                         DeviceLabel(device).c_str(), DefaultKeyFile::FileName);
            return false;
        }
    }
    return true;
}

std::vector<DeviceRecord> FleetRunner::Devices() const
{
    std::vector<DeviceRecord> devices;
    for (std::size_t i = 0; i < station_.table.Count(); ++i)
        devices.push_back(*station_.table.At(i));
    return devices;
}

SheetFormat FleetRunner::Format(SheetFormat terminal) const
{
    if (request_.csv)
        return SheetFormat::Csv;
    if (request_.json)
        return SheetFormat::Json;
    return terminal;
}

void FleetRunner::Fail(const DeviceRecord& device, const std::string& reason)
{
    std::fprintf(err_, "relvanta-fleet: %s failed: %s\n", DeviceLabel(device).c_str(),
                 reason.c_str());
}

void FleetRunner::Write(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
}
