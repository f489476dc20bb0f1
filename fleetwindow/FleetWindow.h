#pragma once
// The window for many devices: the devices a scan found as a table that can
// be sorted, filtered and ticked, and the fleet's work on the ticked ones
// (status, set time, get logs, load firmware, reboot), each device's row
// showing its progress and result, with the whole run in the status bar;
// and the scan's or the last run's records exported as CSV or JSON.  The
// window holds no fleet logic: it scans with the fleet station and works
// the devices with a fleet run, as relvanta-fleet does.  Everything that
// waits on a person goes through the operator.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>

#include "fleet/DeviceJob.h"
#include "fleet/FleetReporter.h"
#include "fleet/FleetStation.h"
#include "fleet/ScanFindings.h"
#include "fleetwindow/PlanWindow.h"
#include "platform/NetworkAdapters.h"

class DeviceRun;
class FleetTableModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class WindowRunView;

class FleetWindow : public QMainWindow {
    Q_OBJECT

public:
    struct Settings {
        AdapterChoice adapters{};
        FleetStation::ScanSocketFactory scanSocket = FleetStation::CrowdScanSocket;
        // Devices worked at once, at most (fewer when the open-file limit
        // would not hold them).
        int jobs = 256;
        int retries = DeviceJob::DefaultRetries;
    };

    explicit FleetWindow(Settings settings, QWidget* parent = nullptr);
    ~FleetWindow() override;

    // The table's model (rows in scan order) and view, for the program's
    // pictures and tests.
    FleetTableModel& Model() { return *model_; }
    QTableView& View() { return *view_; }
    bool Busy() const { return scanning_ || run_ != nullptr || plan_ != nullptr; }
    // The run under way or the last one; nullptr before the first.
    const DeviceRun* LastRun() const;
    // The commissioning grid while it is open, else nullptr.
    PlanWindow* Plan() const { return plan_; }

public slots:
    void Scan();
    void Status() { Work(DeviceJob::Task::Status); }
    void SetTime() { Work(DeviceJob::Task::SetTime); }
    void GetLogs() { Work(DeviceJob::Task::GetLog); }
    void LoadFirmware() { Work(DeviceJob::Task::Firmware); }
    void Reboot() { Work(DeviceJob::Task::ReBoot); }
    void Export();
    // Opens the commissioning grid on the ticked devices, or on every
    // device whose identity the scan does not doubt when none is ticked.
    void Commission();
    void Stop();
    void TickAll() { TickShown(true); }
    void TickNone() { TickShown(false); }

signals:
    // A scan or a run has ended.
    void Idle();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    // The table as the station now holds it, after a scan or a plan.
    void ShowStation();
    void TickShown(bool ticked);
    void WorkDoubtfulToggled(bool on);
    void ShowHeaderMenu(const QPoint& where);
    // Works the ticked devices: asks what the task needs (a folder, a HEX
    // file, a yes), settles keys left pending, and starts the run.
    void Work(DeviceJob::Task task);
    void RunEnded();
    void EnableControls();
    void Say(const std::string& text, unsigned flags);
    bool Ask(const std::string& text);

    Settings settings_;
    FleetReporter reporter_;
    FleetStation station_;
    std::vector<ScanFinding> findings_;
    // The records an export writes: the scan's until a run has ended.
    std::unique_ptr<DeviceRun> run_;
    std::unique_ptr<DeviceRun> lastRun_;
    std::unique_ptr<WindowRunView> runView_;
    std::string runFile_;
    std::vector<bool> runDoubtful_;
    QPointer<PlanWindow> plan_;
    bool scanning_ = false;
    bool stopAsked_ = false;
    bool closeWhenIdle_ = false;

    FleetTableModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    QTableView* view_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QCheckBox* workDoubtful_ = nullptr;
    QLabel* runLine_ = nullptr;
    std::vector<QPushButton*> workButtons_;
    QPushButton* scanButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
};
