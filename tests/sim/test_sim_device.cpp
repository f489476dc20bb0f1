// A simulated device's inner working, driven without sockets: the command
// vocabulary with its nonces, the full status, the relay and bench inputs,
// the log blocks and the faults' switches.

#include "sim/CommandProcessor.h"
#include "sim/DeviceState.h"
#include "sim/LogBlocks.h"
#include "sim/SettingValues.h"

#include "support/SimTestText.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using simtest::splitFields;

// A 64-digit hexadecimal key, which is 32 bytes or 256 bits. The refused cases below show that the
// bit count and the key length must agree: "encryption|128|key|" with this key is refused, and so
// is "encryption|256|key|0011".
const std::string Key64 = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// The nonce a workstation takes from a status-type reply: the hexadecimal
// digits after the first of "|open|", "|closed|", "|energize|" found, in
// that order of searching.  Nothing when the reply is not status-type.
std::optional<std::string> workstationNonce(const std::string &reply)
{
    // The patterns are tried in list order, and the first one present wins, even if another
    // pattern occurs earlier in the text. For example, "Lobby|open|1a2b3c\n" matches "|open|" at
    // offset 5, and the digits are collected from offset 11 up to the newline, giving "1a2b3c".
    for (const std::string pattern : {"|open|", "|closed|", "|energize|"}) {
        const std::size_t at = reply.find(pattern);
        if (at == std::string::npos)
            continue;
        std::string digits;
        // The cast to unsigned char keeps std::isxdigit defined for bytes above 127. Collecting
        // stops at the first non-hex character. A pattern with no hex digits after it therefore
        // yields an empty string rather than nothing.
        for (std::size_t i = at + pattern.size(); i < reply.size() && std::isxdigit(static_cast<unsigned char>(reply[i])); ++i)
            digits += reply[i];
        return digits;
    }
    return std::nullopt;
}

// A device on the bench: commands go in as text, time is moved by hand.
class Bench {
public:
    // Members are built in declaration order: now, then state, then processor. So now holds its
    // start value before the body powers up, and processor gets an already-built state.
    Bench()
        : state(settings(), 7)
        , processor(state)
    {
        // The hook is set before powerUp so that any record the power-up writes lands in records.
        // The lambda captures this, so a Bench must stay where it was built and not be copied or
        // moved.
        state.onRecord = [this](const std::string &record) { records.push_back(record); };
        state.powerUp(now);
    }

    // Every datagram the tests send begins with the name "Lobby", because the device answers by
    // this name.
    static sim::DeviceSettings settings()
    {
        sim::DeviceSettings s;
        s.address = "198.18.1.1";
        s.name = "Lobby";
        return s;
    }

    // Parses the text the way a received datagram is parsed. A parse failure is reported as a
    // non-fatal test failure carrying the parser's reason. The datagram is then handled at the
    // bench's current moment.
    sim::CommandResult raw(const std::string &text)
    {
        std::string why;
        const auto datagram = sim::CommandDatagram::read(text, why);
        EXPECT_TRUE(datagram) << why;
        return processor.handle(*datagram, now);
    }

    // A status request is answered whatever its nonce field holds, so a fixed value serves. The
    // reply carries a fresh nonce, which state.nonce() then also returns.
    std::string status() { return raw("Lobby|123456|status\n").reply; }

    // A status request for a fresh nonce, then the command with it.
    sim::CommandResult command(const std::string &rest)
    {
        // A nonce serves one command, so every call asks for a fresh one first. hex6 renders it as
        // the six hexadecimal digits a workstation would echo.
        status();
        return raw("Lobby|" + sim::hex6(*state.nonce()) + "|" + rest + "\n");
    }

    // status2 is itself a command, so each full status costs a status request and a nonce.
    std::vector<std::string> fullStatus() { return splitFields(command("status2").reply); }

    // The wall seconds grow by this step's whole seconds only. So two advance(999) calls add 1998
    // ms but no wall second, while advance(3000) adds 3. settle then applies whatever fell due by
    // the new moment, such as the relay dropping out.
    void advance(std::int64_t ms)
    {
        now.ms += ms;
        now.wall += ms / 1000;
        state.settle(now);
    }

