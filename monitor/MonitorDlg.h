#pragma once
// CMonitorDlg, the operator's console for the selected door-lock controller
// (dialog 136): the device's name, a status panel of nineteen values, a
// button for every operation the device accepts, and a status area.  A
// button only queues a command kind on the main window's command queue; the
// main window's sequencer sends it.  The monitor's own 10 ms timer (108)
// shows the replies the transport files, splits the all-status reply into
// the panel, times out a missing reply and drives the stream connection of
// the log retrieval and the firmware load.  The main window keeps one for
// its whole life and shows it modally.  The monitor owns the firmware load
// (FirmwareLoad) and is the one authority over the stream connection's
// phase, its countdown and the closing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "command/CLTcpSock.h"
#include "command/CTcpSock.h"
#include "command/ParameterDialogs.h"
#include "command/SocketOwners.h"
#include "core/FailureBoxGate.h"
#include "core/FirmwareLoadReport.h"
#include "monitor/FirmwareLoad.h"
#include "monitor/LogFileStream.h"
#include "monitor/MonitorFirmware.h"
#include "monitor/MonitorReports.h"
#include "monitor/StatusFields.h"
#include "platform/DatagramSocket.h"
#include "platform/Dialog.h"

class CommandChannel;
class Reporter;
struct MainState;

namespace MonitorIds {
constexpr int Resource = 136;
constexpr int Timer = 108;
constexpr int DeviceName = 1092;
constexpr int FirmwareLoad = 1045;
constexpr int ReBoot = 1046;
constexpr int EnergizeRelay = 1019;
constexpr int EnergizeTime = 1084;
constexpr int OpenDoor = 1088;
constexpr int CloseDoor = 1089;
constexpr int GetStatus = 1016;
constexpr int EventOff = 1091;
constexpr int EventOn = 1090;
constexpr int SetDateTime = 1020;
constexpr int DstOff = 1011;
constexpr int DstOn = 1085;
constexpr int GetLog = 1017;
constexpr int ClearLog = 1018;
constexpr int StatusArea = 1002;
// The edit that shows status field n (1 to 19): 1093 + n, except that the
// date (18) is 1112 and the energize time (19) is 1111.
constexpr int PanelEdit(int n)
{
    return n == 18 ? 1112 : n == 19 ? 1111 : 1093 + n;
}
}  // namespace MonitorIds

// Phases of the monitor's stream connection (TcpPhase; 4 is not used).
namespace TcpPhases {
constexpr std::int32_t Idle = 0;
constexpr std::int32_t LogRetrieval = 1;
constexpr std::int32_t FirmwareConnecting = 2;
constexpr std::int32_t FirmwareSendPending = 3;
constexpr std::int32_t FirmwarePacing = 5;
constexpr std::int32_t FirmwareFinished = 6;
constexpr std::int32_t Closing = 7;
}  // namespace TcpPhases

DialogTemplate MonitorTemplate();

