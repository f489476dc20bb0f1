#pragma once
// A capture of the discovery port's datagrams on one interface of one of
// the lab's namespaces (tcpdump run there), for tests that must see which
// link a datagram went out on and with which bytes.  Never used outside a
// lab: the namespace is one the lab made.

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace probe {

struct CapturedDatagram {
    std::string from;  // source address, dotted
    std::string to;    // destination address, dotted
    std::string payload;
};

// A capture that did not run from its start until stop() saw only part of
// what passed, or nothing, so that an empty capture proves nothing: a
// tcpdump that never listened, ended (exited or was killed) before stop(),
// or did not end cleanly when stopped is a fault of the test that owns it,
// told to onFault with what tcpdump said (by default a GoogleTest failure
// of the running test).
class PacketCapture {
public:
    using FaultSink = std::function<void(const std::string&)>;

    // Starts tcpdump in the namespace on the interface, for UDP datagrams
    // to or from the port, and waits until it listens; valid() tells
    // whether it does.
    PacketCapture(const std::string& nameSpace, const std::string& interface,
                  int port = 10004, FaultSink onFault = {});
    ~PacketCapture();
    PacketCapture(const PacketCapture&) = delete;
    PacketCapture& operator=(const PacketCapture&) = delete;

    bool valid() const { return m_listening; }
    // Ends the capture (once) and gives every datagram it saw, in order;
    // a capture that did not run throughout is told to onFault.  It ends
    // only once a closing datagram of its own, sent out on the interface
    // last, has been captured (and is left out of what it gives).
    std::vector<CapturedDatagram> stop();
    // What tcpdump wrote on standard error, for a failure's message.
    std::string console() const;
    // Sends the signal to tcpdump; false, with nothing sent, once it has
    // ended.
    bool signal(int number);

private:
    bool running();

    FaultSink m_onFault;
    std::string m_nameSpace;
    std::string m_interface;
    pid_t m_pid = -1;
    std::optional<int> m_waitStatus; // from waitpid once it has ended
    bool m_listening = false;
    std::string m_directory;
    std::vector<CapturedDatagram> m_seen;
    bool m_stopped = false;
};

// The captured datagrams whose payload contains the text.
std::vector<CapturedDatagram> containing(const std::vector<CapturedDatagram>& datagrams,
                                         const std::string& text);

} // namespace probe
