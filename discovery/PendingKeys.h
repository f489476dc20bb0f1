#pragma once
// The pending-key file: beside the device record file, the keys a device may
// be using while a key change is under way.  A new key is written here
// before it leaves the workstation, together with the key the record holds,
// and leaves only once the device has been seen to work under one of them;
// a run that dies in between leaves every key the device could be using on
// disk.  One line per device, its serial number and MAC address (bytes
// outside plain printable text as %XX) and its keys; the file is private to
// its user (mode 0600) and replaced whole (written under a temporary name,
// flushed to disk and renamed), so a crash leaves the old file or the new.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/DeviceRecord.h"

class PendingKeys {
public:
    // The file beside that device record file ("OVDsDev.OVDS" gives
    // "OVDsDev.Pending" in the same folder).
    static std::string PathBeside(const std::string& recordPath);

    explicit PendingKeys(std::string path);

    // Reads the file; false with a reason when it exists and cannot be
    // read or is not the file this class writes.  A missing file is empty.
    bool Load(std::string& why);
    // Writes every entry (no file when none is left); false with a reason.
    bool Save(std::string& why) const;

    // The keys kept for the device, in the order they were put.
    std::vector<std::string> KeysOf(const DeviceRecord& device) const;
    // Keeps these keys for the device, dropping empty ones and repeats.
    void Put(const DeviceRecord& device, const std::vector<std::string>& keys);
    void Remove(const DeviceRecord& device);
    bool Has(const DeviceRecord& device) const { return !KeysOf(device).empty(); }
    bool Empty() const { return entries_.empty(); }
    const std::string& Path() const { return path_; }

private:
    using Identity = std::pair<std::string, std::string>;
    static Identity IdentityOf(const DeviceRecord& device);

    std::string path_;
    std::map<Identity, std::vector<std::string>> entries_;
};
