#include "platform/SocketReadiness.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <array>
#include <sys/epoll.h>
#include <unistd.h>

SocketReadiness& SocketReadiness::OfThisThread()
{
    thread_local QPointer<SocketReadiness> ofThread;
    if (!ofThread) {
        ofThread = new SocketReadiness();
        // On the application's thread the set goes with the application;
        // a socket made after that makes a new one.
        QCoreApplication* application = QCoreApplication::instance();
        if (application && application->thread() == QThread::currentThread())
            ofThread->setParent(application);
    }
    return *ofThread;
}

SocketReadiness::SocketReadiness()
{
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    notifier_ = new QSocketNotifier(epoll_, QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Turn(); });
}

SocketReadiness::~SocketReadiness()
{
    delete notifier_;
    if (epoll_ >= 0)
        ::close(epoll_);
}

std::uint64_t SocketReadiness::Watch(int fd, Watcher& watcher)
{
    const std::uint64_t id = nextId_++;
    entries_.emplace(id, Entry{fd, &watcher});
    return id;
}

void SocketReadiness::Wait(std::uint64_t id, bool read, bool write)
{
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return;
    found->second.read = read;
    found->second.write = write;
    Apply(id, found->second);
}

void SocketReadiness::Forget(std::uint64_t id)
{
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return;
    found->second.read = found->second.write = false;
    Apply(id, found->second);
    entries_.erase(found);
}

void SocketReadiness::Apply(std::uint64_t id, Entry& entry)
{
    // A socket that waits for nothing leaves the set: the set would still
    // report its errors and hang-ups, which nobody asked for.
    const bool wanted = entry.read || entry.write;
    if (!wanted) {
        if (entry.inSet)
            ::epoll_ctl(epoll_, EPOLL_CTL_DEL, entry.fd, nullptr);
        entry.inSet = false;
        return;
    }
    epoll_event event = {};
    event.events = (entry.read ? EPOLLIN | EPOLLRDHUP : 0u) | (entry.write ? EPOLLOUT : 0u);
    event.data.u64 = id;
    if (::epoll_ctl(epoll_, entry.inSet ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, entry.fd, &event) == 0)
        entry.inSet = true;
}

void SocketReadiness::Turn()
{
    std::array<epoll_event, 256> ready;
    const int count = ::epoll_wait(epoll_, ready.data(), static_cast<int>(ready.size()), 0);
    for (int i = 0; i < count; ++i) {
        const std::uint64_t id = ready[static_cast<std::size_t>(i)].data.u64;
        const std::uint32_t events = ready[static_cast<std::size_t>(i)].events;
        // Each watcher may close, open or forget sockets, its own too, and
        // a box it opens runs the loop again: the entry is looked up anew
        // before each call.
        auto found = entries_.find(id);
        if (found != entries_.end() && found->second.read &&
            (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
            found->second.watcher->ReadReady();
        found = entries_.find(id);
        if (found != entries_.end() && found->second.write &&
            (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)))
            found->second.watcher->WriteReady();
    }
}
