#pragma once
// The scan: broadcasts a discovery Request, collects the Responses on a
// worker thread until no new device has answered for about a second, keeps
// every accepted device in the device table and lists the devices in the
// main window's device list.
//
// The window's thread starts a scan (OnButtonScan) and rebuilds the list;
// the scan thread runs Locate_Thread and LocateMethod and reaches the
// window only through the reporting routines, the host's buttons and calls
// queued to the window's thread, so it never waits for the window.  At most
// one scan runs at a time: a Scan request that comes while one runs is
// remembered and starts a new scan when the running one has ended.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/DeviceRecord.h"
#include "platform/DatagramSocket.h"
#include "platform/NetworkAdapters.h"

class DeviceTable;
class Log;
class Reporter;
class ScanHost;

class Scanner {
public:
    using SocketFactory = std::function<std::unique_ptr<BlockingDatagram>()>;

    // Ticks of the main timer without a new device before the scan ends.
    static constexpr std::uint32_t IdleTicks = 100;
    static constexpr unsigned ReceiveTimeoutMs = 1000;
    // While it waits for a Response the scan thread looks at ScanStop this
    // often, so that a scan ends when the idle count runs out and not at
    // the end of the receive time-out that happens to be running.
    static constexpr unsigned StopCheckMs = 10;
    // A Response is read into this many bytes.
    static constexpr std::size_t ReceiveSize = 2048;
    // What the scan socket asks the system to keep of unread Responses, so
    // that a segment full of devices answering at once is not cut short.
    static constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;

    Scanner(Reporter& reporter, ScanHost& host, Log& deviceList, DeviceTable& table,
            std::atomic<bool>& scanStop, std::atomic<std::uint32_t>& scanIdleTicks,
            SocketFactory makeSocket = PlatformSocket, AdapterChoice adapters = AdapterChoice());
    // Stops and waits for a running scan.
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Window's thread: starts a scan and returns at once.  While a scan runs
    // the request is remembered instead, and carried out when it ends.
    void OnButtonScan();
    // Scan thread: the whole scan with its reports; 0 when it worked,
    // 0xFFFF when it failed.
    std::uint16_t Locate_Thread();
    // The discovery exchange; 0 or 0xFFFF.
    std::uint16_t LocateMethod(const std::string& productName, std::uint16_t port);
    // True when a device of the table has exactly that MAC address.
    bool IsKnownMac(const std::string& macAddr) const;
    // Window's thread: the list shows one row per device of the table.
    void ShowDeviceList();
    // Window's thread: adds the device's row to the list.
    void AddDeviceRow(const DeviceRecord& device);

    // Window's thread: stops a running scan and waits for its thread (at
    // most one receive time-out); calls it had queued for the window are
    // dropped.  Used when the main window goes away.
    void Shutdown();
    // Window's thread: whether a scan is running (from OnButtonScan until
    // the window has seen the scan end).
    bool IsScanning() const { return scanning_; }
    // Window's thread: whether a Scan request waits for the running scan.
    bool IsRescanPending() const { return rescanPending_; }
    // The receive buffer the next scan asks for; 0 keeps the system's own.
    void SetReceiveBufferBytes(int bytes) { receiveBufferBytes_ = bytes; }
    // Scan thread: sees every accepted Response from a scanned adapter,
    // with its adapter and the address it came from, before the table
    // drops one whose MAC address it holds already; set before a scan
    // starts.  A witness that answers false leaves the Response out: the
    // table does not get it and it does not keep the scan going.
    using ResponseWitness = std::function<bool(const DeviceRecord&, const std::string& source)>;
    void SetResponseWitness(ResponseWitness witness) { witness_ = std::move(witness); }
    // How the next scan listens, set before it starts: it ends after
    // `idleTicks` without a new device, and when `repeatAfterMs` is not 0
    // and no Response at all came within that time of the Request, the
    // Request goes out once more (it may have been lost on the way).  The
    // window's scan keeps the defaults.
    struct Listening {
        std::uint32_t idleTicks = IdleTicks;
        unsigned repeatAfterMs = 0;
    };
    void SetListening(const Listening& listening) { listening_ = listening; }

    static std::unique_ptr<BlockingDatagram> PlatformSocket();

private:
    // Scan thread: one datagram received within the receive time-out, or
    // -1 when the time-out passed, the receive failed or ScanStop was set.
    // The address it came from goes to source.
    int ReceiveResponse(BlockingDatagram& socket, char* buffer, int size, std::string& source,
                        unsigned timeoutMs = ReceiveTimeoutMs);
    // Scan thread: the Request goes out once on every adapter; true when it
    // went out whole on at least one.
    bool SendRequest(BlockingDatagram& socket, const std::string& request, std::uint16_t port,
                     const std::vector<NetworkAdapter>& adapters);
    // Scan thread: the report of a workstation with no adapter to scan on.
    void ReportNoAdapter();
    // Window's thread, queued by the scan thread as its last act.
    void ScanEnded();
    // Scan thread: queues a call to the window's thread that is dropped
    // once the scanner has been shut down.
    void Post(void (Scanner::*call)());

    Reporter& reporter_;
    ScanHost& host_;
    Log& deviceList_;
    DeviceTable& table_;
    std::atomic<bool>& scanStop_;
    std::atomic<std::uint32_t>& scanIdleTicks_;
    SocketFactory makeSocket_;
    // Made once with the scanner and read by the scan thread.
    const AdapterChoice adapters_;
    int receiveBufferBytes_ = ReceiveBufferBytes;
    ResponseWitness witness_;
    Listening listening_;

    // Window's thread only.
    bool scanning_ = false;
    bool rescanPending_ = false;
    std::thread scanThread_;
    // Queued calls hold a weak reference; Shutdown replaces it.
    std::shared_ptr<Scanner*> alive_;
    // The scan thread's copy, set before the thread starts.
    std::weak_ptr<Scanner*> scanToken_;
};
