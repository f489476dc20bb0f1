#pragma once
// What the pending-key file holds: beside the device record file, the keys
// a device may be using while a key change is under way.  A new key is
// kept here before it leaves the workstation, together with the key the
// record holds, and leaves only once the device has been seen to work
// under one of them.  An empty key is a key like any other: the default
// device key, which a record without a key stands for.  One line per
// device, its serial number and MAC address and its keys, each word with
// the bytes outside plain printable text as %XX and an empty one as "%".
// This class reads and writes the text; KeyCustody keeps the file.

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
    // A custody file is far smaller; anything larger is not one.
    static constexpr std::size_t MaxFileSize = 16 * 1024 * 1024;

    // Takes the entries of a file's text (an empty text has none); false
    // with a reason, and no entries, when the text is not what Text()
    // writes.
    bool Read(const std::string& text, std::string& why);
    // The file's text; empty when no entry is left.
    std::string Text() const;

    // The keys kept for the device, in the order they were put.
    std::vector<std::string> KeysOf(const DeviceRecord& device) const;
    // Keeps these keys for the device, dropping repeats.
    void Put(const DeviceRecord& device, const std::vector<std::string>& keys);
    void Remove(const DeviceRecord& device);
    bool Has(const DeviceRecord& device) const { return entries_.count(IdentityOf(device)) != 0; }
    bool Empty() const { return entries_.empty(); }

private:
    using Identity = std::pair<std::string, std::string>;
    static Identity IdentityOf(const DeviceRecord& device);

    std::map<Identity, std::vector<std::string>> entries_;
};
