// The table of scanned devices.

#include "discovery/DeviceTable.h"

std::optional<DeviceRecord> DeviceTable::Reader::Next()
{
    // At locks for this one read only, so appends may come between calls; the position moves only
    // past a record that came back, so a finished walk still reaches records appended later.
    std::optional<DeviceRecord> record = table_.At(position_);
    if (record)
        ++position_;
    return record;
}

void DeviceTable::Append(const DeviceRecord& record)
{
    std::lock_guard lock(mutex_);
    records_.push_back(record);
    // Set under the same lock as records_, so HasMac never disagrees with the records.
    macs_.insert(record.MacAddr);
}

void DeviceTable::Empty()
{
    std::lock_guard lock(mutex_);
    records_.clear();
    macs_.clear();
}

std::size_t DeviceTable::Count() const
{
    std::lock_guard lock(mutex_);
    return records_.size();
}

std::optional<DeviceRecord> DeviceTable::At(std::size_t index) const
{
    std::lock_guard lock(mutex_);
    if (index >= records_.size())
        return std::nullopt;
    return records_[index];
}

bool DeviceTable::HasMac(const std::string& macAddr) const
{
    std::lock_guard lock(mutex_);
    return macs_.count(macAddr) != 0;
}
