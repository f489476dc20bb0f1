#pragma once
// Whether devices came back from a firmware load running the version
// expected, or, with no version expected, from a load or a ReBoot
// answering again at all.  While
// any device is watched, the run's station scans in
// listening rounds of its own, one after the other; a device is known by
// the Responses that carry its MAC address and the IP address it had.  A
// Response with the version expected proves the device; one with any
// other version but the one it had before the load fails it at once; one
// with its old version fails it once a round has gone by without it (it
// restarted and came back unchanged), and is otherwise taken for the
// device not restarted yet.  A device still unproven when its limit runs
// out fails with what it last showed, or for its silence.  With no version
// expected, any Response of the device in a round that began after its
// load proves it back: the device restarts as its load ends, and as its
// ReBoot arrives.

#include <cstddef>
#include <string>
#include <vector>

#include "core/DeviceRecord.h"

class FleetStation;

class FirmwareProof {
public:
    static constexpr int DefaultLimitSeconds = 120;
    enum class Verdict { Waiting, Proven, Failed };

    // EXPECTED "" waits for the devices to answer again, whatever they run.
    FirmwareProof(FleetStation& station, std::string expected, int limitSeconds);
    // Ends a listening round still running.
    ~FirmwareProof();
    FirmwareProof(const FirmwareProof&) = delete;
    FirmwareProof& operator=(const FirmwareProof&) = delete;

    // The device has just taken its load (or its ReBoot): from the next
    // round on, its Responses count.  The number names it in the calls below.
    std::size_t Await(const DeviceRecord& device);
    // Stops watching the device (its job was stopped).
    void Forget(std::size_t watched);
    // One 10 ms tick: the Responses heard, the limits, and a round started
    // when one is wanted and none runs.
    void Tick();

    Verdict Of(std::size_t watched) const { return watched_[watched].verdict; }
    // Why the device failed.
    const std::string& Reason(std::size_t watched) const { return watched_[watched].reason; }
    // The version a proven device came back running.
    const std::string& Running(std::size_t watched) const { return watched_[watched].running; }
    const std::string& Expected() const { return expected_; }
    int LimitSeconds() const { return limitSeconds_; }

private:
    struct Watched {
        std::string mac;
        std::string address;
        std::string before;
        // Rounds started from this number on are the device's.
        int fromRound = 0;
        int heardInRound = 0;
        int ticksLeft = 0;
        // A round of the device's went by without its Response.
        bool away = false;
        // The version of its latest Response, when it was the old one.
        std::string stillOld;
        Verdict verdict = Verdict::Waiting;
        std::string reason;
        std::string running;
    };

    bool AnyWaiting() const;
    void Judge(Watched& device, const std::string& version);
    void RoundEnded();
    void Fail(Watched& device, const std::string& reason);

    FleetStation& station_;
    std::string expected_;
    int limitSeconds_;
    std::vector<Watched> watched_;
    // Rounds started so far, and whether the latest still runs.
    int rounds_ = 0;
    bool roundRunning_ = false;
};
