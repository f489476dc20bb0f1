// doorlock-sim in the network lab, seen by a probe of the tests' own:
// discovery, the command channel plain and encrypted, configuration and
// restarts, the log connection, firmware reception, the bench inputs, event
// reporting, every fault on request, and input it must shrug off.

#include "support/SimProbe.h"
#include "support/SimTestText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

using probe::CommandClient;
using probe::SimProcess;
using probe::UdpProbe;
using probe::waitUntil;

// The UDP port where the devices take discovery Requests and answer with Responses.
constexpr std::uint16_t DiscoveryPort = 10004;
// The command port a fresh device listens on, which field 10 of the full status also shows.
constexpr std::uint16_t CommandPort = 59999;
// The discovery Request. Each device answers with the same ProductName.
const std::string Request = "<XML><PacketType>Request</PacketType>\n<VendorName>Ostravell</VendorName>\n"
                            "<ProductName>VODevUdadud</ProductName>\n</XML>\n";
// 64 hexadecimal digits, a 256-bit key for the encryption command.
const std::string NewKey = "8f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";

std::string element(const std::string &name, const std::string &value)
{
    // Each element ends with a newline, which valueOf relies on to find the closing tag.
    return "<" + name + ">" + value + "</" + name + ">\n";
}

// Returns the text between the first opening tag and the closing tag that follows it. The closing
// tag must be followed by a newline. For example, "<DHCP>Disable</DHCP>\n" gives "Disable". An
// absent element gives nothing, which is how omitted elements are checked.
std::optional<std::string> valueOf(const std::string &packet, const std::string &name)
{
    const std::string open = "<" + name + ">";
    const std::string close = "</" + name + ">\n";
    const std::size_t start = packet.find(open);
    if (start == std::string::npos)
        return std::nullopt;
    const std::size_t end = packet.find(close, start);
    if (end == std::string::npos)
        return std::nullopt;
    return packet.substr(start + open.size(), end - start - open.size());
}

class SimLab : public testing::Test {
protected:
    void SetUp() override
    {
        // The tests need the lab's network namespace and the simulator program.
        ASSERT_TRUE(probe::inLab()) << "runs only inside lab/lab.sh (LAB_DEV_NS and RV_SIM)";
        addresses = probe::labAddresses();
        // The default lab uses the first three addresses for its devices. The fourth stays free as
        // a target for moves and wrong-source faults.
        ASSERT_GE(addresses.size(), 4u);
    }

    void TearDown() override
    {
        // The console is printed before sim is reset, while it can still be read.
        if (HasFailure() && sim)
            std::cerr << "--- simulator console ---\n" << sim->console() << "---\n";
        sim.reset();
    }

