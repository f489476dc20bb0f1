#pragma once
// Stand-ins for the scan's surroundings: a discovery socket that plays a
// script of datagrams, a main window that records its buttons and keeps the
// calls queued for it until the test runs them, and a window with nothing
// but the device list.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/HListBox.h"
#include "platform/DatagramSocket.h"
#include "discovery/ScanHost.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogListBox.h"
#include "support/FakeAdapters.h"
#include "support/RecordingReporter.h"
#include "support/ResponseText.h"
#include "support/WillingDatagram.h"

// What one scan socket does, and what the scan did with it.
struct SocketScript {
    // Steps that fail.
    bool openFails = false;
    bool bindFails = false;
    bool broadcastFails = false;
    bool timeoutFails = false;
    std::optional<int> sendResult;  // nothing: the whole text

    // Datagrams in arrival order; nothing stands for a receive that times out.
    std::deque<std::optional<std::string>> datagrams;
    // The interface index of the adapter each datagram comes in on, in the
    // same order; past its end, arrivalAdapter.
    std::deque<unsigned> arrivalAdapters;
    // The address each datagram comes from, in turn; past them none.
    std::deque<std::string> sources;
    unsigned arrivalAdapter = FakeAdapters::LabIndex;
    // Adapters a send out of fails on.
    std::vector<unsigned> sendFailsOn;
    // With the script used up: false makes the main timer run out at once
    // (ScanStop set); true waits like a real receive until ScanStop is set.
    bool waitWhenEmpty = false;
    // Ticks that pass during each receive call.
    std::uint32_t ticksPerReceive = 0;

    // What the scan did.
    std::string boundAddress;
    int boundPort = -1;
    bool broadcast = false;
    unsigned timeoutMs = 0;
    int receiveBufferBytes = 0;
    std::string sentText;
    std::string sentAddress;
    int sentPort = -1;
    // Every send out of a chosen adapter: its interface index, in order.
    std::vector<unsigned> sentAdapters;
    // Sends that named no adapter (they follow the routes).
    int routedSends = 0;
    std::vector<int> receiveLengths;
    std::vector<std::uint32_t> idleTicksAtReceive;
    bool closed = false;
};

// A discovery socket that follows a script and notes what was asked of it.
class ScriptedDiscoverySocket : public BlockingDatagram {
public:
    ScriptedDiscoverySocket(std::shared_ptr<SocketScript> script, std::atomic<bool>& stop,
                            std::atomic<std::uint32_t>& idle)
        : script_(std::move(script)), stop_(stop), idle_(idle)
    {
    }

