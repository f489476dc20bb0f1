#pragma once
// The readiness of every asynchronous socket of a thread through one epoll
// set.  The event loop watches the set's one descriptor, so that waking up
// costs what the ready sockets cost and not what every open socket costs: a
// program with two thousand idle connections ticks as cheaply as one with
// two.  Each watched socket says whether it waits to read, to write, both or
// neither, and hears only of what it waits for.  Readiness is level-
// triggered, as a socket notifier's is: a socket that stays ready and still
// waits is told again at the next turn of the loop.  Used on the thread
// that made it, by AsyncSocket.

#include <cstdint>
#include <unordered_map>

#include <QObject>
#include <QSocketNotifier>

class SocketReadiness : public QObject {
public:
    // What a watched socket is told.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        virtual void ReadReady() = 0;
        virtual void WriteReady() = 0;
    };

    // The set of this thread, made when first asked for (after the
    // application object, and gone with it).
    static SocketReadiness& OfThisThread();

    ~SocketReadiness() override;
    SocketReadiness(const SocketReadiness&) = delete;
    SocketReadiness& operator=(const SocketReadiness&) = delete;

    // Watches the descriptor, waiting for nothing yet; the returned number
    // names it from now on.
    std::uint64_t Watch(int fd, Watcher& watcher);
    void Wait(std::uint64_t id, bool read, bool write);
    // Forgets it at once: no later readiness reaches its watcher, also
    // from a turn already under way.
    void Forget(std::uint64_t id);

private:
    struct Entry {
        int fd;
        Watcher* watcher;
        bool read = false;
        bool write = false;
        bool inSet = false;
    };

    SocketReadiness();
    // One turn: what the set reports ready, each to its watcher if it still
    // waits for it.
    void Turn();
    void Apply(std::uint64_t id, Entry& entry);

    int epoll_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::uint64_t nextId_ = 1;
};
