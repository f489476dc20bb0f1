// The scan thread and the device list.

#include "discovery/Scanner.h"

#include <algorithm>
#include <cstdio>

#include "core/HListBox.h"
#include "core/Reporter.h"
#include "discovery/DeviceTable.h"
#include "discovery/Packets.h"
#include "discovery/ScanHost.h"
#include "platform/System.h"

namespace {

// These are the results of Locate_Thread and LocateMethod. Ok means the scan ran to its end.
// Failure means it could not open, set up or send, or had no adapter.
constexpr std::uint16_t Ok = 0;
constexpr std::uint16_t Failure = 0xFFFF;

// These prefixes go before each status, result and operator text, one for each routine that
// reports.
const char* const ScanTag = "<OVDsUtilDlg::OnButtonScan()> ";
const char* const ThreadTag = "<OVDsUtilDlg::Locate_Thread()> ";
const char* const LocateTag = "<OVDsUtilDlg::LocateMethod()> ";

// A line break inside a value would split the device's row in two, and the
// rows would no longer stand at their devices' positions in the table.
std::string OneLine(std::string value)
{
    // Each CR and LF is replaced in place on the copy, one space per character, so the length is
    // kept. For example, "Lab\r\nA" becomes "Lab  A".
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    return value;
}

}  // namespace

// This is the default SocketFactory. The constructor accepts any other factory that yields a
// BlockingDatagram.
std::unique_ptr<BlockingDatagram> Scanner::PlatformSocket()
{
    return std::make_unique<DatagramSocket>();
}

Scanner::Scanner(Reporter& reporter, ScanHost& host, Log& deviceList, DeviceTable& table,
                 std::atomic<bool>& scanStop, std::atomic<std::uint32_t>& scanIdleTicks,
                 SocketFactory makeSocket, AdapterChoice adapters)
    : reporter_(reporter),
      host_(host),
      deviceList_(deviceList),
      table_(table),
      scanStop_(scanStop),
      scanIdleTicks_(scanIdleTicks),
      makeSocket_(std::move(makeSocket)),
      adapters_(std::move(adapters)),
      alive_(std::make_shared<Scanner*>(this))
{
}

Scanner::~Scanner()
{
    // Shutdown sets the stop flag and joins the thread, so the scan thread never outlives the
    // members it uses. It also drops calls the thread queued.
    Shutdown();
}

void Scanner::OnButtonScan()
{
    // Only one thread runs per Scanner. ScanEnded and Shutdown join the thread before clearing
    // scanning_, so scanThread_ is never assigned while it holds a joinable thread; that
    // assignment would terminate the program.
    if (scanning_) {
        // The running scan still fills the table; the new one follows it.
        rescanPending_ = true;
        return;
    }
    // The list and the table are emptied before the thread starts. IsKnownMac then sees only this
    // scan's devices, and the rows built later match the table.
    deviceList_.ResetContent();
    table_.Empty();
    reporter_.SetStatusText(ScanTag, "Scanning For Devices!");
    reporter_.SetResultText(" ", " ");
    // The flag must be cleared before the thread starts. Left set by an earlier scan or a
    // Shutdown, it would end the receive loop at once.
    scanStop_ = false;

    scanning_ = true;
    // The token is copied before the thread exists. Post on the scan thread then reads a value
    // that nothing changes while the scan runs.
    scanToken_ = alive_;
    scanThread_ = std::thread([this] { Locate_Thread(); });
}

