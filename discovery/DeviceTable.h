#pragma once
// The devices of the last scan, in the order their Responses were accepted,
// no two with the same MAC address.  The scan thread appends while the
// window's thread may read; every operation takes the table's lock, and a
// reader walks the table with a position of its own.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/DeviceRecord.h"

class DeviceTable {
public:
    // A walk through the table in order.  Each reader keeps its own
    // position, so several walks may run side by side.
    class Reader {
    public:
        explicit Reader(const DeviceTable& table) : table_(table) {}
        // The next record, or nothing at the end of the table.
        std::optional<DeviceRecord> Next();

    private:
        const DeviceTable& table_;
        std::size_t position_ = 0;
    };

    // Appends a copy of the record at the end.
    void Append(const DeviceRecord& record);
    // Removes every record.
    void Empty();
    std::size_t Count() const;
    // A copy of the record at that position, or nothing past the end.
    std::optional<DeviceRecord> At(std::size_t index) const;
    // True when a record has exactly that MAC address (byte for byte).  The
    // scan thread asks for every Response, so the answer does not depend on
    // how many records there are.
    bool HasMac(const std::string& macAddr) const;

private:
    mutable std::mutex mutex_;
    std::vector<DeviceRecord> records_;
    // The MacAddr of every record.
    std::unordered_set<std::string> macs_;
};
