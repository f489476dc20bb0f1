// A simulated device's sockets, timers and restarts around its state.

#include "SimDevice.h"

#include "LogBlocks.h"
#include "SettingValues.h"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace sim {

namespace {

// With MSG_TRUNC, recvfrom reports a datagram's full length even beyond this buffer, so oversized
// datagrams are measured and rejected, not handled as cut pieces.
constexpr std::size_t ReceiveBuffer = 65536;

std::string quoted(const std::string &value)
{
    if (!value.empty() && value.find_first_of(" \"\\") == std::string::npos)
        return value;
    std::string text = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

} // namespace

SimDevice::SimDevice(EventLoop &loop, Console &console, const DeviceSettings &settings, int number,
                     std::uint32_t seed, std::string firmwareDir)
    : m_loop(loop)
    , m_console(console)
    , m_number(number)
    , m_firmwareDir(std::move(firmwareDir))
    , m_state(settings, seed)
    , m_processor(m_state)
{
    // Each new state record is passed on as an event datagram, subject to the checks in sendEvent.
    m_state.onRecord = [this](const std::string &record) { sendEvent(record); };
}

SimDevice::~SimDevice()
{
    // Every pending timer captures this, so all are cancelled; the log sender and firmware
    // receiver go before the sockets are closed.
    for (EventLoop::TimerId id : m_timers)
        m_loop.cancel(id);
    m_loop.cancel(m_energizeTimer);
    m_loop.cancel(m_graceTimer);
    m_loop.cancel(m_restartTimer);
    m_logSender.reset();
    m_firmware.reset();
    closeSockets();
}

std::string SimDevice::label() const
{
    return "#" + std::to_string(m_number) + " " + m_state.settings.name + " (" + m_state.settings.address + ")";
}

Moment SimDevice::now() const
{
    // Pairs the loop's millisecond clock with the wall-clock time in seconds.
    return Moment{m_loop.nowMs(), std::time(nullptr)};
}

bool SimDevice::start(std::string &error)
{
    // Sockets come first, so a bind failure leaves the device neither Up nor powered.
    if (!openSockets(error))
        return false;
    m_phase = Phase::Up;
    m_state.powerUp(now());
    return true;
}

bool SimDevice::openSockets(std::string &error)
{
    const DeviceSettings &settings = m_state.settings;
    // Devices may share an address, as factory-fresh devices on one segment
    // do: each binds the address, and a datagram sent to it reaches one of
    // them alone, while broadcasts reach them all.
    UniqueFd command = openDatagramSocket(settings.address, settings.commandPort, true, error);
    if (!command.valid())
        return false;
    UniqueFd discovery = openDatagramSocket(settings.address, DiscoveryPort, true, error);
    if (!discovery.valid())
        return false;
    // Both sockets are opened before either is stored; if the second fails, the first is dropped
    // with its local and the members stay as they were.
    m_commandSocket = std::move(command);
    m_discoverySocket = std::move(discovery);
    m_loop.watch(m_commandSocket.get(), EPOLLIN, [this](std::uint32_t) { onCommandReadable(); });
    m_loop.watch(m_discoverySocket.get(), EPOLLIN, [this](std::uint32_t) { onDiscoveryReadable(); });
    return true;
}

void SimDevice::closeSockets()
{
    for (UniqueFd *socket : {&m_commandSocket, &m_discoverySocket}) {
        if (socket->valid()) {
            // Each descriptor is unwatched before it is closed, so the loop keeps no entry for a
            // closed descriptor.
            m_loop.unwatch(socket->get());
            socket->reset();
        }
    }
}

void SimDevice::onDiscoveryReadable()
{
    std::string buffer(ReceiveBuffer, '\0');
    // Reads until recvfrom fails, taking every datagram that is waiting.
    while (true) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(m_discoverySocket.get(), buffer.data(), buffer.size(), MSG_TRUNC,
                                   reinterpret_cast<sockaddr *>(&from), &length);
        if (n < 0)
            return;
        if (static_cast<std::size_t>(n) > MaxDiscoveryLength) {
            m_console.ignored(label(), "discovery datagram of " + std::to_string(n) + " bytes from "
                                           + endpointText(from) + " is too long");
            continue;
        }
        if (onDiscoveryDatagram)
            onDiscoveryDatagram(*this, buffer.substr(0, static_cast<std::size_t>(n)), from);
        // The discovery handler may take the device down, which closes this socket.
        if (!m_discoverySocket.valid())
            return; // the datagram restarted the device
    }
}

