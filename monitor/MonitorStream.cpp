// The monitor machine's 10 ms ticks and the notifications of its two stream
// sockets.  Every wait is a countdown of timer ticks; the phase of the
// stream connection decides where each notification goes.

#include <cstring>

#include "command/CommandChannel.h"
#include "command/CommandKinds.h"
#include "core/Reporter.h"
#include "core/TextRoutines.h"
#include "monitor/MonitorMachine.h"
#include "platform/AsyncSocket.h"
#include "platform/WsaErrors.h"

namespace {

// Each report and box carries one of these tags; the status area shows a tag only in Verbose mode.
constexpr const char* TimerTag = "<CMonitorDlg::OnTimer()> ";
constexpr const char* ReceiveTag = "<CMonitorDlg::OnReceive()> ";

}  // namespace

void MonitorMachine::Tick()
{
    // The ticks stay stopped for the whole step, so a message box opened below suspends the
    // machine instead of letting another Tick run inside it. They start again only at the end,
    // just before EndIfDue, which stops them for good when the monitor ends.
    view_.StopTicks();
    // WaitTicks is one countdown shared by the start-up delay and the reply wait; it stops at zero
    // and never goes negative.
    if (WaitTicks > 0)
        --WaitTicks;

    // Until start-up is done, no replies are taken and no stream phase is stepped. When the
    // countdown reaches zero, the all-status request goes out once, and StartupDone keeps this
    // branch from running again.
    if (StartupDone == 0) {
        if (WaitTicks == 0) {
            DoButtonStatus();
            StartupDone = 1;
        }
        view_.StartTicks();
        return;
    }

    // Replies are taken before the timeout test, so a reply filed during this tick clears
    // AwaitingReply before the expired countdown can be judged a timeout.
    TakeReplies();

    if (WaitState == AwaitingReply && WaitTicks == 0) {
        SetMonitorStatus(TimerTag, "Timeout Waiting Command Response!");
        MonitorMessageBox(TimerTag, "Timeout Waiting Command Response!",
                          "COMMAND RESPONSE TIMEOUT!", Mb::IconError);
        // ReplyTimedOut is never cleared here, so the EndIfDue at the end of this same tick closes
        // the monitor.
        WaitState = ReplyTimedOut;
    }

    StepStreamPhase();
    view_.StartTicks();
    EndIfDue();
}

bool MonitorMachine::EndIfDue()
{
    // Only a reply timeout or the Closing phase ends the monitor. The streams are closed before
    // EndMonitor because the view expects them closed already.
    if (WaitState != ReplyTimedOut && TcpPhase != TcpPhases::Closing)
        return false;
    view_.StopTicks();
    CloseStreams();
    view_.EndMonitor();
    return true;
}

void MonitorMachine::ShowReply(const std::string& tag, const std::string& label,
                            const std::string& text)
{
    const SenderAddress& sender = commands_.Replies().ResponseSender;
    // The report reads label, then sender address, ":", port, "=", and the reply text.
    SetMonitorStatus(tag, label + sender.Address + ":" + std::to_string(sender.Port) + "=" + text);
}

void MonitorMachine::TakeReplies()
{
    CommandReplies& replies = commands_.Replies();

    // A copy length of zero marks the slot as free. Once a reply is copied, its nonzero length
    // keeps the same reply from being shown again on later ticks until the length is set back to
    // zero.
    if (replies.StatusResponse.HasReply() && StatusCopyLength == 0) {
        StatusCopy = std::string(replies.StatusResponse.View());
        StatusCopyLength = static_cast<std::int32_t>(StatusCopy.size());
        ShowReply(TimerTag, "Status Response From:", StatusCopy);
    }

    if (replies.CommandResponse.HasReply() && CommandCopyLength == 0) {
        CommandCopy = std::string(replies.CommandResponse.View());
        CommandCopyLength = static_cast<std::int32_t>(CommandCopy.size());
        ShowReply(TimerTag, "Command Response From:", CommandCopy);
        // PendingKind, the kind last issued, decides what the command reply means. An all-status
        // reply fills the status panel. A firmware-update reply starts the connect phase with
        // FirmwareConnectTicks (300 ticks, about 3 s); if FirmwareLoadSock returns nonzero, the
        // phase goes straight to Closing instead.
        if (PendingKind == static_cast<std::uint8_t>(CommandKind::GetAllStatus)) {
            ResponseText = CommandCopy;
            ParseStatusFields();
            ShowStatusFields();
        } else if (PendingKind == static_cast<std::uint8_t>(CommandKind::UpdateFirmware)) {
            TcpTicks = FirmwareConnectTicks;
            TcpPhase = TcpPhases::FirmwareConnecting;
            if (firmware_->FirmwareLoadSock() != 0)
                TcpPhase = TcpPhases::Closing;
        }
        // Only AwaitingReply is cleared, so a timeout already declared still ends the monitor.
        if (WaitState == AwaitingReply)
            WaitState = NoWait;
    }

    // Texts of the command transport stop at their first zero byte.
    const std::string unsolicited(replies.UnsolicitedStatus.Text);
    // These texts are compared with the last one shown, so an identical repeat is shown once for
    // the whole run of the program.
    if (replies.UnsolicitedStatus.HasReply() && unsolicited != UnsolicitedCopy) {
        UnsolicitedCopy = unsolicited;
        ShowReply(TimerTag, "Unsolicited Status From:", UnsolicitedCopy);
    }
    const std::string other(replies.OtherResponse.Text);
    if (replies.OtherResponse.HasReply() && other != OtherCopy) {
        OtherCopy = other;
        ShowReply(TimerTag, "Other Rx From:", OtherCopy);
    }
}

