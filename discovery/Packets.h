#pragma once
// The discovery packets: building the Request, Change and ReBoot texts the
// utility broadcasts, and reading a device's Response.  Text in, text out;
// nothing here touches a socket.
//
// A packet is "<XML>", then elements of the form <Name>value</Name> each
// followed by one line feed, then "</XML>\n".  Values are raw text between
// their tags: no attributes, no nesting, no escaping.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/DeviceRecord.h"

// The product the utility looks for, and the discovery port.
inline constexpr const char* DiscoveryProductName = "VODevUdadud";
inline constexpr const char* DiscoveryProductType = "DoorLock";
inline constexpr unsigned short DiscoveryPort = 10004;
// A receiver reads at most this many bytes of a datagram.
inline constexpr std::size_t DiscoveryDatagramSize = 2048;
// Size of the buffer a tag value is read into, terminator included.
inline constexpr std::size_t TagValueBufferSize = 512;
// Command port a device uses when its Response names none.
inline constexpr const char* DefaultCommandPort = "59999";

// Asks every device to describe itself.
std::string BuildRequest(const std::string& productName);

// Gives the device named by serial number and MAC address a new network
// configuration.  With DHCP on the address, mask and gateway are left out; an
// empty command-port text leaves out CMDPort; an empty encryption text leaves
// out both Encryption and Key.
std::string BuildChange(const std::string& devName, const std::string& serialNum,
                        const std::string& macAddr, bool dhcpOn, const std::string& ipAddr,
                        const std::string& subnetMask, const std::string& gateway,
                        const std::string& cmdPort, const std::string& encryption,
                        const std::string& key);

// Restarts the given device.
std::string BuildReBoot(const DeviceRecord& device);

// The text between the first opening tag and the first closing tag after
// it, or nothing when either is missing.
std::optional<std::string> GetTagValue(std::string_view open, std::string_view close,
                                       std::string_view text);

// The same, written zero-terminated into a caller's buffer of
// TagValueBufferSize bytes.  A value longer than TagValueBufferSize - 1
// characters does not fit: the element counts as unreadable, the result is
// false and the buffer holds an empty text.  False also when the element is
// missing.
bool GetTagValue(std::string_view open, std::string_view close, std::string_view text,
                 char (&buffer)[TagValueBufferSize]);

struct ParsedResponse {
    DeviceRecord record;
    bool accepted = false;
};

// Reads a device's Response.  Accepted when it is a Response of the
// product the utility looks for and every required element is present.
// Elements are read the way GetTagValue with the buffer reads them, so an
// element whose value would not fit counts as missing.  Whether the MAC
// address is new is for the caller to decide.
ParsedResponse ParseResponse(std::string_view text);