void SimDevice::onCommandReadable()
{
    Bytes buffer(ReceiveBuffer);
    // Handling a command may close the socket, so the loop checks it before each read.
    while (m_commandSocket.valid()) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(m_commandSocket.get(), buffer.data(), buffer.size(), MSG_TRUNC,
                                   reinterpret_cast<sockaddr *>(&from), &length);
        if (n < 0)
            return;
        if (static_cast<std::size_t>(n) > MaxCommandDatagram) {
            m_console.ignored(label(), "command datagram of " + std::to_string(n) + " bytes from "
                                           + endpointText(from) + " is too long");
            continue;
        }
        handleCommand(Bytes(buffer.begin(), buffer.begin() + n), from);
    }
}

std::unique_ptr<Cipher> SimDevice::cipher() const
{
    if (!m_state.settings.encryption)
        return nullptr;
    return std::make_unique<Cipher>(m_state.settings.key);
}

void SimDevice::handleCommand(const Bytes &data, const sockaddr_in &from)
{
    // Any datagram during a pending restart, even one dropped or undecodable below, pushes the
    // restart back by a full grace time; this is how "quiet" is measured.
    if (m_phase == Phase::RestartPending)
        armGraceTimer();
    // The cipher is built from the settings in force now, so the reply uses the same key as the
    // request even when the command changes encryption; carryOut applies that change after the
    // reply.
    const auto crypt = cipher();
    const std::string sender = endpointText(from);
    std::string why;
    const auto text = decodeDatagram(data, crypt.get(), why);
    if (!text) {
        m_console.ignored(label(), why + " from " + sender);
        return;
    }
    const auto datagram = CommandDatagram::read(*text, why);
    if (!datagram) {
        m_console.ignored(label(), why + (crypt ? " (encryption is on)" : "") + " from " + sender);
        return;
    }
    Faults &faults = m_state.settings.faults;
    const bool isStatus = datagram->lines.front().word == "status";
    // The first matching rule wins. answer-only at 0 drops every datagram, status included;
    // drop-commands counts down only for non-status commands whose word matches dropWord, or any
    // word when it is empty, e.g. 3 with word "open" drops the next three "open" commands.
    const char *dropping = nullptr;
    if (isStatus && faults.silentStatus)
        dropping = "silent-status";
    else if (!isStatus && faults.silentCommand)
        dropping = "silent-command";
    else if (faults.answerOnly == 0)
        dropping = "answer-only";
    else if (!isStatus && faults.dropCommands > 0
             && (faults.dropWord.empty() || faults.dropWord == datagram->lines.front().word)) {
        --faults.dropCommands;
        dropping = "drop-commands";
    }
    if (dropping) {
        m_console.activity(label(), datagram->lines.front().word + " from " + sender + " dropped (fault "
                                        + dropping + ")");
        return;
    }
    // With answer-only at 2, two datagrams get answers (2 to 1 to 0) and every later one is
    // dropped; dropped datagrams don't count.
    if (faults.answerOnly > 0)
        --faults.answerOnly;
    const CommandResult result = m_processor.handle(*datagram, now());
    m_console.activity(label(), sender + " " + result.summary);
    // A device listens on its firmware port before it tells the workstation
    // to connect there.
    if (result.openFirmwarePort)
        openFirmwarePort();
    sendReply(encodeReply(result.reply, crypt.get()), from);
    carryOut(result, from);
    // The command may have started or ended the relay's energize time.
    armEnergizeTimer();
}

