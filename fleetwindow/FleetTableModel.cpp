/*
 * Holds one Row per scan finding and answers the view's questions from it. SetDevices replaces
 * every row. BeginRun and ShowJob write a run's result, reason, tries and progress into the rows
 * they are given. The tick lives in Row::ticked and can only change where Tickable allows it,
 * which depends on workDoubtful_. data maps each role to a column through Cell and escapes the
 * text with Printable, while SortRole gives typed keys. Row numbers here are this model's own
 * rows, not the proxy's.
 */
#include "fleetwindow/FleetTableModel.h"

#include "fleet/FleetRecords.h"
#include "fleet/RunRecords.h"
#include "fleet/TerminalText.h"

namespace {

// Every text the view shows passes through Printable before it becomes a QString.
QString Text(const std::string& text)
{
    return QString::fromUtf8(Printable(text));
}

// The order must follow the Column enum up to FirstStatus. The static_assert below checks only the
// count, not the order.
const char* const Headers[] = {
    "Name",         "IP Address", "MAC Address",  "Firmware", "Encryption", "Problems",
    "Result",       "Packet Type", "Vendor",      "Product",  "Product Type", "Serial Number",
    "Command Port", "DHCP",        "Subnet Mask", "Gateway",  "Adapter",    "Tries",
};
static_assert(std::size(Headers) == FleetTableModel::FirstStatus);

}  // namespace

FleetTableModel::FleetTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void FleetTableModel::SetDevices(const std::vector<ScanFinding>& findings,
                                 const std::vector<std::string>& adapterNames)
{
    // A reset is used because the row count and all data change together. Views drop their
    // selections and persistent indices.
    beginResetModel();
    rows_.clear();
    for (std::size_t i = 0; i < findings.size(); ++i) {
        Row row;
        row.finding = findings[i];
        // A missing adapter name gives an empty text, so a shorter list of names still works.
        row.adapter = i < adapterNames.size() ? adapterNames[i] : std::string();
        rows_.push_back(std::move(row));
    }
    endResetModel();
}

void FleetTableModel::SetWorkDoubtful(bool on)
{
    // Nothing changes when the setting stays the same, so no signals are sent.
    if (on == workDoubtful_)
        return;
    workDoubtful_ = on;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Only doubtful rows change whether they can be ticked. Turning the setting off also
        // unticks them, so a tick that can no longer be seen cannot be run. The whole row is
        // reported because its flags and check state both change.
        if (!rows_[i].finding.Doubtful())
            continue;
        if (!on)
            rows_[i].ticked = false;
        RowChanged(int(i));
    }
}

bool FleetTableModel::Tickable(int row) const
{
    return row >= 0 && std::size_t(row) < rows_.size() &&
           (workDoubtful_ || !rows_[std::size_t(row)].finding.Doubtful());
}

void FleetTableModel::SetTicked(const std::vector<int>& rows, bool ticked)
{
    for (int row : rows) {
        // Rows that cannot be ticked are skipped, as are rows already in the wanted state. Only
        // the Name cell's check state is reported changed.
        if (!Tickable(row) || rows_[std::size_t(row)].ticked == ticked)
            continue;
        rows_[std::size_t(row)].ticked = ticked;
        const QModelIndex cell = index(row, Name);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
    }
}

std::vector<int> FleetTableModel::Ticked() const
{
    std::vector<int> ticked;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].ticked)
            ticked.push_back(int(i));
    return ticked;
}

void FleetTableModel::BeginRun(const std::vector<int>& rows, std::uint64_t imageBytes)
{
    imageBytes_ = imageBytes;
    for (int i : rows) {
        // at() throws std::out_of_range for a row outside the table.
        Row& row = rows_.at(std::size_t(i));
        row.result = "waiting";
        row.reason.clear();
        row.progress = -1;
        row.tries = 0;
        row.failed = false;
        emit dataChanged(index(i, Result), index(i, ColumnCount - 1));
    }
}

void FleetTableModel::ShowJob(int i, const DeviceJob& job, bool runEnded)
{
    Row& row = rows_.at(std::size_t(i));
    // A job still waiting after the run has ended is shown as not started instead of with its
    // stage text.
    row.result = runEnded && job.CurrentStage() == DeviceJob::Stage::Waiting
                     ? FleetResult::NotStarted
                     : StageText(job, imageBytes_);
    row.failed = job.CurrentStage() == DeviceJob::Stage::Failed;
    row.reason = row.failed ? job.Reason() : std::string();
    row.tries = job.Tries();
    row.progress = -1;
    // Percentage of the image streamed, capped at 100: 67606 of 135212 bytes gives 50. The
    // imageBytes_ > 0 test keeps the division from dividing by zero. A finished firmware load
    // shows 100. Every other stage and task shows no bar.
    if (job.CurrentStage() == DeviceJob::Stage::Streaming &&
        job.JobTask() == DeviceJob::Task::Firmware && imageBytes_ > 0)
        row.progress = int(std::min<std::int64_t>(
            100, job.StreamedBytes() * 100 / static_cast<std::int64_t>(imageBytes_)));
    else if (job.CurrentStage() == DeviceJob::Stage::Done)
        row.progress = job.JobTask() == DeviceJob::Task::Firmware ? 100 : -1;
    // Status values are stored only from a finished status job. BeginRun does not clear hasStatus,
    // so the last status stays visible through later runs of other tasks.
    if (job.CurrentStage() == DeviceJob::Stage::Done && job.JobTask() == DeviceJob::Task::Status) {
        row.status = job.Status();
        row.hasStatus = true;
    }
    // The columns a run changes, so that a table sorted by another column
    // is not sorted again at every step of every device.
    emit dataChanged(index(i, Result), index(i, ColumnCount - 1));
}

