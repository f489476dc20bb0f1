#pragma once
// Commissioning in a grid: the plan for the chosen devices, with their
// current settings beside it, filled by helpers (addresses from a first
// one, names from a pattern, the adapter network's mask and a gateway,
// DHCP off, keys kept, new or typed in) or cell by cell, checked as it
// changes, imported from and exported to the plan CSV of relvanta-fleet,
// and applied by the same commissioning run as `relvanta-fleet configure
// --plan`, with the same key custody, each row telling its device's step.
// Everything that waits on a person goes through the operator.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "fleet/FleetStation.h"
#include "fleet/Plan.h"
#include "platform/NetworkAdapters.h"

class PlanTableModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;

class PlanWindow : public QWidget {
    Q_OBJECT

public:
    // `chosen`: the devices' places in the station's table.  `force`: the
    // devices whose identity the scan doubts are worked too.
    PlanWindow(FleetStation& station, AdapterChoice adapters, std::vector<std::size_t> chosen,
               bool force, QWidget* parent = nullptr);

    PlanTableModel& Model() { return *model_; }
    bool Applying() const { return applying_; }

public slots:
    void FillAddresses();
    void FillNames();
    void FillMaskAndGateway();
    void DhcpOff();
    void KeepKeys() { SetKeys(""); }
    void NewKeys() { SetKeys("new"); }
    void SetTypedKey();
    void Import();
    void Export();
    void Apply();
    void Stop() { stopAsked_ = true; }

signals:
    // The plan was applied (the station has scanned since).
    void Applied();
    // The window has closed; its owner lets it go.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    // The rows the key helpers change: the selected ones, or every one.
    std::vector<int> ChosenRows() const;
    std::vector<int> AllRows() const;
    void SetKeys(const std::string& key);
    std::vector<std::string> Check(const std::vector<PlanRow>& rows) const;
    // The grid's devices, as scanned, with the keys their records hold.
    std::vector<DeviceRecord> Devices() const;
    // The scan's devices with their recorded keys, and its Responses, as
    // the station holds them now.
    void TakeStation();
    // After an apply: the grid made again from the devices as they are now,
    // each row's step kept.
    void Rescanned();
    // A fresh plan of the grid's devices from the fill helpers' inputs, or
    // none after telling the person why.
    std::optional<std::vector<PlanRow>> Filled(const std::string& first,
                                               const std::string& pattern);
    void ShowFaults();
    void Say(const std::string& text, unsigned flags);

    FleetStation& station_;
    AdapterChoice adapters_;
    std::vector<std::size_t> chosen_;
    // Every device of the scan, with the key its record holds, and every
    // Response: what the plan is checked against.
    std::vector<DeviceRecord> scanned_;
    std::vector<DeviceRecord> answered_;
    bool force_;
    bool applying_ = false;
    bool stopAsked_ = false;
    bool closeWhenDone_ = false;

    PlanTableModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QLineEdit* firstAddress_ = nullptr;
    QLineEdit* pattern_ = nullptr;
    QLineEdit* gateway_ = nullptr;
    QLineEdit* key_ = nullptr;
    QListWidget* faults_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* line_ = nullptr;
    std::vector<QWidget*> editing_;
};
