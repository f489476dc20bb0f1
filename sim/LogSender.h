#pragma once
// The log connection of one device: connects from the device's address back
// to the workstation, sends the prepared blocks a little apart, then waits
// for the workstation to close the connection.

#include "Console.h"
#include "EventLoop.h"
#include "Sockets.h"

#include <functional>
#include <string>
#include <vector>

namespace sim {

class LogSender {
public:
    static constexpr int ConnectTimeoutMs = 5000;
    static constexpr int BlockGapMs = 40;
    static constexpr int SplitGapMs = 500; // before the second half of a split end marker
    static constexpr int CloseWaitMs = 5000;

    // done(true) when every block went out; gapMs is the pause before each
    // block and lastGapMs the one before the last block.  The owner must not
    // destroy the sender inside done.
    LogSender(EventLoop &loop, Console &console, std::string who, std::vector<std::string> blocks,
              int gapMs, int lastGapMs, bool closeAfterLastBlock, std::function<void(bool complete)> done);
    ~LogSender();
    LogSender(const LogSender &) = delete;
    LogSender &operator=(const LogSender &) = delete;

    bool start(const std::string &fromAddress, const sockaddr_in &to);

private:
    void onEvents(std::uint32_t events);
    void onConnected();
    void sendNextBlock();
    void flush();
    void afterLastBlock();
    void finish(bool complete, const std::string &why);
    void setTimer(int ms, std::function<void()> action);

    EventLoop &m_loop;
    Console &m_console;
    std::string m_who;
    std::vector<std::string> m_blocks;
    int m_gapMs;
    int m_lastGapMs;
    bool m_closeAfterLastBlock;
    std::function<void(bool)> m_done;
    UniqueFd m_socket;
    std::string m_destination;
    bool m_connected = false;
    bool m_allQueued = false;
    bool m_waitingForClose = false;
    bool m_finished = false;
    std::size_t m_nextBlock = 0;
    std::string m_pending;
    EventLoop::TimerId m_timer = 0;
};

} // namespace sim
