#pragma once
// One door-lock controller as its discovery Response describes it.
//
// The fields carry the names of the discovery packet elements, in the order
// the rest of the program relies on when it copies or compares records.

#include <string>

struct DeviceRecord {
    std::string PacketType;
    std::string VendorName;
    std::string ProductName;
    std::string ProductType;
    std::string SerialNum;
    std::string MacAddr;
    std::string IPAddr;
    std::string CMDPort;
    std::string DevName;
    std::string DHCP;
    std::string SubnetMask;
    std::string Gateway;
    std::string FirmWareVer;
    std::string Encryption;
    std::string Key;

    bool operator==(const DeviceRecord&) const = default;
};