    void start(const std::vector<std::string> &extra = {})
    {
        // Each test starts its own simulator with the default lab and these timing options, plus
        // any extra arguments.
        std::vector<std::string> arguments = {"--default-lab", "--restart-delay", "400", "--grace", "1500"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        sim = std::make_unique<SimProcess>(arguments);
        ASSERT_TRUE(sim->ready()) << sim->console();
    }

    // Device 1 has no key in the default lab, so it gets an empty optional. Device 2 gets its key.
    std::optional<probe::Key> keyOf(const std::string &device) { return probe::keyFromHex(sim->state(device)["key"]); }

    std::string stateOf(const std::string &device, const std::string &key) { return sim->state(device)[key]; }

    // Asks the first device for its log and reads what it sends back until
    // the end marker or the device's close.
    void fetchLog(probe::LogListener &listener)
    {
        UdpProbe socket("0.0.0.0", CommandPort);
        CommandClient client(socket, addresses[0], CommandPort, "Lobby");
        // getlog|49999 makes the device connect back to port 49999, where the listener waits.
        ASSERT_FALSE(client.command("getlog|49999").empty());
        std::string peer;
        // The device has 10 s to connect, and the log then has 20 s to arrive.
        ASSERT_TRUE(listener.accept(10000, peer));
        listener.readUntilMarkerOrClose(20000);
    }

    bool consoleShows(const std::string &text)
    {
        // Console lines can come a little after the event, so this polls until the text appears.
        return waitUntil([&] { return sim->console().find(text) != std::string::npos; });
    }

    // Every Response to one Request, until count have come and no more
    // follow for a moment.
    std::vector<probe::Datagram> scan(UdpProbe &socket, std::size_t count)
    {
        // Draining first stops Responses left over from an earlier scan from being counted.
        socket.drain();
        socket.sendText("255.255.255.255", DiscoveryPort, Request);
        std::vector<probe::Datagram> responses;
        // Polls every 10 ms for up to 20 s until count Responses have arrived. Any other packet on
        // the port is skipped.
        waitUntil(
            [&] {
                while (auto datagram = socket.receive(0)) {
                    if (datagram->text().find("<PacketType>Response</PacketType>") != std::string::npos)
                        responses.push_back(*datagram);
                }
                return responses.size() >= count;
            },
            20000, 10);
        // Keeps reading while each 300 ms wait brings another datagram. Responses beyond count are
        // returned too, so a caller can see surplus answers.
        while (auto datagram = socket.receive(300)) {
            if (datagram->text().find("<PacketType>Response</PacketType>") != std::string::npos)
                responses.push_back(*datagram);
        }
        return responses;
    }

    // The device's nonce once it differs from before; empty when it does not
    // change within 20 s.
    std::string waitForNonceChange(const std::string &device, const std::string &before)
    {
        std::string nonce;
        // Used where no reply arrives: a changed nonce in the state shows the request was
        // answered.
        const bool changed = waitUntil([&] {
            nonce = stateOf(device, "nonce");
            return nonce != before;
        });
        return changed ? nonce : std::string();
    }

    bool restarted(const std::string &device, int times)
    {
        // Waits until the restart count reaches times and the device reports itself up, so callers
        // can talk to it right away.
        return waitUntil([&] {
            auto state = sim->state(device);
            return state["restarts"] == std::to_string(times) && state["up"] == "yes";
        });
    }

    std::vector<std::string> addresses;
    std::unique_ptr<SimProcess> sim;
};

// ------------------------------------------------------------------ discovery

TEST_F(SimLab, RequestGetsOneResponsePerDeviceWithEveryElement)
{
    start();
    UdpProbe socket("0.0.0.0", DiscoveryPort, true);
    ASSERT_TRUE(socket.valid());
    // The default lab has three devices, each answering once.
    const auto responses = scan(socket, 3);
    ASSERT_EQ(responses.size(), 3u);
    std::set<std::string> senders;
    for (const auto &response : responses) {
        senders.insert(response.from);
        EXPECT_EQ(response.port, DiscoveryPort);
        const std::string text = response.text();
        EXPECT_EQ(text.rfind("<XML>", 0), 0u);
        EXPECT_EQ(text.substr(text.size() - 7), "</XML>\n");
        EXPECT_EQ(text.find('\r'), std::string::npos);
        for (const std::string name : {"PacketType", "ProductName", "ProductType", "MacAddr", "SerialNum", "FirmWareVer",
                                       "IPAddr", "DevName", "DHCP", "SubnetMask", "Gateway", "CMDPort", "Encryption"})
            EXPECT_TRUE(valueOf(text, name)) << name << " in " << text;
        EXPECT_EQ(valueOf(text, "ProductName"), "VODevUdadud");
        EXPECT_EQ(valueOf(text, "ProductType"), "DoorLock");
        // A device reports the address its Response comes from.
        EXPECT_EQ(valueOf(text, "IPAddr"), response.from);
        const std::string device = response.from;
        EXPECT_EQ(valueOf(text, "DevName"), stateOf(device, "name"));
        EXPECT_EQ(valueOf(text, "SerialNum"), stateOf(device, "serial"));
        EXPECT_EQ(valueOf(text, "Encryption"), stateOf(device, "encryption"));
    }
    // Exactly the first three addresses answer; the fourth has no device.
    EXPECT_EQ(senders, (std::set<std::string>{addresses[0], addresses[1], addresses[2]}));
}

TEST_F(SimLab, ResponsesFollowTheReportingSettings)
{
    // --set takes a device number and a key=value pair. Devices 1 to 3 are the first three
    // addresses.
    start({"--set", "1:report-cmdport=no", "--set", "2:report-encryption=Enabled", "--set", "3:vendor=Acme Locks"});
    UdpProbe socket("0.0.0.0", DiscoveryPort, true);
    for (const auto &response : scan(socket, 3)) {
        const std::string text = response.text();
        if (response.from == addresses[0]) {
            // report-cmdport=no leaves out the CMDPort element altogether.
            EXPECT_FALSE(valueOf(text, "CMDPort")) << text;
        }
        if (response.from == addresses[1]) {
            EXPECT_EQ(valueOf(text, "Encryption"), "Enabled") << text;
        }
        if (response.from == addresses[2]) {
            EXPECT_EQ(valueOf(text, "VendorName"), "Acme Locks") << text;
        }
    }
    // The same setting can be changed at run time through the control interface.
    ASSERT_EQ(sim->control("set 2 report-encryption off").back(), "ok");
    for (const auto &response : scan(socket, 3)) {
        if (response.from == addresses[1]) {
            EXPECT_EQ(valueOf(response.text(), "Encryption"), "off");
        }
    }
}

// ------------------------------------------------------------ command channel

TEST_F(SimLab, StatusAndFullStatusPlainAndEncrypted)
{
    start();
    UdpProbe socket("0.0.0.0", CommandPort);
    for (const int device : {1, 2}) {
        const std::string address = addresses[device - 1];
        const std::string name = stateOf(std::to_string(device), "name");
        // Device 2 has a key in the default lab and device 1 none. The assert below makes sure
        // that holds.
        const auto key = device == 2 ? keyOf("2") : std::nullopt;
        ASSERT_EQ(key.has_value(), device == 2);
        CommandClient client(socket, address, CommandPort, name, key);

        // A status request is answered whatever its nonce field holds.
        const auto raw = client.exchange(name + "|000001|status\n");
        ASSERT_TRUE(raw) << "no status reply from " << address;
        EXPECT_EQ(raw->from, address);
        EXPECT_EQ(raw->port, CommandPort);
        if (key) {
            // Encrypted replies are whole 16-byte blocks.
            EXPECT_EQ(raw->bytes.size() % 16, 0u);
        }
        const std::string reply = key ? probe::decrypt(*key, raw->bytes) : raw->text();
        EXPECT_EQ(reply.rfind(name + "|open|", 0), 0u) << reply;
        ASSERT_TRUE(probe::replyNonce(reply));
        EXPECT_EQ(*probe::replyNonce(reply), stateOf(std::to_string(device), "nonce"));

        // The indices match the full status layout: 0 name, 1 door, 3 relay, 4 LED, 5 button, 6
        // DST, 9 encryption, 10 command port, 11 event sending, 18 energize time.
        const auto fields = probe::statusFields(client.command("status2"));
        ASSERT_EQ(fields.size(), 19u);
        const std::vector<std::pair<int, std::string>> fresh = {
            {0, name}, {1, "open"}, {3, "inactive"}, {4, "red"}, {5, "inactive"}, {6, "off"},
            {9, device == 2 ? "256" : "off"}, {10, "59999"}, {11, "off"}, {18, "5"}};
        for (const auto &[index, value] : fresh)
            EXPECT_EQ(fields[static_cast<std::size_t>(index)], value) << "field " << index + 1;
        EXPECT_EQ(fields[2], client.nonce());

        // The wrong nonce is one guaranteed to differ from the client's current nonce: 000001 if
        // that nonce is 000000, otherwise 000000.
        const std::string wrong = client.send(name + "|" + (client.nonce() == "000000" ? "000001" : "000000") + "|energize|\n");
        EXPECT_EQ(wrong, name + "|error|wrong nonce\n");
        EXPECT_EQ(stateOf(std::to_string(device), "relay"), "inactive");
    }
}

TEST_F(SimLab, RepliesGoToTheSendersPort)
{
    start();
    // Port 0 binds an ephemeral port. A reply arriving there shows the device answers to the
    // sender's port.
    UdpProbe socket("0.0.0.0", 0);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    EXPECT_EQ(client.status().rfind("Lobby|open|", 0), 0u);
}

struct SetCommandCase {
    std::string command;
    // The index of the full status field to check.
    int field;
    std::string expected;
};

TEST_F(SimLab, SetCommandsChangeTheDevicePlainAndEncrypted)
{
    start();
    UdpProbe socket("0.0.0.0", CommandPort);
    // Order matters: close follows open, energize after close turns the LED green, and setname
    // comes last, so earlier commands still use the old name.
    const std::vector<SetCommandCase> cases = {
        {"dtime|8", 18, "8"},
        {"day|on|dstart|M3.2.0/02:00:00|dend|M11.1.0/02:00:00", 6, "on"},
        {"broadcast|on|BIP|198.18.0.1|BPO|5050", 11, "on"},
        {"timeset|09:07:03|03052015", 17, "03/05/2015"},
        {"open|", 3, "active"},
        {"close|", 3, "inactive"},
        {"energize|", 4, "green"},
        {"broadcast|off", 11, "off"},
        {"day|off", 6, "off"},
        {"setname|Renamed", 0, "Renamed"},
    };
    for (const int device : {1, 2}) {
        const std::string id = std::to_string(device);
        // The name comes from the device's state. keyOf gives device 1 no key and device 2 its
        // key.
        CommandClient client(socket, addresses[device - 1], CommandPort, stateOf(id, "name"), keyOf(id));
        for (const auto &c : cases) {
            const std::string reply = client.command(c.command);
            ASSERT_TRUE(probe::replyNonce(reply)) << c.command << " -> " << reply;
            EXPECT_EQ(reply.find("|error|"), std::string::npos) << reply;
            if (c.command.rfind("setname|", 0) == 0)
                client.setName("Renamed");
            const auto fields = probe::statusFields(client.command("status2"));
            ASSERT_EQ(fields.size(), 19u) << c.command;
            EXPECT_EQ(fields[static_cast<std::size_t>(c.field)], c.expected) << "device " << device << ", " << c.command;
        }
        EXPECT_EQ(stateOf(id, "name"), "Renamed");
        // The energize time set by the first case is still 8 after all the other commands.
        EXPECT_EQ(stateOf(id, "energize-time"), "8");
    }
}

TEST_F(SimLab, EncryptionSwitchesToTheNewKeyAfterAnswering)
{
    start();
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    const std::string reply = client.command("encryption|256|key|" + NewKey);
    // The reply reaches a client without a key, so it went out before the new key took effect.
    EXPECT_NE(reply.find("encryption ok 256"), std::string::npos) << "answered under the old (no) key: " << reply;
    EXPECT_EQ(stateOf("1", "encryption"), "256");
    EXPECT_EQ(stateOf("1", "key"), NewKey);

    // From here on, the client encrypts and decrypts with the new key.
    client.setKey(probe::keyFromHex(NewKey));
    EXPECT_EQ(client.status().rfind("Lobby|open|", 0), 0u);

    std::string plain = "Lobby|000000|status\n";
    // Padded with NULs to 32 bytes, two whole blocks, so the device decrypts it and finds no
    // command.
    plain.resize(32, '\0'); // whole blocks, so it is decrypted and found to be no command
    socket.sendText(addresses[0], CommandPort, plain);
    EXPECT_TRUE(consoleShows("(encryption is on)")) << "a plain command to an encrypting device is reported";

    // This reply still comes under the key. The client drops the key only once encryption is off.
    EXPECT_NE(client.command("encryption|off").find("encryption ok off"), std::string::npos);
    client.setKey(std::nullopt);
    EXPECT_EQ(client.status().rfind("Lobby|open|", 0), 0u);
}

// --------------------------------------------------- configuration, restarts

TEST_F(SimLab, ChangeRestartsTheDeviceWithItsNewSettings)
{
    start();
    UdpProbe discovery("0.0.0.0", DiscoveryPort, true);
    // A Change packet naming device 3 by its serial number and MAC, with a new name, the fourth
    // address, a fixed address and port 50000.
    const std::string change = "<XML>" + element("PacketType", "Change") + element("ProductName", "VODevUdadud")
        + element("DevName", "Dock East") + element("ProductType", "DoorLock") + element("SerialNum", "RV2201003")
        + element("MacAddr", "02:52:56:22:10:03") + element("IPAddr", addresses[3])
        + element("SubnetMask", "255.255.0.0") + element("Gateway", "198.18.0.254") + element("DHCP", "Disable")
        + element("CMDPort", "50000") + "</XML>\n";
    discovery.sendText("255.255.255.255", DiscoveryPort, change);
    // The new address is stored as pending, and the device keeps its old address until the
    // restart.
    ASSERT_TRUE(waitUntil([&] { return stateOf("3", "next-address") == addresses[3]; }));

    // The set-commands that follow a Change are still answered.
    UdpProbe socket("0.0.0.0", CommandPort);
    // Until the restart, device 3 still answers at its old address and under its old name.
    CommandClient client(socket, addresses[2], CommandPort, "Loading Dock");
    EXPECT_FALSE(client.command("setname|Dock East").empty());

    ASSERT_TRUE(restarted("3", 1));
    // After the restart, the Responses come from the first, second and fourth addresses.
    const auto responses = scan(discovery, 3);
    std::set<std::string> senders;
    for (const auto &response : responses) {
        senders.insert(response.from);
        if (response.from == addresses[3]) {
            EXPECT_EQ(valueOf(response.text(), "DevName"), "Dock East");
            EXPECT_EQ(valueOf(response.text(), "CMDPort"), "50000");
        }
    }
    EXPECT_EQ(senders, (std::set<std::string>{addresses[0], addresses[1], addresses[3]}));

    // The moved device now listens on port 50000, so the probe must use that port.
    UdpProbe newPort("0.0.0.0", 50000);
    CommandClient moved(newPort, addresses[3], 50000, "Dock East");
    EXPECT_EQ(moved.status().rfind("Dock East|open|", 0), 0u);
}

// Three factory-fresh devices on one address: a broadcast Request reaches
// every one and each answers; a command to the address reaches one of them
// alone; a Change reaches the device its serial number and MAC address name.
TEST_F(SimLab, DevicesSharingAnAddressAnswerBroadcastsAllAndCommandsOneAtATime)
{
    // Built directly, without --default-lab, so all three devices take the first address.
    sim = std::make_unique<SimProcess>(std::vector<std::string>{
        "--share-addresses", "--addresses", addresses[0] + " " + addresses[0] + " " + addresses[0],
        "--restart-delay", "400", "--grace", "300"});
    ASSERT_TRUE(sim->ready()) << sim->console();
    UdpProbe discovery("0.0.0.0", DiscoveryPort, true);
    const auto responses = scan(discovery, 3);
    std::set<std::string> macs;
    for (const auto &response : responses) {
        EXPECT_EQ(response.from, addresses[0]);
        macs.insert(valueOf(response.text(), "MacAddr").value_or(""));
    }
    // Three distinct MACs show that all three devices answered the one broadcast.
    EXPECT_EQ(macs.size(), 3u);

    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Door");
    EXPECT_FALSE(client.status().empty());
    // If another reply arrived within 500 ms, more than one device would have taken the command.
    EXPECT_FALSE(socket.receive(500)) << "a second device answered the same datagram";

    // Device 2's serial number and MAC name it in the Change packet, so only it moves.
    const auto second = sim->state("2");
    const std::string change = "<XML>" + element("PacketType", "Change") + element("ProductName", "VODevUdadud")
        + element("DevName", "Moved") + element("ProductType", "DoorLock") + element("SerialNum", second.at("serial"))
        + element("MacAddr", second.at("mac")) + element("IPAddr", addresses[1])
        + element("SubnetMask", "255.255.0.0") + element("Gateway", "198.18.0.254") + element("DHCP", "Disable")
        + "</XML>\n";
    discovery.sendText("255.255.255.255", DiscoveryPort, change);
    ASSERT_TRUE(restarted("2", 1));
    EXPECT_EQ(stateOf("2", "address"), addresses[1]);
    EXPECT_EQ(stateOf("1", "next-address"), addresses[0]);
    EXPECT_EQ(stateOf("3", "next-address"), addresses[0]);
}

TEST_F(SimLab, ConfigurationSetCommandsTakeEffectAtTheRestart)
{
    start();
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    // The comma operator runs status() first, so nonce() returns the nonce that status issued.
    const std::string nonce = (client.status(), client.nonce());
    // Both lines share the nonce and travel in one datagram.
    const std::string reply = client.send("Lobby|" + nonce + "|SN|RV2201077\nLobby|" + nonce + "|MAC|02:52:56:22:10:77\n");
    ASSERT_TRUE(probe::replyNonce(reply)) << reply;
    // The serial number in force stays as it was until the restart.
    EXPECT_EQ(stateOf("1", "serial"), "RV2201001");
    EXPECT_EQ(stateOf("1", "next-serial"), "RV2201077");
    // No restart is requested here: the pending settings bring one about by themselves.
    ASSERT_TRUE(restarted("1", 1));
    EXPECT_EQ(stateOf("1", "serial"), "RV2201077");
    EXPECT_EQ(stateOf("1", "mac"), "02:52:56:22:10:77");
}

TEST_F(SimLab, ReBootRestartsTheNamedDeviceOnly)
{
    start();
    UdpProbe discovery("0.0.0.0", DiscoveryPort, true);
    // The ReBoot names device 2 by its MAC and serial number.
    discovery.sendText("255.255.255.255", DiscoveryPort,
                       "<XML>" + element("PacketType", "ReBoot") + element("ProductName", "VODevUdadud")
                           + element("ProductType", "DoorLock") + element("MacAddr", "02:52:56:22:10:02")
                           + element("SerialNum", "RV2201002") + "</XML>\n");
    ASSERT_TRUE(restarted("2", 1));
    EXPECT_EQ(stateOf("1", "restarts"), "0");
    EXPECT_EQ(stateOf("3", "restarts"), "0");
}

// ------------------------------------------------------------ log and events

TEST_F(SimLab, GetLogConnectsBackAndSendsTheLogInBlocks)
{
    start();
    // Twenty extra records make the log long enough to need several blocks.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(sim->control("event 1 \"bench record " + std::to_string(i) + "\"").back(), "ok");
    // The listener must be open before getlog, or the device's connection has nowhere to go.
    probe::LogListener listener(49999);
    ASSERT_TRUE(listener.valid());
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    EXPECT_NE(client.command("getlog|49999").find("getlog ok"), std::string::npos);

    std::string peer;
    ASSERT_TRUE(listener.accept(10000, peer));
    EXPECT_EQ(peer, addresses[0]);
    listener.readUntilMarkerOrClose(20000);
    const std::string log = listener.all();
    EXPECT_GE(listener.blocks().size(), 2u);
    EXPECT_EQ(log.rfind("DoorLock event log\n", 0), 0u);
    ASSERT_GE(log.size(), 16u);
    // The marker "END OF LOG FILE\n" is 16 bytes. It ends the log and appears nowhere else.
    EXPECT_EQ(log.substr(log.size() - 16), "END OF LOG FILE\n");
    EXPECT_EQ(log.find("END OF LOG FILE"), log.size() - 16);
    EXPECT_NE(log.find("POWER UP"), std::string::npos);
    EXPECT_NE(log.find("bench record 19"), std::string::npos);
    EXPECT_FALSE(listener.closedByDevice()) << "the device waits for the workstation to close";
}

TEST_F(SimLab, EventReportingSendsEventsToTheEventAddress)
{
    start();
    // Events are received on the port the broadcast command names, 5050.
    UdpProbe events("0.0.0.0", 5050);
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    ASSERT_NE(client.command("broadcast|on|BIP|198.18.0.1|BPO|5050").find("broadcast ok"), std::string::npos);
    ASSERT_EQ(sim->control("press 1").back(), "ok");
    bool seen = false;
    // Other events may arrive first, so reading goes on until the button event turns up or 5 s
    // pass in silence.
    while (auto event = events.receive(5000)) {
        EXPECT_EQ(event->from, addresses[0]);
        EXPECT_EQ(event->text().rfind("Lobby|event|", 0), 0u) << event->text();
        if (event->text().find("OPEN BUTTON PRESSED") != std::string::npos) {
            seen = true;
            break;
        }
    }
    EXPECT_TRUE(seen);
}

// ------------------------------------------------------------------ firmware

std::string firmwareImage(bool damaged)
{
    // One leading record, then 30 data records of 16 values of i at address i * 16, then the
    // closing record, 32 lines in all.
    std::string image = simtest::hexRecord(4, 0, {0, 0}) + "\n";
    for (int i = 0; i < 30; ++i) {
        std::string record = simtest::hexRecord(0, i * 16, std::vector<int>(16, i)) + "\n";
        // record[size - 2] is the last character before the newline, in record 17. It is flipped
        // between '0' and '1', or set to '0', so the line's checksum no longer adds up.
        if (damaged && i == 17)
            record[record.size() - 2] = record[record.size() - 2] == '0' ? '1' : '0';
        image += record;
    }
    return image + ":00000001FF\n";
}

// Sends the image a few lines at a time, as a workstation does, then closes.
void sendFirmware(const std::string &address, const std::string &image)
{
    int fd = -1;
    // Retries the connection every 50 ms for up to 10 s, because the device may still be opening
    // its firmware port.
    ASSERT_TRUE(waitUntil([&] { return (fd = probe::connectStream(address, 30998, 2000)) >= 0; }, 10000, 50));
    std::istringstream lines(image);
    std::string chunk;
    for (std::string line; std::getline(lines, line);) {
        // A line is added only while the chunk stays under 924 bytes. For example, a 900-byte
        // chunk and a 44-byte line give 900 + 44 + 1 = 945, so the chunk goes out first.
        if (chunk.size() + line.size() + 1 >= 924) {
            ASSERT_TRUE(probe::sendAll(fd, chunk));
            chunk.clear();
            usleep(20000);
        }
        chunk += line + "\n";
    }
    ASSERT_TRUE(probe::sendAll(fd, chunk));
    // Waits before closing, so the last chunk is sent before the close.
    usleep(150000);
    close(fd);
}

TEST_F(SimLab, FirmwareIsReceivedCheckedKeptAndFollowedByARestart)
{
    start();
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    ASSERT_NE(client.command("firmware").find("firmware ok"), std::string::npos);
    const std::string image = firmwareImage(false);
    sendFirmware(addresses[0], image);
    ASSERT_TRUE(waitUntil([&] { return stateOf("1", "firmware") == "loaded"; })) << stateOf("1", "firmware");
    // 1 + 30 + 1 = 32 records, as built by firmwareImage.
    EXPECT_EQ(stateOf("1", "firmware-records"), "32");
    std::ifstream kept(stateOf("1", "firmware-file"));
    std::stringstream text;
    text << kept.rdbuf();
    // The image is kept byte for byte as sent.
    EXPECT_EQ(text.str(), image);
    EXPECT_TRUE(restarted("1", 1));
}

// The bytes of a load show while it runs; a load cut off by the
// workstation's close or by a restart leaves them as they were, and the next
// "firmware" starts again from none.
TEST_F(SimLab, FirmwareBytesShowWhatArrivedWhileTheLoadRunsAndAfterItWasCut)
{
    start();
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    const std::string image = firmwareImage(false);
    // Cut at the end of the line past the midpoint, so the part holds only whole lines.
    const std::string part = image.substr(0, image.find('\n', image.size() / 2) + 1);
    const std::string partBytes = std::to_string(part.size());
    for (const bool byRestart : {false, true}) {
        SCOPED_TRACE(byRestart ? "cut by a restart" : "cut by the close");
        // The second round follows a restart, so it first waits for the device to be up again.
        ASSERT_TRUE(waitUntil([&] { return stateOf("1", "up") == "yes"; }, 10000));
        ASSERT_NE(client.command("firmware").find("firmware ok"), std::string::npos);
        // A new "firmware" command starts the byte count again from 0, even after a cut load.
        EXPECT_EQ(stateOf("1", "firmware-bytes"), "0");
        int fd = -1;
        ASSERT_TRUE(waitUntil([&] { return (fd = probe::connectStream(addresses[0], 30998, 2000)) >= 0; },
                              10000, 50));
        ASSERT_TRUE(probe::sendAll(fd, part));
        EXPECT_TRUE(waitUntil([&] { return stateOf("1", "firmware-bytes") == partBytes; }, 5000))
            << stateOf("1", "firmware-bytes");
        EXPECT_EQ(stateOf("1", "firmware"), "listening");
        if (byRestart) {
            ASSERT_EQ(sim->control("restart 1").back(), "ok");
            // The restart cuts the load, yet the count of bytes already received stays.
            EXPECT_EQ(stateOf("1", "firmware-bytes"), partBytes);
            close(fd);
        } else {
            close(fd);
            // The workstation's close before the end record leaves the load incomplete, with its
            // bytes counted.
            ASSERT_TRUE(waitUntil([&] { return stateOf("1", "firmware") == "incomplete"; }));
            EXPECT_EQ(stateOf("1", "firmware-bytes"), partBytes);
        }
    }
}

TEST_F(SimLab, FirmwareWithABadChecksumIsRejectedWithoutRestart)
{
    start();
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    ASSERT_NE(client.command("firmware").find("firmware ok"), std::string::npos);
    sendFirmware(addresses[0], firmwareImage(true));
    // A record with a bad checksum rejects the whole image, and no restart follows.
    ASSERT_TRUE(waitUntil([&] { return stateOf("1", "firmware") == "rejected"; })) << stateOf("1", "firmware");
    EXPECT_FALSE(client.status().empty());
    EXPECT_EQ(stateOf("1", "up"), "yes");
    EXPECT_EQ(stateOf("1", "restarts"), "0");
}

// --------------------------------------------------------------- bench inputs

TEST_F(SimLab, BenchInputsShowInTheFullStatus)
{
    start();
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    // An energize time of 1 s.
    ASSERT_FALSE(client.command("dtime|1").empty());

    // The button is pressed on device 1 for 60000 ms.
    ASSERT_EQ(sim->control("press 1 60000").back(), "ok");
    auto fields = probe::statusFields(client.command("status2"));
    ASSERT_EQ(fields.size(), 19u);
    EXPECT_EQ(fields[1], "open");
    EXPECT_EQ(fields[3], "active");
    EXPECT_EQ(fields[4], "green");
    EXPECT_EQ(fields[5], "active");
    EXPECT_TRUE(waitUntil([&] {
        const auto now = probe::statusFields(client.command("status2"));
        return now.size() == 19 && now[3] == "inactive" && now[4] == "red";
    })) << "the relay drops out after the energize time";

    // Devices can be named by number or by name, as "Lobby" shows below.
    ASSERT_EQ(sim->control("hold 1 on").back(), "ok");
    EXPECT_EQ(client.status().rfind("Lobby|closed|", 0), 0u);
    fields = probe::statusFields(client.command("status2"));
    EXPECT_EQ(fields[1], "closed");
    ASSERT_EQ(sim->control("hold Lobby off").back(), "ok");
    fields = probe::statusFields(client.command("status2"));
    EXPECT_EQ(fields[1], "open");
    // The relay has dropped out, so releasing the door sense counts as opening while locked.
    EXPECT_EQ(fields[14], "on") << "opened while locked raises the intrusion alarm";
}

TEST_F(SimLab, ControlInterfaceRefusesWhatItCannotDo)
{
    start();
    // Refused here: an unknown device, an unknown command or fault, a bad hold value, port 0,
    // state without a device, and a negative press time.
    for (const std::string line : {"press 9", "bogus", "fault 1 no-such-fault", "hold 1 maybe", "set 1 cmdport 0",
                                   "state", "press 1 -5"})
        EXPECT_EQ(sim->control(line).back().rfind("error:", 0), 0u) << line;
    EXPECT_EQ(sim->control("help").back(), "ok");
    const auto all = sim->control("state all");
    EXPECT_EQ(all.size(), 4u);
    // A quoted name with a space resolves to device 2, and its state line starts with that number.
    EXPECT_EQ(sim->control("state \"Server Room\"").front().rfind("dev=2 ", 0), 0u);
}

// ---------------------------------------------------------------------- faults

TEST_F(SimLab, FaultSilentStatusAndSilentCommand)
{
    start();
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    ASSERT_EQ(sim->control("fault 1 silent-status").back(), "ok");
    // The probe gets no reply, so the console is the only evidence that the request was dropped.
    socket.sendText(addresses[0], CommandPort, "Lobby|000000|status\n");
    EXPECT_TRUE(consoleShows("dropped (fault silent-status)"));
    ASSERT_EQ(sim->control("fault 1 silent-status off").back(), "ok");

    ASSERT_EQ(sim->control("fault 1 silent-command").back(), "ok");
    // The status is still answered, so the client has a valid nonce for the dropped command.
    ASSERT_FALSE(client.status().empty());
    socket.sendText(addresses[0], CommandPort, "Lobby|" + client.nonce() + "|energize|\n");
    EXPECT_TRUE(consoleShows("dropped (fault silent-command)"));
    // The dropped command never reached the relay.
    EXPECT_EQ(stateOf("1", "relay"), "inactive");
    ASSERT_EQ(sim->control("fault 1 clear").back(), "ok");
    EXPECT_NE(client.command("energize|").find("|energize|"), std::string::npos);
}

TEST_F(SimLab, FaultSilentDiscovery)
{
    // --fault takes a device number and a fault name, here silencing discovery on device 2.
    start({"--fault", "2:silent-discovery"});
    UdpProbe discovery("0.0.0.0", DiscoveryPort, true);
    std::set<std::string> senders;
    for (const auto &response : scan(discovery, 2))
        senders.insert(response.from);
    EXPECT_EQ(senders, (std::set<std::string>{addresses[0], addresses[2]}));
    EXPECT_TRUE(consoleShows("dropped (fault silent-discovery)"));
}

TEST_F(SimLab, FaultLateAnswer)
{
    start();
    ASSERT_EQ(sim->control("fault 1 late 2000").back(), "ok");
    UdpProbe socket("0.0.0.0", CommandPort);
    socket.sendText(addresses[0], CommandPort, "Lobby|000000|status\n");
    // The request to device 1 goes first, but its answer is delayed by 2000 ms. Device 3's answer
    // must therefore arrive first.
    socket.sendText(addresses[2], CommandPort, "Loading Dock|000000|status\n");
    const auto first = socket.receive(10000);
    const auto second = socket.receive(10000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->from, addresses[2]);
    EXPECT_EQ(second->from, addresses[0]);
    EXPECT_EQ(second->text().rfind("Lobby|open|", 0), 0u);
}

// Held answers wait for as long as the fault is on, however long that is,
// and then leave in the order they were due; a restart drops them.
TEST_F(SimLab, FaultHeldRepliesLeaveWhenReleased)
{
    start();
    ASSERT_EQ(sim->control("fault 1 hold-replies").back(), "ok");
    EXPECT_EQ(stateOf("1", "faults"), "hold-replies");
    UdpProbe socket("0.0.0.0", CommandPort);
    const std::string before = stateOf("1", "nonce");
    socket.sendText(addresses[0], CommandPort, "Lobby|000000|status\n");
    // No reply leaves while held, so the new nonce in the state shows that the request was
    // handled.
    const std::string firstNonce = waitForNonceChange("1", before);
    ASSERT_FALSE(firstNonce.empty()) << "the device did not answer the first request";
    socket.sendText(addresses[0], CommandPort, "Lobby|000000|status\n");
    const std::string secondNonce = waitForNonceChange("1", firstNonce);
    ASSERT_FALSE(secondNonce.empty()) << "the device did not answer the second request";
    EXPECT_FALSE(socket.receive(1500)) << "an answer left while held";

    ASSERT_EQ(sim->control("fault 1 hold-replies off").back(), "ok");
    std::vector<std::string> nonces;
    for (int i = 0; i < 2; ++i) {
        const auto reply = socket.receive(5000);
        ASSERT_TRUE(reply) << "held answer " << i + 1 << " did not leave";
        EXPECT_EQ(reply->from, addresses[0]);
        nonces.push_back(probe::replyNonce(reply->text()).value_or("(none)"));
    }
    // Released answers leave in the order they were due, carrying the nonces issued then.
    EXPECT_EQ(nonces, (std::vector<std::string>{firstNonce, secondNonce}));
    EXPECT_FALSE(socket.receive(500));

    // Held across a restart, an answer is dropped.
    ASSERT_EQ(sim->control("fault 1 hold-replies").back(), "ok");
    socket.sendText(addresses[0], CommandPort, "Lobby|000000|status\n");
    // The third answer is held. The restart below discards it, and it does not leave even once the
    // fault is cleared.
    ASSERT_FALSE(waitForNonceChange("1", secondNonce).empty());
    ASSERT_EQ(sim->control("restart 1").back(), "ok");
    ASSERT_EQ(sim->control("fault 1 clear").back(), "ok");
    EXPECT_FALSE(socket.receive(1000)) << "an answer held before the restart left after it";
}

TEST_F(SimLab, FaultWrongNonce)
{
    start();
    ASSERT_EQ(sim->control("fault 2 wrong-nonce").back(), "ok");
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[1], CommandPort, "Server Room", keyOf("2"));
    // The client echoes the nonce shown in the status reply, which the fault makes wrong.
    EXPECT_EQ(client.command("energize|"), "Server Room|error|wrong nonce\n");
}

