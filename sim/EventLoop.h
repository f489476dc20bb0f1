#pragma once
// The simulator's single-threaded event loop: readiness of file descriptors
// (epoll) and one-shot timers, each delivered to a callback.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace sim {

class EventLoop {
public:
    using IoHandler = std::function<void(std::uint32_t events)>;
    using TimerId = std::uint64_t;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;

    // Calls handler with the epoll event bits whenever fd is ready for
    // events; false when the fd cannot be watched (a regular file, say).
    bool watch(int fd, std::uint32_t events, IoHandler handler);
    void modify(int fd, std::uint32_t events);
    void unwatch(int fd); // before the fd is closed

    // Calls action once, ms milliseconds from now.
    TimerId after(std::int64_t ms, std::function<void()> action);
    void cancel(TimerId id);

    std::int64_t nowMs() const; // monotonic

    void run(); // until quit(), also when quit() came before run()
    void quit() { m_quit = true; }

private:
    struct Watch {
        std::uint32_t generation;
        IoHandler handler;
    };
    void runDueTimers();
    int waitTimeoutMs() const;

    int m_epoll = -1;
    bool m_quit = false;
    std::uint32_t m_nextGeneration = 1;
    std::unordered_map<int, std::shared_ptr<Watch>> m_watches;
    TimerId m_nextTimer = 1;
    std::map<std::pair<std::int64_t, TimerId>, std::function<void()>> m_timers;
    std::unordered_map<TimerId, std::int64_t> m_timerDeadlines;
};

} // namespace sim