std::uint16_t Scanner::Locate_Thread()
{
    // The buttons are disabled for the whole LocateMethod call and enabled again whatever its
    // result.
    reporter_.SetStatusText(ThreadTag, "Scanning For Devices!");
    reporter_.SetResultText(ThreadTag, "Scanning For Devices!");
    host_.DisableButtons();

    const std::uint16_t result = LocateMethod(DiscoveryProductName, DiscoveryPort);
    if (result == Ok) {
        // The list is rebuilt on the window's thread, and only after a scan that reached its end.
        // After a failure, the list stays as OnButtonScan emptied it.
        Post(&Scanner::ShowDeviceList);
        reporter_.SetResultText(ThreadTag, "Scan Successful!");
    } else {
        reporter_.SetResultText(ThreadTag, "Scan Failure!");
    }
    host_.EnableButtons();
    reporter_.SetStatusText(ThreadTag, "Scan Complete!");

    // ScanEnded is queued after every report, on success and failure alike. The window therefore
    // joins a thread that is already returning, and scanning_ is cleared either way.
    Post(&Scanner::ScanEnded);
    // LocateMethod returns only Ok or Failure, so anything but Ok becomes Failure.
    return result == Ok ? Ok : Failure;
}

std::uint16_t Scanner::LocateMethod(const std::string& productName, std::uint16_t port)
{
    reporter_.SetResultText(LocateTag, "Entry!");

    // The adapters are listed anew for every scan: one may have come up or
    // gone down since the last.
    const std::vector<NetworkAdapter> adapters = adapters_.Usable();
    // With no usable adapter the scan fails before any socket is opened.
    if (adapters.empty()) {
        ReportNoAdapter();
        return Failure;
    }

    // From here on, each failing step reports to the result text, asks the operator, and returns
    // Failure. Each step after a successful Open closes the socket first.
    std::unique_ptr<BlockingDatagram> socket = makeSocket_();
    if (!socket->Open()) {
        reporter_.SetResultText(LocateTag, "Error Creating Discovery Socket!");
        reporter_.AskOperator(LocateTag, "Error Creating Socket!", "CREATE SOCKET ERROR",
                              Mb::IconError);
        return Failure;
    }
    reporter_.SetResultText(LocateTag, "Discovery Socket Create Ok!");

    // The socket is bound to every local address at the same port the Request is sent to.
    if (!socket->Bind("0.0.0.0", port)) {
        reporter_.SetResultText(LocateTag, "Discovery Socket Bind Failed!");
        reporter_.AskOperator(LocateTag, "Socket Bind Failed!", "SOCKET ERROR", Mb::IconError);
        socket->Close();
        return Failure;
    }

    if (!socket->SetBroadcast(true)) {
        reporter_.SetResultText(LocateTag, "Discovery Set Socket Option BROADCAST Failed!");
        reporter_.AskOperator(LocateTag, "Set Socket Option BROADCAST Failed!",
                              "SOCKET OPTION BROADCAST ERROR", Mb::IconError);
        socket->Close();
        return Failure;
    }
    reporter_.SetResultText(LocateTag, "Discovery Set Socket Option BROADCAST Ok!");

    if (!socket->SetReceiveTimeout(ReceiveTimeoutMs)) {
        reporter_.SetResultText(LocateTag, "Discovery Set Socket Option RECEIVE TIMEOUT Failed!");
        reporter_.AskOperator(LocateTag, "Set Socket Option RECEIVE TIMEOUT Failed!",
                              "SOCKET OPTION RX TIMEOUT ERROR", Mb::IconError);
        socket->Close();
        return Failure;
    }
    reporter_.SetResultText(LocateTag, "Discovery Set Socket Option RECEIVE TIMEOUT Ok!");

    // Many devices answer within the same few milliseconds; what the
    // system cannot hold until the loop reads it is lost.  A smaller buffer
    // than asked for still works, so a refusal is not a failure.
    if (receiveBufferBytes_ > 0)
        socket->SetReceiveBufferSize(receiveBufferBytes_);

    const std::string request = BuildRequest(productName);
    if (!SendRequest(*socket, request, port, adapters)) {
        reporter_.SetResultText(LocateTag, "Send Discovery Packet Failed!");
        reporter_.AskOperator("<OVDsUtilDlg::LocateMethod()>  ", "Send Discovery Packet Failed!",
                              "DISCOVER SEND SOCKET ERROR", Mb::IconError);
        socket->Close();
        return Failure;
    }
    reporter_.SetResultText(LocateTag, "Sent Discovery Packet Ok!");

    int found = 0;
    // The listening values are read once, so the whole scan uses one set of them even if
    // SetListening is called meanwhile.
    const Listening listening = listening_;
    // The idle count is filled before the first receive and refilled for each new device. The scan
    // therefore lasts until idleTicks pass without a new device and the stop flag is set.
    scanIdleTicks_ = listening.idleTicks;
    // A stop set while the Request went out skips receiving. The scan still returns Ok and reports
    // 0 devices.
    if (!scanStop_) {
        char datagram[ReceiveSize];
        std::string source;
        const std::uint32_t sentAt = GetTickCount();
        bool repeatDue = listening.repeatAfterMs > 0;
        // With repeatAfterMs 300, the first receive waits at most 300 ms. If 120 ms have passed,
        // it waits 180 ms. At 300 ms or more the Request goes out once more, and later waits use
        // ReceiveTimeoutMs.
        do {
            unsigned timeout = ReceiveTimeoutMs;
            if (repeatDue) {
                // Unsigned subtraction gives the right difference even when the millisecond
                // counter wraps.
                const std::uint32_t waited = GetTickCount() - sentAt;
                if (waited >= listening.repeatAfterMs) {
                    repeatDue = false;
                    SendRequest(*socket, request, port, adapters);
                } else {
                    timeout = listening.repeatAfterMs - waited;
                }
            }
            const int received = ReceiveResponse(*socket, datagram,
                                                 static_cast<int>(sizeof datagram), source, timeout);
            if (received < 0)
                continue;  // time-out or error: only the stop flag is tested
            ParsedResponse response =
                ParseResponse(std::string_view(datagram, static_cast<std::size_t>(received)));
            if (!response.accepted)
                continue;
            // A Response that came in on an adapter the scan does not use
            // (one left out by --interface) is not from this scan's devices.
            response.record.Adapter = socket->ArrivalAdapter();
            if (!AdapterOfIndex(adapters, response.record.Adapter))
                continue;
            // A device answered: the Request came through.
            repeatDue = false;
            // The witness sees duplicates too, because it runs before IsKnownMac. A false answer
            // skips the Response without refilling the idle count.
            if (witness_ && !witness_(response.record, source))
                continue;
            // A device that answers twice, for example to both Requests, is kept once. Its repeat
            // neither counts as found nor refills the idle count.
            if (IsKnownMac(response.record.MacAddr))
                continue;
            ++found;
            scanIdleTicks_ = listening.idleTicks;
            table_.Append(response.record);
        } while (!scanStop_);
    }

    reporter_.SetResultText(LocateTag, "Kill Discover Thread!");
    socket->Close();

    char foundText[64];
    std::snprintf(foundText, sizeof foundText, "Found %d Devices!", found);
    reporter_.SetResultText(LocateTag, foundText);
    // Ok is returned even when no device answered. The count appears only in the result text.
    return Ok;
}