class CMonitorDlg : public Dialog,
                    public MonitorReports,
                    public MonitorListenerOwner,
                    public MonitorDataOwner {
public:
    using SocketFactory = std::function<std::unique_ptr<BlockingDatagram>()>;

    // What WaitState holds.
    static constexpr std::int32_t NoWait = 0;
    static constexpr std::int32_t AwaitingReply = 2;
    static constexpr std::int32_t ReplyTimedOut = 3;

    static constexpr int TickMilliseconds = 10;
    static constexpr std::int32_t StartupTicks = 10;
    static constexpr std::int32_t ReplyTicks = 200;
    static constexpr std::int32_t ConnectBackTicks = 65535;
    static constexpr std::int32_t FirstLogDataTicks = 300;
    static constexpr std::int32_t NextLogDataTicks = 100;
    static constexpr std::int32_t FirmwareConnectTicks = 300;
    static constexpr std::int32_t FirstWriteReadyTicks = 5;
    static constexpr std::int32_t ChunkPauseTicks = 15;
    static constexpr std::int32_t RestOfChunkTicks = 100;
    static constexpr std::int32_t ReceiveBlock = 2047;

    CMonitorDlg(Reporter& reporter, MainState& state, CommandChannel& commands,
                FirmwareLoadOutcome& firmware, std::function<int()> messageMode,
                SocketFactory makeSocket = PlatformSockets());
    ~CMonitorDlg() override;

    static SocketFactory PlatformSockets();

    // The firmware load the monitor drives: its own FirmwareLoad unless
    // another is installed (not owned; nullptr puts its own back).
    void SetFirmware(MonitorFirmware* firmware) { firmware_ = firmware ? firmware : &firmwareLoad_; }
    FirmwareLoad& OwnFirmwareLoad() { return firmwareLoad_; }

    // Dialog handlers.  While a firmware load runs, the buttons and the
    // close actions are refused with a report: the load always ends by
    // itself, and anything else sent or closed under it would leave the
    // device with part of an image.
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(unsigned id) override;
    void OnDestroy() override;

    // Reports and commands.
    void SetMonitorStatus(const std::string& tag, const std::string& text) override;
    int MonitorMessageBox(const std::string& tag, const std::string& text,
                          const std::string& caption, unsigned flags) override;
    void IssueCommand(std::uint8_t kind, const std::string& tag, const std::string& text);
    void ShowReply(const std::string& tag, const std::string& label, const std::string& text);

    // The status panel.
    std::optional<FieldSpan> FindField(unsigned n) const;
    void ParseStatusFields();
    void ShowStatusFields();

    // Buttons.
    int DoButtonStatus();
    int DoButtonClearLog();
    int DoButtonKick();
    int DoButtonTime();
    void DoReBoot();
    void OnClickedOpenDoor();
    void OnClickedCloseDoor();
    void OnClickedBroadcastOn();
    void OnClickedBroadcastOff();
    void OnClickedDstOn();
    void OnClickedDstOff();
    void OnClickedEnergizeTime();
    void OnButtonReBoot();
    void OnFirmwareLoad();

    // Log retrieval.
    void OnButtonGetLog();
    void CancelGetLOG();

    // Notifications of the listener and the data connection.
    void OnLReceive() override;
    void OnLSend() override;
    void OnLAccept() override;
    void OnLConnect() override;
    void OnLClose() override;
    void OnReceive() override;
    void OnSend() override;
    void OnAccept() override;
    void OnConnect() override;
    void CloseDataConnection() override;

    // Closes the log file, the HEX input file, the listener and the data
    // connection, as the dialog does when it goes.
    void CloseStreams();

    // True from the firmware command's issue until the load has finished
    // or failed: while its reply is awaited and in phases 2 to 6.
    bool FirmwareLoadRunning() const;

    // State the timer, the buttons and the firmware load share.
    std::string DeviceName, DeviceAddress, DevicePort;
    std::string EventIP, EventPort, EnergizeTime, LogPort;
    DaylightSavingTexts Dst;
    std::string ResponseText;
    StatusFieldValues StatusFields;
    std::int32_t WaitState = NoWait;
    std::int32_t WaitTicks = 0;
    std::uint8_t PendingKind = 0;
    std::int32_t StartupDone = 0;
    std::int32_t StatusCopyLength = 0;
    std::string StatusCopy;
    std::int32_t CommandCopyLength = 0;
    std::string CommandCopy;
    // Remembered for the whole run of the program.
    std::string UnsolicitedCopy;
    std::string OtherCopy;
    std::int32_t TcpPhase = 0;
    std::int32_t TcpTicks = 0;
    std::string LogPath;
    LogFileStream LogFile;

    CLTcpSock& Listener() { return listener_; }
    CTcpSock& DataConnection() { return data_; }
    // The data connection's failure boxes open one at a time through it.
    FailureBoxGate& DataConnectionBoxes() { return dataBoxes_; }
    MainState& State() { return state_; }
    CommandChannel& Commands() { return commands_; }
    FirmwareLoadOutcome& Firmware() { return firmwareOutcome_; }
    CDayLightSavings& DaylightSavingsDialog() { return dstDialog_; }
    Reporter& Reports() { return reporter_; }

private:
    // Refuses an operator's action during a firmware load; true when it did.
    bool RefusedDuringFirmwareLoad(const char* tag);
    void StepStreamPhase();
    void PaceFirmware();
    void SendRestOfChunk();
    void TakeReplies();
    void EndRetrieval();
    void AppendLogBlock(const char* data, int n);

    Reporter& reporter_;
    MainState& state_;
    CommandChannel& commands_;
    FirmwareLoadOutcome& firmwareOutcome_;
    std::function<int()> messageMode_;
    SocketFactory makeSocket_;
    CDayLightSavings dstDialog_;
    CLTcpSock listener_;
    CTcpSock data_;
    // One failure box at a time for each of the two stream sockets.
    FailureBoxGate listenerBoxes_;
    FailureBoxGate dataBoxes_;
    FirmwareLoad firmwareLoad_{*this};
    MonitorFirmware* firmware_ = &firmwareLoad_;
};