    // ms is the millisecond count that advance() moves. wall is the device clock's seconds.
    sim::Moment now{100000, 1425546423}; // 5 March 2015, 09:07:03 UTC
    sim::DeviceState state;
    // Built from state, so it must stay declared after state.
    sim::CommandProcessor processor;
    // Each record the device wrote, in order. Tests read the newest one with back().
    std::vector<std::string> records;
};

// Positions of the '|'-separated fields in a status2 reply. FieldCount comes to 19, the number of
// fields a full status must have.
enum Field { Name = 0, Door, Nonce, Relay, Led, Button, Dst, DstStart, DstEnd, Encryption, CommandPort,
             SendEvent, EventIp, EventPort, Intrusion, Jumpers, Time, Date, EnergizeTime, FieldCount };

TEST(SimDevice, FactoryFreshFullStatus)
{
    Bench bench;
    // Door sits at field 1 and Nonce at field 2. A fresh device reads "Lobby|open|<nonce>|...", so
    // workstationNonce finds the same digits as fields[Nonce].
    const std::string reply = bench.command("status2").reply;
    const auto fields = splitFields(reply);
    // A fatal assert, so the indexing below never runs past a short reply.
    ASSERT_EQ(fields.size(), static_cast<std::size_t>(FieldCount)) << reply;
    EXPECT_EQ(reply.back(), '\n');
    EXPECT_EQ(fields[Name], "Lobby");
    EXPECT_EQ(fields[Door], "open");
    EXPECT_EQ(fields[Relay], "inactive");
    EXPECT_EQ(fields[Led], "red");
    EXPECT_EQ(fields[Button], "inactive");
    EXPECT_EQ(fields[Dst], "off");
    EXPECT_EQ(fields[Encryption], "off");
    EXPECT_EQ(fields[CommandPort], "59999");
    EXPECT_EQ(fields[SendEvent], "off");
    EXPECT_EQ(fields[Intrusion], "off");
    EXPECT_EQ(fields[EnergizeTime], "5");
    EXPECT_EQ(fields[Nonce], sim::hex6(*bench.state.nonce()));
    EXPECT_EQ(workstationNonce(reply), fields[Nonce]);
}

TEST(SimDevice, StatusRequestIsAlwaysAnsweredWithAFreshNonce)
{
    Bench bench;
    std::vector<std::string> nonces;
    // The nonce fields cover all zeros, non-hex letters, empty and nine digits. Each request is
    // answered all the same, with a six-digit nonce.
    for (const std::string tick : {"000000", "zzzzzz", "", "123456789"}) {
        const std::string reply = bench.raw("Lobby|" + tick + "|status\n").reply;
        // rfind with position 0 is a prefix test. A status reply starts with the name and the door
        // state.
        ASSERT_EQ(reply.rfind("Lobby|open|", 0), 0u) << reply;
        const auto nonce = workstationNonce(reply);
        ASSERT_TRUE(nonce);
        EXPECT_EQ(nonce->size(), 6u);
        EXPECT_EQ(*nonce, sim::hex6(*bench.state.nonce()));
        nonces.push_back(*nonce);
    }
    // Each status request issues a new nonce, so two in a row differ.
    EXPECT_NE(nonces[0], nonces[1]);
}

TEST(SimDevice, CommandsNeedTheNonceLastIssued)
{
    Bench bench;
    // No status has been asked for yet, so no nonce has been issued and any value is refused.
    const auto beforeAny = bench.raw("Lobby|000000|energize|\n");
    EXPECT_FALSE(beforeAny.accepted);

    bench.status();
    const std::string issued = sim::hex6(*bench.state.nonce());
    // XOR with 1 changes only the lowest bit. For example, an issued 0x00a3f0 becomes 0x00a3f1, a
    // near miss that must still be refused.
    const std::string wrong = sim::hex6(*bench.state.nonce() ^ 1);
    const auto wrongReply = bench.raw("Lobby|" + wrong + "|energize|\n");
    EXPECT_FALSE(wrongReply.accepted);
    EXPECT_EQ(wrongReply.reply, "Lobby|error|wrong nonce\n");
    // The error must contain none of the status-type patterns. Otherwise a workstation would take
    // digits from it as a nonce.
    EXPECT_FALSE(workstationNonce(wrongReply.reply)) << "an error text must not look like a status reply";
    EXPECT_FALSE(bench.state.relayActive(bench.now));

    // The nonce is compared without regard to case, so upper-case digits are accepted.
    std::string upper = issued;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(bench.raw("Lobby|" + upper + "|energize|\n").accepted);
    EXPECT_TRUE(bench.state.relayActive(bench.now));
    // The accepted energize issued a new nonce in its reply, so the old one no longer matches.
    EXPECT_FALSE(bench.raw("Lobby|" + issued + "|close|\n").accepted) << "a nonce serves one command";
}

