// How a door-lock controller's outputs follow its inputs and commands.

#include "DeviceState.h"

#include "SettingValues.h"

#include <cstdio>

namespace sim {

namespace {

// The calendar time of the workstation's zone, read as if it were UTC, so
// that the device's clock shows local time.
std::int64_t localAsUtc(std::time_t wall)
{
    std::tm local{};
    // localtime_r yields the local zone's fields, and timegm reads them as UTC; for example, at
    // UTC+2 a wall time of 10:00 UTC becomes seconds that gmtime_r later shows as 12:00.
    localtime_r(&wall, &local);
    return static_cast<std::int64_t>(timegm(&local));
}

} // namespace

// Both the settings in force and the pending ones start as copies of initial; the seed fixes the
// sequence of nonces and random numbers.
DeviceState::DeviceState(const DeviceSettings &initial, std::uint32_t seed)
    : settings(initial)
    , next(initial)
    , m_random(seed)
{
}

void DeviceState::powerUp(const Moment &now)
{
    // Relay, button and nonce are reset, while the door-sense switch, intrusion flag, clock offset
    // and log carry over.
    m_nonce.reset();
    m_heldOpen = false;
    m_energizeUntil = 0;
    m_buttonUntil = 0;
    record(now, "POWER UP firmware " + settings.firmware);
}

void DeviceState::pressButton(const Moment &now, int holdMs)
{
    // The button reads as active until now plus holdMs, and every press also energizes the relay.
    m_buttonUntil = now.ms + holdMs;
    record(now, "OPEN BUTTON PRESSED");
    energize(now);
}

void DeviceState::holdDoorSense(const Moment &now, bool held)
{
    // Setting the same value again records nothing.
    if (held == m_senseHeld)
        return;
    m_senseHeld = held;
    record(now, held ? "DOOR CLOSED" : "DOOR OPENED");
    // Opening the door while the relay is inactive raises the intrusion alarm, which only
    // energize() or unlock() clears.
    if (!held && !relayActive(now)) {
        m_intrusion = true;
        record(now, "INTRUSION ALARM door opened while locked");
    }
}

void DeviceState::energize(const Moment &now)
{
    // The state is sampled before the change, so a record is made only when the relay turns on;
    // energizing while it is active silently extends the time.
    const bool wasActive = relayActive(now);
    // The 1000LL makes the product 64-bit before it is added to the millisecond count.
    m_energizeUntil = now.ms + settings.energizeSeconds * 1000LL;
    // Stuck contacts: only a close command or a restart releases the relay.
    if (settings.faults.relayStuck)
        m_heldOpen = true;
    m_intrusion = false;
    if (!wasActive)
        record(now, "RELAY ACTIVE for " + std::to_string(settings.energizeSeconds) + " s");
}

void DeviceState::unlock(const Moment &now)
{
    const bool wasActive = relayActive(now);
    m_heldOpen = true;
    m_intrusion = false;
    record(now, "DOOR UNLOCKED BY COMMAND");
    if (!wasActive)
        record(now, "RELAY ACTIVE");
}

void DeviceState::lock(const Moment &now)
{
    const bool wasActive = relayActive(now);
    m_heldOpen = false;
    // A lock also cancels a timed energize still running.
    m_energizeUntil = 0;
    record(now, "DOOR LOCKED BY COMMAND");
    if (wasActive)
        record(now, "RELAY INACTIVE");
}

std::int64_t DeviceState::settle(const Moment &now)
{
    // Release of a timed energize is noticed only here, so the caller must call settle() at the
    // returned time; when the relay is held open, no release is recorded because it stays active.
    if (m_energizeUntil != 0 && now.ms >= m_energizeUntil) {
        m_energizeUntil = 0;
        if (!m_heldOpen)
            record(now, "RELAY INACTIVE");
    }
    return m_energizeUntil;
}

bool DeviceState::relayActive(const Moment &now) const
{
    return m_heldOpen || (m_energizeUntil != 0 && now.ms < m_energizeUntil);
}

std::string DeviceState::doorWord() const
{
    return m_senseHeld ? "closed" : "open";
}

std::string DeviceState::stateWord(const Moment &now) const
{
    return relayActive(now) ? "energize" : doorWord();
}

std::vector<std::string> DeviceState::fullStatus(const Moment &now, const std::string &nonceText) const
{
    const bool active = relayActive(now);
    const std::tm time = deviceTime(now);
    char clock[48];
    char date[48];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", time.tm_hour, time.tm_min, time.tm_sec);
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", time.tm_mon + 1, time.tm_mday, time.tm_year + 1900);
    return {
        settings.name,
        doorWord(),
        nonceText,
        active ? "active" : "inactive",
        active ? "green" : "red",
        buttonActive(now) ? "active" : "inactive",
        dst ? "on" : "off",
        dstStart,
        dstEnd,
        settings.encryption ? "256" : "off",
        std::to_string(settings.commandPort),
        sendEvents ? "on" : "off",
        eventAddress,
        eventPort,
        m_intrusion ? "on" : "off",
        settings.jumpers,
        clock,
        date,
        std::to_string(settings.energizeSeconds),
    };
}

std::uint32_t DeviceState::issueNonce()
{
    // Only the low 24 bits are kept, and each new nonce replaces the previous one, so only the
    // latest can match.
    m_nonce = m_random() & 0xffffff;
    return *m_nonce;
}

bool DeviceState::nonceMatches(const std::string &text) const
{
    // Exactly six characters are required; A to F are folded to lower case before comparing with
    // hex6's text.
    if (!m_nonce || text.size() != 6)
        return false;
    const std::string expected = hex6(*m_nonce);
    for (std::size_t i = 0; i < 6; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != expected[i])
            return false;
    }
    return true;
}

