/*
 * Decides for each device a job hands it whether it came back after a load or a ReBoot, by having
 * the station scan in listening rounds. Await enrolls a device and returns its index. Each Tick
 * judges the Responses heard, marks devices absent from a round that ended, counts down every
 * waiting device's limit, and then either starts a round while any device waits or ends the
 * running one once none does. rounds_ numbers the rounds started, and a device counts only those
 * numbered from its fromRound.
 */
#include "fleet/FirmwareProof.h"

#include <utility>

#include "fleet/FleetStation.h"

FirmwareProof::FirmwareProof(FleetStation& station, std::string expected, int limitSeconds)
    : station_(station), expected_(std::move(expected)), limitSeconds_(limitSeconds)
{
}

FirmwareProof::~FirmwareProof()
{
    if (roundRunning_)
        station_.EndListeningRound();
}

std::size_t FirmwareProof::Await(const DeviceRecord& device)
{
    Watched watched;
    watched.mac = device.MacAddr;
    watched.address = device.IPAddr;
    watched.before = device.FirmWareVer;
    // A round already running carries the number rounds_, so only rounds started after this call
    // count for the device.
    watched.fromRound = rounds_ + 1;
    // Example: with a 10 ms tick, 1000 / 10 gives 100 ticks a second, so 120 s gives 12000 ticks.
    watched.ticksLeft = limitSeconds_ * (1000 / FleetStation::TickMilliseconds);
    watched_.push_back(std::move(watched));
    return watched_.size() - 1;
}

void FirmwareProof::Forget(std::size_t watched)
{
    // An out-of-range index or a device already judged is left alone.
    if (watched < watched_.size() && watched_[watched].verdict == Verdict::Waiting)
        Fail(watched_[watched], "stopped");
}

void FirmwareProof::Tick()
{
    // The Responses of the round that started after a device's load.
    for (const ScanResponse& heard : station_.TakeHeard()) {
        for (Watched& device : watched_) {
            // Responses from a round that began before the device's load are skipped.
            if (device.verdict != Verdict::Waiting || device.fromRound > rounds_ ||
                heard.device.MacAddr != device.mac || heard.device.IPAddr != device.address)
                continue;
            device.heardInRound = rounds_;
            Judge(device, heard.device.FirmWareVer);
        }
    }
    // Responses are judged before the round's end is noted, so a Response heard in a round's last
    // tick still counts for that round.
    if (roundRunning_ && !station_.ListeningRoundRunning()) {
        roundRunning_ = false;
        RoundEnded();
    }
    for (Watched& device : watched_) {
        // Only waiting devices count down; a device reaching 0 fails with its old version if it
        // showed one, else for its silence.
        if (device.verdict != Verdict::Waiting || --device.ticksLeft > 0)
            continue;
        const std::string within = std::to_string(limitSeconds_) + " s";
        if (!device.stillOld.empty())
            Fail(device, "still running firmware " + device.stillOld + ", not " + expected_ + ", " +
                             within + " after its load");
        else
            Fail(device, "did not answer after its restart within " + within);
    }
    if (!AnyWaiting()) {
        if (roundRunning_) {
            station_.EndListeningRound();
            roundRunning_ = false;
        }
        return;
    }
    // StartListeningRound may refuse; the next tick tries again, and rounds_ counts only rounds
    // that actually started.
    if (!roundRunning_ && station_.StartListeningRound()) {
        roundRunning_ = true;
        ++rounds_;
    }
}

bool FirmwareProof::AnyWaiting() const
{
    for (const Watched& device : watched_)
        if (device.verdict == Verdict::Waiting)
            return true;
    return false;
}

void FirmwareProof::Judge(Watched& device, const std::string& version)
{
    if (expected_.empty() || version == expected_) {
        device.verdict = Verdict::Proven;
        device.running = version;
        return;
    }
    // Its old version before it has been seen away may be the device not
    // restarted yet.
    if (version == device.before && !device.away) {
        device.stillOld = version;
        return;
    }
    Fail(device, "came back running firmware " + version + ", not " + expected_);
}

void FirmwareProof::RoundEnded()
{
    for (Watched& device : watched_)
        if (device.verdict == Verdict::Waiting && device.fromRound <= rounds_ &&
            device.heardInRound != rounds_)
            device.away = true;
}

void FirmwareProof::Fail(Watched& device, const std::string& reason)
{
    device.verdict = Verdict::Failed;
    device.reason = reason;
}