struct EffectCase {
    std::string command;
    // Gets the full status taken after the command, the bench and the command's own result.
    std::function<void(const std::vector<std::string> &fields, const Bench &bench, const sim::CommandResult &)> check;
};

class SimDeviceCommands : public testing::TestWithParam<EffectCase> {};

TEST_P(SimDeviceCommands, AnswerAsStatusTypeAndChangeTheDevice)
{
    Bench bench;
    // command() consumes one nonce. The status-type reply then carries the next one, which the
    // check below expects to be the one now held.
    const sim::CommandResult result = bench.command(GetParam().command);
    ASSERT_TRUE(result.accepted) << result.reply;
    const auto nonce = workstationNonce(result.reply);
    ASSERT_TRUE(nonce) << result.reply;
    EXPECT_EQ(*nonce, sim::hex6(*bench.state.nonce())) << result.reply;
    EXPECT_EQ(result.reply.back(), '\n');
    // fullStatus consumes a further nonce, so the checks see the device after both commands.
    GetParam().check(bench.fullStatus(), bench, result);
}

using F = std::vector<std::string>;
using R = sim::CommandResult;

INSTANTIATE_TEST_SUITE_P(
    Vocabulary, SimDeviceCommands,
    testing::Values(
        EffectCase{"setname|Front Door", [](const F &f, const Bench &, const R &) { EXPECT_EQ(f[Name], "Front Door"); }},
        EffectCase{"dtime|9", [](const F &f, const Bench &, const R &) { EXPECT_EQ(f[EnergizeTime], "9"); }},
        EffectCase{"day|on|dstart|M3.2.0/02:00:00|dend|M11.1.0/02:00:00",
                   [](const F &f, const Bench &, const R &) {
                       // The start and end rules are stored as given and shown back in fields 7
                       // and 8.
                       EXPECT_EQ(f[Dst], "on");
                       EXPECT_EQ(f[DstStart], "M3.2.0/02:00:00");
                       EXPECT_EQ(f[DstEnd], "M11.1.0/02:00:00");
                   }},
        EffectCase{"day|off", [](const F &f, const Bench &, const R &) { EXPECT_EQ(f[Dst], "off"); }},
        EffectCase{"broadcast|on|BIP|198.18.0.1|BPO|5000",
                   [](const F &f, const Bench &, const R &) {
                       EXPECT_EQ(f[SendEvent], "on");
                       EXPECT_EQ(f[EventIp], "198.18.0.1");
                       EXPECT_EQ(f[EventPort], "5000");
                   }},
        EffectCase{"broadcast|off", [](const F &f, const Bench &, const R &) { EXPECT_EQ(f[SendEvent], "off"); }},
        EffectCase{"timeset|09:07:03|03052015",
                   [](const F &f, const Bench &, const R &) {
                       // The date argument's eight digits are month, day and year, and they come
                       // back as MM/DD/YYYY.
                       EXPECT_EQ(f[Time], "09:07:03");
                       EXPECT_EQ(f[Date], "03/05/2015");
                   }},
        EffectCase{"energize|",
                   [](const F &f, const Bench &, const R &r) {
                       // While energized, the status-type reply uses "|energize|" in place of the
                       // door state. The door and button inputs stay as they were.
                       EXPECT_NE(r.reply.find("|energize|"), std::string::npos);
                       EXPECT_EQ(f[Door], "open");
                       EXPECT_EQ(f[Relay], "active");
                       EXPECT_EQ(f[Led], "green");
                       EXPECT_EQ(f[Button], "inactive");
                   }},
        EffectCase{"open|",
                   [](const F &f, const Bench &, const R &) {
                       // open| drives the relay and LED like energize, and close| below undoes it.
                       EXPECT_EQ(f[Relay], "active");
                       EXPECT_EQ(f[Led], "green");
                   }},
        EffectCase{"close|",
                   [](const F &f, const Bench &, const R &) {
                       EXPECT_EQ(f[Relay], "inactive");
                       EXPECT_EQ(f[Led], "red");
                   }},
        EffectCase{"wipelog|",
                   [](const F &, const Bench &b, const R &) {
                       // Wiping leaves exactly one record, the one noting the wipe.
                       ASSERT_EQ(b.state.log().size(), 1u);
                       EXPECT_NE(b.state.log().front().find("LOG CLEARED"), std::string::npos);
                   }},
        EffectCase{"getlog|49999", [](const F &, const Bench &, const R &r) { EXPECT_EQ(r.logPort, 49999); }},
        EffectCase{"firmware", [](const F &, const Bench &, const R &r) { EXPECT_TRUE(r.openFirmwarePort); }},
        EffectCase{"encryption|256|key|" + Key64,
                   [](const F &f, const Bench &b, const R &r) {
                       EXPECT_EQ(f[Encryption], "off") << "the key changes only once the reply is out";
                       // The processor only hands back the new encryption state and key. The
                       // caller applies them after sending, so this reply still goes out under the
                       // old setting.
                       EXPECT_EQ(r.encryptionAfterReply, true);
                       ASSERT_TRUE(r.keyAfterReply);
                       EXPECT_EQ(sim::keyToHex(*r.keyAfterReply), Key64);
                       EXPECT_EQ(r.reply.find(Key64), std::string::npos) << "the key is never echoed";
                       // next holds the settings that take effect later; settings holds those in
                       // force.
                       EXPECT_TRUE(b.state.next.encryption);
                   }},
        EffectCase{"encryption|off", [](const F &, const Bench &, const R &r) { EXPECT_EQ(r.encryptionAfterReply, false); }},
        EffectCase{"SN|RV2209999",
                   [](const F &, const Bench &b, const R &r) {
                       // The serial number waits in next for the restart that restartNeeded asks
                       // for.
                       EXPECT_TRUE(r.restartNeeded);
                       EXPECT_EQ(b.state.next.serial, "RV2209999");
                       EXPECT_NE(b.state.settings.serial, "RV2209999");
                   }},
        EffectCase{"MAC|02-52-56-aa-bb-cc",
                   [](const F &, const Bench &b, const R &r) {
                       // Dashes become colons and the hex digits are upper-cased.
                       EXPECT_TRUE(r.restartNeeded);
                       EXPECT_EQ(b.state.next.mac, "02:52:56:AA:BB:CC");
                   }},
        EffectCase{"DHCP|off|IP|198.18.1.9|CP|50000|SM|255.255.255.0|GA|198.18.1.254",
                   [](const F &f, const Bench &b, const R &r) {
                       // Address, port, mask and gateway are all stored in next. The status still
                       // shows the port in force.
                       EXPECT_TRUE(r.restartNeeded);
                       EXPECT_EQ(b.state.next.address, "198.18.1.9");
                       EXPECT_EQ(b.state.next.commandPort, 50000);
                       EXPECT_EQ(b.state.next.subnetMask, "255.255.255.0");
                       EXPECT_EQ(b.state.next.gateway, "198.18.1.254");
                       EXPECT_FALSE(b.state.next.dhcp);
                       EXPECT_EQ(f[CommandPort], "59999") << "the new port is used after the restart";
                   }},
        EffectCase{"DHCP|on|CP|50001", [](const F &, const Bench &b, const R &r) {
                       // With DHCP on, a command port alone is enough. The refused list shows that
                       // "DHCP|off" with only an address is refused.
                       EXPECT_TRUE(r.restartNeeded);
                       EXPECT_TRUE(b.state.next.dhcp);
                       EXPECT_EQ(b.state.next.commandPort, 50001);
                   }}));

