#pragma once
// The text of a device's Response for the scan's tests, each element
// settable, one left out or its line ending changed.

#include <string>

// The text of a device's Response, each element on a line of its own.
struct ResponseText {
    std::string packetType = "Response";
    std::string vendorName = "Relvanta";
    std::string productName = "VODevUdadud";
    std::string productType = "DoorLock";
    std::string serialNum = "SN000001";
    std::string macAddr = "00:1a:2b:00:00:01";
    std::string ipAddr = "198.18.1.1";
    std::string cmdPort = "59999";
    std::string devName = "Front Door";
    std::string dhcp = "Disable";
    std::string subnetMask = "255.255.0.0";
    std::string gateway = "198.18.0.1";
    std::string firmWareVer = "1.1.3.1";
    std::string encryption = "off";
    std::string lineEnd = "\n";
    std::string leaveOut;  // an element left out of the packet

    std::string Text() const
    {
        std::string text = "<XML>";
        auto element = [&](const char* name, const std::string& value) {
            if (leaveOut == name)
                return;
            text += std::string("<") + name + ">" + value + "</" + name + ">" + lineEnd;
        };
        element("PacketType", packetType);
        element("VendorName", vendorName);
        element("ProductName", productName);
        element("ProductType", productType);
        element("SerialNum", serialNum);
        element("MacAddr", macAddr);
        element("IPAddr", ipAddr);
        element("CMDPort", cmdPort);
        element("DevName", devName);
        element("DHCP", dhcp);
        element("SubnetMask", subnetMask);
        element("Gateway", gateway);
        element("Encryption", encryption);
        element("FirmWareVer", firmWareVer);
        return text + "</XML>" + lineEnd;
    }
};
