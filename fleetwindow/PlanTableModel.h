#pragma once
// A commissioning plan as a table model: one row per device, its current
// settings beside the planned ones, every planned cell editable in place.
// The whole plan is checked as the commissioning run checks it each time a
// cell changes: a faulty cell is marked, with its reason, and the faults
// are listed.  A key is never shown: its cell says "keep", "new" or "set".
// While the plan is applied, each row tells its device's step and result.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "core/DeviceRecord.h"
#include "fleet/Plan.h"

class PlanTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        Mac, Serial,
        NameNow, Name, AddressNow, Address, MaskNow, Mask, GatewayNow, Gateway,
        DhcpNow, Dhcp, PortNow, Port, EncryptionNow, Encryption, Key, Step,
        ColumnCount
    };
    // The faults of a plan, "row N: ..." (N counting the heading as row 1,
    // as a plan file numbers them).
    using Check = std::function<std::vector<std::string>(const std::vector<PlanRow>&)>;

    explicit PlanTableModel(Check check, QObject* parent = nullptr);

    // The devices as scanned, and the plan's rows for them, in one order.
    void SetPlan(const std::vector<DeviceRecord>& devices, const std::vector<PlanRow>& rows);
    const std::vector<PlanRow>& Rows() const { return rows_; }
    const DeviceRecord& Device(int row) const { return devices_.at(std::size_t(row)); }
    // The grid's row of the device a plan row names, or -1.
    int RowOf(const PlanRow& row) const;
    // Replaces the planned values of the rows, by the device each names
    // (its MAC address); other rows stay.  Checked again.
    void Plan(const std::vector<PlanRow>& rows);
    // Sets one planned field of the rows; checked again.
    void SetField(const std::vector<int>& rows, int column, const std::string& value);
    // Sets planned cells, each its own value; the plan is checked once.
    struct CellValue {
        int row;
        int column;
        std::string value;
    };
    void SetCells(const std::vector<CellValue>& cells);

    // Every fault of the plan as it stands.
    const std::vector<std::string>& Faults() const { return faults_; }
    // The device's step while the plan is applied ("" before).
    void SetStep(int row, const std::string& step);

    // The changes the plan makes to the device, field by field, a key only
    // as "changes" ("Key: changes (new)" for a key made at the apply).
    std::vector<std::string> Changes(int row) const;

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void FaultsChanged();

private:
    // The plan's field of a planned column, or null.
    static std::string* Field(PlanRow& row, int column);
    static const std::string* Field(const PlanRow& row, int column);
    std::string Now(int row, int column) const;
    // Whether the planned cell differs from the device's value now.
    bool Changes(int row, int column) const;
    void Recheck();

    Check check_;
    std::vector<DeviceRecord> devices_;
    std::vector<PlanRow> rows_;
    std::vector<std::string> steps_;
    std::vector<std::string> faults_;
    // By row: the faults of each planned column.
    std::vector<std::vector<std::string>> cellFaults_;
};
