// The event-log retrieval of the monitor: the device connects back to the
// workstation on the log port and sends its log, ending with the end
// marker; every block goes straight into the chosen file.

#include <cstdio>
#include <filesystem>

#include "command/CommandChannel.h"
#include "command/CommandKinds.h"
#include "core/MainState.h"
#include "core/Reporter.h"
#include "core/TextRoutines.h"
#include "core/WinsockErrors.h"
#include "monitor/MonitorMachine.h"
#include "platform/AsyncSocket.h"
#include "platform/System.h"

namespace {

constexpr const char* GetLogTag = "<CMonitorDlg::OnButtonGetLog()> ";
constexpr const char* AcceptTag = "<CMonitorDlg::OnLAccept()> ";
constexpr const char* ReceiveTag = "<CMonitorDlg::OnReceive()> ";
constexpr const char* CancelTag = "<CMonitorDlg::CancelGetLOG()> ";

constexpr const char* SaveTitle = "Save Log File";
constexpr const char* SaveFilter = "Log File <*.Log>|*.Log|All Files <*.*>|*.*||";
constexpr const char* InitialName = "RUViRiduz.Log";
constexpr const char* DefaultExtension = ".Log";

// The save box's default extension: added to a name that has none, unless
// a file of exactly that name exists.
std::string WithDefaultExtension(const std::string& chosen)
{
    const std::filesystem::path path(chosen);
    std::error_code ignored;
    if (path.has_extension() || std::filesystem::exists(path, ignored))
        return chosen;
    return chosen + DefaultExtension;
}

bool SameAddress(const std::string& a, const std::string& b)
{
    std::uint32_t first = 0, second = 0;
    return TextToAddress(a, first) && TextToAddress(b, second) && first == second;
}

}  // namespace

void MonitorMachine::OnButtonGetLog()
{
    CancelGetLOG();

    const std::optional<std::string> chosen =
        view_.AskSaveFile(SaveTitle, SaveFilter, InitialName);
    if (!chosen) {
        SetMonitorStatus(GetLogTag, "Get Log Cancelled!");
        return;
    }
    LogPath = WithDefaultExtension(*chosen);
    if (!LogFile.Create(LogPath)) {
        SetMonitorStatus(GetLogTag, "Error Creating Log File!");
        MonitorMessageBox(GetLogTag, "Error Creating Log File", "LOG FILE CREATE ERROR!",
                          Mb::IconError);
        return;
    }
    SetMonitorStatus(GetLogTag, "Waiting For Log!");

    view_.AskLogPort(LogPort);
    state_.LogPort = LogPort;

    const auto port = static_cast<std::uint16_t>(DecimalToInt(LogPort) & 0xFFFF);
    listener_.Close();
    listener_.SetOwner(this);
    char text[64];
    const bool listening =
        sharedLog_ ? sharedLog_->Expect(*this, port)
                   : listener_.Create(port, SocketType::Stream, CLTcpSock::Events) &&
                         listener_.Listen(5);
    if (!listening) {
        // A retrieval that cannot receive ends here: the device is not
        // asked to send its log to a port that something else may hold.
        const int code = WsaGetLastError();
        listener_.Close();
        LogFile.Close();
        std::snprintf(text, sizeof text, "Error Listening On Port=%d! ", port);
        const std::string report = std::string(text) + WinsockErrorDescription(code);
        SetMonitorStatus(GetLogTag, report);
        MonitorMessageBox(GetLogTag, report, "LOG LISTEN ERROR!", Mb::IconError);
        return;
    }
    std::snprintf(text, sizeof text, "Listening On Port=%d", port);
    SetMonitorStatus(GetLogTag, text);

    TcpTicks = ConnectBackTicks;
    TcpPhase = TcpPhases::LogRetrieval;
    IssueCommand(CommandKind::GetLog, GetLogTag, "Waiting For Log!");
    WaitState = NoWait;
}

void MonitorMachine::CancelGetLOG()
{
    if (TcpPhase != TcpPhases::LogRetrieval)
        return;
    EndRetrieval();
    SetMonitorStatus(CancelTag, "Get LOG Cancelled!");
    MonitorMessageBox(CancelTag, "Get LOG Cancelled!", "GET LOG CANCELLED!", Mb::IconError);
}

void MonitorMachine::EndRetrieval()
{
    LogFile.Close();
    if (sharedLog_)
        sharedLog_->Forget(*this);
    listener_.Close();
    data_.Close();
    TcpPhase = TcpPhases::Idle;
}

void MonitorMachine::OnLAccept()
{
    if (TcpPhase == TcpPhases::LogRetrieval) {
        data_.Close();
        data_.SetOwner(this);
        std::string peer;
        unsigned peerPort = 0;
        if (listener_.Accept(data_, &peer, &peerPort) && SameAddress(peer, DeviceAddress)) {
            Accepted(peer, peerPort);
            return;
        }
    }
    SetMonitorStatus(AcceptTag, "Unexpected Connection!");
    listenerBoxes_.Show([&] {
        return MonitorMessageBox(AcceptTag, "Unexpected Connection!", "UNEXPECTED CONNECTION!",
                                 Mb::IconError);
    });
    EndRetrieval();
}

void MonitorMachine::TakeLogConnection(AsyncSocket& accepted, const std::string& peer,
                                       unsigned peerPort)
{
    if (TcpPhase != TcpPhases::LogRetrieval || !SameAddress(peer, DeviceAddress))
        return;
    // A second connection from the device replaces the first, and the
    // device sends its whole log again on it: the file starts over, so it
    // never holds the start of one log before another.
    data_.Close();
    data_.SetOwner(this);
    if (LogFile.Size() > 0 && !(LogFile.Close() && LogFile.Create(LogPath))) {
        SetMonitorStatus(AcceptTag, "Error Creating Log File!");
        MonitorMessageBox(AcceptTag, "Error Creating Log File", "LOG FILE CREATE ERROR!",
                          Mb::IconError);
        EndRetrieval();
        return;
    }
    if (data_.TakeOver(accepted))
        Accepted(peer, peerPort);
}

void MonitorMachine::Accepted(const std::string& peer, unsigned peerPort)
{
    char text[96];
    std::snprintf(text, sizeof text, "ACCEPTed Connection From %s:%u!", peer.c_str(), peerPort);
    SetMonitorStatus(AcceptTag, text);
    TcpTicks = FirstLogDataTicks;
}

void MonitorMachine::AppendLogBlock(const char* data, int n)
{
    // A log file that misses bytes is a failed retrieval: it is told and
    // ends the retrieval, and the file is never called saved.
    auto writeFailed = [this] {
        SetMonitorStatus(ReceiveTag, "Error Writing Log File!");
        MonitorMessageBox(ReceiveTag, "Error Writing Log File!", "LOG FILE WRITE ERROR!",
                          Mb::IconError);
        EndRetrieval();
    };
    if (!LogFile.Append(data, static_cast<std::size_t>(n))) {
        writeFailed();
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Received Log File=%ld!", LogFile.Size());
    SetMonitorStatus(ReceiveTag, text);
    TcpTicks = NextLogDataTicks;

    if (!LogFileStream::HoldsEndMarker(data, static_cast<std::size_t>(n)))
        return;
    const long size = LogFile.Size();
    if (!LogFile.Close()) {
        writeFailed();
        return;
    }
    SetMonitorStatus(ReceiveTag, LogFileStream::SavedText(LogPath, size));
    EndRetrieval();
}
