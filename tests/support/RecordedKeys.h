#pragma once
// The device record file as the fleet tests read and make it: each
// recorded MAC address with its key, and a file of records made from the
// devices a test names.

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "discovery/DeviceFileRecord.h"
#include "support/TempDir.h"

// Each record's MAC address with the key it holds.
inline std::map<std::string, std::string> RecordedKeys(const std::string& path)
{
    std::map<std::string, std::string> keys;
    const std::string bytes = ReadWholeFile(path);
    for (std::size_t at = 0; at + DeviceFileRecord::Size <= bytes.size();
         at += DeviceFileRecord::Size) {
        DeviceFileRecord record;
        std::memcpy(record.Data(), bytes.data() + at, DeviceFileRecord::Size);
        keys[record.Text(DeviceFileField::MacAddr)] = record.Key();
    }
    return keys;
}

struct RecordedDevice {
    std::string serial;
    std::string mac;
    std::string encryption;
    std::string key;
};

// A record file (mode 0600) of these devices, in their order.
inline void WriteRecordFile(const std::string& path, const std::vector<RecordedDevice>& devices)
{
    std::string bytes;
    for (const RecordedDevice& d : devices) {
        DeviceRecord device;
        device.SerialNum = d.serial;
        device.MacAddr = d.mac;
        DeviceFileRecord record;
        record.Fill(device);
        record.SetEncryption(d.encryption);
        record.SetKey(d.key);
        bytes.append(record.Data(), DeviceFileRecord::Size);
    }
    WriteFile(path, bytes);
    ::chmod(path.c_str(), 0600);
}