TEST_F(SimLab, FaultReplyFromAnotherAddress)
{
    start();
    ASSERT_EQ(sim->control("fault 1 wrong-source " + addresses[3]).back(), "ok");
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    const auto reply = client.exchange("Lobby|000000|status\n");
    ASSERT_TRUE(reply);
    // The reply comes from the fourth address, not from the device the probe asked.
    EXPECT_EQ(reply->from, addresses[3]);
    EXPECT_EQ(reply->text().rfind("Lobby|open|", 0), 0u);

    // Without an address, the fault still sends the reply from some other address.
    ASSERT_EQ(sim->control("fault 1 wrong-source").back(), "ok");
    const auto fromDevice = client.exchange("Lobby|000000|status\n");
    ASSERT_TRUE(fromDevice);
    EXPECT_NE(fromDevice->from, addresses[0]);
}

TEST_F(SimLab, FaultZeroLengthReply)
{
    start();
    ASSERT_EQ(sim->control("fault 1 empty-reply").back(), "ok");
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    const auto reply = client.exchange("Lobby|000000|status\n");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->from, addresses[0]);
    // A zero-length datagram from the device's own address.
    EXPECT_TRUE(reply->bytes.empty());
}

TEST_F(SimLab, FaultLogClosedEarly)
{
    start({"--fault", "1:log-close-early"});
    probe::LogListener listener(49999);
    ASSERT_NO_FATAL_FAILURE(fetchLog(listener));
    // The device closes the connection after the header, before the marker.
    EXPECT_TRUE(listener.closedByDevice());
    EXPECT_EQ(listener.all().rfind("DoorLock event log", 0), 0u);
    EXPECT_EQ(listener.all().find("END OF LOG FILE"), std::string::npos);
}

