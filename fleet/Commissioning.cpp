/*
 * Commissions devices from a plan of settings checked against the devices the station's scan
 * found. WritePlan turns a scan into a plan. Configure reads and checks a plan, settles keys left
 * pending, builds one Work entry per named row, and sets doubtful devices aside. It then puts each
 * new key in custody, sends the Changes, and rescans until the devices answer as planned. Finally
 * it settles the new keys and reports. A Work entry whose result is not empty has ended, and every
 * later step skips it. Reach and Tell pass progress to optional hooks, and stop_ is asked between
 * steps so a stop ends the run where it comes.
 */
#include "fleet/Commissioning.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "config/ChangeBroadcast.h"
#include "config/ConfigApply.h"
#include "config/ConfigRules.h"
#include "config/DeviceKeyValidate.h"
#include "core/CommandSocketControl.h"
#include "core/MainState.h"
#include "core/MainWindowActions.h"
#include "command/CommandChannel.h"
#include "discovery/DeviceSelection.h"
#include "discovery/KeyCustody.h"
#include "fleet/ChangeCarried.h"
#include "fleet/DeviceChoice.h"
#include "fleet/FleetReporter.h"
#include "fleet/FleetRunner.h"
#include "fleet/FleetSheet.h"
#include "fleet/KeyRecovery.h"
#include "fleet/PlanCheck.h"
#include "fleet/PlanFile.h"
#include "fleet/ScanFindings.h"
#include "fleet/TerminalText.h"
#include "platform/StopRequest.h"
#include "platform/UiThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds are measured as a double on the steady clock, so a change to the wall clock does not
// alter durations.
double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The window's Configure for one device, with the plan's values in place
// of the dialog's: the device is selected, its status asked, the Change
// broadcast (carrying `change`, the values without a key the device keeps) and the set-commands of the changed groups sent one by one by
// the command sequencer, which ends the configuration as it does for the
// window (its rescan and list reset are the run's own business here).
class PlanConfiguration : public ConfigEditing,
                          public MainWindowActions,
                          public CommandSocketControl {
public:
    // Run's set-command loop gives up after this many ticks of FleetStation::TickMilliseconds
    // each.
    static constexpr int TickLimit = 3000;

    // Members are built in declaration order, and the list relies on it: state_ and reporter_ come
    // before commands_, selection_ and apply_, which take them. Reports go to stderr only when
    // verbose is set.
    PlanConfiguration(FleetStation& station, std::size_t index, const ConfigValues& values,
                      const ConfigValues& change, bool verbose)
        : station_(station),
          index_(index),
          values_(values),
          change_(change),
          reporter_(verbose ? stderr : nullptr),
          commands_(state_, station.deviceFile, reporter_, *this),
          selection_(reporter_, station.deviceList, station.table, state_, station.deviceFile,
                     *this),
          apply_(*this, reporter_, state_, commands_.Queue(), *this)
    {
        // Run starts from reset command parameters and a reset command channel.
        state_.ResetCommandParameters();
        commands_.Reset();
    }
    // The record file is let go, so that another program working the same
    // folder can take its turn.
    ~PlanConfiguration() override
    {
        // The command socket is closed before the record file is let go.
        commands_.CloseCommandSocket();
        station_.deviceFile.Reset();
    }

    // True when every set-command was answered; why otherwise.
    bool Run(std::string& why)
    {
        // OnButtonConfig calls back into this object. CurSelDev selects the plan's row, and
        // EditConfiguration sends the Change and sets sent_.
        apply_.OnButtonConfig();
        // If the selection landed on a device with another MAC address, nothing more is done.
        if (state_.SelectedDevice.MacAddr != values_.MacAddr) {
            why = "cannot be selected";
            return false;
        }
        if (!sent_) {
            // The last message box the reporter kept serves as the reason when there is one.
            why = reporter_.LastBox().empty() ? "its Change could not be sent"
                                              : reporter_.LastBox();
            return false;
        }
        // Each tick pumps events for one tick, counts down reply waits, and sends the next
        // set-command. It stops when the queue is empty or after TickLimit ticks.
        for (int tick = 0; tick < TickLimit && commands_.Queue().HasCommand(); ++tick) {
            ProcessEventsFor(FleetStation::TickMilliseconds);
            commands_.CountDownReplies();
            commands_.PPCommands();
        }
        const std::string box = reporter_.LastBox();
        // Success needs an empty queue and a last box that mentions "ReBoot". Otherwise the
        // remaining commands are cleared, so none goes out after the run moves on.
        if (commands_.Queue().HasCommand() || box.find("ReBoot") == std::string::npos) {
            commands_.ClearCommands();
            why = box.empty() ? "its set-commands were not answered" : box;
            return false;
        }
        return true;
    }

    // ConfigEditing: the dialog's OK with the plan's values, already checked.
    bool EditConfiguration() override
    {
        // If AssignNewSettings gives 0, nothing is sent and sent_ stays false.
        if (AssignNewSettings(state_.SelectedDevice, values_, state_.NewSettings) == 0)
            return false;
        state_.ConfigApplyPending = 1;
        // The broadcast carries change_, so a key the device keeps does not travel. It goes out on
        // the adapter the device was scanned on.
        const ChangeBroadcast::Outcome outcome =
            ChangeBroadcast(reporter_, nullptr, ChangeBroadcast::PlatformSockets())
                .SendConfiguration(change_, state_.SelectedDevice.Adapter);
        sent_ = outcome == ChangeBroadcast::Outcome::Sent;
        // Only a socket failure returns false to ConfigApply. Any other outcome except Sent leaves
        // sent_ false, and Run names the reason.
        return outcome != ChangeBroadcast::Outcome::SocketFailed;
    }

    // MainWindowActions
    void OnButtonScan() override {}
    void ResetDeviceList() override {}
    void DisableButtons() override {}
    void EnableButtons() override {}
    unsigned CurSelDev() override
    {
        // The station's rows are pointed at this device, so the selection takes it.
        station_.rows.SetCurSel(static_cast<int>(index_));
        return selection_.CurSelDev();
    }

    // CommandSocketControl
    void CloseCommandSocket() override { commands_.CloseCommandSocket(); }
    bool OpenCommandSocket(std::uint16_t port, int& wsaError) override
    {
        // The command socket goes to the address the device had in the scan, taken from its table
        // entry at index_.
        return commands_.OpenCommandSocketFor(port, station_.table.At(index_)->IPAddr, wsaError);
    }

private:
    FleetStation& station_;
    std::size_t index_;
    ConfigValues values_;
    ConfigValues change_;
    FleetReporter reporter_;
    MainState state_;
    CommandChannel commands_;
    DeviceSelection selection_;
    ConfigApply apply_;
    bool sent_ = false;
};

