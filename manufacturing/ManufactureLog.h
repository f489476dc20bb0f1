#pragma once
// The log step of a manufacturing run: the main window listens for the
// device's stream connection, asks the device through the command queue to
// connect back and send its event log, accepts the one connection from the
// selected device, and stores every byte received in "./RUViRiduz.Log" (the
// file RUViRiduz.Log in the working folder) until the end marker arrives.
// Anything unexpected on the two stream sockets, and any failure to store
// the log, ends the run as failed; each socket has one failure box open at
// a time, and what fails on it meanwhile is only told.

#include <cstdint>
#include <functional>
#include <string>

#include "command/CGTcpSock.h"
#include "command/CMTcpSock.h"
#include "command/SocketOwners.h"
#include "core/FailureBoxGate.h"
#include "monitor/LogFileStream.h"

class CommandChannel;
class Reporter;
struct MainState;
struct ManufactureRun;

class ManufactureLog : public LogListenerOwner, public LogConnectionOwner {
public:
    // The log file, named in the reports as it is opened: in the working folder.
    static constexpr const char* LogFileName = "./RUViRiduz.Log";
    // The listener's port when the log-port setting names none.
    static constexpr std::uint16_t DefaultLogPort = 49999;
    static constexpr const char* DefaultLogPortText = "49999";
    static constexpr std::size_t ReceiveSize = 2048;

    // stopManufacturing ends the run as failed (and closes what is open
    // here through the Close routines below).
    ManufactureLog(Reporter& reporter, MainState& state, CommandChannel& commands,
                   ManufactureRun& run, std::function<void()> stopManufacturing);
    ~ManufactureLog() override;

    // Creates the log file, starts the listener and queues the request:
    // 0, or 0xFFFF after reporting why not.
    std::uint16_t DoGetLog();

    // Closes the log file if open; false when its last bytes did not reach
    // the disk.
    bool CloseLogFile();
    void CloseLogListener() override;
    void CloseLogConnection() override;

    // The port the listener takes: the one the device is told.
    std::uint16_t ListenPort();

    // Listener notifications.
    void OnLAccept() override;
    void OnLConnect() override;
    void OnLReceive() override;
    void OnLSend() override;

    // Connection notifications.
    void OnReceive() override;
    void OnSend() override;
    void OnAccept() override;
    void OnConnect() override;

    bool IsLogFileOpen() const { return file_.IsOpen(); }
    bool IsListenerOpen() const { return listenerOpen_; }
    bool IsConnectionOpen() const { return connectionOpen_; }
    const std::string& LogFilePath() const { return logFileName_; }

private:
    // The status line, the stop-icon box (through the gate of the socket it
    // came on) and the end of the run, for a notification that should not
    // have come.
    void Unexpected(FailureBoxGate& boxes, const char* statusTag, const char* boxTag,
                    const char* text, const char* caption);
    // True while a failure box of the socket is open: the run stops when
    // that box is answered, so a further failure of the socket is only told
    // (a second stop would give the unit a second verdict).
    bool AlreadyStopping(const FailureBoxGate& boxes) const;
    void StoreBlock(const char* block, std::size_t n);
    // Whether the peer is the selected device, compared as addresses.
    bool IsSelectedDevice(const std::string& peerAddress) const;

    Reporter& reporter_;
    MainState& state_;
    CommandChannel& commands_;
    ManufactureRun& run_;
    std::function<void()> stopManufacturing_;

    std::string logFileName_;
    LogFileStream file_;
    CGTcpSock listener_;
    bool listenerOpen_ = false;
    CMTcpSock connection_;
    bool connectionOpen_ = false;
    // One failure box at a time for each of the two sockets.
    FailureBoxGate listenerBoxes_;
    FailureBoxGate connectionBoxes_;
    char receiveBuffer_[ReceiveSize] = {};
};
