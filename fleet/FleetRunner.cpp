#include "fleet/FleetRunner.h"

#include <cstdio>
#include <filesystem>

#include "core/DefaultKeyFile.h"
#include "fleet/DeviceChoice.h"
#include "fleet/FirmwareRun.h"
#include "fleet/HexFileCheck.h"
#include "fleet/ImageCopies.h"
#include "fleet/ScanFindings.h"
#include "platform/NetworkAdapters.h"
#include "platform/StopRequest.h"

namespace {

// Ticks the monitor is given for the status: its start-up, the status
// request and the all-status command with their two reply waits, and room.
constexpr int StatusTickLimit = MonitorMachine::StartupTicks + 3 * MonitorMachine::ReplyTicks;

// How long a device may take to open its log connection and send its log
// before it counts as failed; the monitor itself waits far longer.
constexpr int LogTickLimit = 3000;

// The panel's labels, as the monitor shows them.
const char* const StatusLabels[StatusFieldCount] = {
    "Name",      "Door",         "Nonce",      "Relay",    "LED",
    "Button",    "DST",          "DST Start",  "DST End",  "Encryption",
    "Command Port", "Send Event", "Event IP",  "Event Port", "Intrusion Alarm",
    "JP4, 6, 9, 10", "Time",     "Date",       "Energize Time",
};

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
                         const AdapterChoice& adapters, std::FILE* out, std::FILE* err,
                         bool terminal)
    : request_(request),
      station_(station),
      adapters_(adapters),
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

    std::vector<std::size_t> chosen;
    if (!Choose(chosen) || !KeysUsable(chosen))
        return BadInput;
    if (request_.command == "firmware")
        return RunFirmware(chosen, image.recordBytes);
    if (request_.command == "set-time")
        return RunButton(chosen, MonitorMachine::Button::SetDateTime);
    if (request_.command == "reboot")
        return RunButton(chosen, MonitorMachine::Button::ReBoot);
    if (request_.command == "get-log")
        return RunButton(chosen, MonitorMachine::Button::GetLog);
    return RunStatus(chosen);
}

int FleetRunner::RunFirmware(const std::vector<std::size_t>& chosen, std::uint64_t imageBytes)
{
    ImageCopies copies(request_.hexFile);
    if (!copies.Ok()) {
        std::fprintf(err_, "relvanta-fleet: %s\n", copies.Error().c_str());
        return BadInput;
    }
    FirmwareRun run(station_, chosen, copies, request_.jobs, imageBytes, request_.verbose, out_,
                    terminal_);
    // From here on Ctrl-C ends the run cleanly instead of killing the
    // program in the middle of the loads; before, it simply ends it.
    CatchStopRequests();
    const bool all = run.Run([] { return StopRequested(); });
    if (run.Interrupted())
        return Stopped;
    return all ? AllSucceeded : SomeFailed;
}

int FleetRunner::RunScan()
{
    FleetSheet sheet;
    sheet.columns = {"PacketType", "VendorName", "ProductName", "ProductType", "SerialNum",
                     "MacAddr",    "IPAddr",     "CMDPort",     "DevName",     "DHCP",
                     "SubnetMask", "Gateway",    "FirmWareVer", "Encryption",  "Adapter",
                     "Problems"};
    const std::vector<ScanFinding> findings =
        FindScanProblems(Devices(), station_.responses, adapters_.Usable());
    bool problems = false;
    for (const ScanFinding& f : findings) {
        const DeviceRecord& d = f.device;
        sheet.rows.push_back({d.PacketType, d.VendorName, d.ProductName, d.ProductType,
                              d.SerialNum, d.MacAddr, d.IPAddr, d.CMDPort, d.DevName, d.DHCP,
                              d.SubnetMask, d.Gateway, d.FirmWareVer, d.Encryption, d.Adapter,
                              Joined(f.problems, "; ")});
        problems = problems || !f.problems.empty();
    }
    Write(WriteSheet(sheet, Format(SheetFormat::Table)));
    if (!request_.csv && !request_.json)
        std::fprintf(err_, "%zu devices found%s\n", findings.size(),
                     problems ? "; see Problems" : "");
    return AllSucceeded;
}

int FleetRunner::RunStatus(const std::vector<std::size_t>& chosen)
{
    FleetSheet sheet;
    sheet.columns = {"IP Address", "MAC Address"};
    for (const char* label : StatusLabels)
        sheet.columns.push_back(label);
    int result = AllSucceeded;
    for (std::size_t index : chosen) {
        const DeviceRecord device = *station_.table.At(index);
        std::string reason;
        if (!station_.Select(index)) {
            Fail(device, "cannot be selected");
            result = SomeFailed;
            continue;
        }
        const bool answered = AskStatus(reason);
        CloseMonitor();
        if (!answered) {
            Fail(device, reason);
            result = SomeFailed;
            continue;
        }
        std::vector<std::string> row{device.IPAddr, device.MacAddr};
        row.insert(row.end(), station_.panel.begin(), station_.panel.end());
        sheet.rows.push_back(row);
    }
    Write(WriteSheet(sheet, Format(SheetFormat::Blocks)));
    return result;
}

