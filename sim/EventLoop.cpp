// epoll and a deadline-ordered timer map; callbacks may add and remove
// watches and timers freely, also their own.

#include "EventLoop.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace sim {

EventLoop::EventLoop()
    : m_epoll(epoll_create1(EPOLL_CLOEXEC))
{
    // A failed epoll_create1 leaves no usable loop, so construction throws rather than returning a
    // half-built object.
    if (m_epoll < 0)
        throw std::runtime_error("epoll_create1 failed");
}

EventLoop::~EventLoop()
{
    // Only the epoll descriptor is closed here; watched descriptors are left to their owners.
    close(m_epoll);
}

bool EventLoop::watch(int fd, std::uint32_t events, IoHandler handler)
{
    // Every watch call takes a new generation, also when it re-watches an fd already known. The
    // counter is unsigned 32-bit, so it wraps.
    const std::uint32_t generation = m_nextGeneration++;
    epoll_event event{};
    event.events = events;
    // The generation goes in the high 32 bits and the fd in the low 32 bits. For example,
    // generation 3 with fd 7 gives 0x0000000300000007, which run splits apart again.
    event.data.u64 = (static_cast<std::uint64_t>(generation) << 32) | static_cast<std::uint32_t>(fd);
    const bool known = m_watches.count(fd) != 0;
    // An fd that is already registered needs EPOLL_CTL_MOD, because EPOLL_CTL_ADD would fail for
    // it. On failure the old watch stays unchanged.
    if (epoll_ctl(m_epoll, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event) != 0)
        return false;
    // Replacing the Watch changes the generation, so events already fetched under the old one are
    // skipped in run.
    m_watches[fd] = std::make_shared<Watch>(Watch{generation, std::move(handler)});
    return true;
}

void EventLoop::modify(int fd, std::uint32_t events)
{
    // An fd that is not watched is ignored. The generation is kept, so events already queued still
    // reach the current handler.
    const auto found = m_watches.find(fd);
    if (found == m_watches.end())
        return;
    epoll_event event{};
    event.events = events;
    event.data.u64 = (static_cast<std::uint64_t>(found->second->generation) << 32) | static_cast<std::uint32_t>(fd);
    epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event);
}

void EventLoop::unwatch(int fd)
{
    if (m_watches.erase(fd) != 0)
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
}

EventLoop::TimerId EventLoop::after(std::int64_t ms, std::function<void()> action)
{
    const TimerId id = m_nextTimer++;
    // A negative delay counts as zero, so such a timer fires on the loop's next round.
    const std::int64_t deadline = nowMs() + (ms < 0 ? 0 : ms);
    // The key pairs the deadline with the id, so timers sharing a deadline stay distinct and fire
    // in the order they were created.
    m_timers.emplace(std::make_pair(deadline, id), std::move(action));
    // This second index lets cancel find the map key from the id alone.
    m_timerDeadlines[id] = deadline;
    return id;
}

void EventLoop::cancel(TimerId id)
{
    const auto found = m_timerDeadlines.find(id);
    // Cancelling an id that has fired, was cancelled, or was never issued (such as 0, since ids
    // start at 1) does nothing.
    if (found == m_timerDeadlines.end())
        return;
    m_timers.erase({found->second, id});
    m_timerDeadlines.erase(found);
}

std::int64_t EventLoop::nowMs() const
{
    using namespace std::chrono;
    // The steady clock is used so that changes to the wall clock do not move any deadline.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int EventLoop::waitTimeoutMs() const
{
    // The wait is capped at one second. For example, a deadline 250 ms away gives 250, one 5000 ms
    // away gives 1000, and a passed one gives 0.
    if (m_timers.empty())
        return 1000;
    const std::int64_t wait = m_timers.begin()->first.first - nowMs();
    if (wait <= 0)
        return 0;
    return wait > 1000 ? 1000 : static_cast<int>(wait);
}

void EventLoop::runDueTimers()
{
    // The time is read once, so a timer whose deadline lies after this instant waits for the next
    // round.
    const std::int64_t now = nowMs();
    while (!m_timers.empty() && m_timers.begin()->first.first <= now) {
        auto first = m_timers.begin();
        const TimerId id = first->first.second;
        // The action is moved out and its entry erased before it runs. This lets it add or cancel
        // timers, its own id included, without invalidating the iterator.
        std::function<void()> action = std::move(first->second);
        m_timers.erase(first);
        m_timerDeadlines.erase(id);
        action();
    }
}

void EventLoop::run()
{
    // At most 256 ready descriptors are taken per wait.
    std::vector<epoll_event> events(256);
    while (!m_quit) {
        const int count = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), waitTimeoutMs());
        // EINTR leaves a count of -1, so the round skips the I/O loop and goes straight to due
        // timers.
        if (count < 0 && errno != EINTR)
            throw std::runtime_error("epoll_wait failed");
        for (int i = 0; i < count && !m_quit; ++i) {
            const int fd = static_cast<int>(events[i].data.u64 & 0xffffffffu);
            const auto generation = static_cast<std::uint32_t>(events[i].data.u64 >> 32);
            const auto found = m_watches.find(fd);
            if (found == m_watches.end() || found->second->generation != generation)
                continue; // removed or replaced by an earlier callback of this round
            // This copy keeps the Watch and its handler alive even when the handler unwatches or
            // re-watches its own fd.
            const std::shared_ptr<Watch> keep = found->second;
            keep->handler(events[i].events);
        }
        // Timers run after the round's I/O callbacks, and not once quit has been asked for.
        if (!m_quit)
            runDueTimers();
    }
}

} // namespace sim
