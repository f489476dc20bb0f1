#pragma once
// Clock, sound, the host's name and addresses, and the start and end of
// socket support.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LocalTime {
    int year = 0;     // four digits
    int month = 0;    // 1 to 12
    int day = 0;      // 1 to 31
    int hour = 0, minute = 0, second = 0;
    int weekday = 0;  // 0 = Sunday
    int64_t epochSeconds = 0;
};

// Milliseconds since start-up, wrapping at 32 bits.
uint32_t GetTickCount();
LocalTime GetLocalTime();
// Tests replace the clocks; an empty function restores the real one.
void SetTickCountSource(std::function<uint32_t()> source);
void SetLocalTimeSource(std::function<LocalTime()> source);

// Plays a tone; never blocks and stays silent where there is no audio device.
void Beep(unsigned frequencyHz, unsigned durationMs);
// Tests observe tones through this hook (frequency, duration).
void SetBeepObserver(std::function<void(unsigned, unsigned)> observer);

// Socket support of the process, counted: each start needs one clean-up.
bool SocketsStartup();
void SocketsCleanup();

// The host's name, and the IPv4 addresses it resolves to, in network order,
// in the resolver's order.
bool GetHostName(std::string& name);
bool GetHostAddresses(const std::string& name, std::vector<uint32_t>& addresses);
// Dotted text of an address in network order, and back (false when not dotted IPv4).
std::string AddressToText(uint32_t networkOrder);
bool TextToAddress(const std::string& text, uint32_t& networkOrder);