TEST_F(SimLab, FaultEndMarkerSplitAcrossBlocks)
{
    start({"--fault", "1:log-split-marker"});
    probe::LogListener listener(49999);
    ASSERT_NO_FATAL_FAILURE(fetchLog(listener));
    const std::string log = listener.all();
    ASSERT_GE(log.size(), 16u);
    EXPECT_EQ(log.substr(log.size() - 16), "END OF LOG FILE\n");
    for (const auto &block : listener.blocks())
        EXPECT_EQ(block.find("END OF LOG FILE\n"), std::string::npos) << "the marker arrived whole in one block";
}

TEST_F(SimLab, SentLogShowsTheBytesOfTheLatestLog)
{
    start({});
    // Before any log has been sent, the answer is an empty line followed by "ok".
    EXPECT_EQ(sim->control("sent-log 1"), (std::vector<std::string>{"", "ok"}));
    probe::LogListener listener(49999);
    ASSERT_NO_FATAL_FAILURE(fetchLog(listener));
    const std::optional<std::string> bytes = probe::sentLog(*sim, "1");
    ASSERT_TRUE(bytes) << "no bytes in the answer to sent-log";
    EXPECT_EQ(*bytes, listener.all());
}

TEST_F(SimLab, FaultLogFromAnotherAddress)
{
    // On the command line the fault's argument follows an '='.
    start({"--fault", "1:log-wrong-source=" + addresses[1]});
    probe::LogListener listener(49999);
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    ASSERT_FALSE(client.command("getlog|49999").empty());
    std::string peer;
    ASSERT_TRUE(listener.accept(10000, peer));
    // The peer text carries a port after the ':', which is cut off before comparing.
    EXPECT_EQ(peer.substr(0, peer.find(':')), addresses[1]);
}

