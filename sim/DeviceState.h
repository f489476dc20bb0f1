#pragma once
// The inner working of one door-lock controller, without any socket: relay,
// LED, door-sense switch and open button, clock, daylight saving, event
// reporting settings, event log and nonce.  Time is passed in, so the
// behaviour can be driven step by step.

#include "DeviceSettings.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sim {

// A point in time: a monotonic millisecond count for delays, and the
// calendar time from which the device's clock runs.
struct Moment {
    std::int64_t ms = 0;
    std::time_t wall = 0;
};

class DeviceState {
public:
    static constexpr std::size_t MaxLogRecords = 2000;

    DeviceState(const DeviceSettings &settings, std::uint32_t seed);

    DeviceSettings settings; // in force now
    DeviceSettings next;     // in force after the next start

    // Called with every new log record (for event reporting).
    std::function<void(const std::string &record)> onRecord;

    // Start-up: relay released, no nonce issued, a power-up record.
    void powerUp(const Moment &now);

    // Bench inputs.
    void pressButton(const Moment &now, int holdMs);
    void holdDoorSense(const Moment &now, bool held);

    // Relay.
    void energize(const Moment &now);
    void unlock(const Moment &now); // relay held active until lock()
    void lock(const Moment &now);
    // Ends an energize whose time has passed; returns when the next one ends
    // (0 when none is running).
    std::int64_t settle(const Moment &now);
    bool relayActive(const Moment &now) const;
    std::int64_t energizeEndsAt() const { return m_energizeUntil; }

    // Reported values.
    std::string doorWord() const; // "open" or "closed", from the door-sense switch
    std::string stateWord(const Moment &now) const; // "energize" while the relay is active, else doorWord
    std::vector<std::string> fullStatus(const Moment &now, const std::string &nonceText) const;

    // Nonces: a fresh random 24-bit number for each status-type reply.
    std::uint32_t issueNonce();
    bool nonceMatches(const std::string &text) const;
    void retireNonce() { m_nonce.reset(); }
    std::optional<std::uint32_t> nonce() const { return m_nonce; }
    std::uint32_t randomNumber() { return m_random(); }

    // Clock: false when a value is out of range.
    bool setClock(const Moment &now, int hours, int minutes, int seconds, int month, int day, int year);
    std::tm deviceTime(const Moment &now) const;

    // Daylight saving and event reporting.
    bool dst = false;
    std::string dstStart = "M3.2.0/02:00:00";
    std::string dstEnd = "M11.1.0/02:00:00";
    bool sendEvents = false;
    std::string eventAddress;
    std::string eventPort;

    // Event log.
    void record(const Moment &now, const std::string &text);
    void wipeLog(const Moment &now);
    const std::deque<std::string> &log() const { return m_log; }

    bool doorSenseHeld() const { return m_senseHeld; }
    bool buttonActive(const Moment &now) const { return now.ms < m_buttonUntil; }
    bool relayHeldOpen() const { return m_heldOpen; }
    bool intrusion() const { return m_intrusion; }

private:
    std::mt19937 m_random;
    std::optional<std::uint32_t> m_nonce;
    std::int64_t m_clockOffset = 0; // device time = calendar time + offset, as UTC fields
    bool m_clockSet = false;
    bool m_senseHeld = false;
    std::int64_t m_buttonUntil = 0;
    bool m_heldOpen = false;
    std::int64_t m_energizeUntil = 0;
    bool m_intrusion = false;
    std::deque<std::string> m_log;
};

} // namespace sim