class SimDeviceRefuses : public testing::TestWithParam<std::string> {};

TEST_P(SimDeviceRefuses, BadArgumentsWithAnErrorText)
{
    Bench bench;
    // Taking this snapshot consumes a nonce, and so does the command and the later snapshot.
    const auto before = bench.fullStatus();
    const sim::CommandResult result = bench.command(GetParam());
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(result.reply.rfind("Lobby|error|", 0), 0u) << result.reply;
    EXPECT_FALSE(workstationNonce(result.reply));
    auto after = bench.fullStatus();
    // Every full status carries a different nonce. Copying the old one over makes the comparison
    // cover everything else, proving the refused command changed nothing.
    after[Nonce] = before[Nonce];
    EXPECT_EQ(after, before);
}

// The refusals cover non-numbers, an energize time of 300 where 9 is accepted, and empty
// arguments. They include an hour of 25 and days that do not exist, such as the 29th of month 02
// in a year not divisible by four. Also refused: an address that is no address, a missing port,
// port 0, a key that does not fit its bit count, malformed or out-of-range DST rules, a name with
// an extra field or too many characters, bad serial numbers and MACs, an argument to energize, and
// an unknown command.
INSTANTIATE_TEST_SUITE_P(
    Commands, SimDeviceRefuses,
    testing::Values("dtime|abc", "dtime|300", "dtime|", "timeset|25:00:00|03052015", "timeset|09:07:03|02302015",
                    "timeset|09:07:03|02292015", "broadcast|on|BIP|nowhere|BPO|5000", "broadcast|on|BIP|198.18.0.1",
                    "getlog|", "getlog|0", "DHCP|off|IP|198.18.1.9", "DHCP|maybe", "encryption|256|key|0011",
                    "encryption|128|key|" + Key64, "day|on|dstart|X|dend|Y", "day|on|dstart|M13.1.0/02:00:00|dend|M1.1.0/02:00:00",
                    "setname|a|b", "setname|this name is far too long for the device", "SN|", "SN|RV12345678",
                    "MAC|02:52", "energize|now", "frobnicate|"));