bool DeviceState::setClock(const Moment &now, int hours, int minutes, int seconds, int month, int day,
                           int year)
{
    // February is given 29 days here, and the leap-year test below refuses 29 February in other
    // years.
    static const int daysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (hours > 23 || minutes > 59 || seconds > 59 || month < 1 || month > 12 || day < 1
        || day > daysInMonth[month - 1] || year < 1970 || year > 2099)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap)
        return false;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hours;
    fields.tm_min = minutes;
    fields.tm_sec = seconds;
    // The offset is the chosen time, read as UTC seconds, minus the current calendar time; for
    // example, setting 12:00:00 while wall reads 10:00:00 UTC gives 7200, and the clock runs on
    // from there.
    m_clockOffset = static_cast<std::int64_t>(timegm(&fields)) - static_cast<std::int64_t>(now.wall);
    m_clockSet = true;
    return true;
}

std::tm DeviceState::deviceTime(const Moment &now) const
{
    // Until setClock succeeds, the device shows the workstation's local time.
    const std::int64_t seconds = m_clockSet ? now.wall + m_clockOffset : localAsUtc(now.wall);
    const std::time_t shown = static_cast<std::time_t>(seconds);
    std::tm fields{};
    gmtime_r(&shown, &fields);
    return fields;
}

void DeviceState::record(const Moment &now, const std::string &text)
{
    const std::tm time = deviceTime(now);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d:%02d ", time.tm_mon + 1, time.tm_mday,
                  time.tm_year + 1900, time.tm_hour, time.tm_min, time.tm_sec);
    // The stored record carries its stamp and a line feed; the oldest records are dropped beyond
    // 2000, and onRecord receives the same text.
    m_log.push_back(stamp + text + "\n");
    while (m_log.size() > MaxLogRecords)
        m_log.pop_front();
    if (onRecord)
        onRecord(m_log.back());
}

void DeviceState::wipeLog(const Moment &now)
{
    // The log is cleared first, so after a wipe it holds exactly the "LOG CLEARED" record.
    m_log.clear();
    record(now, "LOG CLEARED");
}

} // namespace sim
