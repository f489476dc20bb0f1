/*
 * Backs the commissioning grid by keeping the scanned devices, one plan row for each in the same
 * order, a step text per row, and the faults the injected check returns. Every change to the
 * planned rows ends in Recheck, whether it comes from SetPlan, Plan, SetField, SetCells or an edit
 * through setData. Recheck numbers the rows as a plan file would, runs the check, files each "row
 * N: field ..." fault under its cell and signals FaultsChanged. data takes MAC and serial from the
 * device, current values from Now and planned values from the row, and draws planned cells that
 * differ from the device in bold.
 */
#include "fleetwindow/PlanTableModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <algorithm>
#include <cctype>

#include "fleet/DeviceChoice.h"
#include "config/ConfigRules.h"
#include "fleet/PlanCheck.h"
#include "fleet/TerminalText.h"

namespace {

// Indexed by Column, so the order must follow the enum; sizing by ColumnCount ties the count to
// it.
const char* const Headers[PlanTableModel::ColumnCount] = {
    "MAC Address", "Serial Number",
    "Name now", "Name", "IP Address now", "IP Address", "Subnet Mask now", "Subnet Mask",
    "Gateway now", "Gateway", "DHCP now", "DHCP", "Command Port now", "Command Port",
    "Encryption now", "Encryption", "Key", "Step",
};

// The planned column a fault of the plan check names by its first word.
int ColumnOfFault(const std::string& fault)
{
    struct Word {
        const char* word;
        int column;
    };
    // The text after "row N: " starts with the plan field's name and a space, so "IPAddr ..."
    // lands on the Address column.
    static const Word words[] = {
        {"DevName", PlanTableModel::Name},       {"IPAddr", PlanTableModel::Address},
        {"SubnetMask", PlanTableModel::Mask},    {"Gateway", PlanTableModel::Gateway},
        {"DHCP", PlanTableModel::Dhcp},          {"CMDPort", PlanTableModel::Port},
        {"Encryption", PlanTableModel::Encryption}, {"Key", PlanTableModel::Key},
    };
    for (const Word& w : words)
        if (fault.rfind(std::string(w.word) + " ", 0) == 0)
            return w.column;
    // A fault that names no planned field still marks its row, on the MAC cell.
    return PlanTableModel::Mac;
}

// True for the eight columns that hold plan fields: the ones Field maps, flags makes editable and
// setData accepts.
bool Planned(int column)
{
    switch (column) {
    case PlanTableModel::Name: case PlanTableModel::Address: case PlanTableModel::Mask:
    case PlanTableModel::Gateway: case PlanTableModel::Dhcp: case PlanTableModel::Port:
    case PlanTableModel::Encryption: case PlanTableModel::Key:
        return true;
    default:
        return false;
    }
}

}  // namespace

// The check may be empty; Recheck then finds no faults.
PlanTableModel::PlanTableModel(Check check, QObject* parent)
    : QAbstractTableModel(parent), check_(std::move(check))
{
}

// Old steps are matched by MAC digits and serial number, because row positions can shift between
// scans; if several old rows match one device, the last one's step wins. steps is sized by rows,
// so devices and rows are expected to be the same length.
void PlanTableModel::SetPlan(const std::vector<DeviceRecord>& devices,
                             const std::vector<PlanRow>& rows)
{
    // A device's step stays with it when the grid is made again from a
    // later scan.
    std::vector<std::string> steps(rows.size());
    for (std::size_t i = 0; i < devices.size() && i < steps.size(); ++i)
        for (std::size_t j = 0; j < devices_.size() && j < steps_.size(); ++j)
            if (MacDigits(devices[i].MacAddr) == MacDigits(devices_[j].MacAddr) &&
                devices[i].SerialNum == devices_[j].SerialNum)
                steps[i] = steps_[j];
    // A reset, because the row count may change; Recheck follows to rebuild the faults for the new
    // rows.
    beginResetModel();
    devices_ = devices;
    rows_ = rows;
    steps_ = std::move(steps);
    endResetModel();
    Recheck();
}