TEST(SimDevice, SerialNumberAndMacTravelInOneDatagram)
{
    Bench bench;
    bench.status();
    const std::string nonce = sim::hex6(*bench.state.nonce());
    // Both lines carry the same nonce. One nonce covers every line of a datagram, and the whole
    // datagram gets a single reply, as the count of '\n' below shows.
    const auto result = bench.raw("Lobby|" + nonce + "|SN|RV2201077\nLobby|" + nonce + "|MAC|02:52:56:22:10:77\n");
    ASSERT_TRUE(result.accepted) << result.reply;
    EXPECT_EQ(std::count(result.reply.begin(), result.reply.end(), '\n'), 1);
    EXPECT_EQ(bench.state.next.serial, "RV2201077");
    EXPECT_EQ(bench.state.next.mac, "02:52:56:22:10:77");
}

TEST(SimDevice, StatusRequestsMustTravelAlone)
{
    Bench bench;
    bench.status();
    const std::string nonce = sim::hex6(*bench.state.nonce());
    // A datagram that holds a status request with anything else is refused whole. The energize in
    // it is not applied either.
    EXPECT_FALSE(bench.raw("Lobby|" + nonce + "|status\nLobby|" + nonce + "|energize|\n").accepted);
    EXPECT_FALSE(bench.state.relayActive(bench.now));
}

TEST(SimDevice, EnergizeLastsTheEnergizeTime)
{
    Bench bench;
    // The energize time is given in seconds: 3 here means 3000 ms.
    ASSERT_TRUE(bench.command("dtime|3").accepted);
    ASSERT_TRUE(bench.command("energize|").accepted);
    // At 2999 ms the relay is still active. One more millisecond makes 3000, exactly the energize
    // time, and the relay drops out.
    bench.advance(2999);
    EXPECT_EQ(bench.fullStatus()[Relay], "active");
    EXPECT_NE(bench.status().find("|energize|"), std::string::npos);
    bench.advance(1);
    const auto fields = bench.fullStatus();
    EXPECT_EQ(fields[Relay], "inactive");
    EXPECT_EQ(fields[Led], "red");
    EXPECT_NE(bench.status().find("|open|"), std::string::npos);
    // The drop-out writes a record of its own.
    EXPECT_NE(bench.records.back().find("RELAY INACTIVE"), std::string::npos);
}

