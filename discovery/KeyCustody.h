#pragma once
// Key custody: from before a key is sent to a device until the device has
// been seen to answer under it, every key the device may be using is on
// the disk, in its record of the device record file or in the pending-key
// file beside it.  An empty key is the default device key, kept and given
// back like any other.  Every change of the pending-key file is a read,
// change and write under the lock of OVDsDev.Pending.lock beside it, so two
// programs working one folder keep each other's keys; the record holds a
// key on the disk before the pending entry it replaces goes.  Only the caller knows how a device answered:
// it settles a device on a key only for an encrypted reply under that key.
//
// The record file is let go after each use, so another program working the
// same folder can take its turn.

#include <string>
#include <utility>
#include <vector>

#include "core/DeviceRecord.h"
#include "discovery/CustodyFiles.h"

class DeviceFile;
class PendingKeys;

class KeyCustody {
public:
    // How long a read, change or write waits for another program's.
    static constexpr int LockWaitMilliseconds = 30000;

    explicit KeyCustody(DeviceFile& records, CustodyFiles& files = CustodyFiles::System());

    // The key the device's record holds; "" (the default device key) when
    // it holds none or the device has no record, which is not made.
    std::string RecordedKey(const DeviceRecord& device);

    // Every entry of the pending-key file; false with why when it cannot
    // be read.
    bool Pending(PendingKeys& keys, std::string& why);

    // Before keys leave the workstation: each device's keys join those
    // already pending for it, with the key its record holds, in one
    // replacement of the pending-key file that is on the disk when this
    // returns true.
    using Holding = std::pair<DeviceRecord, std::vector<std::string>>;
    bool Hold(const std::vector<Holding>& keys, std::string& why);

    // The device answered encrypted under the key: its record takes the
    // key (on the disk first), then its pending keys go.
    bool Settle(const DeviceRecord& device, const std::string& key, std::string& why);

    const std::string& PendingPath() const { return pendingPath_; }

private:
    // The pending-key file's entries, and its text as read.
    bool ReadPending(PendingKeys& keys, std::string& text, std::string& why);
    // A locked read, change and write of the pending-key file.
    template <typename Change>
    bool Locked(Change change, std::string& why);

    DeviceFile& records_;
    CustodyFiles& files_;
    std::string pendingPath_;
    std::string lockPath_;
};
