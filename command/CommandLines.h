#pragma once
// The command texts the device understands, built from their inputs.  Every
// line is DevName "|" nonce "|" word, then the arguments, each after a "|",
// and a line feed.

#include <cstdint>
#include <string>

namespace CommandLines {

// The status request's nonce: the low 24 bits of the millisecond tick count
// as six lowercase hexadecimal digits.
std::string TickNonce(std::uint32_t tickCount);

// One line: DevName "|" nonce "|" rest, where rest ends with its "\n".
std::string Line(const std::string& devName, const std::string& nonce, const std::string& rest);

// The rest of the DHCP line after "DHCP|": "on|CP|port" when the DHCP text
// is exactly "Enabled", otherwise the static address, port, mask and gateway.
std::string DhcpRest(const std::string& dhcp, const std::string& ipAddr, const std::string& cmdPort,
                     const std::string& subnetMask, const std::string& gateway);

// The rest of the encryption line after "encryption|": "off" when the mode
// is exactly "off", otherwise "256|key|" and the key.
std::string EncryptionRest(const std::string& encryption, const std::string& key);

// "timeset|HH:MM:SS|MMDDYYYY".
std::string DateTimeRest(int hours, int minutes, int seconds, int month, int day, int year);

// A daylight-saving rule from a date text (MM/DD/YYYY) and a time text
// (HH:MM:SS): "M" month "." week of the month "." weekday "/" HH:MM:SS,
// for example M3.2.0/02:00:00.  Only the last 8 digits of the date and the
// last 6 of the time count; other characters are skipped.
std::string DaylightRule(const std::string& dateText, const std::string& timeText);

}  // namespace CommandLines
