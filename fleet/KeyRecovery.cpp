/*
 * Builds, for each device with pending keys, the list of keys to try. It then asks the devices
 * their status in rounds through DeviceRun, and round r tries each unsettled device's r-th key.
 * The first key that brings a device's job to Done is written back through KeyCustody::Settle, and
 * that outcome is marked settled; the other devices keep their last reason. SettlePendingKeys runs
 * this with the record's key tried first and prints each outcome.
 */
#include "fleet/KeyRecovery.h"

#include <algorithm>

#include "core/DefaultKeyFile.h"
#include "discovery/KeyCustody.h"
#include "discovery/PendingKeys.h"
#include "fleet/DeviceRun.h"
#include "fleet/FleetStation.h"
#include "fleet/TerminalText.h"

namespace {

// The keys in the order they are tried, each once.
std::vector<std::string> TryOrder(const std::string& recorded,
                                  const std::vector<std::string>& pending, bool pendingFirst)
{
    // Example: recorded key A, pending keys B and A. Without pendingFirst the list A, B, A becomes
    // A, B after duplicates go; with it, B, A, A becomes B, A.
    std::vector<std::string> order;
    if (!pendingFirst)
        order.push_back(recorded);
    order.insert(order.end(), pending.begin(), pending.end());
    if (pendingFirst)
        order.push_back(recorded);
    std::vector<std::string> unique;
    for (const std::string& key : order)
        if (std::find(unique.begin(), unique.end(), key) == unique.end())
            unique.push_back(key);
    return unique;
}

}  // namespace

KeyRecovery::KeyRecovery(FleetStation& station, KeyCustody& custody, bool verbose)
    : station_(station), custody_(custody), verbose_(verbose)
{
}

bool KeyRecovery::Settle(const std::vector<std::size_t>& devices, bool pendingFirst,
                         std::map<std::size_t, Outcome>& outcomes, std::string& why,
                         const std::function<bool()>& stop)
{
    PendingKeys pending;
    if (!custody_.Pending(pending, why))
        return false;
    std::string defaultKey;
    const bool haveDefaultKey = DefaultKeyFile::Read(defaultKey) == DefaultKeyFile::Fault::None;

    // Each device's keys in the order they are tried.  The record's key
    // joins the pending ones on the disk before any other is tried.
    std::map<std::size_t, std::vector<std::string>> tries;
    std::vector<KeyCustody::Holding> recordedKeys;
    for (std::size_t index : devices) {
        const DeviceRecord device = station_.table.At(index).value_or(DeviceRecord{});
        const std::vector<std::string> kept = pending.KeysOf(device);
        if (!pending.Has(device))
            continue;
        Outcome& outcome = outcomes[index];
        // Such a device gets an outcome but no entry in tries, so no round ever asks it.
        if (device.Encryption == "off") {
            outcome.reason = "its Response says it does not encrypt, which proves none of "
                             "its keys; they stay pending";
            continue;
        }
        const std::string recorded = custody_.RecordedKey(device);
        if (std::find(kept.begin(), kept.end(), recorded) == kept.end())
            recordedKeys.push_back({device, {}});
        std::vector<std::string> keys = TryOrder(recorded, kept, pendingFirst);
        // The default device key can be tried only when its file gives it.
        if (!haveDefaultKey)
            keys.erase(std::remove(keys.begin(), keys.end(), std::string()), keys.end());
        // The reason is set before any try. A device whose key list is empty is never asked and
        // keeps this reason; for the others it is replaced by a job's reason, or cleared once the
        // device settles.
        outcome.reason = keys.empty() ? "its only key is the default device key, which "
                                        "OVDsDefault.Key does not give"
                                      : "answers under none of its keys";
        tries[index] = keys;
    }
    // When holding the record's keys fails, no device has been asked yet.
    if (!recordedKeys.empty() && !custody_.Hold(recordedKeys, why))
        return false;

    // The loop ends when stop holds, or when every device is settled or out of keys. Example: X
    // has keys A and B, Y has key C. Round 0 asks X under A and Y under C; round 1 asks only X,
    // under B, if it failed; round 2 asks none and the loop ends.
    for (std::size_t round = 0; !stop(); ++round) {
        std::vector<std::size_t> asked;
        for (const auto& [index, keys] : tries)
            if (!outcomes[index].settled && round < keys.size())
                asked.push_back(index);
        if (asked.empty())
            break;
        DeviceRunSettings settings;
        settings.task = DeviceJob::Task::Status;
        settings.jobs = 8;
        settings.verbose = verbose_;
        // Maps a job's position in asked to that device's key for this round. It captures asked
        // and round by reference, which stay valid while run lives in this iteration.
        settings.keyOf = [&](std::size_t position) { return tries[asked[position]][round]; };
        DeviceRun run(
            station_, asked, [](std::size_t, const DeviceRecord&) { return std::string(); },
            settings);
        RunToEnd(run, stop);
        // Each job stands at the position of the device it asked.
        for (std::size_t position = 0; position < asked.size(); ++position) {
            const DeviceJob& job = *run.Jobs()[position];
            const std::size_t index = asked[position];
            Outcome& outcome = outcomes[index];
            // A job that did not reach Done leaves its device unsettled, to be tried under its
            // next key in the next round.
            if (job.CurrentStage() != DeviceJob::Stage::Done) {
                outcome.reason = "answers under none of its keys (" + job.Reason() + ")";
                continue;
            }
            const std::string& key = tries[index][round];
            // A custody write that fails ends the whole settling with false; devices settled
            // before it keep their outcomes.
            if (!custody_.Settle(*station_.table.At(index), key, why))
                return false;
            outcome.settled = true;
            outcome.key = key;
            outcome.reason.clear();
        }
    }
    return true;
}

void SettlePendingKeys(FleetStation& station, const std::vector<std::size_t>& devices,
                       bool verbose, std::FILE* err, const std::function<bool()>& stop)
{
    KeyCustody custody(station.deviceFile);
    std::string why;
    std::map<std::size_t, KeyRecovery::Outcome> outcomes;
    if (!KeyRecovery(station, custody, verbose).Settle(devices, false, outcomes, why, stop)) {
        std::fprintf(err, "relvanta-fleet: pending keys: %s\n", Printable(why).c_str());
        return;
    }
    // std::map gives the outcomes in table order. A failed Settle prints only the file's reason
    // and no line for any device.
    for (const auto& [index, outcome] : outcomes) {
        const DeviceRecord device = *station.table.At(index);
        if (outcome.settled)
            std::fprintf(err, "relvanta-fleet: device %s: its pending keys are settled\n",
                         DeviceLabel(device).c_str());
        else
            std::fprintf(err, "relvanta-fleet: device %s: keys kept pending in %s: %s\n",
                         DeviceLabel(device).c_str(), Printable(custody.PendingPath()).c_str(),
                         Printable(outcome.reason).c_str());
    }
}
