// Line buffering for standard input and the control socket's clients.

#include "ControlInterface.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace sim {

ControlInterface::ControlInterface(EventLoop &loop, ControlCommands &commands)
    : m_loop(loop)
    , m_commands(commands)
{
}

// Removes every watch this object may have registered, so the loop keeps no callback that captures
// this after destruction; the socket file is unlinked only when listen() succeeded.
ControlInterface::~ControlInterface()
{
    m_loop.unwatch(STDIN_FILENO);
    for (auto &[fd, client] : m_clients)
        m_loop.unwatch(fd);
    if (m_listener.valid()) {
        m_loop.unwatch(m_listener.get());
        ::unlink(m_path.c_str());
    }
}

// Answers are collected and returned rather than written here, so that the caller decides whether
// they go to standard output or into a client's output buffer.
std::string ControlInterface::answerLines(std::string &buffer)
{
    std::string answers;
    std::size_t end;
    // Each complete line is removed from the buffer before it runs, so a partial line stays for
    // the next read; for example "status\nhel" runs "status" and leaves "hel".
    while ((end = buffer.find('\n')) != std::string::npos) {
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        answers += m_commands.execute(line);
    }
    // What remains holds no line feed; once it grows past MaxLine (4096) characters it is
    // discarded and a single error answer is added.
    if (buffer.size() > MaxLine) {
        buffer.clear();
        answers += "error: line longer than " + std::to_string(MaxLine) + " characters ignored\n";
    }
    return answers;
}

void ControlInterface::readStandardInput()
{
    // Started in the background of a terminal, a read would stop the whole
    // simulator; with the signal ignored it fails instead, and standard
    // input is simply no longer read.
    std::signal(SIGTTIN, SIG_IGN);
    std::signal(SIGTTOU, SIG_IGN);
    // When the descriptor's flags cannot be read, standard input is not read at all.
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0)
        return;
    // Non-blocking mode is set only after the watch succeeds, so a regular file that cannot be
    // watched is still read with ordinary blocking reads below.
    if (m_loop.watch(STDIN_FILENO, EPOLLIN, [this](std::uint32_t) { onStandardInput(); })) {
        fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
        return;
    }
    // A regular file cannot be watched: its lines are carried out at once.
    char buffer[4096];
    ssize_t n;
    // Reads until end of file (0) or an error, answering each chunk's complete lines as it
    // arrives.
    while ((n = read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
        m_stdinBuffer.append(buffer, static_cast<std::size_t>(n));
        const std::string answers = answerLines(m_stdinBuffer);
        std::fputs(answers.c_str(), stdout);
    }
    std::fflush(stdout);
}

void ControlInterface::onStandardInput()
{
    char buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    // With non-blocking input, EAGAIN only means nothing is there yet; the next readiness event
    // tries again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // End of file or a real error: any partial line left in m_stdinBuffer is never run.
    if (n <= 0) {
        m_loop.unwatch(STDIN_FILENO); // end of input: the devices go on
        return;
    }
    m_stdinBuffer.append(buffer, static_cast<std::size_t>(n));
    const std::string answers = answerLines(m_stdinBuffer);
    std::fputs(answers.c_str(), stdout);
    std::fflush(stdout);
}

bool ControlInterface::listen(const std::string &path, std::string &error)
{
    sockaddr_un address{};
    // sun_path must also hold the terminating zero byte, hence ">=".
    if (path.size() >= sizeof address.sun_path) {
        error = "control socket path too long";
        return false;
    }
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // The listener is non-blocking so that the accept loop in onAccept ends when accept4 fails
    // with nothing pending.
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ::unlink(path.c_str());
    if (!fd.valid() || bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd.get(), 8) != 0) {
        error = lastError("control socket " + path);
        return false;
    }
    // m_path is set only on success, so the destructor unlinks only a socket this object created.
    m_path = path;
    m_listener = std::move(fd);
    m_loop.watch(m_listener.get(), EPOLLIN, [this](std::uint32_t) { onAccept(); });
    return true;
}

void ControlInterface::onAccept()
{
    // Accepts every pending connection for one readiness event, stopping at the first failure.
    while (true) {
        const int fd = accept4(m_listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // operator[] creates the entry; the Client's UniqueFd then holds the new descriptor.
        Client &client = m_clients[fd];
        client.fd.reset(fd);
        // The callback captures the descriptor, not a Client reference, because the entry may be
        // erased; onClient looks it up each time.
        m_loop.watch(fd, EPOLLIN | EPOLLRDHUP, [this, fd](std::uint32_t events) { onClient(fd, events); });
    }
}

void ControlInterface::onClient(int fd, std::uint32_t events)
{
    // An event may still arrive for a client already dropped.
    const auto found = m_clients.find(fd);
    if (found == m_clients.end())
        return;
    Client &client = found->second;
    // EPOLLOUT is requested only while output is pending, so a writable event just continues
    // sending.
    if (events & EPOLLOUT) {
        flush(client);
        return;
    }
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // Zero means the peer closed the connection; either way the client is dropped.
    if (n <= 0) {
        dropClient(fd);
        return;
    }
    client.input.append(buffer, static_cast<std::size_t>(n));
    // Answers are appended to the output buffer so that they follow, in order, anything not yet
    // sent.
    client.output += answerLines(client.input);
    // A quit or a restart may have changed the client list: look it up again.
    const auto still = m_clients.find(fd);
    if (still != m_clients.end())
        flush(still->second);
}

void ControlInterface::flush(Client &client)
{
    const int fd = client.fd.get();
    while (!client.output.empty()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE.
        const ssize_t n = send(fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The socket buffer is full: the loop now also reports writability, and onClient
                // resumes the flush.
                m_loop.modify(fd, EPOLLIN | EPOLLRDHUP | EPOLLOUT);
                return;
            }
            // The client is erased here, so the reference must not be used afterwards; hence the
            // immediate return.
            dropClient(fd);
            return;
        }
        client.output.erase(0, static_cast<std::size_t>(n));
    }
    // Everything is sent: writability interest is dropped, otherwise a writable socket would wake
    // the loop again and again.
    m_loop.modify(fd, EPOLLIN | EPOLLRDHUP);
}

void ControlInterface::dropClient(int fd)
{
    // The watch is removed before the map entry, whose UniqueFd holds the descriptor, is erased.
    m_loop.unwatch(fd);
    m_clients.erase(fd);
}

} // namespace sim
