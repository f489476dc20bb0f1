// Connect, send blocks on a timer, handle partial sends, wait for the close.

#include "LogSender.h"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace sim {

// Blocks are sent in order; gapMs is the pause before each block except the last, and lastGapMs
// the pause before the last one. closeAfterLastBlock makes the sender drop the connection itself
// once everything is out.
LogSender::LogSender(EventLoop &loop, Console &console, std::string who, std::vector<std::string> blocks,
                     int gapMs, int lastGapMs, bool closeAfterLastBlock, std::function<void(bool complete)> done)
    : m_loop(loop)
    , m_console(console)
    , m_who(std::move(who))
    , m_blocks(std::move(blocks))
    , m_gapMs(gapMs)
    , m_lastGapMs(lastGapMs)
    , m_closeAfterLastBlock(closeAfterLastBlock)
    , m_done(std::move(done))
{
}

LogSender::~LogSender()
{
    // The timer and the watch callbacks capture this, so both are removed here before the sender
    // goes away; after finish the timer id is 0 and the socket is invalid, so this does little
    // then.
    m_loop.cancel(m_timer);
    if (m_socket.valid())
        m_loop.unwatch(m_socket.get());
}

bool LogSender::start(const std::string &fromAddress, const sockaddr_in &to)
{
    std::string error;
    m_destination = endpointText(to);
    // The connect runs on its own: success or failure shows up as the first event in onEvents, and
    // the 5 s timer ends the attempt if no event comes. On failure there is no watch and no timer.
    m_socket = openConnectingSocket(fromAddress, to, error);
    if (!m_socket.valid()) {
        m_console.problem(m_who, "log connection not made: " + error);
        return false;
    }
    m_loop.watch(m_socket.get(), EPOLLOUT | EPOLLIN | EPOLLRDHUP, [this](std::uint32_t events) { onEvents(events); });
    setTimer(ConnectTimeoutMs, [this] { finish(false, "no connection within 5 s"); });
    return true;
}

void LogSender::setTimer(int ms, std::function<void()> action)
{
    m_loop.cancel(m_timer);
    m_timer = m_loop.after(ms, std::move(action));
}

void LogSender::onEvents(std::uint32_t events)
{
    // Before the connection is up, the first event only reports how the connect ended, read from
    // SO_ERROR.
    if (!m_connected) {
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(m_socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            finish(false, std::string("connect failed: ") + std::strerror(error));
            return;
        }
        onConnected();
        return;
    }
    // Anything the workstation sends is read and thrown away. A read of 0 bytes or a hard error
    // means it closed, which counts as complete only if every block was queued and fully sent.
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
        char discard[512];
        const ssize_t n = recv(m_socket.get(), discard, sizeof discard, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            if (m_allQueued && m_pending.empty())
                finish(true, "workstation closed the connection");
            else
                finish(false, "workstation closed the connection early");
            return;
        }
    }
    if (events & EPOLLOUT)
        flush();
}

void LogSender::onConnected()
{
    m_connected = true;
    m_console.activity(m_who, "log connection to " + m_destination + " open, " + std::to_string(m_blocks.size())
                                  + " blocks to send");
    // Writable interest is dropped once connected and added back only by flush when a send would
    // block. setTimer also replaces the connect timeout.
    m_loop.modify(m_socket.get(), EPOLLIN | EPOLLRDHUP);
    setTimer(m_gapMs, [this] { sendNextBlock(); });
}

// Worked gaps: with three blocks, gapMs 40 and lastGapMs 500, block 0 leaves 40 ms after the
// connect, block 1 40 ms later and block 2 500 ms after that. A single block leaves after gapMs.
// With no blocks nothing is sent and m_allQueued stays false, so the connection stays open until
// the workstation closes it, which then counts as early.
void LogSender::sendNextBlock()
{
    if (m_nextBlock >= m_blocks.size())
        return;
    m_pending += m_blocks[m_nextBlock++];
    flush();
    // flush may have ended the connection on a send error.
    if (m_finished)
        return;
    if (m_nextBlock < m_blocks.size()) {
        const bool lastIsNext = m_nextBlock + 1 == m_blocks.size();
        setTimer(lastIsNext ? m_lastGapMs : m_gapMs, [this] { sendNextBlock(); });
        return;
    }
    m_allQueued = true;
    if (m_pending.empty())
        afterLastBlock();
}

// A partial send erases only the bytes accepted: 300 of 500 leaves 200 for the next writable
// event.
void LogSender::flush()
{
    while (!m_pending.empty()) {
        const ssize_t n = send(m_socket.get(), m_pending.data(), m_pending.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_loop.modify(m_socket.get(), EPOLLIN | EPOLLRDHUP | EPOLLOUT);
                return;
            }
            finish(false, lastError("send"));
            return;
        }
        m_pending.erase(0, static_cast<std::size_t>(n));
    }
    // Once the last block has been queued, an empty buffer leads to afterLastBlock, which
    // m_waitingForClose keeps to a single run.
    m_loop.modify(m_socket.get(), EPOLLIN | EPOLLRDHUP);
    if (m_allQueued)
        afterLastBlock();
}

void LogSender::afterLastBlock()
{
    if (m_waitingForClose)
        return;
    m_waitingForClose = true;
    // With this option the device drops the connection itself; otherwise it waits CloseWaitMs for
    // the workstation to close and then closes it, still counting the log as complete.
    if (m_closeAfterLastBlock) {
        finish(false, "closed before the end marker (fault log-close-early)");
        return;
    }
    setTimer(CloseWaitMs, [this] { finish(true, "workstation kept the connection open; closed it"); });
}

void LogSender::finish(bool complete, const std::string &why)
{
    // Runs at most once. The timer and socket are removed before done, so nothing fires after it.
    if (m_finished)
        return;
    m_finished = true;
    m_loop.cancel(m_timer);
    m_timer = 0;
    if (m_socket.valid()) {
        m_loop.unwatch(m_socket.get());
        m_socket.reset();
    }
    m_console.activity(m_who, "log connection to " + m_destination + " ended: " + why);
    if (m_done)
        m_done(complete);
}

} // namespace sim