int FleetRunner::RunButton(const std::vector<std::size_t>& chosen, MonitorMachine::Button button)
{
    if (button == MonitorMachine::Button::GetLog) {
        std::error_code failed;
        std::filesystem::create_directories(request_.outputFolder, failed);
        if (!std::filesystem::is_directory(request_.outputFolder)) {
            std::fprintf(err_, "relvanta-fleet: cannot make the folder %s\n",
                         request_.outputFolder.c_str());
            return BadInput;
        }
    }
    int result = AllSucceeded;
    for (std::size_t index : chosen) {
        const DeviceRecord device = *station_.table.At(index);
        station_.saveFile = LogPathOf(device);
        std::string done;
        std::string reason;
        bool ok = station_.Select(index);
        if (!ok)
            reason = "cannot be selected";
        else
            ok = AskStatus(reason) && PressAndWait(button, done, reason);
        CloseMonitor();
        if (!ok) {
            Fail(device, reason);
            result = SomeFailed;
            continue;
        }
        std::fprintf(out_, "%s: %s\n", DeviceLabel(device).c_str(), done.c_str());
        std::fflush(out_);
    }
    return result;
}

bool FleetRunner::PressAndWait(MonitorMachine::Button button, std::string& done,
                               std::string& reason)
{
    MonitorMachine& monitor = station_.monitor;
    const std::size_t boxes = station_.monitorBoxes.size();
    auto boxShown = [&] {
        return station_.monitorBoxes.size() > boxes || !station_.reporter.LastBox().empty();
    };
    auto boxText = [&] {
        return station_.monitorBoxes.size() > boxes ? station_.monitorBoxes.back()
                                                    : station_.reporter.LastBox();
    };
    station_.reporter.Forget();
    monitor.Press(button);

    if (button == MonitorMachine::Button::ReBoot) {
        if (boxShown()) {
            reason = boxText();
            return false;
        }
        done = "ReBoot sent";
        return true;
    }
    if (button == MonitorMachine::Button::GetLog) {
        if (monitor.TcpPhase != TcpPhases::LogRetrieval) {
            reason = boxShown() ? boxText() : station_.monitorStatus;
            return false;
        }
        station_.RunUntil([&] { return monitor.TcpPhase != TcpPhases::LogRetrieval || boxShown(); },
                          LogTickLimit);
        const std::string path = *station_.saveFile;
        if (monitor.TcpPhase == TcpPhases::LogRetrieval || boxShown()) {
            reason = boxShown() ? boxText() : "no log arrived";
            monitor.CloseStreams();
            std::remove(path.c_str());
            return false;
        }
        std::error_code failed;
        done = "log saved in " + path + " (" +
               std::to_string(std::filesystem::file_size(path, failed)) + " bytes)";
        return true;
    }
    // A command: its reply ends the wait, or the monitor's time-out does.
    station_.RunUntil(
        [&] { return monitor.WaitState != MonitorMachine::AwaitingReply || boxShown(); },
        StatusTickLimit);
    if (monitor.WaitState != MonitorMachine::NoWait || boxShown()) {
        reason = boxShown() ? boxText() : "no reply";
        return false;
    }
    std::string reply = monitor.CommandCopy;
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r' || reply.back() == '\0'))
        reply.pop_back();
    done = "done, the device answered \"" + reply + "\"";
    return true;
}

std::string FleetRunner::LogPathOf(const DeviceRecord& device) const
{
    std::string name = device.MacAddr;
    for (char& c : name)
        if (c == ':')
            c = '-';
    return request_.outputFolder + "/" + name + ".Log";
}

bool FleetRunner::AskStatus(std::string& reason)
{
    station_.ForgetMonitor();
    station_.monitor.Open();
    const bool done = station_.RunUntil(
        [&] {
            return station_.panelShown || station_.monitorEnded ||
                   station_.monitor.WaitState == MonitorMachine::ReplyTimedOut;
        },
        StatusTickLimit);
    if (station_.panelShown)
        return true;
    if (!station_.monitorBoxes.empty())
        reason = station_.monitorBoxes.back();
    else if (!station_.reporter.LastBox().empty())
        reason = station_.reporter.LastBox();
    else if (!done)
        reason = "no status reply";
    else
        reason = station_.monitorStatus;
    return false;
}

void FleetRunner::CloseMonitor()
{
    station_.StopTicks();
    station_.monitor.CloseStreams();
    station_.commands.ClearCommands();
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