void MonitorMachine::StepStreamPhase()
{
    if (TcpTicks > 0)
        --TcpTicks;
    // A phase acts only on the tick its countdown reaches zero. While pacing, with ChunkPauseTicks
    // of 15, that is one chunk about every 150 ms.
    if (TcpTicks != 0)
        return;
    switch (TcpPhase) {
    case TcpPhases::LogRetrieval:
        SetMonitorStatus(TimerTag, "Timeout Waiting Log Record!");
        MonitorMessageBox(TimerTag, "Timeout Waiting Log Record!", "LOG RECORD TIMEOUT!",
                          Mb::IconError);
        EndRetrieval();
        break;
    case TcpPhases::FirmwareConnecting:
        SetMonitorStatus(TimerTag, "Firmware Update Connect Timeout!");
        MonitorMessageBox(TimerTag, "Firmware Update Connect Timeout!",
                          "FIRMWARE UPDATE CONNECT TIMEOUT!", Mb::IconError);
        TcpPhase = TcpPhases::Closing;
        break;
    case TcpPhases::FirmwareSendPending:
        SetMonitorStatus(TimerTag, "Firmware Update Send Timeout!");
        MonitorMessageBox(TimerTag, "Firmware Update Send Timeout!",
                          "FIRMWARE UPDATE SEND TIMEOUT!", Mb::IconError);
        TcpPhase = TcpPhases::Closing;
        break;
    case TcpPhases::FirmwarePacing: PaceFirmware(); break;
    // The finished phase waits ChunkPauseTicks, then Closing ends the monitor at that tick's
    // EndIfDue.
    case TcpPhases::FirmwareFinished: TcpPhase = TcpPhases::Closing; break;
    default: break;  // idle, closing
    }
}

// The pacing step: the next chunk, and the wait that follows it.
void MonitorMachine::PaceFirmware()
{
    switch (firmware_->DoFirmwareLoad()) {
    case MonitorFirmware::ChunkResult::SentWhole:
        TcpTicks = ChunkPauseTicks;
        break;
    case MonitorFirmware::ChunkResult::SentPart:
        // The held chunk moves to the send-pending phase; the socket's write-ready notification
        // sends its rest through SendRestOfChunk, and the countdown limits how long that may take.
        TcpTicks = heldChunkWaits_.afterPacingTicks;
        TcpPhase = TcpPhases::FirmwareSendPending;
        break;
    case MonitorFirmware::ChunkResult::Finished:
        TcpTicks = ChunkPauseTicks;
        TcpPhase = TcpPhases::FirmwareFinished;
        break;
    // A failed chunk ends the monitor, whereas a failure while sending a chunk's rest only drops
    // the connection.
    case MonitorFirmware::ChunkResult::Failed: TcpPhase = TcpPhases::Closing; break;
    }
}

// Write-ready while a chunk waits: its rest, and the wait that follows.
void MonitorMachine::SendRestOfChunk()
{
    switch (firmware_->OnSendReady()) {
    case MonitorFirmware::ChunkResult::SentWhole:
        TcpTicks = ChunkPauseTicks;
        TcpPhase = TcpPhases::FirmwarePacing;
        break;
    case MonitorFirmware::ChunkResult::SentPart:
        TcpTicks = heldChunkWaits_.afterPartTicks;
        break;
    case MonitorFirmware::ChunkResult::Finished:
        TcpTicks = ChunkPauseTicks;
        TcpPhase = TcpPhases::FirmwareFinished;
        break;
    case MonitorFirmware::ChunkResult::Failed:
        // Reported; the monitor stays open.
        data_.Close();
        TcpPhase = TcpPhases::Idle;
        break;
    }
}

