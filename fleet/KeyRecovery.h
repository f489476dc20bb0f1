#pragma once
// Settles the pending keys of devices: each device is asked its status
// under each key it may be using (the key in its record and the keys of
// the pending-key file), and the key it answers under is kept in its
// record, after which its pending keys are dropped.  A device that answers
// under none keeps them all, and its record its key as it was.  Every key
// stays on disk throughout: before a key is tried in the record, the
// record's own key joins the pending ones.

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/DeviceRecord.h"

class DeviceFile;
class FleetStation;
class PendingKeys;

// The key the device's record holds, without recording the device when it
// has no record yet; "" then.
std::string RecordedKey(DeviceFile& file, const DeviceRecord& device);
// Puts the key (and encryption 256) into the device's record, recording the
// device first when it has no record; false when the file cannot be
// written.
bool RecordKey(DeviceFile& file, const DeviceRecord& device, const std::string& key);

class KeyRecovery {
public:
    struct Outcome {
        bool settled = false;
        // The position of the key that worked among those tried.
        std::size_t keyTried = 0;
        std::string reason;
    };

    KeyRecovery(FleetStation& station, PendingKeys& pending, bool verbose);

    // Settles the devices (positions in the station's table) that have
    // pending keys; the others are left alone and not in the result.  With
    // pendingFirst the pending keys are tried before the record's (a key
    // change just sent), otherwise after it.  False with a reason when the
    // pending-key file cannot be written; nothing is tried then.
    bool Settle(const std::vector<std::size_t>& devices, bool pendingFirst,
                std::map<std::size_t, Outcome>& outcomes, std::string& why);

private:
    FleetStation& station_;
    PendingKeys& pending_;
    bool verbose_;
};

// Before any command works the devices: settles the pending keys of those
// that have any, the record's key tried first.  A file that cannot be read
// or written is told on err; the devices are worked all the same.
void SettlePendingKeys(FleetStation& station, const std::vector<std::size_t>& devices,
                       bool verbose, std::FILE* err);
