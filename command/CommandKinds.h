#pragma once
// The kinds of command an entry of the command queue stands for.  Kind 1 is
// a status request alone; 10 and 11 are unused; every kind from 2 to 20
// other than those has a command that the sequencer sends once the status
// reply is in.

#include <cstdint>

namespace CommandKind {
constexpr std::int8_t StatusOnly = 1;
constexpr std::int8_t GetAllStatus = 2;
constexpr std::int8_t SetUnitName = 3;
constexpr std::int8_t SetSerialAndMac = 4;
constexpr std::int8_t SetDhcpAndIp = 5;
constexpr std::int8_t SetEncryptionKey = 6;
constexpr std::int8_t SetDateTime = 7;
constexpr std::int8_t DaylightSavingOn = 8;
constexpr std::int8_t DaylightSavingOff = 9;
constexpr std::int8_t EnergizeTime = 12;
constexpr std::int8_t EventReportingOn = 13;
constexpr std::int8_t EventReportingOff = 14;
constexpr std::int8_t GetLog = 15;
constexpr std::int8_t WipeLog = 16;
constexpr std::int8_t Energize = 17;
constexpr std::int8_t OpenDoor = 18;
constexpr std::int8_t CloseDoor = 19;
constexpr std::int8_t UpdateFirmware = 20;
}  // namespace CommandKind
