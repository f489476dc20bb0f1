#pragma once
// The monitor's machine: the operator's console for the selected door-lock
// controller without its window.  A button only queues a command kind on
// the main window's command queue, whose sequencer sends it.  Each 10 ms
// tick takes the replies the transport files, splits the all-status reply
// into the status panel, times out a missing reply and drives the stream
// connection of the log retrieval and the firmware load.  The machine owns
// the firmware load (FirmwareLoad) and is the one authority over the stream
// connection's phase, its countdown and the closing.  Whoever shows it (the
// monitor dialog, or a program without a display) is its MonitorView: it
// hands the machine presses and ticks, and answers its reports and prompts.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "command/CLTcpSock.h"
#include "command/CTcpSock.h"
#include "command/DaylightSaving.h"
#include "command/SocketOwners.h"
#include "core/FailureBoxGate.h"
#include "core/FirmwareLoadReport.h"
#include "monitor/FirmwareHost.h"
#include "monitor/FirmwareLoad.h"
#include "monitor/LogConnections.h"
#include "monitor/LogFileStream.h"
#include "monitor/MonitorFirmware.h"
#include "monitor/MonitorReports.h"
#include "monitor/MonitorView.h"
#include "monitor/StatusFields.h"
#include "platform/DatagramSocket.h"

class CommandChannel;
class Reporter;
struct MainState;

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

class MonitorMachine : public FirmwareHost,
                       public MonitorListenerOwner,
                       public MonitorDataOwner {
public:
    using SocketFactory = std::function<std::unique_ptr<BlockingDatagram>()>;

    // The monitor's fourteen buttons.
    enum class Button {
        FirmwareLoad, ReBoot, EnergizeRelay, EnergizeTime, OpenDoor, CloseDoor, GetStatus,
        EventOff, EventOn, SetDateTime, DstOff, DstOn, GetLog, ClearLog,
    };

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

    MonitorMachine(MonitorView& view, Reporter& reporter, MainState& state,
                   CommandChannel& commands, FirmwareLoadOutcome& firmware,
                   std::function<int()> messageMode, SocketFactory makeSocket = PlatformSockets());
    ~MonitorMachine() override;
    MonitorMachine(const MonitorMachine&) = delete;
    MonitorMachine& operator=(const MonitorMachine&) = delete;

    static SocketFactory PlatformSockets();

    // The firmware load the machine drives: its own FirmwareLoad unless
    // another is installed (not owned; nullptr puts its own back).
    void SetFirmware(MonitorFirmware* firmware) { firmware_ = firmware ? firmware : &firmwareLoad_; }
    FirmwareLoad& OwnFirmwareLoad() { return firmwareLoad_; }
    MonitorView& View() { return view_; }
    // The log connection comes through that shared listener instead of the
    // machine's own (not owned; nullptr puts the machine's own back).
    void ShareLogConnections(LogConnections* shared) { sharedLog_ = shared; }
    // How long a firmware chunk held back by the connection (its send
    // buffer full) may wait for the connection to take it: after the part
    // sent from the pacing step, and after each later part.  The monitor
    // waits ChunkPauseTicks and RestOfChunkTicks; a program loading over a
    // lossy link, where a retransmission holds the stream for a second or
    // more, waits longer.
    struct HeldChunkWaits {
        std::int32_t afterPacingTicks = ChunkPauseTicks;
        std::int32_t afterPartTicks = RestOfChunkTicks;
    };
    void SetHeldChunkWaits(const HeldChunkWaits& waits) { heldChunkWaits_ = waits; }

    // Starts the monitor for the selected device: clears what a previous
    // run left, takes the device and the command parameters, reports
    // "Ready!" and starts the ticks; the all-status request follows after
    // the start-up ticks.
    void Open();
    // One 10 ms tick.
    void Tick();
    // Ends the monitor when its reply wait timed out or its stream
    // connection is closing; true when it did.
    bool EndIfDue();
    // A button.  While a firmware load runs, every button (and the close
    // actions, through RefusedDuringFirmwareLoad) is refused with a report:
    // the load always ends by itself, and anything else sent or closed
    // under it would leave the device with part of an image.
    void Press(Button button);
    // Refuses an operator's action during a firmware load; true when it did.
    bool RefusedDuringFirmwareLoad(const char* tag);

    // Reports and commands.
    void SetMonitorStatus(const std::string& tag, const std::string& text) override;
    int MonitorMessageBox(const std::string& tag, const std::string& text,
                          const std::string& caption, unsigned flags) override;
    void IssueCommand(std::uint8_t kind, const std::string& tag, const std::string& text) override;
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
    // A connection from the device's address that a shared listener
    // accepted while the retrieval waits: it becomes the data connection,
    // as an accepted one of the machine's own listener does.
    void TakeLogConnection(AsyncSocket& accepted, const std::string& peer, unsigned peerPort);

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
    // connection, as the monitor does when it goes.
    void CloseStreams();

    // True from the firmware command's issue until the load has finished
    // or failed: while its reply is awaited and in phases 2 to 6.
    bool FirmwareLoadRunning() const;

    // State the ticks, the buttons and the firmware load share.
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
    CTcpSock& DataConnection() override { return data_; }
    MonitorDataOwner* DataConnectionOwner() override { return this; }
    // The data connection's failure boxes open one at a time through it.
    FailureBoxGate& DataConnectionBoxes() override { return dataBoxes_; }
    MainState& State() { return state_; }
    CommandChannel& Commands() { return commands_; }
    FirmwareLoadOutcome& Firmware() override { return firmwareOutcome_; }
    Reporter& Reports() override { return reporter_; }
    const std::string& FirmwareDeviceAddress() const override { return DeviceAddress; }
    std::optional<std::string> AskHexFile(const std::string& title, const std::string& filter,
                                          const std::string& initialName) override
    {
        return view_.AskOpenFile(title, filter, initialName);
    }

private:
    void StepStreamPhase();
    void PaceFirmware();
    void SendRestOfChunk();
    void TakeReplies();
    void EndRetrieval();
    void Accepted(const std::string& peer, unsigned peerPort);
    void AppendLogBlock(const char* data, int n);

    MonitorView& view_;
    Reporter& reporter_;
    MainState& state_;
    CommandChannel& commands_;
    FirmwareLoadOutcome& firmwareOutcome_;
    std::function<int()> messageMode_;
    SocketFactory makeSocket_;
    CLTcpSock listener_;
    CTcpSock data_;
    // One failure box at a time for each of the two stream sockets.
    FailureBoxGate listenerBoxes_;
    FailureBoxGate dataBoxes_;
    FirmwareLoad firmwareLoad_{*this};
    MonitorFirmware* firmware_ = &firmwareLoad_;
    LogConnections* sharedLog_ = nullptr;
    HeldChunkWaits heldChunkWaits_;
};
