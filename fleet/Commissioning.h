#pragma once
// Commissioning a site from a plan: `plan` writes a plan from a scan, and
// `configure --plan` applies one.  The whole plan is checked before
// anything is sent.  Each device then gets the Change and the set-commands
// the window's Configure sends (a device that shares its address with
// another gets the Change alone, which it recognises by its serial number
// and MAC address); after the devices have restarted, scans check that
// each answers with its planned settings, and a device with a new key is
// asked its status under it before the key counts as its own.
//
// The order of the steps, for the keys:
//   1. every new key goes into the pending-key file, beside the key the
//      record holds, before anything is sent;
//   2. the Changes and set-commands go out (the window's key switch-over
//      may put the new key into the record already);
//   3. scans wait for the devices to come back with their planned settings;
//   4. each device with a new key is asked its status under the new key,
//      then the old one; the key it answers under stays in its record and
//      its pending keys are dropped.
// A run that dies anywhere leaves both keys on disk, and the next command
// to the device settles them (KeyRecovery).

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fleet/FleetCommandLine.h"
#include "fleet/FleetStation.h"
#include "fleet/Plan.h"
#include "fleet/ScanFindings.h"
#include "platform/NetworkAdapters.h"

class Commissioning {
public:
    // The points a run passes, in order; a hook sees each one as it is
    // reached.
    enum class Step { KeysPending, ChangesSent, DevicesBack, KeysSettled };
    using StepHook = std::function<void(Step)>;
    // 64 hexadecimal digits from the system's random source, or none.
    using KeySource = std::function<std::optional<std::string>()>;
    static std::optional<std::string> SystemRandomKey();

    // How long the devices may take to come back after their Changes.
    static constexpr int RestartLimitSeconds = 90;
    // A device sharing its address that a scan finds unchanged this long
    // after its Change gets the Change again, at most ChangeTries times in
    // all; Changes leave ChangeGapMilliseconds apart.
    static constexpr double ResendSeconds = 5;
    static constexpr int ChangeTries = 3;
    static constexpr int ChangeGapMilliseconds = 2;

    // `out` may be null: nothing is written for a person or a program
    // then, and the device hook tells how each device ended.
    Commissioning(const FleetRequest& request, FleetStation& station, AdapterChoice adapters,
                  std::FILE* out, std::FILE* err, KeySource makeKey = SystemRandomKey,
                  StepHook hook = {});

    // What a person following one device sees, as it happens: its new key
    // is in custody, its Change has gone out (it restarts), it is back with
    // its planned settings, its new key is settled, and its end with the
    // result and reason its record gives.  The device is as the scan before
    // the run found it (the station's table changes as the run scans).
    enum class DeviceStep { KeyInCustody, ChangeSent, Back, KeySettled, Ended };
    using DeviceHook = std::function<void(const DeviceRecord& device, DeviceStep step,
                                          const std::string& result, const std::string& reason)>;

    // The commands, after the station's scan.  Each returns the exit status.
    int WritePlan();
    int Configure();

    // The plan to apply in place of the request's file (a window's grid):
    // checked as a file's rows are.
    void SetPlan(std::vector<PlanRow> rows) { plan_ = std::move(rows); }
    // Asked between the steps and inside them: once it holds, the run ends
    // where it is, as at Ctrl-C (StopRequested unless replaced).
    void SetStop(std::function<bool()> stop) { stop_ = std::move(stop); }
    void SetDeviceHook(DeviceHook hook) { deviceHook_ = std::move(hook); }

private:
    struct Work;
    bool ReadPlanFile(std::vector<PlanRow>& rows);
    std::vector<DeviceRecord> Devices() const;
    // The doubt rules: false after a message when a named row's device is
    // doubtful; a doubtful device that came with every row fails alone.
    // Sharing an address alone makes no device doubtful here.
    bool SortOutDoubtfulRows(std::vector<Work>& work, const std::vector<ScanFinding>& findings);
    void Send(std::vector<Work>& work);
    void SendChange(Work& work);
    bool ConfigureLikeTheWindow(Work& work);
    void Verify(std::vector<Work>& work);
    void SettleKeys(std::vector<Work>& work);
    int Report(const std::vector<Work>& work, bool dryRun);
    // For a person, off --json and --csv: a device's line and its changes
    // as soon as its end is known, as the other commands tell each device.
    void Announce(Work& work);
    static std::string ResultOf(const Work& work, bool dryRun);
    static std::string PersonLines(const Work& work, bool dryRun);
    void Reach(Step step);
    void Tell(const Work& work, DeviceStep step);

    const FleetRequest& request_;
    FleetStation& station_;
    const AdapterChoice adapters_;
    std::FILE* out_;
    std::FILE* err_;
    KeySource makeKey_;
    StepHook hook_;
    std::optional<std::vector<PlanRow>> plan_;
    std::function<bool()> stop_;
    DeviceHook deviceHook_;
};
