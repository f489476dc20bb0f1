#pragma once
// Settles the pending keys of devices: each device is asked its status
// under each key it may be using (the key in its record and the keys in
// custody for it), and the first key it answers under is kept in its
// record, after which its pending keys go (KeyCustody).  Only an encrypted
// reply proves a key: a device whose Response says it does not encrypt is
// not asked, and keeps its pending keys, as does a device that answers
// under none.  The record changes only for a key the device proved.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

class FleetStation;
class KeyCustody;

class KeyRecovery {
public:
    struct Outcome {
        bool settled = false;
        // The key it answered under ("" the default device key).
        std::string key;
        std::string reason;
    };

    KeyRecovery(FleetStation& station, KeyCustody& custody, bool verbose);

    // Settles the devices (positions in the station's table) that have
    // pending keys; the others are left alone and not in the result.  With
    // pendingFirst the pending keys are tried before the record's (a key
    // change just sent), otherwise after it.  False with a reason when the
    // pending-key file cannot be read or written.  `stop` ends the tries
    // early (the person stopped the run); the keys stay in custody then.
    bool Settle(const std::vector<std::size_t>& devices, bool pendingFirst,
                std::map<std::size_t, Outcome>& outcomes, std::string& why,
                const std::function<bool()>& stop = [] { return false; });

private:
    FleetStation& station_;
    KeyCustody& custody_;
    bool verbose_;
};

// Before a command works the devices: settles the pending keys of those
// that have any, the record's key tried first.  Each device settled, or
// left with its keys, is told on err; so is a file that cannot be read or
// written, after which the devices are worked all the same.
void SettlePendingKeys(FleetStation& station, const std::vector<std::size_t>& devices,
                       bool verbose, std::FILE* err,
                       const std::function<bool()>& stop = [] { return false; });
