#pragma once
// A workstation without a window: the scan and the device table and list,
// wired the way the main window wires them, with the main window's 10 ms
// tick as a function a loop calls.  The devices are then worked by jobs
// (DeviceJob), each with a command channel and monitor machine of its own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/HListBox.h"
#include "core/MainWindowActions.h"
#include "discovery/DeviceFile.h"
#include "discovery/DeviceTable.h"
#include "discovery/ScanHost.h"
#include "discovery/Scanner.h"
#include "fleet/FleetReporter.h"
#include "fleet/KeptResponses.h"
#include "fleet/ScanFindings.h"
#include "platform/CrowdDatagram.h"
#include "platform/DurableFile.h"
#include "platform/MemoryListBox.h"
#include "platform/NetworkAdapters.h"

class FleetStation : public MainWindowActions, public ScanHost {
public:
    // Makes the scan's socket, which adds the Responses the system dropped
    // for want of room to the count it is handed.
    using ScanSocketFactory =
        std::function<std::unique_ptr<BlockingDatagram>(DroppedDatagramCount&)>;
    static std::unique_ptr<BlockingDatagram> CrowdScanSocket(DroppedDatagramCount& dropped);

    explicit FleetStation(FleetReporter& reporter, ScanSocketFactory makeScanSocket = CrowdScanSocket,
                          AdapterChoice adapters = AdapterChoice());
    ~FleetStation() override;
    FleetStation(const FleetStation&) = delete;
    FleetStation& operator=(const FleetStation&) = delete;

    // The main window's timer.
    static constexpr int TickMilliseconds = 10;

    // One tick of the main window's timer: the scan's idle countdown.
    void Tick();
    // Ticks every 10 ms, with the notifications in between, until done()
    // holds or maxTicks have passed; false when they passed.
    bool RunUntil(const std::function<bool()>& done, int maxTicks);

    // A whole scan, repeated until FruitlessRounds rounds in a row hear no
    // Response the earlier rounds did not and the last of them lost no
    // Response (a segment full of devices answering at once can overflow
    // the receive buffers; a round in which the system dropped Responses
    // always earns another), at most MaxScanRounds times.  Every distinct
    // Response of every round is kept, with the address it came from, a
    // second one with a MAC address already heard included: the table, the
    // list and responses hold one each, in the order of their IP
    // addresses (then of their other texts), whichever came first.  A
    // device heard again on another adapter is one Response, listed with
    // the adapter of the lowest index.  What a scan keeps is bounded
    // (KeptResponses): the Responses past the bounds are left out, end no
    // round later and are counted in leftOut.  With the reporter echoing,
    // each round tells how many Responses were new and how many the system
    // dropped, and the scan how many it left out.
    void Scan();
    // Asked between the ticks of a scan: once it holds, the round under way
    // ends at once and no other starts.  Stopped() then tells so.
    std::function<bool()> stopWhen = [] { return false; };
    bool Stopped() const { return stopped_; }
    // Programs that share the discovery port would share out its Responses
    // between them, so the fleet programs working one folder take turns:
    // a scan holds the folder's lock, waiting for it this long at most.
    static constexpr int ScanTurnWaitSeconds = 120;
    static constexpr int MaxScanRounds = 20;
    static constexpr int FruitlessRounds = 2;
    // The first round listens as the window's scan does; the rounds after
    // it, which only look for devices the earlier ones missed, end sooner
    // after their last new device.  In every round a Request that brought
    // no Response at all within RequestRepeatMs goes out once more.
    static constexpr std::uint32_t LaterRoundIdleTicks = 40;
    static constexpr unsigned RequestRepeatMs = 200;
    // What a person is told of a scan that left Responses out.
    static std::string LeftOutLine(std::size_t kept, std::uint64_t leftOut);

    // One round of its own between whole scans, for a run that watches its
    // devices come back (FirmwareProof): it starts at once when the
    // folder's turn is free and no scan runs (false otherwise: ask again
    // later), holds the turn until it ends, and keeps every accepted
    // Response apart, a repeated one too, for TakeHeard.  The table and
    // the list then hold the round's devices.
    bool StartListeningRound();
    // Whether that round still runs; once it has ended its turn is let go.
    bool ListeningRoundRunning();
    // Ends the round under way at once and lets its turn go.
    void EndListeningRound();
    // The Responses of listening rounds heard since the last call.
    std::vector<ScanResponse> TakeHeard();

    // MainWindowActions
    void OnButtonScan() override { scanner.OnButtonScan(); }
    void ResetDeviceList() override { deviceList.ResetContent(); }
    void DisableButtons() override {}
    void EnableButtons() override {}
    // The station selects no device: each job selects its own.
    unsigned CurSelDev() override { return 0xFFFF; }

    // ScanHost
    void RunOnWindowThread(std::function<void()> call) override;

    FleetReporter& reporter;
    MemoryListBox rows;
    Log deviceList;
    std::atomic<bool> scanStop{false};
    std::atomic<std::uint32_t> scanIdleTicks{0};
    DeviceTable table;
    DeviceFile deviceFile{reporter};
    // Every Response the system dropped on the scan's sockets, all rounds.
    DroppedDatagramCount scanDrops;
    Scanner scanner;

    // Every distinct Response of the last scan that it kept, at the
    // positions of the table's records.
    std::vector<ScanResponse> responses;
    // What the last scan left out: by address for the addresses it kept
    // Responses from, and in all.
    ScanLeftOut leftOut;
    std::uint64_t leftOutInAll = 0;

private:
    // The folder whose lock gives the scans their turns.
    std::string ScanFolder() const;

    bool stopped_ = false;
    // The turn of the listening round under way.
    std::unique_ptr<FileLock> listenTurn_;
    // The scan thread offers each Response as it arrives.
    std::mutex responsesMutex_;
    KeptResponses heard_;
    // Responses kept anew in the running round.
    std::size_t newThisRound_ = 0;
    // While a listening round runs, its Responses go here instead.
    bool listening_ = false;
    std::vector<ScanResponse> heardApart_;
};
