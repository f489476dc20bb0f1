/*
 * Runs the scan without a window, in repeated rounds. Scan waits for a lock on the device file's
 * folder, runs rounds through the scanner until no new devices have been heard for a while, then
 * sorts the responses by address and rebuilds the table and responses in that order. The response
 * witness gathers every answer into heard_ during a scan, and into heardApart_ during a listening
 * round. responsesMutex_ guards both, the counter of new devices, and listening_. Tick counts
 * scanIdleTicks down and sets scanStop when it reaches zero.
 */
#include "fleet/FleetStation.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DurableFile.h"
#include "platform/UiThread.h"

namespace {

// A scan ends by itself about a second after its last new device; this is
// far beyond any scan's length.
constexpr int ScanTickLimit = 60000;

// Every text of the Response, for an order that does not depend on arrival.
std::vector<const std::string*> Texts(const ScanResponse& r)
{
    const DeviceRecord& d = r.device;
    // Fifteen texts in a fixed order. ListedBefore compares the two lists element by element, so
    // both must have the same order.
    return {&d.MacAddr,    &r.source,     &d.DevName,  &d.SerialNum,  &d.PacketType,
            &d.VendorName, &d.ProductName, &d.ProductType, &d.CMDPort, &d.DHCP,
            &d.SubnetMask, &d.Gateway,    &d.FirmWareVer, &d.Encryption, &d.Key};
}

// By IP address as a number (a text that is no address last), then by the
// other texts.
bool ListedBefore(const ScanResponse& a, const ScanResponse& b)
{
    // The fallback is just above every 32-bit address, so a response whose IPAddr is no address
    // sorts after all that are.
    const std::uint64_t last = std::uint64_t{1} << 32;
    const std::uint64_t ipA = DottedAddress(a.device.IPAddr).value_or(last);
    const std::uint64_t ipB = DottedAddress(b.device.IPAddr).value_or(last);
    if (ipA != ipB)
        return ipA < ipB;
    // Two texts that give the same number but are spelled differently still get a fixed order.
    if (a.device.IPAddr != b.device.IPAddr)
        return a.device.IPAddr < b.device.IPAddr;
    const std::vector<const std::string*> textsA = Texts(a);
    const std::vector<const std::string*> textsB = Texts(b);
    for (std::size_t i = 0; i < textsA.size(); ++i)
        if (*textsA[i] != *textsB[i])
            return *textsA[i] < *textsB[i];
    // The last step compares the adapters, so only responses that match in every compared field
    // count as equal; this keeps the order the same from one run to the next.
    return a.device.Adapter < b.device.Adapter;
}

}  // namespace

std::unique_ptr<BlockingDatagram> FleetStation::CrowdScanSocket(DroppedDatagramCount& dropped)
{
    // The socket adds the datagrams it loses to dropped; Scan reads these through scanDrops.
    return std::make_unique<CrowdDatagram>(dropped);
}

FleetStation::FleetStation(FleetReporter& reporterIn, ScanSocketFactory makeScanSocket,
                           AdapterChoice adapters)
    : reporter(reporterIn),
      scanner(reporter, *this, deviceList, table, scanStop, scanIdleTicks,
              [this, make = std::move(makeScanSocket)] { return make(scanDrops); },
              std::move(adapters))
{
    // The device list writes into rows.
    deviceList.Attach(&rows);
    deviceList.SetLevel(1, true);
    scanner.SetResponseWitness([this](const DeviceRecord& record, const std::string& source) {
        std::lock_guard<std::mutex> lock(responsesMutex_);
        // During a listening round every answer is kept apart for TakeHeard, and none is refused.
        if (listening_) {
            heardApart_.push_back({record, source});
            return true;
        }
        const KeptResponses::Offered offered = heard_.Offer({record, source});
        if (offered == KeptResponses::Offered::New)
            ++newThisRound_;
        // A new device counts toward this round. Only a response that heard_ left out is refused.
        return offered != KeptResponses::Offered::LeftOut;
    });
}

FleetStation::~FleetStation()
{
    // The scanner is shut down before the members it holds references to are destroyed.
    scanner.Shutdown();
}

void FleetStation::Tick()
{
    std::uint32_t idle = scanIdleTicks.load();
    // This counts down atomically and never goes below zero. On failure compare_exchange_weak
    // reloads idle, and the loop tries again with the new value.
    while (idle != 0 && !scanIdleTicks.compare_exchange_weak(idle, idle - 1)) {
    }
    // Only the tick that takes the count from 1 to 0 stops the scan. For example, a count of 3
    // sets scanStop on the third tick; a count of 0 sets nothing.
    if (idle == 1)
        scanStop = true;
}

bool FleetStation::RunUntil(const std::function<bool()>& done, int maxTicks)
{
    // done is checked before each wait. A condition that is already met returns at once, without
    // waiting a tick.
    for (int i = 0; i < maxTicks; ++i) {
        if (done())
            return true;
        ProcessEventsFor(TickMilliseconds);
        Tick();
    }
    // The last check after maxTicks tells whether done became true in the final tick.
    return done();
}

