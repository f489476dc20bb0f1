// The main window's side of the log connection of a manufacturing run.

#include "manufacturing/ManufactureLog.h"

#include <cstdio>
#include <cstring>

#include "command/CommandChannel.h"
#include "command/CommandKinds.h"
#include "core/MainState.h"
#include "core/Reporter.h"
#include "core/TextRoutines.h"
#include "manufacturing/ManufactureRun.h"
#include "platform/System.h"
#include "platform/WsaErrors.h"

namespace {

// These tags prefix the status lines and box titles of the three handlers that report most.
const char* const GetLogTag = "<OVDsUtilDlg::DoGetLog()> ";
const char* const LAcceptTag = "<OVDsUtilDlg::OnLAccept()> ";
const char* const ReceiveTag = "<OVDsUtilDlg::OnReceive()> ";

// These are run states shared with ManufactureSequence through ManufactureRun, and they must match
// its case labels 22, 23 and 24, which time out or finish what this class starts.
constexpr std::int32_t WaitingForConnection = 22;
constexpr std::int32_t ReceivingLog = 23;
constexpr std::int32_t LogComplete = 24;
// Counted in 10 ms ticks: 500 gives the first block 5 s after the accept, 300 gives 3 s between
// blocks, and 100 gives 1 s before step 24 closes the file.
constexpr std::int32_t FirstBlockTicks = 500;
constexpr std::int32_t NextBlockTicks = 300;
constexpr std::int32_t CloseDelayTicks = 100;

// The text is cut to 255 characters plus its terminator, and the format must take exactly one
// %lld.
std::string Formatted(const char* format, long long value)
{
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

ManufactureLog::ManufactureLog(Reporter& reporter, MainState& state, CommandChannel& commands,
                               ManufactureRun& run, std::function<void()> stopManufacturing)
    : reporter_(reporter), state_(state), commands_(commands), run_(run),
      stopManufacturing_(std::move(stopManufacturing))
{
}

ManufactureLog::~ManufactureLog()
{
    // The sockets close only when their open flags are set, so closing what StopManufacturing or
    // FinishLog already closed does nothing more.
    CloseLogConnection();
    CloseLogListener();
    CloseLogFile();
}

std::uint16_t ManufactureLog::ListenPort()
{
    // The device connects to the port the request names, so the listener
    // takes that port.  A setting that names no port (empty, 0, above 65535
    // or not all digits) is set back to the default before it is sent.
    const std::string& text = state_.LogPort;
    // Examples: "8080" gives 8080; "" and "0" give 0; "123456" is too long; "70000" passes the
    // digit check but is above 65535, so each of the last three falls to the default.
    const bool digits = !text.empty() && text.size() <= 5
                        && text.find_first_not_of("0123456789") == std::string::npos;
    const std::uint32_t port = digits ? DecimalToInt(text) : 0;
    if (port != 0 && port <= 65535)
        return static_cast<std::uint16_t>(port);
    // The default is written back into the setting itself, so the request sent afterwards names
    // the same port the listener took.
    state_.LogPort = DefaultLogPortText;
    return DefaultLogPort;
}

std::uint16_t ManufactureLog::DoGetLog()
{
    logFileName_ = LogFileName;
    // The file is created before any socket, so a log that cannot be stored never makes the device
    // connect.
    if (!file_.Create(logFileName_)) {
        reporter_.SetStatusText(GetLogTag, "Error Creating Log File!");
        reporter_.AskOperator(GetLogTag, "Error Creating Log File", "LOG FILE CREATE ERROR!",
                              Mb::IconError);
        // 0xFFFF tells StartLogRetrieval to fail the run, and the file, if created, is closed
        // there by StopManufacturing.
        return 0xFFFF;
    }
    reporter_.SetStatusText(GetLogTag, "Waiting For Log!");

    // Any listener left from an earlier run is closed before the object is set up again.
    CloseLogListener();
    listener_.SetOwner(this);
    const std::uint16_t port = ListenPort();
    listenerOpen_ = listener_.Create(port, SocketType::Stream, CGTcpSock::Events);
    // Listen takes a backlog of 5, and the GetLog command is queued only once the listener is
    // listening, so the device is never told to connect before something can accept it.
    if (listenerOpen_ && listener_.Listen(5)) {
        reporter_.SetStatusText(GetLogTag, Formatted("Listening On Port=%lld", port));
        commands_.QueueCommand(CommandKind::GetLog);
        return 0;
    }
    // A listener that cannot listen is as useless as one not created.
    const int error = WsaGetLastError();
    CloseLogListener();
    reporter_.SetStatusText(GetLogTag, Formatted("Get Log TCP Socket create() FAILED=0x%lld!", error));
    reporter_.ShowSocketError(GetLogTag, "Get Log TCP Socket create() FAILED!",
                              "GET LOG TCP SOCKET CREATE FAILED!", error);
    return 0xFFFF;
}

bool ManufactureLog::CloseLogFile()
{
    return file_.Close();
}

void ManufactureLog::CloseLogListener()
{
    if (!listenerOpen_)
        return;
    listener_.Close();
    listenerOpen_ = false;
}

void ManufactureLog::CloseLogConnection()
{
    if (!connectionOpen_)
        return;
    connection_.Close();
    connectionOpen_ = false;
}

bool ManufactureLog::IsSelectedDevice(const std::string& peerAddress) const
{
    uint32_t peer = 0;
    uint32_t device = 0;
    // Both texts are turned into numeric addresses before they are compared, and if either one
    // fails to parse, the peer counts as not selected.
    return TextToAddress(peerAddress, peer) && TextToAddress(state_.SelectedDevice.IPAddr, device)
           && peer == device;
}

void ManufactureLog::OnLAccept()
{
    // A connection is accepted only in state 22, so one arriving after the log has started or
    // ended stops the run as unexpected.
    if (run_.ManufactureState != WaitingForConnection) {
        Unexpected(listenerBoxes_, LAcceptTag, LAcceptTag, "Unexpected TCP Connection!",
                   "UNEXPECTED TCP CONNECTION!");
        return;
    }
    // A connection left open is closed before Accept reuses the same socket object.
    CloseLogConnection();
    connection_.SetOwner(this);
    std::string peerAddress;
    unsigned peerPort = 0;
    connectionOpen_ = listener_.Accept(connection_, &peerAddress, &peerPort);
    if (!connectionOpen_) {
        const int error = WsaGetLastError();
        reporter_.SetStatusText(LAcceptTag,
                                Formatted("Get Log TCP Socket Accept() FAILED=0x%lld!", error));
        // Whether a listener box was already open is sampled before this box is shown, so a stop
        // already pending is not requested again.
        const bool stopping = AlreadyStopping(listenerBoxes_);
        listenerBoxes_.ShowSocketError(reporter_, LAcceptTag, "Get Log TCP Socket Accept() FAILED!",
                                       "GET LOG TCP SOCKET ACCEPT FAILED!", error);
        if (!stopping)
            stopManufacturing_();
        return;
    }
    // A peer other than the selected device is closed at once and ends the run as unexpected.
    if (!IsSelectedDevice(peerAddress)) {
        CloseLogConnection();
        Unexpected(listenerBoxes_, LAcceptTag, LAcceptTag, "Unexpected TCP Connection!",
                   "UNEXPECTED TCP CONNECTION!");
        return;
    }
    char text[256];
    std::snprintf(text, sizeof text, "ACCEPTed Connection From %s:%u!", peerAddress.c_str(),
                  peerPort);
    reporter_.SetStatusText(LAcceptTag, text);
    // Step 23 fails the run if no block arrives within these 5 s.
    run_.ManufactureTicks = FirstBlockTicks;
    run_.ManufactureState = ReceivingLog;
}

void ManufactureLog::OnReceive()
{
    // At most ReceiveSize - 1 = 2047 bytes are read, which leaves room for the terminator written
    // below.
    const int n = connection_.Receive(receiveBuffer_, ReceiveSize - 1);
    if (n > 0) {
        receiveBuffer_[n] = '\0';
        // strlen stops at the first zero byte, so the status line may show less than was received,
        // but StoreBlock gets all n bytes.
        std::string shown(receiveBuffer_, std::strlen(receiveBuffer_));
        BlankControlChars(shown);
        reporter_.SetStatusText(ReceiveTag,
                                "Received From " + state_.SelectedDevice.IPAddr + "=" + shown);
        // Bytes that arrive outside step 23 are shown but never written to the file.
        if (run_.ManufactureState == ReceivingLog)
            StoreBlock(receiveBuffer_, static_cast<std::size_t>(n));
        else
            reporter_.SetStatusText(ReceiveTag, "Unexpected Receive!");
        return;
    }
    // Nothing to read after all is not an error of the connection.
    if (n < 0 && WsaGetLastError() == Wsa::EWOULDBLOCK_)
        return;
    // Sampled before Show, for the same reason as in OnLAccept.
    const bool stopping = AlreadyStopping(connectionBoxes_);
    if (run_.ManufactureState == ReceivingLog) {
        reporter_.SetStatusText(ReceiveTag, "Error Receiving Log!");
        connectionBoxes_.Show([&] {
            return reporter_.AskOperator(ReceiveTag, "Error Receiving Log!", "LOG RECIEVE ERROR",
                                         Mb::IconError);
        });
    } else {
        const std::string text = "Receive Error From " + state_.SelectedDevice.IPAddr + "!";
        reporter_.SetStatusText(ReceiveTag, text);
        connectionBoxes_.Show(
            [&] { return reporter_.AskOperator(ReceiveTag, text, "RECEIVE ERROR", Mb::IconError); });
    }
    if (!stopping)
        stopManufacturing_();
}

bool ManufactureLog::AlreadyStopping(const FailureBoxGate& boxes) const
{
    return boxes.IsBoxOpen();
}

void ManufactureLog::StoreBlock(const char* block, std::size_t n)
{
    // A failed write stops the run through the owner's callback, which closes the file and both
    // sockets.
    if (!file_.Append(block, n)) {
        // A log that did not reach the disk is no log: the run fails.
        reporter_.SetStatusText(ReceiveTag, "Error Writing Log File!");
        reporter_.AskOperator(ReceiveTag, "Error Writing Log File!", "LOG FILE WRITE ERROR!",
                              Mb::IconError);
        stopManufacturing_();
        return;
    }
    reporter_.SetStatusText(ReceiveTag, Formatted("Received Log File=%lld!", file_.Size()));
    // Each stored block gives the next one 3 s, so a slow but steady log never times out.
    run_.ManufactureTicks = NextBlockTicks;
    // The end marker is looked for only in this block. When it is found, state 24 with 100 ticks
    // lets FinishLog close everything 1 s later.
    if (LogFileStream::HoldsEndMarker(block, n)) {
        reporter_.SetStatusText(ReceiveTag, LogFileStream::SavedText(logFileName_, file_.Size()));
        run_.ManufactureTicks = CloseDelayTicks;
        run_.ManufactureState = LogComplete;
    }
}

void ManufactureLog::OnSend()
{
    // A send notification is only reported, and the run goes on.
    reporter_.SetStatusText("<OVDsUtilDlg::OnSend()> ", "OnSend!");
}

void ManufactureLog::OnAccept()
{
    Unexpected(connectionBoxes_, "<OVDsUtilDlg::OnAccept()> ", "<OVDsUtilDlg::OnAccept!)> ",
               "Unexpected TCP Connect!", "UNEXPECTED TCP CONNECT!");
}

void ManufactureLog::OnConnect()
{
    Unexpected(connectionBoxes_, "<OVDsUtilDlg::OnConnect()> ", "<OVDsUtilDlg::OnConnect()> ",
               "Unexpected TCP Connect!", "UNEXPECTED TCP CONNECT!");
}

void ManufactureLog::OnLConnect()
{
    Unexpected(listenerBoxes_, "<OVDsUtilDlg::OnLConnect()> ", "<OVDsUtilDlg::OnLConnect()> ",
               "Unexpected TCP Connection!", "UNEXPECTED TCP CONNECTION!");
}

void ManufactureLog::OnLReceive()
{
    Unexpected(listenerBoxes_, "<OVDsUtilDlg::OnLReceive()> ", "<OVDsUtilDlg::OnLReceive()> ",
               "Unexpected TCP Receive!", "UNEXPECTED TCP RECEIVE!");
}

void ManufactureLog::OnLSend()
{
    Unexpected(listenerBoxes_, "<OVDsUtilDlg::OnLSend()> ", "<OVDsUtilDlg::OnLSend()> ",
               "Unexpected TCP Send!", "UNEXPECTED TCP SEND!");
}

void ManufactureLog::Unexpected(FailureBoxGate& boxes, const char* statusTag, const char* boxTag,
                                const char* text, const char* caption)
{
    // The status line is always written, but the box and the stop happen only when no box is
    // already open on that socket's gate, and the stop is called after Show returns.
    reporter_.SetStatusText(statusTag, text);
    if (AlreadyStopping(boxes))
        return;
    boxes.Show([&] { return reporter_.AskOperator(boxTag, text, caption, Mb::IconError); });
    stopManufacturing_();
}
