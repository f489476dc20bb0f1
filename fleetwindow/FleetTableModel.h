#pragma once
// The devices of the fleet window as a table model: one row per Response of
// the last scan, with the Response's fields, what the scan found wrong with
// it and whether the person ticked it, and what the last run did to the
// device: its progress while the run works it, its result and reason once
// it ended, and the status a status run asked.  A doubtful device cannot be
// ticked unless doubtful devices may be worked.  Every text came from the
// network and is shown escaped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "fleet/DeviceJob.h"
#include "fleet/ScanFindings.h"
#include "monitor/StatusFields.h"

class FleetTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        Name, Address, Mac, Firmware, Encryption, Problems, Result,
        // Shown on request from the header's menu.
        PacketType, Vendor, Product, ProductType, Serial, CommandPort, Dhcp, SubnetMask,
        Gateway, Adapter, Tries,
        // The status run's fields, in the panel's order.
        FirstStatus,
        ColumnCount = FirstStatus + StatusFieldCount
    };
    // Sorting: addresses by their number, tries by their count, the rest
    // by their text.
    static constexpr int SortRole = Qt::UserRole;
    // 0 to 100 while the row's device is worked with a known end; -1 when
    // no bar is shown.
    static constexpr int ProgressRole = Qt::UserRole + 1;

    explicit FleetTableModel(QObject* parent = nullptr);

    // The findings of a new scan, each with the name of the adapter its
    // Response came in on; every tick and every run's result goes.
    void SetDevices(const std::vector<ScanFinding>& findings,
                    const std::vector<std::string>& adapterNames);
    const ScanFinding& Finding(int row) const { return rows_.at(std::size_t(row)).finding; }

    // Doubtful devices may be ticked; turned off, their ticks go.
    void SetWorkDoubtful(bool on);
    bool WorkDoubtful() const { return workDoubtful_; }
    bool Tickable(int row) const;
    // Ticks or unticks the rows (those that can be ticked).
    void SetTicked(const std::vector<int>& rows, bool ticked);
    // The ticked rows, in the order of the table.
    std::vector<int> Ticked() const;

    // A run starts on these rows: their earlier results go.
    void BeginRun(const std::vector<int>& rows, std::uint64_t imageBytes);
    // The row's device is at the job's stage now; once the run has ended,
    // a job that never started is "not started".
    void ShowJob(int row, const DeviceJob& job, bool runEnded = false);

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Where a job stands, in the words of the Result column.
    static std::string StageText(const DeviceJob& job, std::uint64_t imageBytes);

private:
    struct Row {
        ScanFinding finding;
        std::string adapter;
        bool ticked = false;
        // The last run's view of the device; empty before any run.
        std::string result;
        std::string reason;
        int progress = -1;
        int tries = 0;
        bool failed = false;
        bool hasStatus = false;
        StatusFieldValues status{};
    };

    std::string Cell(const Row& row, int column) const;
    QVariant SortKey(const Row& row, int column) const;
    void RowChanged(int row);

    std::vector<Row> rows_;
    bool workDoubtful_ = false;
    std::uint64_t imageBytes_ = 0;
};
