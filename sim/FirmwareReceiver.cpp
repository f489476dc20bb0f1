// Listen, accept one connection, check and store the HEX stream.

#include "FirmwareReceiver.h"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>

namespace sim {

FirmwareReceiver::FirmwareReceiver(EventLoop &loop, Console &console, std::string who, std::string filePath,
                                   std::function<void(const Report &)> done)
    : m_loop(loop)
    , m_console(console)
    , m_who(std::move(who))
    , m_filePath(std::move(filePath))
    , m_done(std::move(done))
{
}

FirmwareReceiver::~FirmwareReceiver()
{
    // Cancelling 0 or a timer that has already fired does nothing, so this holds in every state.
    m_loop.cancel(m_timer);
    // Each watch is removed before the UniqueFd members close their descriptors.
    if (m_listener.valid())
        m_loop.unwatch(m_listener.get());
    if (m_connection.valid())
        m_loop.unwatch(m_connection.get());
    // The file is open only between accept and finish.
    if (m_file)
        std::fclose(m_file);
}

const char *FirmwareReceiver::resultName(Result result)
{
    switch (result) {
    case Result::Loaded:
        return "loaded";
    case Result::Rejected:
        return "rejected";
    case Result::Incomplete:
        return "incomplete";
    case Result::NoConnection:
        return "no-connection";
    }
    // This covers a Result value outside the four enumerators.
    return "?";
}

bool FirmwareReceiver::listen(const std::string &address, std::string &error)
{
    m_listener = openListeningSocket(address, FirmwarePort, error);
    if (!m_listener.valid())
        return false;
    m_loop.watch(m_listener.get(), EPOLLIN, [this](std::uint32_t) { onAccept(); });
    // If no connection arrives within 30 s, the receiver finishes as NoConnection.
    setTimer(AcceptWindowMs, [this] { finish(Result::NoConnection, "no connection within 30 s"); });
    return true;
}

void FirmwareReceiver::setTimer(int ms, std::function<void()> action)
{
    // Only one timer is pending at a time; each new one cancels the last.
    m_loop.cancel(m_timer);
    m_timer = m_loop.after(ms, std::move(action));
}

void FirmwareReceiver::onAccept()
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // The connection is made non-blocking, so the read loop can stop on EAGAIN instead of blocking
    // the event loop.
    UniqueFd connection(accept4(m_listener.get(), reinterpret_cast<sockaddr *>(&peer), &length,
                                SOCK_NONBLOCK | SOCK_CLOEXEC));
    // A failed accept leaves the listener watched, so a later connection can still be accepted.
    if (!connection.valid())
        return;
    // One connection only: a second one is refused from now on.
    m_loop.unwatch(m_listener.get());
    m_listener.reset();
    m_connection = std::move(connection);
    m_file = std::fopen(m_filePath.c_str(), "wb");
    // Without a file, the stream is still read and checked; it is just not stored.
    if (!m_file)
        m_console.problem(m_who, lastError("cannot write " + m_filePath));
    m_console.activity(m_who, "firmware connection from " + endpointText(peer));
    m_loop.watch(m_connection.get(), EPOLLIN | EPOLLRDHUP, [this](std::uint32_t) { onReadable(); });
    // This replaces the 30 s accept timer with a 10 s idle timer.
    setTimer(CloseWaitMs, [this] { finish(Result::Incomplete, "no data for 10 s"); });
}

void FirmwareReceiver::onReadable()
{
    char buffer[4096];
    // finish sets m_finished, which ends the loop after any terminal step.
    while (!m_finished) {
        const ssize_t n = recv(m_connection.get(), buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // Zero means the peer closed, and any other error is treated the same. With the end record
        // seen, the result is Rejected when a record was bad, else Loaded.
        if (n <= 0) {
            if (m_stream.endSeen())
                finish(m_stream.badRecords() > 0 ? Result::Rejected : Result::Loaded, m_stream.firstProblem());
            else
                finish(Result::Incomplete, "connection closed before the end-of-file record");
            return;
        }
        // The count grows before the limit is checked. For example, a chunk that takes the total
        // to 16 MiB plus 1 byte ends the transfer.
        m_received += n;
        if (m_file)
            std::fwrite(buffer, 1, static_cast<std::size_t>(n), m_file);
        m_stream.feed(buffer, static_cast<std::size_t>(n));
        if (m_received > MaxBytes || m_stream.overlong()) {
            m_console.ignored(m_who, "firmware stream too long or with an overlong line; connection closed");
            finish(Result::Incomplete, m_stream.overlong() ? m_stream.firstProblem() : "more than 16 MiB");
            return;
        }
        // Each chunk restarts the 10 s idle timer. Going idle after the end record counts as
        // completion.
        setTimer(CloseWaitMs, [this] {
            if (m_stream.endSeen())
                finish(m_stream.badRecords() > 0 ? Result::Rejected : Result::Loaded, m_stream.firstProblem());
            else
                finish(Result::Incomplete, "no data for 10 s");
        });
    }
}

void FirmwareReceiver::finish(Result result, const std::string &problem)
{
    // The guard makes finish run once, although the timers, the read loop and a close can each
    // reach it.
    if (m_finished)
        return;
    m_finished = true;
    m_loop.cancel(m_timer);
    m_timer = 0;
    if (m_listener.valid()) {
        m_loop.unwatch(m_listener.get());
        m_listener.reset();
    }
    if (m_connection.valid()) {
        m_loop.unwatch(m_connection.get());
        m_connection.reset();
    }
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    Report report;
    report.result = result;
    report.records = m_stream.records();
    report.dataBytes = m_stream.dataBytes();
    report.receivedBytes = m_received;
    report.badRecords = m_stream.badRecords();
    report.problem = problem;
    // The file is named in the report only when some bytes arrived.
    report.file = m_received > 0 ? m_filePath : std::string();
    // done is called last, after every descriptor, timer and file has been released.
    if (m_done)
        m_done(report);
}

} // namespace sim