    bool Open() override { return !script_->openFails; }
    bool Bind(const std::string& address, std::uint16_t port) override
    {
        script_->boundAddress = address;
        script_->boundPort = port;
        return !script_->bindFails;
    }
    bool SetBroadcast(bool on) override
    {
        script_->broadcast = on;
        return !script_->broadcastFails;
    }
    bool SetReceiveTimeout(unsigned milliseconds) override
    {
        script_->timeoutMs = milliseconds;
        return !script_->timeoutFails;
    }
    bool SetReceiveBufferSize(int bytes) override
    {
        script_->receiveBufferBytes = bytes;
        return true;
    }
    int SendTo(const void* data, int length, const std::string& address,
               std::uint16_t port) override
    {
        ++script_->routedSends;
        script_->sentText.assign(static_cast<const char*>(data), static_cast<std::size_t>(length));
        script_->sentAddress = address;
        script_->sentPort = port;
        return script_->sendResult.value_or(length);
    }
    int SendToAdapter(const void* data, int length, const std::string& address,
                      std::uint16_t port, unsigned adapter) override
    {
        script_->sentText.assign(static_cast<const char*>(data), static_cast<std::size_t>(length));
        script_->sentAddress = address;
        script_->sentPort = port;
        script_->sentAdapters.push_back(adapter);
        const auto& failing = script_->sendFailsOn;
        if (std::find(failing.begin(), failing.end(), adapter) != failing.end())
            return -1;
        return script_->sendResult.value_or(length);
    }
    unsigned ArrivalAdapter() const override { return arrival_; }
    int ReceiveFrom(void* buffer, int length, std::string* address = nullptr,
                    std::uint16_t* = nullptr) override
    {
        script_->receiveLengths.push_back(length);
        script_->idleTicksAtReceive.push_back(idle_.load());
        PassTicks(script_->ticksPerReceive);
        if (script_->datagrams.empty()) {
            if (!script_->waitWhenEmpty) {
                stop_ = true;
                return -1;
            }
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
            while (!stop_ && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return -1;
        }
        const std::optional<std::string> datagram = script_->datagrams.front();
        script_->datagrams.pop_front();
        arrival_ = script_->arrivalAdapter;
        if (!script_->arrivalAdapters.empty()) {
            arrival_ = script_->arrivalAdapters.front();
            script_->arrivalAdapters.pop_front();
        }
        if (address)
            address->clear();
        if (!script_->sources.empty()) {
            if (address)
                *address = script_->sources.front();
            script_->sources.pop_front();
        }
        // A datagram larger than the buffer is an error, as on the platform.
        if (!datagram || datagram->size() > static_cast<std::size_t>(length))
            return -1;
        std::memcpy(buffer, datagram->data(), datagram->size());
        return static_cast<int>(datagram->size());
    }
    void Close() override { script_->closed = true; }

private:
    // The main timer's count-down, as it would run meanwhile.
    void PassTicks(std::uint32_t ticks)
    {
        for (std::uint32_t i = 0; i < ticks; ++i) {
            std::uint32_t idle = idle_.load();
            if (idle == 0)
                return;
            idle_ = idle - 1;
            if (idle == 1)
                stop_ = true;
        }
    }

    std::shared_ptr<SocketScript> script_;
    std::atomic<bool>& stop_;
    std::atomic<std::uint32_t>& idle_;
    unsigned arrival_ = 0;
};

// A discovery socket on a clock that only its own waits move, for tests
// that hold the program's millisecond clock (SetTickCountSource).  A wait
// lets the clock run until a datagram arrives or the wait is over; a
// receive with nothing due waits like a real one, up to the receive
// time-out.  Every 10 ms that pass are a main-timer tick: ScanIdleTicks
// counts down and ScanStop is set when it reaches 0.  The window can also
// set ScanStop at a given time (as when it goes away).
class TimedDiscoverySocket : public WillingDatagram {
public:
    struct Arrival {
        std::uint32_t atMs;
        std::string text;
    };
    struct Timeline {
        std::atomic<std::uint32_t> nowMs{0};
        std::deque<Arrival> arrivals;
        std::optional<std::uint32_t> windowStopsAtMs;
        // When each receive returned, and what it gave.
        std::vector<std::uint32_t> receivesEndedAtMs;
    };

    TimedDiscoverySocket(Timeline& timeline, std::atomic<bool>& stop,
                         std::atomic<std::uint32_t>& idle)
        : timeline_(timeline), stop_(stop), idle_(idle)
    {
    }

    bool SetReceiveTimeout(unsigned milliseconds) override
    {
        timeoutMs_ = milliseconds;
        return true;
    }
    // Every datagram comes in on the one adapter of FakeAdapters::One().
    unsigned ArrivalAdapter() const override { return FakeAdapters::LabIndex; }
    bool WaitForDatagram(unsigned milliseconds) override
    {
        RunClockUntil(timeline_.nowMs + milliseconds);
        return Due();
    }
    int ReceiveFrom(void* buffer, int length, std::string* = nullptr,
                    std::uint16_t* = nullptr) override
    {
        if (!Due())
            RunClockUntil(timeline_.nowMs + timeoutMs_);
        timeline_.receivesEndedAtMs.push_back(timeline_.nowMs);
        if (!Due())
            return -1;
        const std::string text = timeline_.arrivals.front().text;
        timeline_.arrivals.pop_front();
        const int n = static_cast<int>(std::min<std::size_t>(text.size(), std::size_t(length)));
        std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
        return n;
    }
    void Close() override {}

private:
    bool Due() const
    {
        return !timeline_.arrivals.empty() && timeline_.arrivals.front().atMs <= timeline_.nowMs;
    }
    // Moves the clock a millisecond at a time up to `end`, or to the next
    // arrival if that comes first.
    void RunClockUntil(std::uint32_t end)
    {
        while (timeline_.nowMs < end && !Due()) {
            const std::uint32_t now = ++timeline_.nowMs;
            if (now % 10 == 0)
                MainTimerTick();
            if (timeline_.windowStopsAtMs && now == *timeline_.windowStopsAtMs)
                stop_ = true;
        }
    }
    void MainTimerTick()
    {
        const std::uint32_t idle = idle_.load();
        if (idle == 0)
            return;
        idle_ = idle - 1;
        if (idle == 1)
            stop_ = true;
    }

