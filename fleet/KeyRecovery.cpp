#include "fleet/KeyRecovery.h"

#include <algorithm>

#include "discovery/DeviceFile.h"
#include "discovery/PendingKeys.h"
#include "fleet/DeviceRun.h"
#include "fleet/FleetStation.h"

std::string RecordedKey(DeviceFile& file, const DeviceRecord& device)
{
    if (file.DeviceFileBOF() != 0)
        return std::string();
    while (file.DeviceFileReadNext() == 0)
        if (file.Record().Identifies(device))
            return file.Record().Key();
    return std::string();
}

bool RecordKey(DeviceFile& file, const DeviceRecord& device, const std::string& key)
{
    if (file.DeviceFileLookup(device) != 0)
        return false;
    if (file.Record().Key() == key)
        return true;
    file.Record().SetEncryption("256");
    file.Record().SetKey(key);
    return file.DeviceFileWriteCurrent() == 0;
}

KeyRecovery::KeyRecovery(FleetStation& station, PendingKeys& pending, bool verbose)
    : station_(station), pending_(pending), verbose_(verbose)
{
}

bool KeyRecovery::Settle(const std::vector<std::size_t>& devices, bool pendingFirst,
                         std::map<std::size_t, Outcome>& outcomes, std::string& why)
{
    // Each device's keys in the order they are tried; the record's key is
    // among the pending ones on disk before any other key replaces it there.
    std::map<std::size_t, std::vector<std::string>> tries;
    std::map<std::size_t, std::string> recorded;
    for (std::size_t index : devices) {
        const DeviceRecord device = station_.table.At(index).value_or(DeviceRecord{});
        const std::vector<std::string> kept = pending_.KeysOf(device);
        if (kept.empty())
            continue;
        recorded[index] = RecordedKey(station_.deviceFile, device);
        std::vector<std::string> order;
        if (!pendingFirst)
            order.push_back(recorded[index]);
        order.insert(order.end(), kept.begin(), kept.end());
        if (pendingFirst)
            order.push_back(recorded[index]);
        std::vector<std::string> unique;
        for (const std::string& key : order)
            if (std::find(unique.begin(), unique.end(), key) == unique.end())
                unique.push_back(key);
        tries[index] = unique;
        std::vector<std::string> onDisk = kept;
        onDisk.push_back(recorded[index]);
        pending_.Put(device, onDisk);
    }
    if (tries.empty())
        return true;
    if (!pending_.Save(why))
        return false;

    std::size_t round = 0;
    for (bool more = true; more; ++round) {
        more = false;
        std::vector<std::size_t> asked;
        for (const auto& [index, keys] : tries) {
            if (outcomes[index].settled || round >= keys.size())
                continue;
            const DeviceRecord device = *station_.table.At(index);
            if (!RecordKey(station_.deviceFile, device, keys[round])) {
                outcomes[index].reason = "its record cannot be written";
                continue;
            }
            asked.push_back(index);
            more = true;
        }
        if (asked.empty())
            break;
        DeviceRunSettings settings;
        settings.task = DeviceJob::Task::Status;
        settings.jobs = 8;
        settings.verbose = verbose_;
        DeviceRun run(
            station_, asked, [](std::size_t, const DeviceRecord&) { return std::string(); },
            settings);
        run.Run([] { return false; });
        for (const auto& job : run.Jobs()) {
            const auto at = std::find_if(asked.begin(), asked.end(), [&](std::size_t index) {
                return station_.table.At(index)->MacAddr == job->Device().MacAddr;
            });
            if (at == asked.end())
                continue;
            Outcome& outcome = outcomes[*at];
            if (job->CurrentStage() == DeviceJob::Stage::Done) {
                outcome.settled = true;
                outcome.keyTried = round;
                outcome.reason.clear();
                pending_.Remove(job->Device());
            } else {
                outcome.reason = "answers under none of its keys (" + job->Reason() + ")";
            }
        }
        if (!pending_.Save(why))
            return false;
    }
    // A device that answered under none keeps its record's key as it was.
    for (const auto& [index, keys] : tries)
        if (!outcomes[index].settled && !recorded[index].empty())
            RecordKey(station_.deviceFile, *station_.table.At(index), recorded[index]);
    return true;
}

void SettlePendingKeys(FleetStation& station, const std::vector<std::size_t>& devices,
                       bool verbose, std::FILE* err)
{
    PendingKeys pending(PendingKeys::PathBeside(station.deviceFile.Path()));
    std::string why;
    std::map<std::size_t, KeyRecovery::Outcome> outcomes;
    KeyRecovery recovery(station, pending, verbose);
    if (!pending.Load(why) ||
        (!pending.Empty() && !recovery.Settle(devices, false, outcomes, why)))
        std::fprintf(err, "relvanta-fleet: pending keys: %s\n", why.c_str());
}
