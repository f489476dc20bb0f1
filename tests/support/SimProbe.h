#pragma once
// The tests' own client of the simulator, written without any of the
// utility's code or the simulator's: starts doorlock-sim in the lab's device
// namespace, drives it through its control socket, and talks to the
// simulated devices over datagram and stream sockets of its own, with its
// own AES-256-ECB through libcrypto.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/SanitizerReport.h" // sanitizerReport()

namespace probe {

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 32>;

std::string labVariable(const char *name); // "" when unset
std::vector<std::string> labAddresses();   // $LAB_DEV_ADDRS
// The address `count` times, for the simulator's --addresses: factory-
// fresh devices that share one address (with --share-addresses).
std::string sharedAddress(const std::string &address, int count);
std::vector<std::string> labUplinkAddresses(); // $LAB_UP_ADDRS (a lab with --uplink-devices)
// What keeps this process from being a test inside a lab made by
// lab/lab.sh ("" when nothing does): the lab's variables and the simulator
// are there, and the process runs in the lab's workstation namespace.
std::string labProblem();
bool inLab(); // labProblem() is ""

// Runs work on a thread of its own that has entered the lab's device
// namespace (a socket belongs to the namespace it was made in); false, with
// work not run, when the namespace cannot be entered.
bool inDeviceNamespace(const std::function<void()> &work);

// The same for work that gives a value: that value, or the type's default
// when the namespace cannot be entered.
template <class Function>
auto inDeviceNamespaceResult(Function work) -> decltype(work())
{
    decltype(work()) result{};
    inDeviceNamespace([&] { result = work(); });
    return result;
}

// Polls until done() or timeoutMs; never a fixed sleep as the assertion.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 20000, int stepMs = 20);

std::optional<Key> keyFromHex(const std::string &hex);
Bytes encrypt(const Key &key, std::string text); // zero padding to 16 bytes
std::string decrypt(const Key &key, const Bytes &data); // up to the first zero byte

// The nonce a workstation reads from a reply: the hexadecimal digits after
// the first of "|open|", "|closed|", "|energize|"; nothing when none occurs.
std::optional<std::string> replyNonce(const std::string &reply);

std::vector<std::string> statusFields(const std::string &reply); // fields ended by "|" or "\n"

// How a child process ended, from its wait status: "exit status N" or
// "signal N (NAME)".
std::string waitStatusText(int status);

// One running doorlock-sim.  When it ends, its exit status and its console
// are checked: a non-zero exit, an end by a signal or a sanitizer report in
// the console is a fault of the test that owns it, told to onFault with the
// console (by default a GoogleTest failure of the running test).
class SimProcess {
public:
    using FaultSink = std::function<void(const std::string &)>;

    // Runs in the lab's device namespace, or in the one named.
    explicit SimProcess(const std::vector<std::string> &arguments, FaultSink onFault = {},
                        const std::string &nameSpace = "");
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    bool ready() const { return m_ready; }
    bool running();
    std::vector<std::string> control(const std::string &line); // answer lines, the last "ok" or "error: ..."
    std::map<std::string, std::string> state(const std::string &device);
    std::string console() const; // what it wrote on standard error
    int consoleCount(const std::string &text) const; // occurrences in console()
    // Waits until console() holds text at least count times.
    bool waitForConsole(const std::string &text, int timeoutMs, int count = 1) const;
    const std::string &directory() const { return m_directory; }
    // Sends the signal to the simulator; false, with nothing sent, once it
    // has ended.
    bool signal(int number);

private:
    void reap(int status);
    void checkEnd();

    FaultSink m_onFault;
    pid_t m_pid = -1;
    std::optional<int> m_waitStatus; // from waitpid once it has ended
    int m_control = -1;
    bool m_ready = false;
    std::string m_directory;
    std::string m_buffer;
};

struct Datagram {
    Bytes bytes;
    std::string from;
    std::uint16_t port = 0;
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// A datagram socket of the tests' own, bound in the workstation's namespace
// or, as a device would be, in the lab's device namespace.
enum class Side { Workstation, Device };

class UdpProbe {
public:
    UdpProbe(const std::string &address, std::uint16_t port, bool broadcast = false,
             Side side = Side::Workstation);
    ~UdpProbe();
    UdpProbe(const UdpProbe &) = delete;
    UdpProbe &operator=(const UdpProbe &) = delete;

    bool valid() const { return m_fd >= 0; }
    bool send(const std::string &address, std::uint16_t port, const Bytes &bytes); // sent whole
    bool sendText(const std::string &address, std::uint16_t port, const std::string &text);
    std::optional<Datagram> receive(int timeoutMs);
    void drain();

private:
    int m_fd = -1;
};

// Command exchanges with one device: status request first, then the command
// with the nonce of its reply; encrypted when a key is set.
class CommandClient {
public:
    CommandClient(UdpProbe &socket, std::string address, std::uint16_t port, std::string name,
                  std::optional<Key> key = std::nullopt);

    void setKey(std::optional<Key> key) { m_key = key; }
    void setTarget(std::string address, std::uint16_t port);
    void setName(std::string name) { m_name = std::move(name); }

    std::optional<Datagram> exchange(const std::string &text, int timeoutMs = 5000); // raw reply
    std::string send(const std::string &text, int timeoutMs = 5000); // reply text, "" when none
    std::string status();
    std::string command(const std::string &rest); // status, then the command
    const std::string &nonce() const { return m_nonce; }

private:
    UdpProbe &m_socket;
    std::string m_address;
    std::uint16_t m_port;
    std::string m_name;
    std::optional<Key> m_key;
    std::string m_nonce;
};

// The workstation's side of a log retrieval: listens, accepts the device's
// connection and keeps each received block.
class LogListener {
public:
    explicit LogListener(std::uint16_t port);
    ~LogListener();

    bool valid() const { return m_listener >= 0; }
    bool accept(int timeoutMs, std::string &peer);
    // Reads until the end marker has arrived (in whatever blocks), the
    // device closes, or timeoutMs passes.
    void readUntilMarkerOrClose(int timeoutMs);
    const std::vector<std::string> &blocks() const { return m_blocks; }
    std::string all() const;
    bool closedByDevice() const { return m_closed; }

private:
    int m_listener = -1;
    int m_connection = -1;
    std::vector<std::string> m_blocks;
    bool m_closed = false;
};

// Sends each datagram, in order, from the device namespace to the
// workstation's port (discovery's 10004 unless told); true when every one
// was sent whole.
bool sendFromDeviceNamespace(const std::vector<std::string> &datagrams, std::uint16_t port = 10004);

// Connects to address:port; -1 with errno set when refused or timed out.
int connectStream(const std::string &address, std::uint16_t port, int timeoutMs);
bool sendAll(int fd, const std::string &text);

// A device's own connection: made in the lab's device namespace, bound to
// the address from, to to:port; -1 when it cannot be made.
int connectFromDevice(const std::string &from, const std::string &to, std::uint16_t port);

// Every byte of the device's latest log connection, as the simulator's
// "sent-log" tells it; nothing when the simulator does not answer with them.
std::optional<std::string> sentLog(SimProcess &sim, const std::string &device);

} // namespace probe