bool Scanner::SendRequest(BlockingDatagram& socket, const std::string& request,
                          std::uint16_t port, const std::vector<NetworkAdapter>& adapters)
{
    const int length = static_cast<int>(request.size());
    const bool verbose = host_.MessageMode() == Verbose;
    bool sentOnOne = false;
    for (const NetworkAdapter& adapter : adapters) {
        // A send counts only when the whole Request went out. A partial send counts as a failure
        // on that adapter. Every adapter is tried even after one succeeded.
        const bool sent = socket.SendToAdapter(request.data(), length, "255.255.255.255", port,
                                               adapter.index) == length;
        sentOnOne = sentOnOne || sent;
        if (verbose)
            reporter_.SetResultText(LocateTag, (sent ? "Sent Discovery Packet On "
                                                     : "Send Discovery Packet Failed On ")
                                                   + adapter.name + " " + adapter.Address() + "!");
    }
    // One adapter is enough for success. Failures on the others appear only in verbose mode.
    return sentOnOne;
}

void Scanner::ReportNoAdapter()
{
    // Only() names the single adapter the choice is limited to. When it is empty, the report
    // speaks of adapters in general.
    const std::string& only = adapters_.Only();
    const std::string text = only.empty()
                                 ? "No Network Adapter Can Broadcast!"
                                 : "Network Adapter " + only + " Is Missing, Down Or Cannot Broadcast!";
    reporter_.SetResultText(LocateTag, text);
    reporter_.AskOperator(LocateTag, text, "NO NETWORK ADAPTER", Mb::IconError);
}