    Timeline& timeline_;
    std::atomic<bool>& stop_;
    std::atomic<std::uint32_t>& idle_;
    unsigned timeoutMs_ = 0;
};

// The main window as the scan sees it.  Button changes are recorded with
// the number of reports made before them; calls for the window's thread
// wait until the test runs them.
class RecordingScanHost : public ScanHost {
public:
    struct Event {
        std::string what;
        std::size_t reportsBefore;
        bool operator==(const Event&) const = default;
    };

    explicit RecordingScanHost(const RecordingReporter& reporter) : reporter_(reporter) {}

    void DisableButtons() override { Note("DisableButtons"); }
    int MessageMode() const override { return messageMode; }
    void EnableButtons() override { Note("EnableButtons"); }
    void RunOnWindowThread(std::function<void()> call) override
    {
        std::lock_guard lock(mutex_);
        events_.push_back({"queued call", reporter_.Count()});
        queued_.push_back(std::move(call));
        changed_.notify_all();
    }

    // Waits (at most a few seconds) until `count` calls have been queued in
    // all; true when they have.
    bool WaitForQueuedCalls(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return queuedInAll_ + queued_.size() >= count; });
    }
    // Runs the calls queued so far, in order, as the window's thread would.
    void RunQueuedCalls()
    {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard lock(mutex_);
            calls.swap(queued_);
            queuedInAll_ += calls.size();
        }
        for (auto& call : calls)
            call();
    }
    std::vector<Event> Events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void Note(const char* what)
    {
        std::lock_guard lock(mutex_);
        events_.push_back({what, reporter_.Count()});
    }

public:
    std::atomic<int> messageMode{Friendly};

private:
    const RecordingReporter& reporter_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    std::deque<std::function<void()>> queued_;
    std::size_t queuedInAll_ = 0;
};

inline std::ostream& operator<<(std::ostream& out, const RecordingScanHost::Event& event)
{
    return out << event.what << " after " << event.reportsBefore << " reports";
}

// A window holding only the device list (control 1000), the way the main
// window sets it up: level 1, each added row selected, the six tab stops.
class DeviceListWindow : public Dialog {
public:
    static constexpr int ListId = 1000;

    DeviceListWindow() : Dialog(Layout())
    {
        Create();
        list.Attach(&listControl_);
        list.SetLevel(1, true);
        ListSetTabStops(ListId, {4, 64, 144, 220, 272, 340});
    }
    ~DeviceListWindow() override { DestroyWindow(); }

    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int row = 0; row < ListGetCount(ListId); ++row)
            rows.push_back(ListGetText(ListId, row));
        return rows;
    }

    DialogListBox listControl_{this, ListId};
    Log list;

private:
    static DialogTemplate Layout()
    {
        DialogTemplate layout;
        layout.caption = "Device list";
        layout.cx = 484;
        layout.cy = 240;
        ControlTemplate list;
        list.id = ListId;
        list.kind = ControlKind::ListBox;
        list.x = 4;
        list.y = 25;
        list.cx = 397;
        list.cy = 203;
        list.style = Style::VScroll | Style::Border | Style::TabStops | Style::NotifySel;
        layout.controls.push_back(list);
        return layout;
    }
};