// Rows that name no device in the grid are dropped without notice, and Import counts those itself.
// A replaced row keeps its grid line number rather than the imported file's.
void PlanTableModel::Plan(const std::vector<PlanRow>& rows)
{
    for (const PlanRow& row : rows)
        if (const int at = RowOf(row); at >= 0) {
            PlanRow& planned = rows_[std::size_t(at)];
            const int line = planned.line;
            planned = row;
            planned.line = line;
        }
    // Any row may have changed, so one signal covers the whole grid; it is skipped on an empty
    // grid, where the last index would be -1.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, ColumnCount - 1));
    Recheck();
}

int PlanTableModel::RowOf(const PlanRow& row) const
{
    // The pointer's offset from devices_.data() is the row index, which holds only because the
    // search runs over devices_ itself.
    const DeviceRecord* device = DeviceOfRow(row, devices_);
    return device ? int(device - devices_.data()) : -1;
}

void PlanTableModel::SetField(const std::vector<int>& rows, int column, const std::string& value)
{
    std::vector<CellValue> cells;
    for (int row : rows)
        cells.push_back({row, column, value});
    SetCells(cells);
}

void PlanTableModel::SetCells(const std::vector<CellValue>& cells)
{
    // rows_.at throws std::out_of_range for a row outside the grid, and cells in unplanned columns
    // are skipped. The plan is checked once, however many cells are set.
    for (const CellValue& cell : cells)
        if (std::string* field = Field(rows_.at(std::size_t(cell.row)), cell.column)) {
            *field = cell.value;
            emit dataChanged(index(cell.row, cell.column), index(cell.row, cell.column));
        }
    Recheck();
}

void PlanTableModel::SetStep(int row, const std::string& step)
{
    // A step is not part of the plan, so it triggers no Recheck.
    steps_.at(std::size_t(row)) = step;
    emit dataChanged(index(row, Step), index(row, Step));
}

bool PlanTableModel::Changes(int row, int column) const
{
    // Callers pass only planned columns; Field returns null for others. column - 1 is the current
    // value's column, because the enum puts each "now" column just before its planned one, as in
    // Address - 1 = AddressNow.
    const std::string& planned = *Field(rows_.at(std::size_t(row)), column);
    const std::string now = Now(row, column - 1);
    // "Disabled" plans what "Disable" says.
    if (column == Dhcp) {
        // A DHCP plan that PlanDhcp cannot read counts as a change, so it stays bold.
        const std::optional<bool> dhcp = PlanDhcp(planned);
        return !dhcp || *dhcp != DhcpEnabled(now);
    }
    return planned != now;
}

std::string* PlanTableModel::Field(PlanRow& row, int column)
{
    switch (column) {
    case Name: return &row.DevName;
    case Address: return &row.IPAddr;
    case Mask: return &row.SubnetMask;
    case Gateway: return &row.Gateway;
    case Dhcp: return &row.DHCP;
    case Port: return &row.CMDPort;
    case Encryption: return &row.Encryption;
    case Key: return &row.Key;
    default: return nullptr;
    }
}

const std::string* PlanTableModel::Field(const PlanRow& row, int column)
{
    // Reuses the mutable overload; the returned pointer is const, so the row is never written
    // through it.
    return Field(const_cast<PlanRow&>(row), column);
}

std::string PlanTableModel::Now(int row, int column) const
{
    const DeviceRecord& d = devices_.at(std::size_t(row));
    switch (column) {
    case NameNow: return d.DevName;
    case AddressNow: return d.IPAddr;
    case MaskNow: return d.SubnetMask;
    case GatewayNow: return d.Gateway;
    case DhcpNow: return d.DHCP;
    case PortNow: return d.CMDPort;
    case EncryptionNow: return d.Encryption;
    // Columns that hold no current setting, such as Step, read as empty.
    default: return "";
    }
}

