#pragma once
// One simulated door-lock controller on the lab network: its command socket
// on its own address and command port, its discovery socket, its log
// connection and firmware port, its restarts, and the faults it shows.

#include "CommandProcessor.h"
#include "Console.h"
#include "DeviceState.h"
#include "DiscoveryPacket.h"
#include "EventLoop.h"
#include "FirmwareReceiver.h"
#include "LogSender.h"
#include "Sockets.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class SimDevice {
public:
    SimDevice(EventLoop &loop, Console &console, const DeviceSettings &settings, int number, std::uint32_t seed,
              std::string firmwareDir);
    ~SimDevice();
    SimDevice(const SimDevice &) = delete;
    SimDevice &operator=(const SimDevice &) = delete;

    // Opens the sockets and powers up; false, with the reason, when the
    // device's address or ports cannot be bound.
    bool start(std::string &error);

    int number() const { return m_number; }
    std::string label() const;
    const DeviceSettings &settings() const { return m_state.settings; }
    bool isUp() const { return m_phase != Phase::Down; }

    // Discovery.
    void answerRequest(const sockaddr_in &workstation);
    void applyChange(const ChangeOrder &order);
    void reboot();

    // Bench inputs and the control interface.
    // false while the device is down.
    bool pressButton(int holdMs);
    bool holdDoorSense(bool held);
    std::string set(const std::string &key, const std::string &value);
    std::string applyFault(const std::string &name, const std::string &argument);
    void restartNow();
    void addEvent(const std::string &text);
    std::string stateLine() const;
    // Every byte of the blocks of the latest log connection, in order.
    const std::string &lastLog() const { return m_lastLog; }

    // Datagrams that reach the device's own discovery socket.
    std::function<void(SimDevice &, const std::string &text, const sockaddr_in &from)> onDiscoveryDatagram;
    // An address of another device, for replies from the wrong address.
    std::function<std::string(const SimDevice &)> otherAddress;

private:
    enum class Phase { Up, RestartPending, Down };

    Moment now() const;
    bool openSockets(std::string &error);
    void closeSockets();
    void onCommandReadable();
    void onDiscoveryReadable();
    void handleCommand(const Bytes &data, const sockaddr_in &from);
    void carryOut(const CommandResult &result, const sockaddr_in &from);
    void sendReply(const Bytes &reply, const sockaddr_in &to);
    void sendNow(const Bytes &reply, const sockaddr_in &to);
    void releaseHeldReplies();
    void sendEvent(const std::string &record);
    std::unique_ptr<Cipher> cipher() const;

    void armEnergizeTimer();
    void scheduleRestart();
    void armGraceTimer();
    void goDown(const std::string &why);
    void comeUp();

    void startLog(const sockaddr_in &workstation, std::uint16_t port);
    void openFirmwarePort();
    void firmwareDone(const FirmwareReceiver::Report &report, int generation);
    void later(std::int64_t ms, std::function<void()> action); // cancelled when the device goes down

    EventLoop &m_loop;
    Console &m_console;
    int m_number;
    std::string m_firmwareDir;
    DeviceState m_state;
    CommandProcessor m_processor;
    Phase m_phase = Phase::Down;
    UniqueFd m_commandSocket;
    UniqueFd m_discoverySocket;
    std::unique_ptr<LogSender> m_logSender;
    std::unique_ptr<FirmwareReceiver> m_firmware;
    std::set<EventLoop::TimerId> m_timers;
    std::vector<std::pair<Bytes, sockaddr_in>> m_heldReplies; // in the order they were due
    EventLoop::TimerId m_energizeTimer = 0;
    EventLoop::TimerId m_graceTimer = 0;
    EventLoop::TimerId m_restartTimer = 0;
    int m_restarts = 0;
    int m_logsSent = 0;
    int m_logGeneration = 0;
    std::string m_lastLog;
    int m_firmwareGeneration = 0;
    std::string m_firmwareResult = "none";
    std::string m_firmwareFile;
    int m_firmwareRecords = 0;
    long m_firmwareBytes = 0; // received by the last load that ended
};

} // namespace sim