TEST(SimDevice, StuckRelayStaysActiveUntilClosed)
{
    Bench bench;
    // The fault is switched on directly in the device's settings, with no command.
    bench.state.settings.faults.relayStuck = true;
    ASSERT_TRUE(bench.command("dtime|2").accepted);
    ASSERT_TRUE(bench.command("energize|").accepted);
    // 10000 ms is far past the 2000 ms energize time. Only close| ends a stuck relay.
    bench.advance(10000);
    EXPECT_EQ(bench.fullStatus()[Relay], "active");
    ASSERT_TRUE(bench.command("close|").accepted);
    EXPECT_EQ(bench.fullStatus()[Relay], "inactive");
}

TEST(SimDevice, DeadRelayAnswersTheEnergizeCommandAndStaysInactive)
{
    Bench bench;
    bench.state.settings.faults.relayDead = true;
    ASSERT_TRUE(bench.command("dtime|3").accepted);
    // The command is accepted and answered as usual, yet the relay never moves.
    ASSERT_TRUE(bench.command("energize|").accepted);
    auto fields = bench.fullStatus();
    EXPECT_EQ(fields[Relay], "inactive");
    EXPECT_EQ(fields[Led], "red");
    EXPECT_NE(bench.status().find("|open|"), std::string::npos);
    // The open button still drives it.
    bench.state.pressButton(bench.now, 0);
    fields = bench.fullStatus();
    EXPECT_EQ(fields[Relay], "active");
    EXPECT_EQ(fields[Led], "green");
}

TEST(SimDevice, OpenButtonEnergizesAndShowsWhileHeld)
{
    Bench bench;
    // The button is held for 200 ms.
    bench.state.pressButton(bench.now, 200);
    auto fields = bench.fullStatus();
    EXPECT_EQ(fields[Button], "active");
    EXPECT_EQ(fields[Relay], "active");
    EXPECT_EQ(fields[Led], "green");
    // The button has been released, but the relay keeps to the energize time, which is 5 s on a
    // fresh device.
    bench.advance(200);
    fields = bench.fullStatus();
    EXPECT_EQ(fields[Button], "inactive");
    EXPECT_EQ(fields[Relay], "active");
    // 5200 ms after the press covers the 5 s energize time, whether it is counted from the press
    // or from the release.
    bench.advance(5000);
    EXPECT_EQ(bench.fullStatus()[Relay], "inactive");
}

TEST(SimDevice, DoorSenseSwitchAndIntrusion)
{
    Bench bench;
    // Holding the door sense reports the door closed, in both the full status and the status
    // reply.
    bench.state.holdDoorSense(bench.now, true);
    EXPECT_EQ(bench.fullStatus()[Door], "closed");
    EXPECT_EQ(bench.status().rfind("Lobby|closed|", 0), 0u);

    bench.state.holdDoorSense(bench.now, false); // forced open while locked
    auto fields = bench.fullStatus();
    EXPECT_EQ(fields[Door], "open");
    // The relay is inactive, so the door is locked, and opening it raises the intrusion alarm.
    EXPECT_EQ(fields[Intrusion], "on");

    ASSERT_TRUE(bench.command("energize|").accepted);
    // Energizing clears the alarm. Opening the door while unlocked then does not raise it again.
    EXPECT_EQ(bench.fullStatus()[Intrusion], "off");
    bench.state.holdDoorSense(bench.now, true);
    bench.state.holdDoorSense(bench.now, false); // opened while unlocked
    EXPECT_EQ(bench.fullStatus()[Intrusion], "off");
}

TEST(SimDevice, WrongNonceFaultShowsANonceTheDeviceRefuses)
{
    Bench bench;
    bench.state.settings.faults.wrongNonce = true;
    const auto shown = workstationNonce(bench.status());
    ASSERT_TRUE(shown);
    // With the fault on, the nonce shown differs from the one held, so echoing it is refused.
    EXPECT_NE(*shown, sim::hex6(*bench.state.nonce()));
    EXPECT_FALSE(bench.raw("Lobby|" + *shown + "|energize|\n").accepted);
}

