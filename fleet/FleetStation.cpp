#include "fleet/FleetStation.h"

#include <algorithm>
#include <mutex>

#include "platform/UiThread.h"

namespace {

// A scan ends by itself about a second after its last new device; this is
// far beyond any scan's length.
constexpr int ScanTickLimit = 60000;

}  // namespace

FleetStation::FleetStation(FleetReporter& reporterIn) : reporter(reporterIn)
{
    deviceList.Attach(&rows);
    deviceList.SetLevel(1, true);
    scanner.SetResponseWitness([this](const DeviceRecord& record) {
        std::lock_guard<std::mutex> lock(responsesMutex_);
        arriving_.push_back(record);
    });
}

FleetStation::~FleetStation()
{
    scanner.Shutdown();
}

void FleetStation::Tick()
{
    std::uint32_t idle = scanIdleTicks.load();
    while (idle != 0 && !scanIdleTicks.compare_exchange_weak(idle, idle - 1)) {
    }
    if (idle == 1)
        scanStop = true;
}

bool FleetStation::RunUntil(const std::function<bool()>& done, int maxTicks)
{
    for (int i = 0; i < maxTicks; ++i) {
        if (done())
            return true;
        ProcessEventsFor(TickMilliseconds);
        Tick();
    }
    return done();
}

void FleetStation::Scan()
{
    {
        std::lock_guard<std::mutex> lock(responsesMutex_);
        arriving_.clear();
    }
    std::vector<DeviceRecord> merged;
    int fruitless = 0;
    for (int round = 0; round < MaxScanRounds && fruitless < FruitlessRounds; ++round) {
        OnButtonScan();
        RunUntil([&] { return !scanner.IsScanning(); }, ScanTickLimit);
        std::size_t added = 0;
        for (std::size_t i = 0; i < table.Count(); ++i) {
            const DeviceRecord device = *table.At(i);
            const bool known = std::any_of(merged.begin(), merged.end(), [&](const DeviceRecord& d) {
                return d.MacAddr == device.MacAddr;
            });
            if (!known) {
                merged.push_back(device);
                ++added;
            }
        }
        fruitless = added == 0 ? fruitless + 1 : 0;
    }
    table.Empty();
    for (const DeviceRecord& device : merged)
        table.Append(device);
    scanner.ShowDeviceList();
    std::lock_guard<std::mutex> lock(responsesMutex_);
    responses = arriving_;
}

void FleetStation::RunOnWindowThread(std::function<void()> call)
{
    RunOnUiThread(std::move(call));
}
