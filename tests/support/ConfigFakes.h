#pragma once
// Stand-ins for the configuration's tests: a Change socket that keeps what
// would have been broadcast (and can be told to fail at one step), a sample
// device, and the kinds waiting in a command queue (the default key file is
// support/KeyFileWriter.h).

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/FakeMainWindow.h"
#include "command/CommandQueue.h"
#include "config/ChangeBroadcast.h"
#include "core/DeviceRecord.h"
#include "support/FakeAdapters.h"
#include "support/KeyFileWriter.h"

// What the Change sockets of a test saw.
struct BroadcastLog {
    enum class FailAt { Nothing, Open, Broadcast, ReceiveTimeout, Send };

    FailAt failAt = FailAt::Nothing;
    std::vector<std::string> steps;    // every call, in order
    std::vector<std::string> packets;  // packets sent whole
    std::vector<unsigned> adapters;    // the adapter each whole packet went out on
};

class FakeChangeSocket : public BlockingDatagram {
public:
    explicit FakeChangeSocket(BroadcastLog& log) : log_(log) {}

    bool Open() override { return Step("open", BroadcastLog::FailAt::Open); }
    bool SetBroadcast(bool on) override
    {
        return Step(on ? "broadcast on" : "broadcast off", BroadcastLog::FailAt::Broadcast);
    }
    bool SetReceiveTimeout(unsigned milliseconds) override
    {
        return Step("timeout " + std::to_string(milliseconds), BroadcastLog::FailAt::ReceiveTimeout);
    }
    bool Bind(const std::string& address, std::uint16_t port) override
    {
        log_.steps.push_back("bind " + address + ":" + std::to_string(port));
        return true;
    }
    bool SetReceiveBufferSize(int bytes) override
    {
        log_.steps.push_back("receive buffer " + std::to_string(bytes));
        return true;
    }
    int SendTo(const void* bytes, int length, const std::string& address,
               std::uint16_t port) override
    {
        const std::string data(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
        log_.steps.push_back("send to " + address + ":" + std::to_string(port));
        if (log_.failAt == BroadcastLog::FailAt::Send)
            return static_cast<int>(data.size()) - 1;
        log_.packets.push_back(data);
        return static_cast<int>(data.size());
    }
    int SendToAdapter(const void* bytes, int length, const std::string& address,
                      std::uint16_t port, unsigned adapter) override
    {
        const std::string data(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
        log_.steps.push_back("send to " + address + ":" + std::to_string(port) + " via adapter "
                             + std::to_string(adapter));
        if (log_.failAt == BroadcastLog::FailAt::Send)
            return static_cast<int>(data.size()) - 1;
        log_.packets.push_back(data);
        log_.adapters.push_back(adapter);
        return static_cast<int>(data.size());
    }
    int ReceiveFrom(void*, int, std::string* = nullptr, std::uint16_t* = nullptr) override
    {
        log_.steps.push_back("receive");
        return -1;
    }
    unsigned ArrivalAdapter() const override { return 0; }
    void Close() override { log_.steps.push_back("close"); }

    static ChangeBroadcast::SocketFactory Factory(BroadcastLog& log)
    {
        return [&log] { return std::make_unique<FakeChangeSocket>(log); };
    }

private:
    bool Step(const std::string& step, BroadcastLog::FailAt failure)
    {
        log_.steps.push_back(step);
        return log_.failAt != failure;
    }

    BroadcastLog& log_;
};

// A device as a scan and the selection leave it in SelectedDevice.
inline DeviceRecord SampleDevice()
{
    DeviceRecord device;
    device.PacketType = "Response";
    device.VendorName = "Ostravell";
    device.ProductName = "VODevUdadud";
    device.ProductType = "DoorLock";
    device.SerialNum = "RV2201001";
    device.MacAddr = "02:52:56:22:10:01";
    device.IPAddr = "198.18.1.1";
    device.CMDPort = "59999";
    device.DevName = "Lobby";
    device.DHCP = "Disable";
    device.SubnetMask = "255.255.0.0";
    device.Gateway = "198.18.0.254";
    device.FirmWareVer = "2.07.3";
    device.Encryption = "off";
    device.Adapter = FakeAdapters::LabIndex;
    return device;
}

// The kinds waiting in the queue, head first; the queue is left as it was.
inline std::vector<int> QueuedKinds(const CommandQueue& queue)
{
    CommandQueue copy = queue;
    std::vector<int> kinds;
    std::int8_t kind = 0;
    CommandStage stage = CommandStage::New;
    while (copy.PeekCommand(kind, stage)) {
        kinds.push_back(kind);
        copy.RemoveHead();
    }
    return kinds;
}