TEST_F(SimLab, FaultFirmwareConnectionRefused)
{
    start();
    ASSERT_EQ(sim->control("fault 1 firmware-refuse").back(), "ok");
    UdpProbe socket("0.0.0.0", CommandPort);
    CommandClient client(socket, addresses[0], CommandPort, "Lobby");
    // The command is still answered normally; only the connection is refused.
    ASSERT_NE(client.command("firmware").find("firmware ok"), std::string::npos);
    EXPECT_TRUE(consoleShows("fault firmware-refuse"));
    EXPECT_EQ(probe::connectStream(addresses[0], 30998, 5000), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
}

// ------------------------------------------------------------------ robustness

TEST_F(SimLab, MalformedInputIsReportedAndIgnored)
{
    start();
    UdpProbe socket("0.0.0.0", CommandPort);
    UdpProbe discovery("0.0.0.0", DiscoveryPort, true);
    // The junk is: an empty datagram, 3000 bytes, a short binary line with '|' and a newline, 23
    // separators, and 32 bytes that form whole blocks.
    const std::vector<probe::Bytes> junk = {
        {},
        probe::Bytes(3000, 'x'),
        probe::Bytes{0x00, 0xff, 0x10, 0x7c, 0x7c, 0x0a},
        probe::Bytes(23, '|'),
        probe::Bytes(32, 0xa5),
    };
    for (const auto &bytes : junk) {
        // Each datagram goes to a plain device and to the encrypted one. Lengths that are not a
        // multiple of 16 then reach a device that expects blocks.
        socket.send(addresses[0], CommandPort, bytes);
        socket.send(addresses[1], CommandPort, bytes);
        discovery.send("255.255.255.255", DiscoveryPort, bytes);
        discovery.send(addresses[2], DiscoveryPort, bytes);
    }
    // A Change missing every required element, and then an unknown packet type.
    discovery.sendText("255.255.255.255", DiscoveryPort, "<XML><PacketType>Change</PacketType>\n</XML>\n");
    discovery.sendText("255.255.255.255", DiscoveryPort, "<XML><PacketType>Nonsense</PacketType>\n</XML>\n");

    EXPECT_TRUE(consoleShows("is too long"));
    EXPECT_TRUE(consoleShows("not whole 16-byte blocks"));
    EXPECT_TRUE(consoleShows("zero-length command datagram"));
    EXPECT_TRUE(consoleShows("not an <XML> packet"));
    EXPECT_TRUE(consoleShows("packet type \"Nonsense\""));
    // After all of it the simulator is still running, and every device still answers commands and
    // discovery.
    EXPECT_TRUE(sim->running());

    CommandClient plain(socket, addresses[0], CommandPort, "Lobby");
    EXPECT_EQ(plain.status().rfind("Lobby|open|", 0), 0u);
    CommandClient encrypted(socket, addresses[1], CommandPort, "Server Room", keyOf("2"));
    EXPECT_EQ(encrypted.status().rfind("Server Room|open|", 0), 0u);
    EXPECT_EQ(scan(discovery, 3).size(), 3u);
}

} // namespace