void SimDevice::carryOut(const CommandResult &result, const sockaddr_in &from)
{
    // A new key is applied only together with an encryption setting, after the reply has been
    // encoded.
    if (result.encryptionAfterReply) {
        m_state.settings.encryption = *result.encryptionAfterReply;
        if (result.keyAfterReply)
            m_state.settings.key = *result.keyAfterReply;
    }
    if (result.logPort) {
        const std::uint16_t port = *result.logPort;
        // A delayed log goes through later, so a restart cancels it.
        if (m_state.settings.faults.logLateMs > 0)
            later(m_state.settings.faults.logLateMs, [this, from, port] { startLog(from, port); });
        else
            startLog(from, port);
    }
    if (result.restartNeeded)
        scheduleRestart();
}

void SimDevice::sendReply(const Bytes &reply, const sockaddr_in &to)
{
    const Faults &faults = m_state.settings.faults;
    // empty-reply sends an empty datagram in place of the answer. hold-replies takes precedence
    // over a delay, and held replies wait until that fault is cleared.
    const Bytes sent = faults.emptyReply ? Bytes() : reply;
    if (faults.holdReplies)
        m_heldReplies.emplace_back(sent, to);
    else if (faults.lateMs > 0)
        later(faults.lateMs, [this, sent, to] { sendNow(sent, to); });
    else
        sendNow(sent, to);
}

void SimDevice::sendNow(const Bytes &reply, const sockaddr_in &to)
{
    const Faults &faults = m_state.settings.faults;
    int socket = m_commandSocket.get();
    UniqueFd stranger;
    // The source address is the fault's own address or, without one, the otherAddress callback's
    // answer; the socket uses port 0 and closes when this returns. Without it the reply still goes
    // out from the command socket, after a problem line.
    if (faults.wrongSource) {
        std::string address = faults.wrongSourceAddress;
        if (address.empty() && otherAddress)
            address = otherAddress(*this);
        std::string error;
        if (!address.empty())
            stranger = openDatagramSocket(address, 0, false, error);
        if (stranger.valid())
            socket = stranger.get();
        else
            m_console.problem(label(), "fault wrong-source: no other address to reply from " + error);
    }
    if (socket < 0)
        return;
    if (sendto(socket, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) < 0)
        m_console.problem(label(), lastError("reply to " + endpointText(to) + " not sent"));
}

// The answers held back by the fault hold-replies leave now, in order.
void SimDevice::releaseHeldReplies()
{
    std::vector<std::pair<Bytes, sockaddr_in>> held;
    // Swapping first empties the queue before any reply is sent.
    held.swap(m_heldReplies);
    for (const auto &[reply, to] : held)
        sendNow(reply, to);
}

