// The scan against a scripted socket and a made-up adapter list: the
// adapters the Request goes out on, the adapter each device is remembered
// by, the report of a workstation with none, every step's report and failure box,
// which Responses make it into the table, the idle count, the order of the
// reports against the buttons and the list rebuild, the device rows, a Scan
// request while a scan runs, and the window going away during a scan.

#include <gtest/gtest.h>

#include "discovery/DeviceTable.h"
#include "discovery/Packets.h"
#include "discovery/Scanner.h"
#include "platform/System.h"
#include "support/FakeAdapters.h"
#include "support/ScanFakes.h"

namespace {

// Waits, ten seconds at most, until the scan thread has listed a device.
bool WaitForFirstDevice(const DeviceTable& table)
{
    // The deadline is fixed once, before the loop, so the whole wait stays under ten seconds
    // however many one-millisecond polls it takes; the scan thread appends to the table meanwhile,
    // and this thread only reads Count().
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (table.Count() == 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

using Kind = ReportCall::Kind;
// LocateMethod returns this value in every failing case below, and 0 when the exchange went
// through, whatever number of devices it found.
constexpr std::uint16_t Failure = 0xFFFF;
// Each report is recorded with the tag of the step that made it, and tests compare tags as well as
// texts, so these strings must match the reports exactly.
const char* const LocateTag = "<OVDsUtilDlg::LocateMethod()> ";
const char* const ThreadTag = "<OVDsUtilDlg::Locate_Thread()> ";
const char* const ScanTag = "<OVDsUtilDlg::OnButtonScan()> ";

// Every Scanner built on this fixture shares scanStop and scanIdleTicks with the sockets its
// factory makes, so a scripted socket can read and move the same flag and count that the scan
// uses.
class ScannerTest : public ::testing::Test {
protected:
    // Each scan takes the next script; a scan beyond them gets an empty one.
    std::shared_ptr<SocketScript> AddScript()
    {
        // Scripts are taken in the order they were added: the nth socket opened gets the nth
        // script.
        scripts.push_back(std::make_shared<SocketScript>());
        return scripts.back();
    }

    Scanner::SocketFactory Factory()
    {
        // The factory keeps its own count in socketsMade, so a test can check that a failing case
        // opened no socket or that a rescan opened a second one.
        return [this]() -> std::unique_ptr<BlockingDatagram> {
            // When the scripts run out, the socket gets a fresh empty script; with two scripts
            // added, the third socket opened gets an empty one.
            std::shared_ptr<SocketScript> script =
                socketsMade < scripts.size() ? scripts[socketsMade] : std::make_shared<SocketScript>();
            ++socketsMade;
            // The scripted socket is handed the stop flag and the idle count, so it can record the
            // count at each receive and let ticks pass as it answers.
            return std::make_unique<ScriptedDiscoverySocket>(script, scanStop, scanIdleTicks);
        };
    }

    // Lists the MAC addresses in table order, through a Reader, so the tests see the order the
    // scan appended devices in.
    std::vector<std::string> TableMacs() const
    {
        std::vector<std::string> macs;
        DeviceTable::Reader reader(table);
        while (auto device = reader.Next())
            macs.push_back(device->MacAddr);
        return macs;
    }

    // The scripts, indexed by the order in which sockets are opened; a test may trim this vector
    // to line a new script up with the next socket.
    std::vector<std::shared_ptr<SocketScript>> scripts;
    // Atomic because the scan thread opens sockets while the test thread reads the count.
    std::atomic<std::size_t> socketsMade{0};
    // Set by the socket, the window or a test to end the receive loop; the scan thread and the
    // test thread both read it.
    std::atomic<bool> scanStop{false};
    // The idle count of the scan; the tests below see it start at 100 on each scan and go back to
    // 100 on each new device.
    std::atomic<std::uint32_t> scanIdleTicks{0};
    RecordingReporter reporter;
    RecordingScanHost host{reporter};
    DeviceListWindow window;
    DeviceTable table;
    FakeAdapterQuery adapterQuery;
    // Declared last on purpose: members are built in declaration order, so everything the scanner
    // refers to, the factory's script vector and the adapter list included, exists before it is
    // constructed; the adapter choice is fixed here from the default fake list.
    Scanner scanner{reporter, host, window.list, table, scanStop, scanIdleTicks, Factory(),
                    AdapterChoice(adapterQuery.Query())};
};

// --- The discovery exchange ---

TEST_F(ScannerTest, NoDeviceAnswering)
{
    // The only script, used by the one socket this scan opens; it holds no datagrams.
    std::shared_ptr<SocketScript> script = AddScript();
    EXPECT_EQ(scanner.LocateMethod("VODevUdadud", 10004), 0);

    // With nothing answering, the exchange still reports every setup step as Ok and then reports
    // finding zero devices, in this order.
    EXPECT_EQ(reporter.ResultTexts(),
              (std::vector<std::string>{"Entry!", "Discovery Socket Create Ok!",
                                        "Discovery Set Socket Option BROADCAST Ok!",
                                        "Discovery Set Socket Option RECEIVE TIMEOUT Ok!",
                                        "Sent Discovery Packet Ok!", "Kill Discover Thread!",
                                        "Found 0 Devices!"}));
    // Every report of the exchange carries LocateMethod's tag, none the thread's.
    for (const ReportCall& call : reporter.Calls())
        EXPECT_EQ(call.tag, LocateTag) << call;
    EXPECT_EQ(reporter.Count(Kind::AskOperator), 0u);

    // The socket is bound to the wildcard address on the discovery port, with broadcast on and a
    // 1000 ms receive time-out.
    EXPECT_EQ(script->boundAddress, "0.0.0.0");
    EXPECT_EQ(script->boundPort, 10004);
    EXPECT_TRUE(script->broadcast);
    EXPECT_EQ(script->timeoutMs, 1000u);
    EXPECT_EQ(script->sentText, BuildRequest("VODevUdadud"));
    // The Request is 119 bytes; the SendShort case below has the send take 118, one byte short,
    // and that counts as a failure.
    EXPECT_EQ(script->sentText.size(), 119u);
    EXPECT_EQ(script->sentAddress, "255.255.255.255");
    EXPECT_EQ(script->sentPort, 10004);
    // A single receive, asking for 2048 bytes.
    EXPECT_EQ(script->receiveLengths, std::vector<int>{2048});
    EXPECT_TRUE(script->closed);
    EXPECT_TRUE(table.Count() == 0);
}

// --- The adapters ---

using namespace FakeAdapters;

// One row of the adapter table test: the adapters the workstation lists, the --interface value,
// and either the interface indexes the Request must go out on or the failure text.
struct AdapterCase {
    const char* name;
    std::vector<InterfaceAddress> adapters;
    std::string only;                       // --interface
    std::vector<unsigned> sentOn;           // the Request's adapters, in order
    // An empty text means the scan is expected to succeed and sentOn is checked; otherwise the
    // failure path is checked instead.
    std::string noAdapterText;              // "" when the scan works
};

// The Request goes out once on every interface that is up, can broadcast
// and is not the loopback (only the named one with --interface), however
// many addresses it holds and whatever their labels, and never by the
// routes; with none, the scan fails with its own report and opens no
// socket.
TEST_F(ScannerTest, TheRequestGoesOutOnEveryUsableAdapter)
{
    // The failure text for a workstation with no usable adapter when no --interface was given.
    const std::string none = "No Network Adapter Can Broadcast!";
    // eth1 and eth1Second share interface index 4: two addresses on one interface, which must
    // still get one send.
    const InterfaceAddress wlan0 = Up(3, "wlan0", "10.1.2.3");
    const InterfaceAddress eth1 = Up(4, "eth1", "198.18.0.1");
    const InterfaceAddress eth1Second = Up(4, "eth1", "198.18.0.9");
    // sentOn follows the order in which interfaces first appear; with a labelled eth1 first, then
    // its second address, then wlan0, the sends go out on 4 and then on 3.
    const std::vector<AdapterCase> cases = {
        {"one link", One(), "", {LabIndex}, ""},
        {"two links", {Loopback(), wlan0, eth1}, "", {3, 4}, ""},
        {"an interface with two addresses is used once", {eth1, eth1Second}, "", {4}, ""},
        {"an interface with a labelled second address is used once",
         {eth1, Labelled(eth1Second, "eth1:0")}, "", {4}, ""},
        {"an interface whose first address is labelled is used once",
         {Labelled(eth1, "eth1:0"), eth1Second, wlan0}, "", {4, 3}, ""},
        {"down and unable to broadcast are left out",
         {Down(2, "eth0", "192.0.2.1"), NoBroadcast(7, "tun0", "10.8.0.2"), eth1}, "", {4}, ""},
        {"--interface picks its adapter", {wlan0, eth1}, "eth1", {4}, ""},
        {"--interface names an address's label", {wlan0, eth1, Labelled(eth1Second, "eth1:0")},
         "eth1:0", {4}, ""},
        {"--interface names the interface of a labelled first address",
         {wlan0, Labelled(eth1, "eth1:0")}, "eth1", {4}, ""},
        {"no adapter at all", {}, "", {}, none},
        {"loopback only", {Loopback()}, "", {}, none},
        {"down only", {Down(4, "eth1", "198.18.0.1")}, "", {}, none},
        {"no broadcast only", {NoBroadcast(7, "tun0", "10.8.0.2")}, "", {}, none},
        {"--interface names a missing adapter", One(), "eth7", {},
         "Network Adapter eth7 Is Missing, Down Or Cannot Broadcast!"},
        {"--interface names a label no address has", {eth1, Labelled(eth1Second, "eth1:0")},
         "eth1:1", {}, "Network Adapter eth1:1 Is Missing, Down Or Cannot Broadcast!"},
        {"--interface names a down adapter", {wlan0, Down(4, "eth1", "198.18.0.1")}, "eth1", {},
         "Network Adapter eth1 Is Missing, Down Or Cannot Broadcast!"},
    };
    // Each case builds its own Scanner, since the adapter choice is taken once, when a Scanner is
    // constructed.
    for (const AdapterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so ResultTexts holds only this case's reports.
        reporter.Clear();
        adapterQuery.Set(c.adapters);
        Scanner limited{reporter, host, window.list, table, scanStop, scanIdleTicks, Factory(),
                        AdapterChoice(adapterQuery.Query(), c.only)};
        // Remembered so a failing case can show that the scan opened no socket.
        const std::size_t socketsBefore = socketsMade;
        std::shared_ptr<SocketScript> script = std::make_shared<SocketScript>();
        // A failing case adds a script that no socket takes; trimming to socketsMade drops it, so
        // the new script sits at the index the next socket will use.
        scripts.resize(socketsMade);
        scripts.push_back(script);

        const std::uint16_t result = limited.LocateMethod("VODevUdadud", 10004);
        if (c.noAdapterText.empty()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(script->sentAdapters, c.sentOn);
            // Every send went out per adapter; none was left to the routing table.
            EXPECT_EQ(script->routedSends, 0);
            EXPECT_EQ(script->sentText, BuildRequest("VODevUdadud"));
            EXPECT_EQ(script->sentAddress, "255.255.255.255");
            EXPECT_EQ(reporter.Count(Kind::AskOperator), 0u);
            continue;
        }
        // On failure only "Entry!" and the adapter text are reported, and the operator is asked
        // once, with the same text and LocateTag.
        EXPECT_EQ(result, Failure);
        EXPECT_EQ(socketsMade, socketsBefore) << "no socket is opened without an adapter";
        EXPECT_EQ(reporter.ResultTexts(), (std::vector<std::string>{"Entry!", c.noAdapterText}));
        EXPECT_EQ(reporter.Calls(Kind::AskOperator),
                  std::vector<ReportCall>{ReportCall::Ask(LocateTag, c.noAdapterText,
                                                          "NO NETWORK ADAPTER", Mb::IconError)});
    }
}

// Each device is remembered with the adapter its Response came in on; a
// Response on an adapter the scan does not use is not listed.
TEST_F(ScannerTest, EachDeviceKeepsTheAdapterItAnsweredOn)
{
    // Three usable adapters, at interface indexes 3, 4 and 5.
    adapterQuery.Set({Up(3, "wlan0", "10.1.2.3"), Up(4, "eth1", "198.18.0.1"),
                      Up(5, "eth2", "198.20.0.1")});
    ResponseText office, lab, other;
    office.macAddr = "00:1a:2b:00:00:0a";
    lab.macAddr = "00:1a:2b:00:00:0b";
    other.macAddr = "00:1a:2b:00:00:0c";
    std::shared_ptr<SocketScript> script = AddScript();
    // The three devices differ only in their MAC addresses, so the table lists each one once.
    script->datagrams = {office.Text(), lab.Text(), other.Text()};
    // 9: an adapter the workstation does not list (one that came up since).
    script->arrivalAdapters = {3, 4, 9};

    ASSERT_EQ(scanner.LocateMethod("VODevUdadud", 10004), 0);
    // The third Response, arriving on index 9, is not listed; the other two keep the order they
    // came in.
    ASSERT_EQ(TableMacs(), (std::vector<std::string>{office.macAddr, lab.macAddr}));
    // Adapter holds the interface index the Response arrived on, not the index the Request went
    // out on.
    EXPECT_EQ(table.At(0)->Adapter, 3u);
    EXPECT_EQ(table.At(1)->Adapter, 4u);

    // Limited to eth1, the device answering on wlan0 is left out.
    Scanner limited{reporter, host, window.list, table, scanStop, scanIdleTicks, Factory(),
                    AdapterChoice(adapterQuery.Query(), "eth1")};
    // The table is emptied and the flag cleared, because a set scanStop skips the receive loop, as
    // AStopAlreadySetSkipsTheReceiveLoop shows.
    table.Empty();
    scanStop = false;
    script = AddScript();
    script->datagrams = {office.Text(), lab.Text()};
    script->arrivalAdapters = {3, 4};
    ASSERT_EQ(limited.LocateMethod("VODevUdadud", 10004), 0);
    ASSERT_EQ(TableMacs(), std::vector<std::string>{lab.macAddr});
    EXPECT_EQ(table.At(0)->Adapter, 4u);
    // The count in the report is of the devices listed, so the one left out is not counted.
    EXPECT_EQ(reporter.LastResultText(), "Found 1 Devices!");
}

// The system tells the interface a Response came in on, never the label of
// an address: a device answering on an interface with labelled addresses
// is listed, whichever of its names --interface gave.
TEST_F(ScannerTest, AResponseOnAnInterfaceWithLabelledAddressesIsListed)
{
    // Both of eth1's addresses are on index 4; wlan0 is on 3.
    const InterfaceAddress eth1 = Up(4, "eth1", "198.18.0.1");
    const InterfaceAddress eth1Second = Up(4, "eth1", "198.18.0.9");
    const InterfaceAddress wlan0 = Up(3, "wlan0", "10.1.2.3");
    struct Case {
        const char* name;
        std::vector<InterfaceAddress> adapters;
        std::string only;
    };
    // Whether the label sits on the first or the second address, and whether --interface names the
    // label or the interface, the Response on index 4 must be listed.
    const std::vector<Case> cases = {
        {"a labelled second address", {eth1, Labelled(eth1Second, "eth1:0")}, ""},
        {"a labelled first address", {Labelled(eth1, "eth1:0"), wlan0}, ""},
        {"--interface names the label", {wlan0, eth1, Labelled(eth1Second, "eth1:0")}, "eth1:0"},
        {"--interface names the interface of a labelled first address",
         {Labelled(eth1, "eth1:0"), wlan0}, "eth1"},
        {"--interface names a labelled first address", {Labelled(eth1, "eth1:0"), wlan0},
         "eth1:0"},
    };
    ResponseText device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reporter.Clear();
        // The table and the flag are reset for each case, since every case lists the same device.
        table.Empty();
        scanStop = false;
        adapterQuery.Set(c.adapters);
        Scanner limited{reporter, host, window.list, table, scanStop, scanIdleTicks, Factory(),
                        AdapterChoice(adapterQuery.Query(), c.only)};
        std::shared_ptr<SocketScript> script = AddScript();
        script->datagrams = {device.Text()};
        // Every Response in these cases arrives on index 4, the interface with the labelled
        // addresses.
        script->arrivalAdapters = {4};

        ASSERT_EQ(limited.LocateMethod("VODevUdadud", 10004), 0);
        // Index 4 gets one send, even though it holds two addresses.
        EXPECT_EQ(std::count(script->sentAdapters.begin(), script->sentAdapters.end(), 4u), 1);
        ASSERT_EQ(TableMacs(), std::vector<std::string>{device.macAddr});
        EXPECT_EQ(table.At(0)->Adapter, 4u);
        EXPECT_EQ(reporter.LastResultText(), "Found 1 Devices!");
    }
}

// The Request counts as sent when it went out whole on one adapter at
// least; in Verbose mode one line per adapter tells where it went, by the
// interface's name and first address.
TEST_F(ScannerTest, ASendFailsOnlyWhenNoAdapterTookTheRequest)
{
    adapterQuery.Set({Up(3, "wlan0", "10.1.2.3"), Labelled(Up(4, "eth1", "198.18.0.1"), "eth1:0"),
                      Up(4, "eth1", "198.18.0.9")});
    struct Case {
        const char* name;
        // The interface indexes whose sends the script refuses.
        std::vector<unsigned> failsOn;
        int mode;
        std::vector<std::string> sendLines;  // result texts between the time-out and the end
        bool fails;
    };
    // The send fails only when both adapters refuse; in Friendly mode a single refusal leaves no
    // trace in the reports.
    const std::vector<Case> cases = {
        {"friendly, both taken", {}, Friendly, {"Sent Discovery Packet Ok!"}, false},
        {"verbose, both taken", {}, Verbose,
         {"Sent Discovery Packet On wlan0 10.1.2.3!", "Sent Discovery Packet On eth1 198.18.0.1!",
          "Sent Discovery Packet Ok!"},
         false},
        {"verbose, one refused", {3}, Verbose,
         {"Send Discovery Packet Failed On wlan0 10.1.2.3!",
          "Sent Discovery Packet On eth1 198.18.0.1!", "Sent Discovery Packet Ok!"},
         false},
        {"friendly, one refused", {4}, Friendly, {"Sent Discovery Packet Ok!"}, false},
        {"friendly, both refused", {3, 4}, Friendly, {"Send Discovery Packet Failed!"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reporter.Clear();
        // The host's message mode decides between Friendly and Verbose reporting.
        host.messageMode = c.mode;
        std::shared_ptr<SocketScript> script = AddScript();
        script->sendFailsOn = c.failsOn;

        EXPECT_EQ(scanner.LocateMethod("VODevUdadud", 10004), c.fails ? Failure : 0);
        const std::vector<std::string> results = reporter.ResultTexts();
        // The send reports start right after the receive time-out report, so the slice begins
        // there.
        const auto timeoutOk = std::find(results.begin(), results.end(),
                                         "Discovery Set Socket Option RECEIVE TIMEOUT Ok!");
        ASSERT_NE(timeoutOk, results.end());
        // The slice is cut to the results actually left, so a short run compares unequal instead
        // of reading past the end; with two results left and three lines expected, two are
        // compared and the case fails.
        const std::vector<std::string> lines(timeoutOk + 1, timeoutOk + 1 + std::min<std::ptrdiff_t>(
                                                                 c.sendLines.size(), results.end() - timeoutOk - 1));
        EXPECT_EQ(lines, c.sendLines);
        // Both adapters are tried in list order, even when the first one refuses.
        EXPECT_EQ(script->sentAdapters, (std::vector<unsigned>{3, 4}));
        EXPECT_EQ(reporter.Count(Kind::AskOperator), c.fails ? 1u : 0u);
    }
}

// One failing step of the exchange: arrange makes the script fail it, results are the reports up
// to the failure, box is the single question to the operator, and closed tells whether a socket
// exists to be closed, which is false only when opening fails.
struct StepFailure {
    const char* name;
    void (*arrange)(SocketScript&);
    std::vector<std::string> results;
    ReportCall box;
    bool closed;
};

class ScannerStepFailure : public ScannerTest, public ::testing::WithParamInterface<StepFailure> {};

TEST_P(ScannerStepFailure, ReportsTheStepAndFails)
{
    // Each instance gets its own fixture, and so a fresh script and reporter.
    const StepFailure& step = GetParam();
    std::shared_ptr<SocketScript> script = AddScript();
    step.arrange(*script);

    EXPECT_EQ(scanner.LocateMethod("VODevUdadud", 10004), Failure);
    EXPECT_EQ(reporter.ResultTexts(), step.results);
    EXPECT_EQ(reporter.Calls(Kind::AskOperator), std::vector<ReportCall>{step.box});
    EXPECT_EQ(script->closed, step.closed);
    // The exchange stops at the failed step, so no receive is ever made.
    EXPECT_TRUE(script->receiveLengths.empty());
}

// The lambda names each instance after its step, so a failing run shows which step it was.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, ScannerStepFailure,
    ::testing::Values(
        StepFailure{"Open", [](SocketScript& s) { s.openFails = true; },
                    {"Entry!", "Error Creating Discovery Socket!"},
                    ReportCall::Ask(LocateTag, "Error Creating Socket!", "CREATE SOCKET ERROR",
                                    Mb::IconError),
                    false},
        StepFailure{"Bind", [](SocketScript& s) { s.bindFails = true; },
                    {"Entry!", "Discovery Socket Create Ok!", "Discovery Socket Bind Failed!"},
                    ReportCall::Ask(LocateTag, "Socket Bind Failed!", "SOCKET ERROR",
                                    Mb::IconError),
                    true},
        StepFailure{"Broadcast", [](SocketScript& s) { s.broadcastFails = true; },
                    {"Entry!", "Discovery Socket Create Ok!",
                     "Discovery Set Socket Option BROADCAST Failed!"},
                    ReportCall::Ask(LocateTag, "Set Socket Option BROADCAST Failed!",
                                    "SOCKET OPTION BROADCAST ERROR", Mb::IconError),
                    true},
        StepFailure{"ReceiveTimeout", [](SocketScript& s) { s.timeoutFails = true; },
                    {"Entry!", "Discovery Socket Create Ok!",
                     "Discovery Set Socket Option BROADCAST Ok!",
                     "Discovery Set Socket Option RECEIVE TIMEOUT Failed!"},
                    ReportCall::Ask(LocateTag, "Set Socket Option RECEIVE TIMEOUT Failed!",
                                    "SOCKET OPTION RX TIMEOUT ERROR", Mb::IconError),
                    true},
        StepFailure{"SendShort", [](SocketScript& s) { s.sendResult = 118; },
                    {"Entry!", "Discovery Socket Create Ok!",
                     "Discovery Set Socket Option BROADCAST Ok!",
                     "Discovery Set Socket Option RECEIVE TIMEOUT Ok!",
                     "Send Discovery Packet Failed!"},
                    ReportCall::Ask("<OVDsUtilDlg::LocateMethod()>  ",
                                    "Send Discovery Packet Failed!", "DISCOVER SEND SOCKET ERROR",
                                    Mb::IconError),
                    true},
        StepFailure{"SendError", [](SocketScript& s) { s.sendResult = -1; },
                    {"Entry!", "Discovery Socket Create Ok!",
                     "Discovery Set Socket Option BROADCAST Ok!",
                     "Discovery Set Socket Option RECEIVE TIMEOUT Ok!",
                     "Send Discovery Packet Failed!"},
                    ReportCall::Ask("<OVDsUtilDlg::LocateMethod()>  ",
                                    "Send Discovery Packet Failed!", "DISCOVER SEND SOCKET ERROR",
                                    Mb::IconError),
                    true}),
    [](const ::testing::TestParamInfo<StepFailure>& info) { return info.param.name; });

TEST_F(ScannerTest, KeepsOnlyAcceptableResponsesOfNewDevices)
{
    // Each ResponseText below differs from the default in one field only, so each one tests a
    // single rule.
    std::shared_ptr<SocketScript> script = AddScript();
    ResponseText first;
    ResponseText crLf;
    crLf.macAddr = "00:1a:2b:00:00:02";
    crLf.lineEnd = "\r\n";
    ResponseText sameMac;
    sameMac.serialNum = "SN000099";
    ResponseText otherProduct;
    otherProduct.macAddr = "00:1a:2b:00:00:03";
    otherProduct.productName = "VODevOther";
    ResponseText otherType;
    otherType.macAddr = "00:1a:2b:00:00:04";
    otherType.productType = "GateLock";
    ResponseText noAddress;
    noAddress.macAddr = "00:1a:2b:00:00:05";
    noAddress.leaveOut = "IPAddr";
    ResponseText upperCaseMac;
    upperCaseMac.macAddr = "00:1A:2B:00:00:01";
    ResponseText second;
    second.macAddr = "00:1a:2b:00:00:06";
    second.serialNum = "SN000006";

    // The script plays back the scan's own Request, a time-out, and an empty datagram among the
    // Responses; none of these adds a row.
    script->datagrams = {BuildRequest("VODevUdadud"), first.Text(), crLf.Text(), std::nullopt,
                         sameMac.Text(), otherProduct.Text(), otherType.Text(),
                         noAddress.Text(), std::string(), upperCaseMac.Text(), second.Text()};

    EXPECT_EQ(scanner.LocateMethod("VODevUdadud", 10004), 0);
    // Only three devices are kept: MACs are compared as written, so the upper-case form counts as
    // new, while the CR LF Response, the other product, the other type and the Response without
    // IPAddr are dropped.
    EXPECT_EQ(TableMacs(), (std::vector<std::string>{"00:1a:2b:00:00:01", "00:1A:2B:00:00:01",
                                                     "00:1a:2b:00:00:06"}));
    // Of two Responses with the same MAC, the first is kept; sameMac's serial number does not
    // replace it.
    EXPECT_EQ(table.At(0)->SerialNum, "SN000001");
    EXPECT_EQ(reporter.LastResultText(), "Found 3 Devices!");
    EXPECT_EQ(reporter.Count(Kind::AskOperator), 0u);
}

TEST_F(ScannerTest, TheWitnessSeesEveryAcceptedResponseWithTheAddressItCameFrom)
{
    std::shared_ptr<SocketScript> script = AddScript();
    ResponseText first;
    ResponseText sameMac;
    // The same MAC as first, but another IP address.
    sameMac.ipAddr = "198.18.1.9";
    ResponseText otherProduct;
    otherProduct.macAddr = "00:1a:2b:00:00:03";
    otherProduct.productName = "VODevOther";
    script->datagrams = {first.Text(), otherProduct.Text(), sameMac.Text(), first.Text()};
    // Each datagram's sender address, paired with it by position.
    script->sources = {"198.18.1.1", "198.18.1.3", "198.18.1.9", "198.18.1.7"};
    std::vector<std::string> seen;
    // The witness is called for every accepted Response, a repeat of a known MAC included, and
    // gets the sender's address; otherProduct is never passed to it.
    scanner.SetResponseWitness([&](const DeviceRecord& device, const std::string& source) {
        seen.push_back(device.IPAddr + " from " + source);
        return true;
    });

    EXPECT_EQ(scanner.LocateMethod("VODevUdadud", 10004), 0);
    // The IP address in a Response and the address it came from can differ, as the last entry
    // shows.
    EXPECT_EQ(seen, (std::vector<std::string>{"198.18.1.1 from 198.18.1.1",
                                              "198.18.1.9 from 198.18.1.9",
                                              "198.18.1.1 from 198.18.1.7"}));
    // The table still keeps one device per MAC address.
    EXPECT_EQ(TableMacs(), std::vector<std::string>{"00:1a:2b:00:00:01"});
}

// A Response the witness leaves out is as if it never came: the table does
// not get it, and it neither counts as found nor keeps the scan going.
TEST_F(ScannerTest, AResponseTheWitnessLeavesOutIsNeitherListedNorArmsTheIdleCount)
{
    std::shared_ptr<SocketScript> script = AddScript();
    // Each receive lets 10 ticks of the idle count pass.
    script->ticksPerReceive = 10;
    ResponseText kept;
    ResponseText leftOut;
    leftOut.macAddr = "00:1a:2b:00:00:02";
    ResponseText later;
    later.macAddr = "00:1a:2b:00:00:03";
    script->datagrams = {kept.Text(), leftOut.Text(), leftOut.Text(), later.Text()};
    // Returning false leaves a Response out; here that is every Response from leftOut's MAC.
    scanner.SetResponseWitness([&](const DeviceRecord& device, const std::string&) {
        return device.MacAddr != leftOut.macAddr;
    });

    EXPECT_EQ(scanner.LocateMethod("VODevUdadud", 10004), 0);
    EXPECT_EQ(TableMacs(), (std::vector<std::string>{kept.macAddr, later.macAddr}));
    // Traced: receive 1 begins at 100 and gets kept, so the count goes back to 100; receives 2 and
    // 3 get leftOut, so the count goes to 90 and then 80; receive 4 gets later, a new device, so
    // it is back at 100 when receive 5 begins.
    EXPECT_EQ(script->idleTicksAtReceive, (std::vector<std::uint32_t>{100, 100, 90, 80, 100}));
    EXPECT_EQ(reporter.LastResultText(), "Found 2 Devices!");
}

TEST_F(ScannerTest, OnlyANewDeviceArmsTheIdleCountAgain)
{
    std::shared_ptr<SocketScript> script = AddScript();
    script->ticksPerReceive = 10;
    ResponseText a;
    ResponseText b;
    b.macAddr = "00:1a:2b:00:00:02";
    ResponseText other;
    other.productType = "GateLock";
    other.macAddr = "00:1a:2b:00:00:03";
    // Traced with 10 ticks a receive: a arms the count at 100; the repeat of a takes it to 90, the
    // rejected type to 80 and the time-out to 70; b, a new device, brings it back to 100.
    script->datagrams = {a.Text(), a.Text(), other.Text(), std::nullopt, b.Text()};
    // Overwritten when the scan starts, so the first receive still sees 100.
    scanIdleTicks = 7;  // left from before: the scan starts it afresh

    EXPECT_EQ(scanner.LocateMethod("VODevUdadud", 10004), 0);
    // The count as each receive begins; every receive lets 10 ticks pass.
    EXPECT_EQ(script->idleTicksAtReceive,
              (std::vector<std::uint32_t>{100, 100, 90, 80, 70, 100}));
}

TEST_F(ScannerTest, TheIdleCountRunningOutEndsTheScan)
{
    std::shared_ptr<SocketScript> script = AddScript();
    // At 40 ticks a receive, time-outs after the count is re-armed leave 60, then 20, and the
    // third one runs it out.
    script->ticksPerReceive = 40;
    // With this set, the script waits instead of ending the scan when it has nothing to give.
    script->waitWhenEmpty = true;
    ResponseText a;
    ResponseText late;
    late.macAddr = "00:1a:2b:00:00:02";
    // Three time-outs bring the count from 100 to 0; the late device is
    // never read.
    script->datagrams = {a.Text(), std::nullopt, std::nullopt, std::nullopt, late.Text()};

    EXPECT_EQ(scanner.LocateMethod("VODevUdadud", 10004), 0);
    // Running out of the idle count is what set the stop flag.
    EXPECT_TRUE(scanStop);
    EXPECT_EQ(TableMacs(), std::vector<std::string>{"00:1a:2b:00:00:01"});
    // One datagram is left in the script: the late Response, never received.
    EXPECT_EQ(script->datagrams.size(), 1u);
}

TEST_F(ScannerTest, AStopAlreadySetSkipsTheReceiveLoop)
{
    std::shared_ptr<SocketScript> script = AddScript();
    script->datagrams = {ResponseText().Text()};
    // Set before the scan starts, as a stop left over from earlier would be.
    scanStop = true;

    EXPECT_EQ(scanner.LocateMethod("VODevUdadud", 10004), 0);
    // No receive was made, yet the exchange still ends normally and reports zero devices.
    EXPECT_TRUE(script->receiveLengths.empty());
    EXPECT_EQ(reporter.LastResultText(), "Found 0 Devices!");
}

TEST_F(ScannerTest, AResponseFillingTheWholeReceiveBufferIsRead)
{
    std::shared_ptr<SocketScript> script = AddScript();
    // Long values, each short enough for the 512-byte tag value buffer.
    ResponseText padded;
    // The bytes still missing to reach 2048; each value is grown to at most 511 characters, so a
    // 10-character value can take 501 more.
    std::size_t missing = 2048 - padded.Text().size();
    for (std::string* value : {&padded.vendorName, &padded.devName, &padded.firmWareVer,
                               &padded.dhcp}) {
        const std::size_t more = std::min<std::size_t>(missing, 511 - value->size());
        value->append(more, 'n');
        missing -= more;
    }
    // Exactly the 2048 bytes a receive asks for, so this Response fills the buffer.
    ASSERT_EQ(padded.Text().size(), 2048u);
    ResponseText beyond = padded;
    beyond.macAddr = "00:1a:2b:00:00:02";
    // 2049 bytes: this Response does not fit in one receive and is not listed.
    beyond.devName += "n";  // one byte more than a receive takes
    script->datagrams = {padded.Text(), beyond.Text()};

    EXPECT_EQ(scanner.LocateMethod("VODevUdadud", 10004), 0);
    EXPECT_EQ(TableMacs(), std::vector<std::string>{"00:1a:2b:00:00:01"});
}

TEST_F(ScannerTest, AsksForALargeReceiveBuffer)
{
    std::shared_ptr<SocketScript> script = AddScript();
    EXPECT_EQ(scanner.LocateMethod("VODevUdadud", 10004), 0);
    // 4 MiB, asked for on the socket.
    EXPECT_EQ(script->receiveBufferBytes, 4 * 1024 * 1024);
}

// --- The device rows ---

TEST_F(ScannerTest, ADeviceRowShowsTheDiscoveryPortWhateverTheCommandPort)
{
    // The command port in the Response is 50000, yet the row shows the discovery port 10004.
    ParsedResponse parsed = ParseResponse([] {
        ResponseText text;
        text.cmdPort = "50000";
        return text.Text();
    }());
    ASSERT_TRUE(parsed.accepted);
    scanner.AddDeviceRow(parsed.record);
    // A row is tab-separated: product type, address and discovery port, MAC, serial number, device
    // name and firmware, with a trailing tab.
    EXPECT_EQ(window.Rows(), std::vector<std::string>{
                                 "DoorLock\t198.18.1.1:10004\t00:1a:2b:00:00:01\tSN000001\t"
                                 "Front Door\t1.1.3.1\t"});
}

TEST_F(ScannerTest, ARowLongerThanTheFormattingBufferIsCutTo255Characters)
{
    // A row of more than 800 characters.
    DeviceRecord device = ParseResponse(ResponseText().Text()).record;
    device.DevName = std::string(300, 'd');
    device.FirmWareVer = std::string(511, 'f');
    scanner.AddDeviceRow(device);

    const std::string whole = "DoorLock\t198.18.1.1:10004\t00:1a:2b:00:00:01\tSN000001\t" +
                              device.DevName + "\t" + device.FirmWareVer + "\t";
    // Only the first 255 characters of the row are kept.
    EXPECT_EQ(window.Rows(), std::vector<std::string>{whole.substr(0, 255)});
}

TEST_F(ScannerTest, ALineBreakInAValueKeepsTheDeviceOnOneRow)
{
    DeviceRecord first = ParseResponse(ResponseText().Text()).record;
    // Each line-break character becomes a space, so "\r\n" gives the two spaces in "Front  Door".
    first.DevName = "Front\r\nDoor";
    first.FirmWareVer = "1.1\n";
    DeviceRecord second = first;
    second.MacAddr = "00:1a:2b:00:00:02";
    second.DevName = "Back Door";
    // Appended directly, without a scan, so the list is built only from the table.
    table.Append(first);
    table.Append(second);

    scanner.ShowDeviceList();
    const std::vector<std::string> rows = window.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "DoorLock\t198.18.1.1:10004\t00:1a:2b:00:00:01\tSN000001\tFront  Door\t"
                       "1.1 \t");
    EXPECT_NE(rows[1].find("Back Door"), std::string::npos);
}

TEST_F(ScannerTest, ShowDeviceListRebuildsTheListInTableOrderAndSelectsTheLastRow)
{
    // A row left from before, which the rebuild must clear.
    window.list.Write(1, "%s", "left over");
    for (int n = 1; n <= 3; ++n) {
        ResponseText text;
        // Single-digit n keeps every MAC 17 characters long.
        text.macAddr = "00:1a:2b:00:00:0" + std::to_string(n);
        text.ipAddr = "198.18.1." + std::to_string(n);
        table.Append(ParseResponse(text.Text()).record);
    }
    scanner.ShowDeviceList();
    const std::vector<std::string> rows = window.Rows();
    ASSERT_EQ(rows.size(), 3u);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(rows[n - 1].substr(0, 43), "DoorLock\t198.18.1." + std::to_string(n) +
                                                  ":10004\t00:1a:2b:00:00:0" + std::to_string(n))
            << n;
    // The last of the three rows, at index 2, is selected.
    EXPECT_EQ(window.ListGetCurSel(DeviceListWindow::ListId), 2);
}

// --- The scan thread ---

TEST_F(ScannerTest, AScanReportsInOrderAndListsTheDevices)
{
    std::shared_ptr<SocketScript> script = AddScript();
    ResponseText a;
    ResponseText b;
    b.macAddr = "00:1a:2b:00:00:02";
    b.ipAddr = "198.18.1.2";
    script->datagrams = {a.Text(), b.Text()};
    // A record from an earlier scan with the default MAC, the same as a's; the window below also
    // keeps an old row.
    table.Append(ParseResponse(ResponseText().Text()).record);  // from an earlier scan
    window.list.Write(1, "%s", "row of an earlier scan");

    // OnButtonScan starts the scan thread and returns at once, so IsScanning is already true.
    scanner.OnButtonScan();
    EXPECT_TRUE(scanner.IsScanning());
    // The thread queues two calls, the list rebuild and the end of the scan; running them here on
    // the test thread is what ends IsScanning.
    ASSERT_TRUE(host.WaitForQueuedCalls(2));
    host.RunQueuedCalls();
    EXPECT_FALSE(scanner.IsScanning());

    // The button reports first under its own tag, then the thread under its tag, then the exchange
    // under LocateMethod's tag, and the thread reports last.
    const std::vector<ReportCall> expected = {
        ReportCall::Status(ScanTag, "Scanning For Devices!"),
        ReportCall::Result(" ", " "),
        ReportCall::Status(ThreadTag, "Scanning For Devices!"),
        ReportCall::Result(ThreadTag, "Scanning For Devices!"),
        ReportCall::Result(LocateTag, "Entry!"),
        ReportCall::Result(LocateTag, "Discovery Socket Create Ok!"),
        ReportCall::Result(LocateTag, "Discovery Set Socket Option BROADCAST Ok!"),
        ReportCall::Result(LocateTag, "Discovery Set Socket Option RECEIVE TIMEOUT Ok!"),
        ReportCall::Result(LocateTag, "Sent Discovery Packet Ok!"),
        ReportCall::Result(LocateTag, "Kill Discover Thread!"),
        ReportCall::Result(LocateTag, "Found 2 Devices!"),
        ReportCall::Result(ThreadTag, "Scan Successful!"),
        ReportCall::Status(ThreadTag, "Scan Complete!"),
    };
    EXPECT_EQ(reporter.Calls(), expected);
    // The list rebuild is queued before "Scan Successful!", the buttons come
    // back after it, and the end of the scan is the thread's last act.
    EXPECT_EQ(host.Events(), (std::vector<RecordingScanHost::Event>{{"DisableButtons", 4},
                                                                     {"queued call", 11},
                                                                     {"EnableButtons", 12},
                                                                     {"queued call", 13}}));
    EXPECT_EQ(TableMacs(), (std::vector<std::string>{"00:1a:2b:00:00:01", "00:1a:2b:00:00:02"}));
    const std::vector<std::string> rows = window.Rows();
    ASSERT_EQ(rows.size(), 2u);
    // The rebuilt list replaces the old row with the two devices found.
    EXPECT_EQ(rows[1].substr(0, 28), "DoorLock\t198.18.1.2:10004\t00");
}

TEST_F(ScannerTest, AFailedScanLeavesTheListEmpty)
{
    std::shared_ptr<SocketScript> script = AddScript();
    // The exchange fails at bind, so the scan fails.
    script->bindFails = true;
    window.list.Write(1, "%s", "row of an earlier scan");

    scanner.OnButtonScan();
    // Only one call is queued, the end of the scan; no list rebuild is queued on failure.
    ASSERT_TRUE(host.WaitForQueuedCalls(1));
    host.RunQueuedCalls();

    const std::vector<std::string> results = reporter.ResultTexts();
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results[results.size() - 2], "Discovery Socket Bind Failed!");
    // The thread adds its own failure report after the exchange's.
    EXPECT_EQ(results.back(), "Scan Failure!");
    EXPECT_EQ(reporter.LastStatusText(), "Scan Complete!");
    EXPECT_EQ(host.Events().back().what, "queued call");
    EXPECT_EQ(host.Events()[host.Events().size() - 2].what, "EnableButtons");
    // The earlier row is gone and no new one is added.
    EXPECT_TRUE(window.Rows().empty());
    EXPECT_FALSE(scanner.IsScanning());
}

TEST_F(ScannerTest, AScanRequestDuringAScanWaitsForItAndThenScansAgain)
{
    std::shared_ptr<SocketScript> first = AddScript();
    first->datagrams = {ResponseText().Text()};
    // The first scan keeps receiving until something sets the stop flag.
    first->waitWhenEmpty = true;
    std::shared_ptr<SocketScript> second = AddScript();
    ResponseText other;
    other.macAddr = "00:1a:2b:00:00:02";
    second->datagrams = {other.Text()};

    scanner.OnButtonScan();
    ASSERT_TRUE(WaitForFirstDevice(table)) << "the scan listed no device";
    // The second click must add no report, which this count checks.
    const std::size_t reportsBefore = reporter.Count();

    // The menu item, or a rescan, while the first scan still receives.
    scanner.OnButtonScan();
    // The click only marks a rescan: the table, the reports and the socket count stay as they
    // were.
    EXPECT_TRUE(scanner.IsRescanPending());
    EXPECT_EQ(TableMacs(), std::vector<std::string>{"00:1a:2b:00:00:01"});
    EXPECT_EQ(reporter.Count(), reportsBefore);
    EXPECT_EQ(socketsMade, 1u);

    // Setting the flag here stands in for the main timer running out.
    scanStop = true;  // the main timer runs out
    ASSERT_TRUE(host.WaitForQueuedCalls(2));
    // Running the first scan's queued calls lists its device, then starts the pending scan.
    host.RunQueuedCalls();
    // The first scan's devices were listed, then the second scan began.
    EXPECT_TRUE(scanner.IsScanning());
    EXPECT_FALSE(scanner.IsRescanPending());

    ASSERT_TRUE(host.WaitForQueuedCalls(4));
    // The second scan opened its own socket.
    EXPECT_EQ(socketsMade, 2u);
    host.RunQueuedCalls();
    EXPECT_FALSE(scanner.IsScanning());
    // Only the second scan's device remains: each scan starts from an empty table.
    EXPECT_EQ(TableMacs(), std::vector<std::string>{"00:1a:2b:00:00:02"});
    ASSERT_EQ(window.Rows().size(), 1u);
    EXPECT_NE(window.Rows()[0].find("00:1a:2b:00:00:02"), std::string::npos);
    // Each scan gives two "Scanning" reports, one from the button and one from the thread, and one
    // "Scan Complete!".
    EXPECT_EQ(reporter.StatusTexts(),
              (std::vector<std::string>{"Scanning For Devices!", "Scanning For Devices!",
                                        "Scan Complete!", "Scanning For Devices!",
                                        "Scanning For Devices!", "Scan Complete!"}));
}

TEST_F(ScannerTest, ShutdownDuringAScanWaitsForTheThreadAndDropsItsQueuedCalls)
{
    std::shared_ptr<SocketScript> script = AddScript();
    script->datagrams = {ResponseText().Text()};
    script->waitWhenEmpty = true;

    scanner.OnButtonScan();
    ASSERT_TRUE(WaitForFirstDevice(table)) << "the scan listed no device";
    // This request is left pending, and Shutdown drops it.
    scanner.OnButtonScan();  // a request waiting for the scan is dropped too

    // Shutdown sets the stop flag and returns only when the thread has ended.
    scanner.Shutdown();
    EXPECT_TRUE(scanStop);
    EXPECT_FALSE(scanner.IsScanning());
    // The thread has ended: its last report is made.
    EXPECT_EQ(reporter.LastStatusText(), "Scan Complete!");
    // The ended thread's calls are still queued, but running them adds no row and starts no scan.
    ASSERT_TRUE(host.WaitForQueuedCalls(2));
    host.RunQueuedCalls();
    EXPECT_TRUE(window.Rows().empty());
    // The pending rescan never opened a socket.
    EXPECT_EQ(socketsMade, 1u);
    EXPECT_FALSE(scanner.IsScanning());
}

// --- The end of a scan on a clock the test holds ---

// The scan against a socket whose waits move the program's clock, and a
// main timer that counts the idle ticks down as that clock runs.
class ScanEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program's tick count now reads the timeline, so time moves only as the timed socket
        // moves it.
        SetTickCountSource([this] { return timeline.nowMs.load(); });
    }
    // An empty source is set back when the test ends, so later tests do not read this test's
    // clock.
    void TearDown() override { SetTickCountSource({}); }

    // Shared with every socket the factory makes, so arrivals and stops follow one clock.
    TimedDiscoverySocket::Timeline timeline;
    std::atomic<bool> scanStop{false};
    std::atomic<std::uint32_t> scanIdleTicks{0};
    RecordingReporter reporter;
    RecordingScanHost host{reporter};
    DeviceListWindow window;
    DeviceTable table;
    FakeAdapterQuery adapterQuery;
    // A new timed socket is made for each scan, all on the same timeline.
    Scanner scanner{reporter, host, window.list, table, scanStop, scanIdleTicks,
                    [this] {
                        return std::make_unique<TimedDiscoverySocket>(timeline, scanStop,
                                                                      scanIdleTicks);
                    },
                    AdapterChoice(adapterQuery.Query())};
};