int Scanner::ReceiveResponse(BlockingDatagram& socket, char* buffer, int size,
                             std::string& source, unsigned timeoutMs)
{
    // source is cleared first, so a time-out or stop leaves it empty.
    source.clear();
    // The time-out is measured on the program's millisecond clock, which a
    // test can hold still or move along with its own socket's waits.
    const std::uint32_t start = GetTickCount();
    // The stop flag is tested before every slice, so a stop is noticed within StopCheckMs of
    // waiting.
    while (!scanStop_) {
        const std::uint32_t waited = GetTickCount() - start;
        if (waited >= timeoutMs)
            return -1;
        // With timeoutMs 1000 and 995 ms waited, the wait is 5 ms. With 0 ms waited, it is capped
        // at StopCheckMs (10 ms).
        const unsigned wait = std::min<std::uint32_t>(timeoutMs - waited, StopCheckMs);
        if (socket.WaitForDatagram(wait))
            return socket.ReceiveFrom(buffer, size, &source);
    }
    // A stop gives -1, the same as a time-out, and the caller's loop then tests the flag.
    return -1;
}

bool Scanner::IsKnownMac(const std::string& macAddr) const
{
    return table_.HasMac(macAddr);
}

void Scanner::ShowDeviceList()
{
    // The list is reset first, then filled with one row per record in reader order. Rows therefore
    // stand at their devices' table positions.
    deviceList_.ResetContent();
    DeviceTable::Reader reader(table_);
    while (const std::optional<DeviceRecord> device = reader.Next())
        AddDeviceRow(*device);
}

void Scanner::AddDeviceRow(const DeviceRecord& device)
{
    // The row is tab-separated. The port column always shows DiscoveryPort, not a port read from
    // the device.
    deviceList_.Write(1, "%s\t%s:%d\t%s\t%s\t%s\t%s\t", OneLine(device.ProductType).c_str(),
                      OneLine(device.IPAddr).c_str(), static_cast<int>(DiscoveryPort),
                      OneLine(device.MacAddr).c_str(), OneLine(device.SerialNum).c_str(),
                      OneLine(device.DevName).c_str(), OneLine(device.FirmWareVer).c_str());
}

void Scanner::Shutdown()
{
    // The flag is set before the join, so the receive loop sees it and the thread returns.
    scanStop_ = true;
    if (scanThread_.joinable())
        scanThread_.join();
    // The flags are cleared only after the join. This keeps the rule that scanning_ is false only
    // when no thread is joinable, and no rescan starts after a shutdown.
    scanning_ = false;
    rescanPending_ = false;
    // Whatever the finished thread queued for the window is dropped.
    alive_ = std::make_shared<Scanner*>(this);
}

void Scanner::ScanEnded()
{
    // The thread has made its last report and is returning.
    if (scanThread_.joinable())
        scanThread_.join();
    scanning_ = false;
    if (rescanPending_) {
        rescanPending_ = false;
        // OnButtonScan now sees scanning_ false. It empties the list and the table and starts a
        // fresh scan.
        OnButtonScan();
    }
}

void Scanner::Post(void (Scanner::*call)())
{
    // The lambda holds only a weak copy of the token and the member pointer, never the Scanner
    // itself.
    std::weak_ptr<Scanner*> token = scanToken_;
    host_.RunOnWindowThread([token, call] {
        // lock fails once Shutdown has replaced alive_ or the Scanner is gone, and the call is
        // dropped. Otherwise the call runs on the window's thread through the boxed pointer.
        if (const std::shared_ptr<Scanner*> scanner = token.lock())
            ((*scanner)->*call)();
    });
}