// The listener

void MonitorMachine::OnLReceive()
{
    SetMonitorStatus("<CMonitorDlg::OnLReceive()>!", "");
}

void MonitorMachine::OnLSend()
{
    SetMonitorStatus("<CMonitorDlg::OnLSend()>!", "");
}

void MonitorMachine::OnLConnect()
{
    SetMonitorStatus("<CMonitorDlg::OnLConnect()>!", "");
}

void MonitorMachine::OnLClose()
{
    // Losing the listener also drops the data connection it produced.
    listener_.Close();
    data_.Close();
    SetMonitorStatus("<CMonitorDlg::OnLClose()>!", "");
}

// The data connection

void MonitorMachine::OnReceive()
{
    // The buffer has one byte more than ReceiveBlock so a zero can always be written after the n
    // bytes received.
    char buffer[ReceiveBlock + 1];
    const int n = data_.Receive(buffer, ReceiveBlock);
    if (n == SocketError && WsaGetLastError() == Wsa::EWOULDBLOCK_)
        return;  // nothing there after all; the receive re-armed the notification
    // Zero means the device closed the connection, and a negative value means an error. In either
    // case the data connection is closed and the phase returns to Idle; during a retrieval the log
    // file and the listener are closed as well.
    if (n <= 0) {
        if (TcpPhase == TcpPhases::LogRetrieval) {
            SetMonitorStatus(ReceiveTag, "Error Receiving Log!");
            dataBoxes_.Show([&] {
                return MonitorMessageBox(ReceiveTag, "Error Receiving Log!", "LOG RECIEVE ERROR",
                                         Mb::IconError);
            });
            LogFile.Close();
            listener_.Close();
        } else {
            const std::string text = "Receive Error From " + DeviceAddress + "!";
            SetMonitorStatus(ReceiveTag, text);
            dataBoxes_.Show(
                [&] { return MonitorMessageBox(ReceiveTag, text, "RECEIVE ERROR", Mb::IconError); });
        }
        data_.Close();
        TcpPhase = TcpPhases::Idle;
        return;
    }

    // Only the displayed text stops at the first zero byte and has its control characters blanked;
    // AppendLogBlock still gets all n raw bytes.
    buffer[n] = '\0';
    std::string shown(buffer);  // up to the first zero byte
    BlankControlChars(shown);
    SetMonitorStatus(ReceiveTag, "Received From " + DeviceAddress + "=" + shown);
    if (TcpPhase == TcpPhases::LogRetrieval)
        AppendLogBlock(buffer, n);
    else
        SetMonitorStatus(ReceiveTag, "Unexpected Receive!");
}

void MonitorMachine::OnSend()
{
    // During a log retrieval, write-ready notifications are expected and ignored silently.
    if (TcpPhase == TcpPhases::FirmwareSendPending)
        SendRestOfChunk();
    else if (TcpPhase != TcpPhases::LogRetrieval)
        SetMonitorStatus("<CMonitorDlg::OnSend()> ", "Unexpected Send Notification!");
}

void MonitorMachine::OnConnect()
{
    const char* tag = "<CMonitorDlg::OnConnect()> ";
    SetMonitorStatus(tag, "Connected To " + DeviceAddress + ":"
                              + (DevicePort.empty() ? std::string("59999") : DevicePort) + "!");
    // After connecting, the first chunk waits for the first write-ready notification.
    // FirstWriteReadyTicks (5 ticks, 50 ms) bounds that wait before the send timeout closes the
    // load.
    if (TcpPhase == TcpPhases::FirmwareConnecting) {
        TcpTicks = FirstWriteReadyTicks;
        TcpPhase = TcpPhases::FirmwareSendPending;
    } else if (TcpPhase != TcpPhases::LogRetrieval) {
        SetMonitorStatus(tag, "Unexpected Connect Notification!");
    }
}

void MonitorMachine::OnAccept()
{
    SetMonitorStatus("<CMonitorDlg::OnAccept()>!", "");
}

void MonitorMachine::CloseDataConnection()
{
    // The device closing the log connection before the end marker is a
    // failed receive: the receive finds the connection closed and ends the
    // retrieval with its report.
    if (TcpPhase == TcpPhases::LogRetrieval && data_.IsOpen()) {
        OnReceive();
        return;
    }
    // Outside a retrieval, or with the connection already closed, this only closes it and leaves
    // the phase unchanged.
    data_.Close();
}