TEST(SimDevice, EveryRecordIsStampedWithTheDeviceClock)
{
    Bench bench;
    // The clock is set two seconds before midnight on the year's last day.
    ASSERT_TRUE(bench.command("timeset|23:59:58|12312015").accepted);
    bench.advance(3000);
    ASSERT_TRUE(bench.command("energize|").accepted);
    // Adding 3000 ms moves the clock one second past midnight, so the stamp shows day, month and
    // year all rolling over. Each record starts with this stamp and ends with a newline.
    EXPECT_EQ(bench.records.back().rfind("01/01/2016 00:00:01 ", 0), 0u) << bench.records.back();
    EXPECT_EQ(bench.records.back().back(), '\n');
}

struct BlocksCase {
    std::size_t records;
    sim::LogBlockPlan plan;
    // The number of blocks the plan must produce.
    std::size_t blocks;
};

class SimLogBlocks : public testing::TestWithParam<BlocksCase> {};

TEST_P(SimLogBlocks, CutTheLogAndPlaceTheMarker)
{
    const auto &c = GetParam();
    std::deque<std::string> records;
    for (std::size_t i = 0; i < c.records; ++i)
        records.push_back("record " + std::to_string(i) + "\n");
    const auto blocks = sim::buildLogBlocks("header\n", records, c.plan);
    ASSERT_EQ(blocks.size(), c.blocks);
    std::string all;
    for (const auto &block : blocks)
        all += block;
    const std::string marker = sim::EndOfLogMarker;
    // Counts the blocks that hold the whole marker. A split marker is counted in none of them.
    int wholeMarkers = 0;
    for (const auto &block : blocks)
        wholeMarkers += block.find(marker) != std::string::npos;
    // A log closed early ends before the marker, so no marker may appear anywhere.
    if (c.plan.closeEarly) {
        EXPECT_EQ(all.find(marker), std::string::npos);
        return;
    }
    EXPECT_EQ(all.substr(all.size() - marker.size()), marker);
    // The marker appears once, at the very end, and no record contains it.
    EXPECT_EQ(all.find(marker), all.size() - marker.size());
    EXPECT_EQ(wholeMarkers, c.plan.splitMarker ? 0 : 1);
    if (!c.plan.splitMarker) {
        EXPECT_EQ(blocks.back().substr(blocks.back().size() - marker.size()), marker);
    }
    std::string expected = "header\n";
    for (const auto &record : records)
        expected += record;
    // Joined again, the blocks are exactly the header, every record in order and the marker, so
    // cutting loses and reorders nothing.
    EXPECT_EQ(all, expected + marker);
}

// Zero, 3 and 8 records fit in two blocks, 16 take three and 17 take four. The last two cases each
// set one of the plan's first two flags, expecting three blocks and one block.
INSTANTIATE_TEST_SUITE_P(Logs, SimLogBlocks,
                         testing::Values(BlocksCase{0, {}, 2}, BlocksCase{3, {}, 2}, BlocksCase{8, {}, 2},
                                         BlocksCase{17, {}, 4}, BlocksCase{16, {}, 3},
                                         BlocksCase{5, {false, true}, 3}, BlocksCase{5, {true, false}, 1}));

TEST(SimLogBlocks, AfterMarkerFaultAddsOneBlockBehindTheMarker)
{
    const std::deque<std::string> records = {"record 1\n", "record 2\n"};
    // The third plan flag adds a block after the marker.
    const auto blocks = sim::buildLogBlocks("header\n", records, {false, false, true});
    ASSERT_EQ(blocks.size(), 3u);
    // Block 1 starts with the first record, so the header went alone in block 0.
    EXPECT_EQ(blocks[1], "record 1\nrecord 2\n" + std::string(sim::EndOfLogMarker));
    EXPECT_EQ(blocks[2], sim::AfterMarkerBlock);
}