std::string FleetTableModel::StageText(const DeviceJob& job, std::uint64_t imageBytes)
{
    // A proven load shows its version in the Firmware column once back.
    return JobStateText(job, imageBytes, "");
}

int FleetTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a child level, and this flat table has none.
    return parent.isValid() ? 0 : int(rows_.size());
}

int FleetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Returns the raw network text. Callers escape it for display.
std::string FleetTableModel::Cell(const Row& row, int column) const
{
    const DeviceRecord& d = row.finding.device;
    switch (column) {
    case Name: return d.DevName;
    case Address: return d.IPAddr;
    case Mac: return d.MacAddr;
    case Firmware: return d.FirmWareVer;
    case Encryption: return d.Encryption;
    case Problems: {
        // For a doubtful device the problems get a prefix: "doubtful: a; b".
        const std::string problems = Joined(row.finding.problems, "; ");
        return row.finding.Doubtful() ? "doubtful: " + problems : problems;
    }
    case Result: return row.result;
    case PacketType: return d.PacketType;
    case Vendor: return d.VendorName;
    case Product: return d.ProductName;
    case ProductType: return d.ProductType;
    case Serial: return d.SerialNum;
    case CommandPort: return d.CMDPort;
    case Dhcp: return d.DHCP;
    case SubnetMask: return d.SubnetMask;
    case Gateway: return d.Gateway;
    case Adapter: return row.adapter;
    // No tries shows an empty cell, not 0.
    case Tries: return row.tries > 0 ? std::to_string(row.tries) : std::string();
    default:
        // Status columns stay empty until a status run has finished for the row.
        if (column >= FirstStatus && column < ColumnCount && row.hasStatus)
            return row.status[std::size_t(column - FirstStatus)];
        return "";
    }
}

QVariant FleetTableModel::SortKey(const Row& row, int column) const
{
    if (column == Address || column == SubnetMask || column == Gateway) {
        // An address that is not one sorts after every address, by its text.
        const std::optional<std::uint32_t> number = DottedAddress(Cell(row, column));
        return number ? qulonglong(*number) : qulonglong(1) << 32;
    }
    if (column == Tries)
        return row.tries;
    // Case folding makes "Door" and "door" sort together.
    return Text(Cell(row, column)).toCaseFolded();
}

QVariant FleetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || std::size_t(index.row()) >= rows_.size())
        return {};
    const Row& row = rows_[std::size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return Text(Cell(row, column));
    case Qt::ToolTipRole:
        // The Name and Problems cells share a tooltip: the doubts for a doubtful device, otherwise
        // the problems. Neither cell has a tooltip when there are no problems.
        if (column == Problems || column == Name) {
            if (row.finding.Doubtful())
                return "Doubtful, not worked unless doubtful devices are: " +
                       Text(Joined(row.finding.doubts, "; "));
            return row.finding.problems.empty() ? QVariant() : Text(Cell(row, Problems));
        }
        // A failed result's tooltip gives its reason.
        if (column == Result && row.failed)
            return Text(row.reason);
        return {};
    case Qt::CheckStateRole:
        if (column == Name)
            return row.ticked ? Qt::Checked : Qt::Unchecked;
        return {};
    case SortRole:
        if (column == Name)
            return Text(Cell(row, Name)).toCaseFolded();
        return SortKey(row, column);
    case ProgressRole:
        // Progress exists only for the Result column. Every other column reports -1, which means
        // no bar.
        return column == Result ? row.progress : -1;
    default:
        return {};
    }
}

bool FleetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the Name cell's check state can be edited, and only on rows that can be ticked.
    // Returning false tells the view nothing changed.
    if (!index.isValid() || index.column() != Name || role != Qt::CheckStateRole ||
        !Tickable(index.row()))
        return false;
    SetTicked({index.row()}, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags FleetTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The checkbox appears only where a tick is allowed. DeviceTableView reads this same flag.
    if (index.column() == Name && Tickable(index.row()))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant FleetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    // Fixed headers come from Headers. The status columns take StatusLabels with a "Status: "
    // prefix.
    if (section >= 0 && section < FirstStatus)
        return QString::fromLatin1(Headers[section]);
    if (section >= FirstStatus && section < ColumnCount)
        return QString::fromStdString("Status: " + StatusLabels()[std::size_t(section - FirstStatus)]);
    return {};
}

void FleetTableModel::RowChanged(int row)
{
    // Reports every column, including Name's check state and flags.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