// ScanStop set while the scan thread waits for a Response ends the receive
// within a few of its 10 ms looks at the flag, however much of the 1000 ms
// receive time-out is left.
TEST_F(ScanEndTest, AStopDuringAWaitEndsTheReceiveWithinAFewCheckPeriods)
{
    ResponseText a;
    ResponseText b;
    b.macAddr = "00:1a:2b:00:00:02";
    struct Case {
        const char* name;
        std::deque<TimedDiscoverySocket::Arrival> arrivals;
        // When the window sets the stop flag; nullopt leaves the scan to the idle count.
        std::optional<std::uint32_t> windowStopsAtMs;
        std::uint32_t stopAtMs;  // when ScanStop is set
        std::size_t devices;
    };
    // Traced with the idle count's 100 ticks taking 1000 ms: a device at 50 ms gives a stop at
    // 1050; in the second case b at 300 ms gives 1300, and the repeat of a at 700 ms re-arms
    // nothing.
    const std::vector<Case> cases = {
        // Re-armed at 50 ms, the idle count runs out 100 ticks later, in the
        // middle of the receive that began with the repeated Response.
        {"idle count after one device", {{50, a.Text()}, {500, a.Text()}}, std::nullopt, 1050, 1},
        {"idle count after a second device",
         {{50, a.Text()}, {300, b.Text()}, {700, a.Text()}}, std::nullopt, 1300, 2},
        {"the window stops the scan", {}, 250, 250, 0},
        {"the window stops it in the first check period", {}, 4, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock, the arrivals, the flag and the table are reset for each case.
        timeline.nowMs = 0;
        timeline.arrivals = c.arrivals;
        timeline.windowStopsAtMs = c.windowStopsAtMs;
        scanStop = false;
        table.Empty();

        EXPECT_EQ(scanner.LocateMethod("VODevUdadud", 10004), 0);
        EXPECT_TRUE(scanStop);
        // Not before the stop, and no more than 30 ms after it, which is three 10 ms checks.
        EXPECT_GE(timeline.nowMs.load(), c.stopAtMs) << "ended before ScanStop was set";
        EXPECT_LE(timeline.nowMs.load(), c.stopAtMs + 30) << "ScanStop went unnoticed";
        EXPECT_EQ(table.Count(), c.devices);
    }
}

// Everything the scanner refers to is local here, so the scanner can be destroyed in the middle of
// a scan while the rest lives on.
TEST(ScannerLifetimeTest, DestroyingTheScannerDuringAScanWaitsForTheThread)
{
    std::atomic<bool> scanStop{false};
    std::atomic<std::uint32_t> scanIdleTicks{0};
    RecordingReporter reporter;
    RecordingScanHost host{reporter};
    DeviceListWindow window;
    DeviceTable table;
    auto script = std::make_shared<SocketScript>();
    script->datagrams = {ResponseText().Text()};
    script->waitWhenEmpty = true;
    FakeAdapterQuery adapterQuery;
    {
        // Built inside a block, so its destructor runs while the scan thread is still waiting for
        // data.
        Scanner scanner(
            reporter, host, window.list, table, scanStop, scanIdleTicks,
            [&] { return std::make_unique<ScriptedDiscoverySocket>(script, scanStop, scanIdleTicks); },
            AdapterChoice(adapterQuery.Query()));
        scanner.OnButtonScan();
        ASSERT_TRUE(WaitForFirstDevice(table)) << "the scan listed no device";
    }
    // After the block the socket is closed and the thread's last report is made, so destruction
    // waited for the thread.
    EXPECT_TRUE(script->closed);
    EXPECT_EQ(reporter.LastStatusText(), "Scan Complete!");
    host.RunQueuedCalls();  // the calls of a scanner that is gone do nothing
    // Queued calls run after the scanner is gone leave the list empty.
    EXPECT_TRUE(window.Rows().empty());
}

}  // namespace