void SimDevice::sendEvent(const std::string &record)
{
    // Events are skipped silently while events are off, while the device is down, or when the
    // stored target address or port does not parse; the port is kept as text and parsed each time.
    if (!m_state.sendEvents || m_phase == Phase::Down || !m_commandSocket.valid())
        return;
    const auto port = parsePort(m_state.eventPort);
    if (!port || !isIPv4(m_state.eventAddress))
        return;
    const sockaddr_in to = socketAddress(m_state.eventAddress, *port);
    const auto crypt = cipher();
    const Bytes event = encodeReply(m_state.settings.name + "|event|" + record, crypt.get());
    // Sent from the command socket, so its source port is the command port; a failed send goes
    // unreported.
    sendto(m_commandSocket.get(), event.data(), event.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

void SimDevice::later(std::int64_t ms, std::function<void()> action)
{
    // The timer id is only known after after() returns, but the callback needs it to remove itself
    // from m_timers; the shared cell carries it in. The id is erased before action runs, so the
    // action may call later or goDown.
    auto id = std::make_shared<EventLoop::TimerId>(0);
    *id = m_loop.after(ms, [this, id, action = std::move(action)] {
        m_timers.erase(*id);
        action();
    });
    m_timers.insert(*id);
}

void SimDevice::armEnergizeTimer()
{
    m_loop.cancel(m_energizeTimer);
    m_energizeTimer = 0;
    // 0 means no energize time is running. Otherwise the timer fires at the end, e.g. 3000 ms from
    // now, settles the state and arms again for any end that follows.
    const std::int64_t ends = m_state.energizeEndsAt();
    if (ends == 0)
        return;
    m_energizeTimer = m_loop.after(ends - m_loop.nowMs(), [this] {
        m_energizeTimer = 0;
        m_state.settle(now());
        armEnergizeTimer();
    });
}

// Device restarts.  A Change or a set-command of the network settings makes
// the device restart once its command channel has been quiet for the grace
// time (so the set-commands that follow a Change still get their answers);
// a Request that arrives meanwhile finds it already restarting.

void SimDevice::scheduleRestart()
{
    // Only an Up device starts the countdown; further requests while it is pending leave the timer
    // to handleCommand.
    if (m_phase != Phase::Up)
        return;
    m_phase = Phase::RestartPending;
    armGraceTimer();
}

void SimDevice::armGraceTimer()
{
    // Each call moves the deadline: with graceMs 2000 and commands at 0 and 1500 ms, the device
    // goes down at 3500 ms.
    m_loop.cancel(m_graceTimer);
    m_graceTimer = m_loop.after(m_state.settings.graceMs, [this] {
        m_graceTimer = 0;
        goDown("restarting with its new settings");
    });
}

void SimDevice::goDown(const std::string &why)
{
    // Everything that could act on the device is cancelled or closed. The bytes received by a
    // running firmware load are kept for stateLine, and comeUp runs after restartDelayMs.
    if (m_phase == Phase::Down)
        return;
    for (EventLoop::TimerId id : m_timers)
        m_loop.cancel(id);
    m_timers.clear();
    m_heldReplies.clear();
    m_loop.cancel(m_energizeTimer);
    m_loop.cancel(m_graceTimer);
    m_energizeTimer = 0;
    m_graceTimer = 0;
    m_logSender.reset();
    if (m_firmware)
        m_firmwareBytes = m_firmware->received();
    m_firmware.reset();
    closeSockets();
    m_phase = Phase::Down;
    const int delay = m_state.settings.restartDelayMs;
    m_console.activity(label(), why + "; silent for " + std::to_string(delay) + " ms");
    m_restartTimer = m_loop.after(delay, [this] { comeUp(); });
}

void SimDevice::comeUp()
{
    m_restartTimer = 0;
    const DeviceSettings old = m_state.settings;
    DeviceSettings fresh = m_state.next;
    // Faults stay as they are across a restart, and next is made equal to the settings now in
    // force.
    fresh.faults = old.faults;
    if (fresh.dhcp)
        fresh.address = old.address; // the lab's "DHCP server" hands out the same address again
    m_state.settings = fresh;
    m_state.next = fresh;

    std::string error;
    bool opened = openSockets(error);
    // If the new address cannot be bound, the device returns to its old one and tries once more.
    if (!opened && fresh.address != old.address) {
        m_console.problem(label(), "cannot use the new address (" + error + "); staying at " + old.address);
        m_state.settings.address = old.address;
        m_state.next.address = old.address;
        opened = openSockets(error);
    }
    if (!opened) {
        m_console.problem(label(), "cannot start (" + error + "); trying again later");
        // Retries at least a second apart: with restartDelayMs 300, every 1000 ms.
        m_restartTimer = m_loop.after(std::max(1000, m_state.settings.restartDelayMs), [this] { comeUp(); });
        return;
    }
    m_phase = Phase::Up;
    // Counts only restarts that got their sockets.
    ++m_restarts;
    m_state.powerUp(now());
    m_console.activity(label(), "back up");
}

void SimDevice::answerRequest(const sockaddr_in &workstation)
{
    // A Request during a pending restart takes the device down at once and gets no Response.
    if (m_phase == Phase::RestartPending) {
        goDown("restarting with its new settings");
        return;
    }
    if (m_phase == Phase::Down)
        return;
    if (m_state.settings.faults.silentDiscovery) {
        m_console.activity(label(), "Request from " + addressText(workstation) + " dropped (fault silent-discovery)");
        return;
    }
    const std::string response = buildResponse(m_state.settings);
    // The Response goes to the workstation's address on the discovery port, whatever source port
    // the Request came from.
    const sockaddr_in to = socketAddress(addressText(workstation), DiscoveryPort);
    int socket = m_discoverySocket.get();
    UniqueFd stranger;
    const Faults &faults = m_state.settings.faults;
    if (faults.discoveryWrongSource) {
        std::string address = faults.discoverySourceAddress;
        if (address.empty() && otherAddress)
            address = otherAddress(*this);
        std::string error;
        if (!address.empty())
            stranger = openDatagramSocket(address, DiscoveryPort, true, error);
        // Unlike wrong-source replies, this fault sends nothing at all when no other socket could
        // be opened.
        if (!stranger.valid()) {
            m_console.problem(label(), "fault discovery-wrong-source: no other address to answer from " + error);
            return;
        }
        socket = stranger.get();
    }
    if (sendto(socket, response.data(), response.size(), 0, reinterpret_cast<const sockaddr *>(&to),
               sizeof to)
        < 0)
        m_console.problem(label(), lastError("Response to " + endpointText(to) + " not sent"));
    else
        m_console.activity(label(), "Response to " + endpointText(to));
}

void SimDevice::applyChange(const ChangeOrder &order)
{
    if (m_phase == Phase::Down)
        return;
    // Only next changes; the settings in force stay until comeUp.
    order.applyTo(m_state.next);
    m_state.record(now(), "CONFIGURATION CHANGE RECEIVED");
    m_console.activity(label(), "Change accepted; restarts when its command channel has been quiet for "
                                    + std::to_string(m_state.settings.graceMs) + " ms");
    scheduleRestart();
}

void SimDevice::reboot()
{
    if (m_phase == Phase::Down)
        return;
    // Recorded before going down, so sendEvent still finds the device up and its command socket
    // open.
    m_state.record(now(), "REBOOT REQUESTED");
    goDown("rebooting");
}

void SimDevice::restartNow()
{
    if (m_phase == Phase::Down)
        return;
    goDown("restarting on request of the control interface");
}

bool SimDevice::pressButton(int holdMs)
{
    if (m_phase == Phase::Down)
        return false;
    m_state.pressButton(now(), holdMs);
    // The press may have started an energize time.
    armEnergizeTimer();
    return true;
}

bool SimDevice::holdDoorSense(bool held)
{
    if (m_phase == Phase::Down)
        return false;
    m_state.holdDoorSense(now(), held);
    return true;
}

void SimDevice::addEvent(const std::string &text)
{
    // Works in any phase; while the device is down, sendEvent does not send it.
    m_state.record(now(), text);
}

std::string SimDevice::set(const std::string &key, const std::string &value)
{
    // These three take effect only at a restart, so they go to next; the rest go to the settings
    // in force and are mirrored to next so a restart keeps them. A copy is changed first, so a
    // rejected value changes nothing.
    const bool atRestart = key == "address" || key == "cmdport" || key == "dhcp";
    DeviceSettings changed = atRestart ? m_state.next : m_state.settings;
    const std::string error = changed.set(key, value);
    if (!error.empty())
        return error;
    if (atRestart) {
        m_state.next = changed;
        return {};
    }
    m_state.settings = changed;
    m_state.next.set(key, value);
    return {};
}

std::string SimDevice::applyFault(const std::string &name, const std::string &argument)
{
    const std::string error = m_state.settings.faults.apply(name, argument);
    // Faults are mirrored to next; turning hold-replies off releases the held answers.
    m_state.next.faults = m_state.settings.faults;
    if (!m_state.settings.faults.holdReplies)
        releaseHeldReplies();
    return error;
}

void SimDevice::startLog(const sockaddr_in &workstation, std::uint16_t port)
{
    const DeviceSettings &settings = m_state.settings;
    const std::string header = "DoorLock event log\nName: " + settings.name + "\nSerial: " + settings.serial
        + "\nMAC: " + settings.mac + "\nFirmware: " + settings.firmware
        + "\nRecords: " + std::to_string(m_state.log().size()) + "\n";
    Faults &faults = m_state.settings.faults;
    // The early-close flag is read before the countdown: with logCloseEarlyLeft 2, the first log
    // closes early (2 to 1), the second closes early and clears the flag (1 to 0), and the third
    // runs normally.
    const bool closeEarly = faults.logCloseEarly;
    // A count of early closes runs down with each log.
    if (faults.logCloseEarlyLeft > 0 && --faults.logCloseEarlyLeft == 0)
        faults.logCloseEarly = false;
    const LogBlockPlan plan{closeEarly, faults.logSplitMarker, faults.logAfterMarker};
    const int lastGap = faults.logSplitMarker ? LogSender::SplitGapMs : LogSender::BlockGapMs;
    // Starting a log drops any log still running.
    m_logSender.reset();
    const int generation = ++m_logGeneration;
    std::vector<std::string> blocks = buildLogBlocks(header, m_state.log(), plan);
    // The connection is made, then nothing comes until the workstation
    // gives up and closes it.
    if (faults.logNoData)
        blocks.clear();
    // m_lastLog holds the full text the blocks carry, empty when no data is sent.
    m_lastLog.clear();
    for (const std::string &block : blocks)
        m_lastLog += block;
    int gap = LogSender::BlockGapMs;
    // Slow mode cuts that text into SlowPieceBytes pieces. The last gap is never shorter than the
    // others: logSlowMs 200 without a split marker gives 200, not 40.
    if (faults.logSlowMs > 0) {
        blocks = slowLogPieces(m_lastLog);
        gap = faults.logSlowMs;
    }
    std::string from = settings.address;
    if (faults.logWrongSource) {
        from = faults.logSourceAddress;
        if (from.empty() && otherAddress)
            from = otherAddress(*this);
    }
    auto sender = std::make_unique<LogSender>(
        m_loop, m_console, label(), std::move(blocks), gap, std::max(gap, lastGap), closeEarly,
        [this, generation](bool complete) {
            if (complete)
                ++m_logsSent;
            later(0, [this, generation] {
                if (generation == m_logGeneration)
                    m_logSender.reset();
            });
        });
    // If start fails, the sender is discarded; start has already reported why.
    if (sender->start(from, socketAddress(addressText(workstation), port)))
        m_logSender = std::move(sender);
}

void SimDevice::openFirmwarePort()
{
    // Any earlier receiver is dropped and its byte count cleared. If listening fails, m_firmware
    // stays empty and the shown result keeps its previous value.
    m_firmware.reset();
    m_firmwareBytes = 0;
    if (m_state.settings.faults.firmwareRefuse) {
        m_console.activity(label(), "firmware port not opened (fault firmware-refuse)");
        return;
    }
    const std::string file = m_firmwareDir + "/firmware-" + m_state.settings.address + ".hex";
    const int generation = ++m_firmwareGeneration;
    auto receiver = std::make_unique<FirmwareReceiver>(
        m_loop, m_console, label(), file,
        [this, generation](const FirmwareReceiver::Report &report) { firmwareDone(report, generation); });
    std::string error;
    if (!receiver->listen(m_state.settings.address, error)) {
        m_console.problem(label(), "firmware port not opened: " + error);
        return;
    }
    m_firmware = std::move(receiver);
    m_firmwareResult = "listening";
}

void SimDevice::firmwareDone(const FirmwareReceiver::Report &report, int generation)
{
    // Runs from the receiver's own callback, so the receiver itself is reset later, behind a
    // generation check as with logs.
    m_firmwareResult = FirmwareReceiver::resultName(report.result);
    m_firmwareRecords = report.records;
    m_firmwareBytes = report.receivedBytes;
    if (!report.file.empty())
        m_firmwareFile = report.file;
    const bool loaded = report.result == FirmwareReceiver::Result::Loaded;
    const std::string summary = std::to_string(report.records) + " records, " + std::to_string(report.dataBytes)
        + " data bytes" + (report.problem.empty() ? std::string() : "; " + report.problem);
    m_console.activity(label(), std::string("firmware ") + m_firmwareResult + ": " + summary
                                    + (report.file.empty() ? std::string() : ", kept in " + report.file));
    // A load that never got a connection leaves no record in the device log.
    if (report.result != FirmwareReceiver::Result::NoConnection)
        m_state.record(now(), loaded ? "FIRMWARE LOADED " + std::to_string(report.dataBytes) + " bytes"
                                     : "FIRMWARE " + std::string(m_firmwareResult) + " " + report.problem);
    // The device restarts from the image it received, reporting its version.
    if (loaded && !m_state.next.loadedFirmware.empty())
        m_state.next.firmware = m_state.next.loadedFirmware;
    later(0, [this, loaded, generation] {
        if (generation == m_firmwareGeneration)
            m_firmware.reset();
        if (loaded)
            goDown("restarting with its new firmware");
    });
}

std::string SimDevice::stateLine() const
{
    const Moment moment = now();
    const DeviceSettings &s = m_state.settings;
    const bool active = m_state.relayActive(moment);
    const char *up = m_phase == Phase::Up ? "yes" : m_phase == Phase::RestartPending ? "restart-pending" : "no";
    std::string line;
    // Builds space-separated key=value pairs, with values quoted as needed.
    auto add = [&line](const std::string &key, const std::string &value) {
        if (!line.empty())
            line += ' ';
        line += key + "=" + quoted(value);
    };
    add("dev", std::to_string(m_number));
    add("address", s.address);
    add("up", up);
    add("name", s.name);
    add("serial", s.serial);
    add("mac", s.mac);
    add("door", m_state.doorWord());
    add("relay", active ? "active" : "inactive");
    add("led", active ? "green" : "red");
    add("button", m_state.buttonActive(moment) ? "active" : "inactive");
    add("intrusion", m_state.intrusion() ? "on" : "off");
    add("encryption", s.encryption ? "256" : "off");
    // The key appears only while encryption is on.
    if (s.encryption)
        add("key", keyToHex(s.key));
    add("cmdport", std::to_string(s.commandPort));
    add("dhcp", s.dhcp ? "on" : "off");
    add("events", m_state.sendEvents ? "on" : "off");
    add("event-ip", m_state.eventAddress);
    add("event-port", m_state.eventPort);
    add("energize-time", std::to_string(s.energizeSeconds));
    add("dst", m_state.dst ? "on" : "off");
    add("nonce", m_state.nonce() ? hex6(*m_state.nonce()) : "none");
    add("log-records", std::to_string(m_state.log().size()));
    add("logs-sent", std::to_string(m_logsSent));
    add("firmware", m_firmwareResult);
    add("firmware-records", std::to_string(m_firmwareRecords));
    // While a load runs, what has arrived of it so far.
    add("firmware-bytes", std::to_string(m_firmware ? m_firmware->received() : m_firmwareBytes));
    add("firmware-file", m_firmwareFile);
    add("restarts", std::to_string(m_restarts));
    add("next-name", m_state.next.name);
    add("next-serial", m_state.next.serial);
    add("next-mac", m_state.next.mac);
    add("next-address", m_state.next.address);
    add("next-cmdport", std::to_string(m_state.next.commandPort));
    add("faults", s.faults.describe());
    return line;
}

} // namespace sim