std::string Lowered(std::string text)
{
    // For example, "3F" becomes "3f". A key from the plan is kept in small digits.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// Holds one device's way through Configure. It starts from its plan row and the device as scanned,
// with the key its record holds.
struct Commissioning::Work {
    PlanRow row;
    std::size_t index = 0;
    // As scanned, with the key its record holds.
    DeviceRecord device;
    ConfigValues values;
    // These are the plan's differences from the device. An empty list means nothing is sent and
    // the result is "unchanged".
    std::vector<std::string> changes;
    // Set when the row asks for a generated key with "new".
    bool newKey = false;
    // Set when the row encrypts with "256" and the key is new or differs from the recorded one.
    bool keyChanges = false;
    // Set when another response came from the same IP address with a different MAC address. Such a
    // device is reached by broadcast alone.
    bool shared = false;
    std::string result;
    std::string reason;
    // As the verification scan found it.
    std::optional<DeviceRecord> seen;
    // How many times its Change went out alone, and when last.
    int tries = 0;
    // sent stays at the default time_point until something is sent. A stopped run uses that to
    // tell "stopped" from "not started".
    Clock::time_point sent;
    Clock::time_point start;
    double seconds = 0;
    // Its line has gone to a person already.
    bool announced = false;
};

// For example, an empty result with one change gives "would change" in a dry run and "done"
// otherwise. With no changes it gives "unchanged".
std::string Commissioning::ResultOf(const Work& w, bool dryRun)
{
    if (!w.result.empty())
        return w.result;
    return w.changes.empty() ? "unchanged" : dryRun ? "would change" : "done";
}

std::string Commissioning::PersonLines(const Work& w, bool dryRun)
{
    // The device is shown as the verification scan found it when it did, so a renamed or
    // readdressed device appears as it now answers.
    const DeviceRecord& shown = w.seen ? *w.seen : w.device;
    std::string text = Printable("\"" + shown.DevName + "\" " + shown.IPAddr + " " + shown.MacAddr +
                                 ": " + ResultOf(w, dryRun) +
                                 (w.reason.empty() ? "" : " (" + w.reason + ")")) +
                       "\n";
    for (const std::string& change : w.changes)
        text += "    " + Printable(change) + "\n";
    return text;
}

void Commissioning::Announce(Work& w)
{
    Tell(w, DeviceStep::Ended);
    // Tell runs every time, but the person line is written only once. It goes to out_, and only
    // when the output is neither JSON nor CSV.
    if (!out_ || request_.json || request_.csv || w.announced)
        return;
    w.announced = true;
    const std::string text = PersonLines(w, false);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
}

std::optional<std::string> Commissioning::SystemRandomKey()
{
    // Reads 32 bytes from the system's random source. A short read gives nullopt, which Configure
    // reports without sending anything.
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char bytes[32];
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return std::nullopt;
    static const char* const digits = "0123456789abcdef";
    std::string key;
    // Each byte becomes two small hexadecimal digits, high half first, so 32 bytes make 64 digits.
    // For example, byte 0x5A gives "5a".
    for (unsigned char byte : bytes) {
        key += digits[byte >> 4];
        key += digits[byte & 0x0F];
    }
    return key;
}

Commissioning::Commissioning(const FleetRequest& request, FleetStation& station,
                             AdapterChoice adapters, std::FILE* out, std::FILE* err,
                             KeySource makeKey, StepHook hook)
    : request_(request),
      station_(station),
      adapters_(std::move(adapters)),
      out_(out),
      err_(err),
      makeKey_(std::move(makeKey)),
      hook_(std::move(hook)),
      stop_(StopRequested)
{
}

std::vector<DeviceRecord> Commissioning::Devices() const
{
    std::vector<DeviceRecord> devices;
    // The table is copied in order, so a position in the result equals the device's table index.
    // Configure, SortOutDoubtfulRows and SettleKeys all rely on this.
    for (std::size_t i = 0; i < station_.table.Count(); ++i)
        devices.push_back(*station_.table.At(i));
    return devices;
}

void Commissioning::Reach(Step step)
{
    if (hook_)
        hook_(step);
}

void Commissioning::Tell(const Work& w, DeviceStep step)
{
    if (deviceHook_)
        deviceHook_(w.device, step, step == DeviceStep::Ended ? ResultOf(w, false) : std::string(),
                    w.reason);
}

int Commissioning::WritePlan()
{
    // The name pattern is checked before anything is filled in.
    if (!request_.names.empty() && !NamePatternUsable(request_.names)) {
        std::fprintf(err_, "relvanta-fleet: --names: only {n} and {n:0W} may stand in braces\n");
        return FleetRunner::BadInput;
    }
    std::vector<std::string> taken;
    // Every address heard in the scan goes to FillPlan as taken.
    for (const ScanResponse& response : station_.responses)
        taken.push_back(response.device.IPAddr);
    std::string why;
    const auto rows = FillPlan(Devices(), adapters_.Usable(), taken, request_.firstAddress,
                               request_.names, why);
    if (!rows) {
        std::fprintf(err_, "relvanta-fleet: %s\n", why.c_str());
        return FleetRunner::BadInput;
    }
    const std::string text = WritePlanText(*rows);
    // Without an output folder, the plan text goes to out_.
    if (request_.outputFolder.empty()) {
        std::fwrite(text.data(), 1, text.size(), out_);
        std::fflush(out_);
    } else if (!WritePlanFileText(request_.outputFolder, text, why)) {
        std::fprintf(err_, "relvanta-fleet: cannot write the plan: %s\n", Printable(why).c_str());
        return 4;
    }
    // The count goes to err_, so out_ holds only the plan.
    std::fprintf(err_, "%zu devices in the plan\n", rows->size());
    return FleetRunner::AllSucceeded;
}

bool Commissioning::ReadPlanFile(std::vector<PlanRow>& rows)
{
    PlanReading reading;
    // Preset rows in plan_ replace reading the file, but they are still checked.
    if (plan_) {
        reading.rows = *plan_;
    } else {
        std::string text;
        std::string why;
        if (!ReadPlanFileText(request_.planFile, text, why)) {
            std::fprintf(err_, "relvanta-fleet: cannot read the plan %s\n",
                         Printable(why).c_str());
            return false;
        }
        reading = ReadPlan(text);
    }
    std::vector<std::string> faults = reading.faults;
    if (faults.empty()) {
        std::vector<DeviceRecord> devices = Devices();
        KeyCustody custody(station_.deviceFile);
        // Devices are given their recorded keys before CheckPlan, so rows are judged against the
        // keys the devices hold.
        for (DeviceRecord& device : devices)
            device.Key = custody.RecordedKey(device);
        std::vector<DeviceRecord> answered;
        for (const ScanResponse& response : station_.responses)
            answered.push_back(response.device);
        // The plan is checked against the devices only when reading found no faults.
        faults = CheckPlan(reading.rows, devices, answered, adapters_.Usable());
    }
    if (!faults.empty()) {
        for (const std::string& fault : faults)
            std::fprintf(err_, "%s\n", fault.c_str());
        // The plan file's name is printed only when the plan was read from a file.
        std::fprintf(err_, "relvanta-fleet: the plan %sis refused; nothing was sent\n",
                     plan_ ? "" : (Printable(request_.planFile) + " ").c_str());
        return false;
    }
    rows = reading.rows;
    return true;
}

int Commissioning::Configure()
{
    // The doubt rules of every command, and the pending keys of the devices
    // they let be worked settled first, so that the plan is checked against
    // the keys the devices have.  A dry run sends nothing, not even that.
    const std::vector<ScanFinding> findings =
        FindScanProblems(station_.responses, adapters_.Usable(), station_.leftOut);
    if (!request_.dryRun) {
        std::vector<std::size_t> trusted;
        for (std::size_t i = 0; i < findings.size(); ++i)
            if (request_.force || !findings[i].Doubtful())
                trusted.push_back(i);
        SettlePendingKeys(station_, trusted, request_.verbose, err_, stop_);
        // A stop here comes after settling and before the plan is read, so no device has been
        // worked.
        if (stop_()) {
            std::fprintf(err_, "relvanta-fleet: stopped before any device was worked\n");
            return FleetRunner::Stopped;
        }
    }
    std::vector<PlanRow> rows;
    if (!ReadPlanFile(rows))
        return FleetRunner::BadInput;
    KeyCustody custody(station_.deviceFile);

    // The rows the command names (every row without names).
    std::vector<Work> work;
    const std::vector<DeviceRecord> devices = Devices();
    for (const PlanRow& row : rows) {
        // device points into devices, and its position there is its table index.
        const DeviceRecord* device = DeviceOfRow(row, devices);
        auto names = [&](const std::string& word) {
            return word == device->DevName || word == device->IPAddr || word == device->MacAddr;
        };
        // A row is named when the request selects all, names no device, or has a name equal to the
        // device's DevName, IPAddr or MacAddr.
        const bool named = request_.all || request_.devices.empty() ||
                           std::any_of(request_.devices.begin(), request_.devices.end(), names);
        if (!named)
            continue;
        Work w;
        w.row = row;
        w.index = static_cast<std::size_t>(device - devices.data());
        w.device = *device;
        w.device.Key = custody.RecordedKey(*device);
        w.shared = std::any_of(station_.responses.begin(), station_.responses.end(),
                               [&](const ScanResponse& other) {
                                   return other.device.IPAddr == device->IPAddr &&
                                          other.device.MacAddr != device->MacAddr;
                               });
        ConfigValues& v = w.values;
        v.DevName = row.DevName;
        // A DHCP value that PlanDhcp cannot read counts as off.
        v.UseDhcp = PlanDhcp(row.DHCP).value_or(false);
        v.SerialNum = device->SerialNum;
        v.MacAddr = device->MacAddr;
        v.IPAddr = row.IPAddr;
        v.CMDPort = row.CMDPort;
        v.SubnetMask = row.SubnetMask;
        v.Gateway = row.Gateway;
        v.Encryption = row.Encryption;
        // The recorded key is the default. Key text in the row replaces it in small digits, and
        // "new" is replaced in step 1.
        v.Key = w.device.Key;
        w.newKey = row.Encryption == "256" && row.Key == "new";
        if (row.Encryption == "256" && IsKeyText(row.Key))
            v.Key = Lowered(row.Key);
        // With a recorded key "ab12" and the row "256" with "AB12", the key is lowered to "ab12"
        // and does not change. The row "256" with "new" always changes it.
        w.keyChanges = row.Encryption == "256" && (w.newKey || v.Key != w.device.Key);

        w.changes = PlanChanges(w.device, row);
        work.push_back(w);
    }
    // Any refused doubtful device stops the command before anything is sent.
    if (!SortOutDoubtfulRows(work, findings))
        return FleetRunner::BadInput;
    if (request_.dryRun)
        return Report(work, true);

    // 1. Every new key on disk, beside the key the record holds, before
    //    anything leaves the workstation.
    std::vector<KeyCustody::Holding> holdings;
    for (Work& w : work) {
        w.start = Clock::now();
        // start is set for every row, including skipped ones, so the report's seconds count from
        // here.
        if (!w.keyChanges || !w.result.empty())
            continue;
        if (w.newKey) {
            const std::optional<std::string> key = makeKey_();
            // A key from makeKey_ must still pass IsKeyText, or nothing is sent.
            if (!key || !IsKeyText(*key)) {
                std::fprintf(err_, "relvanta-fleet: the system's random source gave no key\n");
                return FleetRunner::BadInput;
            }
            w.values.Key = *key;
        }
        holdings.push_back({w.device, {w.values.Key}});
    }
    std::string why;
    // If custody refuses the keys, the command ends before any Change leaves the workstation.
    if (!holdings.empty() && !custody.Hold(holdings, why)) {
        std::fprintf(err_, "relvanta-fleet: %s; nothing was sent\n", Printable(why).c_str());
        return FleetRunner::BadInput;
    }
    Reach(Step::KeysPending);
    for (const Work& w : work)
        if (w.keyChanges && w.result.empty())
            Tell(w, DeviceStep::KeyInCustody);
    // Unchanged and already-failed devices are announced before anything is sent.
    for (Work& w : work)
        if (w.changes.empty() || !w.result.empty())
            Announce(w);

    // A stop ends the steps where it comes; what was sent stays in
    // custody, and the next command settles it.
    // 2. The Changes and set-commands.
    Send(work);
    Reach(Step::ChangesSent);
    // 3. The devices come back with their planned settings.
    if (!stop_())
        Verify(work);
    Reach(Step::DevicesBack);
    // 4. The new keys are tried, and kept where they work.
    if (!stop_()) {
        // Before key settling, the ended devices and those back without a key change are
        // announced. Those with a new key wait for SettleKeys.
        for (Work& w : work)
            if (!w.result.empty() || (w.seen && !w.keyChanges))
                Announce(w);
        SettleKeys(work);
    }
    Reach(Step::KeysSettled);
    // After a stop, an unfinished device that had a Change sent or tried becomes "stopped". One
    // never reached becomes "not started".
    if (stop_())
        for (Work& w : work)
            if (w.result.empty() && !w.changes.empty())
                w.result = w.tries > 0 || w.sent != Clock::time_point() ? "stopped" : "not started";
    return Report(work, false);
}

bool Commissioning::SortOutDoubtfulRows(std::vector<Work>& work,
                                        const std::vector<ScanFinding>& findings)
{
    DeviceChoiceResult choice;
    // The chosen devices count as named only when specific devices were named.
    const bool named = !request_.all && !request_.devices.empty();
    for (const Work& w : work) {
        choice.chosen.push_back(w.index);
        if (named)
            choice.named.push_back(w.index);
    }
    // Factory devices share an address, and commissioning reaches them by
    // their Change alone: only a doubt about who a device is keeps it from
    // being worked.
    std::vector<std::vector<std::string>> doubts;
    std::vector<bool> doubtful;
    for (const ScanFinding& finding : findings) {
        doubts.push_back(finding.IdentityDoubts());
        // Only identity doubts count here, one entry per finding, in findings order.
        doubtful.push_back(!doubts.back().empty());
    }
    const auto why = [&](std::size_t index) {
        // An index beyond the findings gives an empty reason.
        return index < doubts.size() ? Printable(Joined(doubts[index], "; ")) : std::string();
    };
    const DoubtfulChoice sorted = SortOutDoubtful(choice, doubtful, request_.force);
    const auto label = [&](std::size_t index) { return DeviceLabel(*station_.table.At(index)); };
    for (const std::string& line : DoubtfulLines(sorted, label, why))
        std::fprintf(err_, "%s\n", line.c_str());
    // Any refused device makes Configure return BadInput.
    if (!sorted.refused.empty())
        return false;
    for (Work& w : work)
        if (std::find(sorted.failing.begin(), sorted.failing.end(), w.index) !=
            sorted.failing.end()) {
            // Failing devices are not worked, but the run goes on without them.
            w.result = "failed";
            w.reason = "doubtful, not worked: " + why(w.index);
        }
    return true;
}

void Commissioning::Send(std::vector<Work>& work)
{
    // The devices that share an address first, by Change alone: nothing
    // goes to their address.  Then the others, one at a time, as the window
    // configures them.
    for (Work& w : work)
        if (!w.changes.empty() && w.shared && w.result.empty() && !stop_())
            SendChange(w);
    for (Work& w : work) {
        if (w.changes.empty() || w.shared || !w.result.empty() || stop_())
            continue;
        w.sent = Clock::now();
        std::string why;
        // The configuration lives for one device. Its destructor closes the command socket and
        // lets go of the record file before the next device.
        PlanConfiguration configuration(station_, w.index, w.values,
                                        ChangeCarried(w.device, w.values), request_.verbose);
        if (!configuration.Run(why)) {
            w.result = "failed";
            w.reason = why;
            // A failure is announced at once. A success waits for the verification scan.
            Announce(w);
        } else {
            Tell(w, DeviceStep::ChangeSent);
        }
    }
}

void Commissioning::SendChange(Work& w)
{
    // A moment between broadcasts, so that a burst of them does not
    // overflow the devices' receive buffers.
    ProcessEventsFor(ChangeGapMilliseconds);
    FleetReporter reporter(request_.verbose ? stderr : nullptr);
    const ChangeBroadcast::Outcome outcome =
        ChangeBroadcast(reporter, nullptr, ChangeBroadcast::PlatformSockets())
            .SendConfiguration(ChangeCarried(w.device, w.values), w.device.Adapter);
    // tries and sent are updated even when the send fails.
    ++w.tries;
    w.sent = Clock::now();
    if (outcome != ChangeBroadcast::Outcome::Sent) {
        w.result = "failed";
        w.reason = reporter.LastBox().empty() ? "its Change could not be sent" : reporter.LastBox();
        return;
    }
    // ChangeSent is told only for the first try, so resends from Verify do not repeat it.
    if (w.tries == 1)
        Tell(w, DeviceStep::ChangeSent);
}

void Commissioning::Verify(std::vector<Work>& work)
{
    // A device is waiting when it is unfinished, has changes, and has not yet been seen as
    // planned.
    auto waiting = [&] {
        return std::any_of(work.begin(), work.end(), [](const Work& w) {
            return !w.changes.empty() && w.result.empty() && !w.seen;
        });
    };
    // With DHCP on, the address, mask and gateway are not compared, because the device picks its
    // own. Name, port and encryption mode must still match.
    auto asPlanned = [](const Work& w, const DeviceRecord& found) {
        const bool dhcp = DhcpEnabled(found.DHCP);
        return found.DevName == w.values.DevName && dhcp == w.values.UseDhcp &&
               (dhcp || (found.IPAddr == w.values.IPAddr &&
                         found.SubnetMask == w.values.SubnetMask &&
                         found.Gateway == w.values.Gateway)) &&
               found.CMDPort == w.values.CMDPort && found.Encryption == w.values.Encryption;
    };
    const Clock::time_point start = Clock::now();
    std::vector<DeviceRecord> last;
    // Rounds repeat until no device is waiting, RestartLimitSeconds pass, or a stop comes.
    while (waiting() && SecondsSince(start) < RestartLimitSeconds && !stop_()) {
        const Clock::time_point round = Clock::now();
        // Each round runs a full scan, and its table is matched afterward.
        station_.Scan();
        last = Devices();
        for (Work& w : work) {
            if (w.changes.empty() || !w.result.empty() || w.seen)
                continue;
            for (const DeviceRecord& found : last) {
                // A device is identified by both its MAC address and its serial number.
                if (found.MacAddr != w.device.MacAddr || found.SerialNum != w.device.SerialNum)
                    continue;
                if (asPlanned(w, found)) {
                    w.seen = found;
                    Tell(w, DeviceStep::Back);
                }
                // Still as it was, well after its Change: the broadcast was
                // lost on the way, and goes again.
                else if (w.shared && found == w.device && w.tries < ChangeTries &&
                         std::chrono::duration<double>(round - w.sent).count() > ResendSeconds)
                    SendChange(w);
            }
        }
    }
    // Each device still waiting after the rounds fails. The reason depends on whether the last
    // scan found it at all.
    for (Work& w : work) {
        if (w.changes.empty() || !w.result.empty() || w.seen)
            continue;
        w.result = "failed";
        const auto found = std::find_if(last.begin(), last.end(), [&](const DeviceRecord& d) {
            return d.MacAddr == w.device.MacAddr && d.SerialNum == w.device.SerialNum;
        });
        if (found == last.end()) {
            w.reason = "did not answer the scans after its restart";
            continue;
        }
        std::vector<std::string> differences;
        auto differs = [&](const char* field, const std::string& planned, const std::string& is) {
            if (planned != is)
                differences.push_back(std::string(field) + " " + is + " (planned " + planned + ")");
        };
        differs("DevName", w.values.DevName, found->DevName);
        differs("IPAddr", w.values.IPAddr, found->IPAddr);
        differs("SubnetMask", w.values.SubnetMask, found->SubnetMask);
        differs("Gateway", w.values.Gateway, found->Gateway);
        differs("CMDPort", w.values.CMDPort, found->CMDPort);
        differs("Encryption", w.values.Encryption, found->Encryption);
        w.reason = "answers with " + Joined(differences, ", ");
        // seen is set even on failure, so the report shows what the device answered with.
        w.seen = *found;
    }
}

void Commissioning::SettleKeys(std::vector<Work>& work)
{
    // Every row the verification scan found for a device with a new key:
    // a device heard at its old address and at its new one has two.
    std::vector<std::size_t> asked;
    const std::vector<DeviceRecord> devices = Devices();
    auto isDevice = [](const Work& w, const DeviceRecord& found) {
        return found.MacAddr == w.device.MacAddr && found.SerialNum == w.device.SerialNum;
    };
    for (Work& w : work) {
        if (!w.keyChanges || !w.result.empty() || !w.seen)
            continue;
        // All rows the verification scan found for a device are asked, so a device heard at both
        // addresses has both rows tried.
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (isDevice(w, devices[i]))
                asked.push_back(i);
    }
    KeyCustody custody(station_.deviceFile);
    std::map<std::size_t, KeyRecovery::Outcome> outcomes;
    std::string why;
    // If settling cannot run, every unfinished key-changing device fails with the same reason.
    if (!KeyRecovery(station_, custody, request_.verbose)
             .Settle(asked, true, outcomes, why, stop_)) {
        for (Work& w : work)
            if (w.keyChanges && w.result.empty()) {
                w.result = "failed";
                w.reason = why;
            }
        return;
    }
    // One device, one outcome: settled when any of its rows answered.
    for (Work& w : work) {
        const KeyRecovery::Outcome* settled = nullptr;
        const KeyRecovery::Outcome* unsettled = nullptr;
        // For each device, the last settled and last unsettled outcomes among its rows are kept,
        // in index order.
        for (const auto& [index, outcome] : outcomes) {
            if (!isDevice(w, devices[index]))
                continue;
            (outcome.settled ? settled : unsettled) = &outcome;
        }
        // A device that answered, but under a key other than the planned one, fails.
        if (settled && settled->key != w.values.Key) {
            w.result = "failed";
            w.reason = "kept its old key";
        } else if (!settled && unsettled) {
            w.result = "failed";
            w.reason = "does not answer under its new key; " + unsettled->reason;
        } else if (settled) {
            Tell(w, DeviceStep::KeySettled);
        }
    }
}

int Commissioning::Report(const std::vector<Work>& work, bool dryRun)
{
    int failed = 0;
    int stopped = 0;
    int notStarted = 0;
    QJsonArray records;
    FleetSheet sheet;
    sheet.columns = {"DevName", "IPAddr", "MacAddr", "Result", "Reason", "Tries",
                     "File",    "Bytes",  "Seconds", "Changes"};
    for (const Work& w : work) {
        const std::string result = ResultOf(w, dryRun);
        if (result == "failed")
            ++failed;
        else if (result == "stopped")
            ++stopped;
        else if (result == "not started")
            ++notStarted;
        const DeviceRecord& shown = w.seen ? *w.seen : w.device;
        // Seconds count from w.start, which step 1 sets.
        const double seconds = dryRun ? 0 : SecondsSince(w.start);
        // A dry run tries nothing.
        const int tries = dryRun ? 0 : std::max(1, w.tries);
        QJsonArray changes;
        for (const std::string& change : w.changes)
            changes.append(QString::fromStdString(change));
        QJsonObject record{{"DevName", QString::fromStdString(shown.DevName)},
                           {"IPAddr", QString::fromStdString(shown.IPAddr)},
                           {"MacAddr", QString::fromStdString(shown.MacAddr)},
                           {"Result", QString::fromStdString(result)},
                           {"Reason", QString::fromStdString(w.reason)},
                           {"Tries", tries},
                           {"File", ""},
                           {"Bytes", 0},
                           {"Seconds", seconds},
                           {"Changes", changes}};
        records.append(record);
        char secondsText[32];
        std::snprintf(secondsText, sizeof secondsText, "%.1f", seconds);
        sheet.rows.push_back({shown.DevName, shown.IPAddr, shown.MacAddr, result, w.reason,
                              std::to_string(tries),
                              "", "0", secondsText, Joined(w.changes, "; ")});
    }
    const int total = static_cast<int>(work.size());
    char summary[160];
    // changed counts the rows with any planned change, and is used only by the dry-run summary.
    const int changed = static_cast<int>(std::count_if(
        work.begin(), work.end(), [](const Work& w) { return !w.changes.empty(); }));
    if (dryRun)
        std::snprintf(summary, sizeof summary,
                      "%d devices: %d would change, %d unchanged (dry run: nothing was sent)",
                      total, changed, total - changed);
    else
        std::snprintf(summary, sizeof summary, "%d devices: %d succeeded, %d failed%s", total,
                      total - failed - stopped - notStarted, failed,
                      stopped + notStarted == 0 ? ""
                                                : (", " + std::to_string(stopped) + " stopped, " +
                                                   std::to_string(notStarted) +
                                                   " not started (interrupted)")
                                                      .c_str());
    std::string text;
    if (request_.json) {
        QJsonObject counts{{"devices", total},
                           {"succeeded", dryRun ? 0 : total - failed - stopped - notStarted},
                           {"failed", failed},
                           {"stopped", stopped},
                           {"not_started", dryRun ? total - failed : notStarted},
                           {"doubtful", 0}};
        QJsonObject document{{"format", RecordsFormat}, {"command", "configure"},
                             {"devices", records}, {"summary", counts}};
        text = QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
    } else if (request_.csv) {
        text = SheetCsv(sheet);
    } else {
        // For a person: each device with its changes, one per line, those
        // whose end was told as it came already out.
        for (const Work& w : work)
            if (!w.announced)
                text += PersonLines(w, dryRun);
    }
    // Ended is told for every device after a real run, including those Announce already told.
    for (const Work& w : work)
        if (!dryRun)
            Tell(w, DeviceStep::Ended);
    if (out_) {
        std::fwrite(text.data(), 1, text.size(), out_);
        std::fflush(out_);
    }
    // The summary goes to err_ only when the output is not JSON, so out_ holds just the chosen
    // format.
    if (!request_.json)
        std::fprintf(err_, "%s\n", summary);
    // A stop outranks failures in the exit code.
    if (stop_())
        return FleetRunner::Stopped;
    return failed ? FleetRunner::SomeFailed : FleetRunner::AllSucceeded;
}