std::string FleetStation::ScanFolder() const
{
    const std::string path = deviceFile.Path();
    const std::size_t slash = path.rfind('/');
    // The folder keeps its trailing slash. For "/srv/fleet/devices" the result is "/srv/fleet/"; a
    // path with no slash gives ".".
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

void FleetStation::Scan()
{
    const std::string folder = ScanFolder();
    std::unique_ptr<FileLock> turn;
    std::string why;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(ScanTurnWaitSeconds);
    // Each try waits 200 for the lock and gives up when a stop is asked for or ScanTurnWaitSeconds
    // have passed. The lock is held until Scan returns.
    while (!turn && !stopWhen() && std::chrono::steady_clock::now() < giveUp)
        turn = FileLock::TakeFolder(folder, 200, why);
    if (!turn) {
        // When the wait ended because of a stop, no box is shown. Otherwise the box becomes the
        // reporter's LastBox, which the runner reports as a scan that could not run.
        stopped_ = stopWhen();
        if (!stopped_)
            reporter.ShowError("<FleetStation::Scan()> ", "Scan Turn: " + why, "SCAN FAILED");
        return;
    }

    {
        std::lock_guard<std::mutex> lock(responsesMutex_);
        heard_.Clear();
        newThisRound_ = 0;
        listening_ = false;
    }
    int fruitless = 0;
    bool lostResponses = false;
    stopped_ = stopWhen();
    // Rounds continue until a stop, MaxScanRounds, or FruitlessRounds rounds in a row with no new
    // device. A round that had drops always earns another round, within MaxScanRounds.
    for (int round = 1; !stopped_ && round <= MaxScanRounds &&
                        (fruitless < FruitlessRounds || lostResponses);
         ++round) {
        const std::uint64_t droppedBefore = scanDrops.Total();
        scanner.SetListening(
            {round == 1 ? Scanner::IdleTicks : LaterRoundIdleTicks, RequestRepeatMs});
        OnButtonScan();
        RunUntil(
            [&] {
                // A stop during a round sets scanStop, so the scanner ends the round instead of
                // running out its idle ticks.
                if (!stopped_ && stopWhen()) {
                    stopped_ = true;
                    scanStop = true;
                }
                return !scanner.IsScanning();
            },
            ScanTickLimit);
        std::size_t added = 0;
        {
            std::lock_guard<std::mutex> lock(responsesMutex_);
            // The swap reads the round's count of new devices and resets it to zero in one step
            // under the lock.
            std::swap(added, newThisRound_);
        }
        // The scan thread has closed the round's socket, and with it added
        // the last of its drops.
        const std::uint64_t dropped = scanDrops.Total() - droppedBefore;
        lostResponses = dropped != 0;
        // Any new device resets the count of fruitless rounds.
        fruitless = added == 0 ? fruitless + 1 : 0;
        reporter.StLoLog("relvanta-fleet: scan round " + std::to_string(round) + ": "
                         + std::to_string(added) + " new devices, " + std::to_string(dropped)
                         + " Responses dropped by the system");
    }
    std::vector<ScanResponse> kept;
    {
        std::lock_guard<std::mutex> lock(responsesMutex_);
        // heard_ is cleared once its contents are copied, so nothing from this scan is carried
        // into the next one.
        kept = heard_.Kept();
        leftOut = heard_.LeftOut();
        leftOutInAll = heard_.LeftOutInAll();
        heard_.Clear();
    }
    if (leftOutInAll != 0)
        reporter.StLoLog("relvanta-fleet: " + LeftOutLine(kept.size(), leftOutInAll));
    // The scan reads several sockets at once, so the order of arrival is
    // lost, and it decides nothing: the list is in the order of the
    // addresses instead, the same from one scan to the next.
    std::sort(kept.begin(), kept.end(), ListedBefore);
    // The table and responses are filled from the same sorted list, so position i means the same
    // device in both.
    table.Empty();
    for (const ScanResponse& response : kept)
        table.Append(response.device);
    scanner.ShowDeviceList();
    responses = std::move(kept);
}

std::string FleetStation::LeftOutLine(std::size_t kept, std::uint64_t leftOut)
{
    return "the scan kept " + std::to_string(kept) + " Responses and left out "
           + std::to_string(leftOut) + " more (it keeps at most "
           + std::to_string(KeptResponses::MaxFromOneAddress) + " from one address and "
           + std::to_string(KeptResponses::MaxInAll) + " in all)";
}

void FleetStation::RunOnWindowThread(std::function<void()> call)
{
    // The call is passed to RunOnUiThread as it is.
    RunOnUiThread(std::move(call));
}

bool FleetStation::StartListeningRound()
{
    // Only one listening round at a time, and none while a scan is running.
    if (listenTurn_ || scanner.IsScanning())
        return false;
    std::string why;
    // A wait of 0: if another holds the folder, the round does not start.
    listenTurn_ = FileLock::TakeFolder(ScanFolder(), 0, why);
    if (!listenTurn_)
        return false;
    {
        std::lock_guard<std::mutex> lock(responsesMutex_);
        listening_ = true;
    }
    scanner.SetListening({Scanner::IdleTicks, RequestRepeatMs});
    OnButtonScan();
    return true;
}

bool FleetStation::ListeningRoundRunning()
{
    if (!listenTurn_)
        return false;
    // When the scanner has stopped, the round is ended here, which releases the folder lock.
    if (scanner.IsScanning())
        return true;
    EndListeningRound();
    return false;
}

void FleetStation::EndListeningRound()
{
    if (!listenTurn_)
        return;
    // scanStop ends the scanner, and with listening_ false, responses go to heard_ again.
    scanStop = true;
    {
        std::lock_guard<std::mutex> lock(responsesMutex_);
        listening_ = false;
    }
    listenTurn_.reset();
}

std::vector<ScanResponse> FleetStation::TakeHeard()
{
    std::lock_guard<std::mutex> lock(responsesMutex_);
    std::vector<ScanResponse> heard;
    // The swap hands over everything heard and leaves heardApart_ empty for the next call.
    heard.swap(heardApart_);
    return heard;
}
