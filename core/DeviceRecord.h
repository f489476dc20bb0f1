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
    // Not a packet element: the interface index of the workstation's
    // adapter the device's Response came in on (0: none), learnt by a scan
    // and never kept in the device record file.  The Change and ReBoot
    // broadcasts to the device go out on it alone; a device without one
    // gets neither.
    unsigned Adapter = 0;

    bool operator==(const DeviceRecord&) const = default;
};
