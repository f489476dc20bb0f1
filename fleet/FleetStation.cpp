#include "fleet/FleetStation.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "fleet/ScanFindings.h"
#include "platform/UiThread.h"

namespace {

// A scan ends by itself about a second after its last new device; this is
// far beyond any scan's length.
constexpr int ScanTickLimit = 60000;

}  // namespace

std::unique_ptr<BlockingDatagram> FleetStation::CrowdScanSocket(DroppedDatagramCount& dropped)
{
    return std::make_unique<CrowdDatagram>(dropped);
}

FleetStation::FleetStation(FleetReporter& reporterIn, ScanSocketFactory makeScanSocket,
                           AdapterChoice adapters)
    : reporter(reporterIn),
      scanner(reporter, *this, deviceList, table, scanStop, scanIdleTicks,
              [this, make = std::move(makeScanSocket)] { return make(scanDrops); },
              std::move(adapters))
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
    bool lostResponses = false;
    for (int round = 1;
         round <= MaxScanRounds && (fruitless < FruitlessRounds || lostResponses); ++round) {
        const std::uint64_t droppedBefore = scanDrops.Total();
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
        // The scan thread has closed the round's socket, and with it added
        // the last of its drops.
        const std::uint64_t dropped = scanDrops.Total() - droppedBefore;
        lostResponses = dropped != 0;
        fruitless = added == 0 ? fruitless + 1 : 0;
        reporter.StLoLog("relvanta-fleet: scan round " + std::to_string(round) + ": "
                         + std::to_string(added) + " new devices, " + std::to_string(dropped)
                         + " Responses dropped by the system");
    }
    // The scan reads several sockets at once, so the order of arrival is
    // lost; the list is in the order of the devices' addresses instead,
    // the same from one scan to the next.
    std::stable_sort(merged.begin(), merged.end(), [](const DeviceRecord& a, const DeviceRecord& b) {
        // A text that is no address sorts last.
        const std::uint64_t last = std::uint64_t{1} << 32;
        return DottedAddress(a.IPAddr).value_or(last) < DottedAddress(b.IPAddr).value_or(last);
    });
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