TEST(SimLogBlocks, ASlowLogGoesInSmallPiecesWithTheEndMarkerWhole)
{
    const std::string body = "header\nrecord 1\nrecord 2\n";
    const std::string marker = sim::EndOfLogMarker;
    const auto pieces = sim::slowLogPieces(body + marker);
    // The body is cut into pieces of at most SlowPieceBytes, which takes the ceiling of size over
    // SlowPieceBytes pieces. The marker then follows as one more piece. Here the body is 7 + 9 + 9
    // = 25 bytes.
    ASSERT_EQ(pieces.size(), (body.size() + sim::SlowPieceBytes - 1) / sim::SlowPieceBytes + 1);
    std::string all;
    for (const auto &piece : pieces) {
        // Only the marker piece may be longer than SlowPieceBytes.
        EXPECT_LE(piece.size(), std::max(sim::SlowPieceBytes, marker.size()));
        all += piece;
    }
    EXPECT_EQ(all, body + marker);
    EXPECT_EQ(pieces.back(), marker);

    // A log cut short has no marker to keep whole.
    const auto cut = sim::slowLogPieces("header\n");
    // With no marker in the text, no marker piece is split off.
    EXPECT_EQ(cut, (std::vector<std::string>{"header\n"}));
}

struct FaultCase {
    std::string name;
    std::string argument;
    // The text describe() gives afterwards, or an empty string when apply must return an error.
    std::string shown; // describe() afterwards, or "" for an error
};

TEST(SimFaults, SwitchOnAndOffByName)
{
    // Some faults take no argument ("hold-replies" with 5 is refused). Others need a count, an
    // address or a count with a command name. The check also treats 0 and negative counts,
    // non-numbers and non-addresses as errors.
    const FaultCase cases[] = {{"silent-status", "", "silent-status"},
                               {"late", "250", "late:250"},
                               {"late", "x", ""},
                               {"hold-replies", "", "hold-replies"},
                               {"hold-replies", "5", ""},
                               {"wrong-source", "198.18.1.3", "wrong-source:198.18.1.3"},
                               {"wrong-source", "nowhere", ""},
                               {"empty-reply", "on", "empty-reply"},
                               {"log-split-marker", "", "log-split-marker"},
                               {"log-after-marker", "", "log-after-marker"},
                               {"log-wrong-source", "198.18.1.3", "log-wrong-source:198.18.1.3"},
                               {"log-wrong-source", "nowhere", ""},
                               {"relay-stuck", "", "relay-stuck"},
                               {"relay-dead", "", "relay-dead"},
                               {"log-no-data", "", "log-no-data"},
                               {"firmware-refuse", "", "firmware-refuse"},
                               {"discovery-wrong-source", "", "discovery-wrong-source"},
                               {"discovery-wrong-source", "198.18.1.3",
                                "discovery-wrong-source:198.18.1.3"},
                               {"discovery-wrong-source", "nowhere", ""},
                               {"drop-commands", "2", "drop-commands:2"},
                               {"drop-commands", "", ""},
                               {"drop-commands", "1:getlog", "drop-commands:1:getlog"},
                               {"drop-commands", "1:", ""},
                               {"answer-only", "0", "answer-only:0"},
                               {"answer-only", "-1", ""},
                               {"log-close-early", "2", "log-close-early:2"},
                               {"log-close-early", "0", ""},
                               {"log-slow", "600", "log-slow:600"},
                               {"log-slow", "0", ""},
                               {"log-late", "700", "log-late:700"},
                               {"no-such-fault", "", ""}};
    // Each case starts from a fresh Faults. A refused case must leave describe() at "none", and an
    // accepted one must be undone by "off".
    for (const auto &c : cases) {
        sim::Faults faults;
        const std::string error = faults.apply(c.name, c.argument);
        if (c.shown.empty()) {
            EXPECT_FALSE(error.empty()) << c.name;
            EXPECT_EQ(faults.describe(), "none");
            continue;
        }
        EXPECT_EQ(error, "") << c.name;
        EXPECT_EQ(faults.describe(), c.shown);
        EXPECT_EQ(faults.apply(c.name, "off"), "");
        EXPECT_EQ(faults.describe(), "none") << c.name;
    }
    // Every name that names() lists is switched on at once, with a number for those that need one.
    // "clear" then turns all of them off together.
    sim::Faults many;
    const std::map<std::string, std::string> counted = {
        {"late", "10"}, {"drop-commands", "1"}, {"answer-only", "3"}, {"log-slow", "100"},
        {"log-late", "100"}};
    for (const auto &name : sim::Faults::names())
        EXPECT_EQ(many.apply(name, counted.count(name) ? counted.at(name) : ""), "") << name;
    EXPECT_EQ(many.apply("clear", ""), "");
    EXPECT_EQ(many.describe(), "none");
}

} // namespace