std::vector<std::string> PlanTableModel::Changes(int i) const
{
    std::vector<std::string> changes =
        PlanChanges(devices_.at(std::size_t(i)), rows_.at(std::size_t(i)));
    // Printable is applied to each change, since these lines reach the confirmation dialog.
    for (std::string& change : changes)
        change = Printable(change);
    return changes;
}

void PlanTableModel::Recheck()
{
    std::vector<PlanRow> lined = rows_;
    for (std::size_t i = 0; i < lined.size(); ++i)
        lined[i].line = int(i) + 2;
    faults_ = check_ ? check_(lined) : std::vector<std::string>();
    cellFaults_.assign(rows_.size(), std::vector<std::string>(ColumnCount));
    for (const std::string& fault : faults_) {
        // "row N: <field> ...".
        const std::size_t colon = fault.find(": ");
        if (fault.rfind("row ", 0) != 0 || colon == std::string::npos)
            continue;
        // atoi reads the digits after "row " up to the colon, so "row 5: IPAddr ..." gives 5,
        // which is grid row 3.
        const int row = std::atoi(fault.c_str() + 4) - 2;
        // A fault about the heading or a row outside the grid is still listed in Faults, but it
        // marks no cell.
        if (row < 0 || std::size_t(row) >= rows_.size())
            continue;
        std::string& cell = cellFaults_[std::size_t(row)][std::size_t(ColumnOfFault(fault.substr(colon + 2)))];
        // Several faults on one cell are joined with "; " in its tooltip.
        cell += (cell.empty() ? "" : "; ") + fault.substr(colon + 2);
    }
    // Only the fault marks change here; bold depends on the values, which were signalled when they
    // were set.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, ColumnCount - 1),
                         {Qt::BackgroundRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
    emit FaultsChanged();
}

int PlanTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int PlanTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PlanTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || std::size_t(index.row()) >= rows_.size())
        return {};
    const int row = index.row();
    const int column = index.column();
    const PlanRow& plan = rows_[std::size_t(row)];
    const std::string& fault = cellFaults_[std::size_t(row)][std::size_t(column)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole: {
        std::string text;
        if (column == Mac)
            text = devices_[std::size_t(row)].MacAddr;
        else if (column == Serial)
            text = devices_[std::size_t(row)].SerialNum;
        else if (column == Key)
            // A key typed in or kept is never shown.
            text = plan.Key.empty() ? "keep" : plan.Key == "new" ? "new" : "set";
        else if (column == Step)
            text = steps_[std::size_t(row)];
        else if (const std::string* field = Field(plan, column))
            text = *field;
        else
            text = Now(row, column);
        // Printable applies to every shown text, device values included.
        return QString::fromUtf8(Printable(text));
    }
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return fault.empty() ? QVariant() : QString::fromUtf8(fault);
    case Qt::BackgroundRole:
        if (!fault.empty())
            return QBrush(QColor(255, 205, 205));
        return {};
    case Qt::FontRole:
        // A planned value that changes the device stands out.
        if (Planned(column) && column != Key && Changes(row, column)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

bool PlanTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only planned columns and the edit role are written; anything else is refused with false.
    if (!index.isValid() || role != Qt::EditRole || !Planned(index.column()))
        return false;
    std::string text = value.toString().toStdString();
    // The Key cell takes only "keep", stored as an empty key, or "new"; any other text is refused,
    // so a typed key cannot enter through the grid.
    if (index.column() == Key) {
        // The cell chooses between keeping the key and a new one; a key of
        // its own is typed where it is not shown.
        if (text == "keep")
            text.clear();
        else if (text != "new")
            return false;
    }
    // Goes through SetField, so an edit in the grid is rechecked just as a helper's fill is.
    SetField({index.row()}, index.column(), text);
    return true;
}

Qt::ItemFlags PlanTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // MAC, serial, the current columns and Step stay read-only.
    if (Planned(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant PlanTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal titles for display and accessibility are given here; every other request
    // goes to the base class.
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount &&
        (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return QString::fromLatin1(Headers[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}
