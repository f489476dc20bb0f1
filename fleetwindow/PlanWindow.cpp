/*
 * A separate window that plans and applies new network settings for chosen devices of a fleet
 * station's last scan. TakeStation copies the station's records, with each key taken from custody,
 * plus the addresses that answered. chosen_ indexes into that copy, and Devices gives the grid's
 * devices in that order. PlanTableModel holds the plan and calls back into Check, and the helper
 * buttons fill its cells in batches. Apply runs a Commissioning configure synchronously, feeding
 * each device's step into its row, then rescans into a fresh grid. Closing during an apply is
 * deferred by setting stop and close flags that Apply acts on once the run returns.
 */
#include "fleetwindow/PlanWindow.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/Reporter.h"
#include "discovery/KeyCustody.h"
#include "fleet/Commissioning.h"
#include "fleet/DeviceChoice.h"
#include "fleet/FleetCommandLine.h"
#include "fleet/FleetRunner.h"
#include "fleet/PlanCheck.h"
#include "fleet/PlanFile.h"
#include "fleet/ScanFindings.h"
#include "fleet/TerminalText.h"
#include "fleetwindow/PlanTableModel.h"
#include "platform/gui/Operator.h"

namespace {

// The title of the window and of every message box it raises.
constexpr const char* Caption = "Relvanta Fleet: Commissioning";
// Passed to the operator's file boxes in their own filter format; it offers CSV first, then all
// files.
constexpr const char* PlanFilter = "Plan <*.csv>|*.csv|All Files <*.*>|*.*||";

QString Text(const std::string& text)
{
    return QString::fromUtf8(text);
}

// A fill helper's reason in the words of the window, not of the command
// line's options.
std::string HelperWords(std::string why)
{
    struct Words {
        std::string option;
        std::string label;
    };
    for (const Words& words : {Words{"--first-ip: ", "First address: "}, Words{"--names: ", "Names: "}})
        if (why.rfind(words.option, 0) == 0)
            why = words.label + why.substr(words.option.size());
    return why;
}

bool SameDevice(const DeviceRecord& a, const DeviceRecord& b)
{
    // The same rule PlanTableModel::SetPlan uses to carry steps: MAC digits and serial number must
    // both match.
    return MacDigits(a.MacAddr) == MacDigits(b.MacAddr) && a.SerialNum == b.SerialNum;
}

// What a row tells of its device's step.
std::string StepText(Commissioning::DeviceStep step, const std::string& result,
                     const std::string& reason)
{
    switch (step) {
    case Commissioning::DeviceStep::KeyInCustody: return "key in custody";
    case Commissioning::DeviceStep::ChangeSent: return "Change sent, restarting";
    case Commissioning::DeviceStep::Back: return "verified";
    case Commissioning::DeviceStep::KeySettled: return "key settled";
    // The final step shows the result, with ": reason" added only when a reason was given.
    case Commissioning::DeviceStep::Ended: return reason.empty() ? result : result + ": " + reason;
    }
    // Reached only for a step value outside the listed ones.
    return "";
}

}  // namespace

PlanWindow::PlanWindow(FleetStation& station, AdapterChoice adapters,
                       std::vector<std::size_t> chosen, bool force, QWidget* parent)
    : QWidget(parent, Qt::Window),
      station_(station),
      adapters_(std::move(adapters)),
      chosen_(std::move(chosen)),
      force_(force)
{
    setWindowTitle(Caption);
    // The station is taken first, because Devices and the check both read scanned_.
    TakeStation();

    // The check lambda captures this, so the model must not outlive the window; as the window's
    // child, it does not.
    model_ = new PlanTableModel([this](const std::vector<PlanRow>& rows) { return Check(rows); },
                                this);
    std::vector<PlanRow> rows;
    for (const DeviceRecord& device : Devices())
        rows.push_back(PlanRowOf(device));
    // The controls are built after the model exists, because the view is given model_. The
    // FaultsChanged connection comes before SetPlan, so the first check already fills the fault
    // list and the Apply button.
    BuildControls();
    connect(model_, &PlanTableModel::FaultsChanged, this, &PlanWindow::ShowFaults);
    model_->SetPlan(Devices(), rows);
    view_->resizeColumnsToContents();
}

void PlanWindow::TakeStation()
{
    scanned_.clear();
    answered_.clear();
    // Keys come from the custody file, not the scan, so a key left pending by an earlier run is
    // the one planned against.
    KeyCustody custody(station_.deviceFile);
    for (std::size_t i = 0; i < station_.table.Count(); ++i) {
        DeviceRecord device = *station_.table.At(i);
        device.Key = custody.RecordedKey(device);
        scanned_.push_back(device);
    }
    // Every responding device's address, not only the grid's, later counts as taken when addresses
    // are filled.
    for (const ScanResponse& response : station_.responses)
        answered_.push_back(response.device);
}

void PlanWindow::Rescanned()
{
    // The same devices, found again where the plan put them: the grid
    // starts over from what they are now, and a second Apply changes
    // nothing unless the person plans more.
    const std::vector<DeviceRecord> before = Devices();
    // Old devices are matched to their new indices by MAC digits and serial number, in the grid's
    // old order; a device not found again drops out of the grid.
    TakeStation();
    std::vector<std::size_t> chosen;
    for (const DeviceRecord& device : before)
        for (std::size_t i = 0; i < scanned_.size(); ++i)
            if (SameDevice(scanned_[i], device)) {
                chosen.push_back(i);
                break;
            }
    chosen_ = chosen;
    std::vector<PlanRow> rows;
    for (const DeviceRecord& device : Devices())
        rows.push_back(PlanRowOf(device));
    model_->SetPlan(Devices(), rows);
    view_->resizeColumnsToContents();
}

std::vector<DeviceRecord> PlanWindow::Devices() const
{
    std::vector<DeviceRecord> devices;
    for (std::size_t index : chosen_)
        if (index < scanned_.size())
            devices.push_back(scanned_[index]);
    return devices;
}

std::vector<std::string> PlanWindow::Check(const std::vector<PlanRow>& rows) const
{
    return CheckPlan(rows, scanned_, answered_, adapters_.Usable());
}

void PlanWindow::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    // Every control built with this helper lands in editing_, which Apply disables during a run.
    // The accessible name drops the mnemonic "&" and the ellipsis (U+2026).
    const auto button = [&](const char* text, const char* name, const char* description) {
        auto* b = new QPushButton(tr(text), this);
        b->setObjectName(name);
        b->setAccessibleName(QString(tr(text)).remove('&').remove(QChar(0x2026)));
        b->setAccessibleDescription(tr(description));
        b->setToolTip(tr(description));
        editing_.push_back(b);
        return b;
    };
    const auto field = [&](const char* name, const char* accessible, const char* placeholder) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setAccessibleName(tr(accessible));
        edit->setPlaceholderText(tr(placeholder));
        editing_.push_back(edit);
        return edit;
    };
    const auto label = [&](const char* text, QWidget* buddy) {
        auto* l = new QLabel(tr(text), this);
        l->setBuddy(buddy);
        return l;
    };

    auto* helpers = new QGridLayout;
    firstAddress_ = field("firstAddress", "First address", "192.168.1.20");
    auto* fillAddresses = button("Fill A&ddresses", "fillAddresses",
                                 "Gives the devices addresses from the first one upward, skipping "
                                 "the addresses in use");
    helpers->addWidget(label("&First address:", firstAddress_), 0, 0);
    helpers->addWidget(firstAddress_, 0, 1);
    helpers->addWidget(fillAddresses, 0, 2);
    pattern_ = field("namePattern", "Name pattern", "Door {n:03}");
    pattern_->setText("Door {n:03}");
    auto* fillNames = button("Fill &Names", "fillNames",
                             "Names the devices from the pattern: {n} is each one's number");
    helpers->addWidget(label("Name &pattern:", pattern_), 1, 0);
    helpers->addWidget(pattern_, 1, 1);
    helpers->addWidget(fillNames, 1, 2);
    gateway_ = field("gateway", "Gateway", "192.168.1.1");
    // The gateway most of the devices have now, as a start.
    std::map<std::string, int> gateways;
    for (const DeviceRecord& device : Devices())
        ++gateways[device.Gateway];
    const auto common = std::max_element(gateways.begin(), gateways.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    if (common != gateways.end())
        gateway_->setText(Text(Printable(common->first)));
    auto* fillMask = button("&Mask and Gateway", "fillMaskAndGateway",
                            "Gives the devices the mask of their adapter's network and this gateway");
    helpers->addWidget(label("&Gateway:", gateway_), 2, 0);
    helpers->addWidget(gateway_, 2, 1);
    helpers->addWidget(fillMask, 2, 2);
    auto* dhcpOff = button("DHCP &Off", "dhcpOff", "Turns DHCP off on every device");
    helpers->addWidget(dhcpOff, 0, 3);
    auto* keepKeys = button("&Keep Keys", "keepKeys",
                            "The selected devices (or all) keep the keys they have");
    auto* newKeys = button("Ne&w Keys", "newKeys",
                           "The selected devices (or all) get a new random key each when the plan "
                           "is applied");
    auto* keys = new QHBoxLayout;
    keys->addWidget(keepKeys);
    keys->addWidget(newKeys);
    keys->addStretch();
    helpers->addLayout(keys, 1, 3, 1, 3);
    key_ = field("key", "Key", "64 hexadecimal digits");
    // Password echo, so the typed key is not shown on screen.
    key_->setEchoMode(QLineEdit::Password);
    auto* setKey = button("Set K&ey", "setKey",
                          "Gives the selected devices (or all) the key typed in; it is never "
                          "shown again");
    helpers->addWidget(label("Ke&y:", key_), 2, 3);
    helpers->addWidget(key_, 2, 4);
    helpers->addWidget(setKey, 2, 5);
    layout->addLayout(helpers);
    connect(fillAddresses, &QPushButton::clicked, this, &PlanWindow::FillAddresses);
    connect(fillNames, &QPushButton::clicked, this, &PlanWindow::FillNames);
    connect(fillMask, &QPushButton::clicked, this, &PlanWindow::FillMaskAndGateway);
    connect(dhcpOff, &QPushButton::clicked, this, &PlanWindow::DhcpOff);
    connect(keepKeys, &QPushButton::clicked, this, &PlanWindow::KeepKeys);
    connect(newKeys, &QPushButton::clicked, this, &PlanWindow::NewKeys);
    connect(setKey, &QPushButton::clicked, this, &PlanWindow::SetTypedKey);
    connect(key_, &QLineEdit::returnPressed, this, &PlanWindow::SetTypedKey);

    view_ = new QTableView(this);
    view_->setObjectName("plan");
    view_->setAccessibleName(tr("Plan"));
    view_->setAccessibleDescription(
        tr("Each device's settings now and as planned; the planned cells can be edited"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // AnyKeyPressed means typing on a cell starts editing it.
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    // Tab moves focus out of the table instead of between cells.
    view_->setTabKeyNavigation(false);
    view_->verticalHeader()->hide();
    layout->addWidget(view_, 1);

    faults_ = new QListWidget(this);
    faults_->setObjectName("faults");
    faults_->setAccessibleName(tr("Faults"));
    faults_->setAccessibleDescription(tr("What keeps the plan from being applied"));
    // The list is capped at about six text lines so the grid keeps most of the height.
    faults_->setMaximumHeight(fontMetrics().height() * 6);
    layout->addWidget(faults_);

    auto* actions = new QHBoxLayout;
    auto* import = button("&Import\u2026", "import", "Reads a plan CSV into the grid");
    auto* exportButton = button("E&xport\u2026", "export", "Writes the grid as a plan CSV");
    apply_ = button("&Apply\u2026", "apply", "Applies the plan to the devices");
    // Stop and Close are not built with the helper, so they stay usable while a plan is applied.
    stop_ = new QPushButton(tr("&Stop"), this);
    stop_->setObjectName("stop");
    stop_->setAccessibleName(tr("Stop"));
    stop_->setEnabled(false);
    line_ = new QLabel(this);
    line_->setObjectName("planLine");
    line_->setAccessibleName(tr("Plan state"));
    actions->addWidget(import);
    actions->addWidget(exportButton);
    actions->addWidget(line_, 1);
    auto* closeButton = new QPushButton(tr("&Close"), this);
    closeButton->setObjectName("close");
    closeButton->setAccessibleName(tr("Close"));
    closeButton->setAccessibleDescription(tr("Closes the grid; during an apply, asks first"));
    actions->addWidget(apply_);
    actions->addWidget(stop_);
    actions->addWidget(closeButton);
    layout->addLayout(actions);
    connect(import, &QPushButton::clicked, this, &PlanWindow::Import);
    connect(exportButton, &QPushButton::clicked, this, &PlanWindow::Export);
    connect(apply_, &QPushButton::clicked, this, &PlanWindow::Apply);
    connect(stop_, &QPushButton::clicked, this, &PlanWindow::Stop);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    resize(1500, 640);
}

void PlanWindow::ShowFaults()
{
    faults_->clear();
    for (const std::string& fault : model_->Faults())
        faults_->addItem(Text(fault));
    const bool clean = model_->Faults().empty();
    // Apply is enabled only when there are no faults and no run is under way.
    apply_->setEnabled(clean && !applying_);
    const std::size_t count = model_->Faults().size();
    line_->setText(clean ? tr("The plan is sound.")
                         : Text(count == 1 ? std::string("1 fault keeps the plan from being applied.")
                                           : std::to_string(count) +
                                                 " faults keep the plan from being applied."));
}

void PlanWindow::Say(const std::string& text, unsigned flags)
{
    TheOperator().MessageBox(nullptr, text, Caption, flags);
}

std::vector<int> PlanWindow::AllRows() const
{
    std::vector<int> rows;
    for (int row = 0; row < model_->rowCount(); ++row)
        rows.push_back(row);
    return rows;
}

std::vector<int> PlanWindow::ChosenRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    // With nothing selected, every row is chosen, which is what the "(or all)" tooltips promise.
    return rows.empty() ? AllRows() : rows;
}

std::optional<std::vector<PlanRow>> PlanWindow::Filled(const std::string& first,
                                                       const std::string& pattern)
{
    // The addresses that answer on the segment are taken, as relvanta-fleet
    // plan takes them.
    std::vector<std::string> taken;
    // Only the answering devices' addresses are passed as taken; FillPlan decides the rest.
    for (const DeviceRecord& device : answered_)
        taken.push_back(device.IPAddr);
    std::string why;
    auto rows = FillPlan(Devices(), adapters_.Usable(), taken, first, pattern, why);
    // The failure is reported here, so callers just return on nullopt.
    if (!rows)
        Say(HelperWords(why), Mb::IconError);
    return rows;
}

void PlanWindow::FillAddresses()
{
    // The pattern is empty; only the address, mask and DHCP that FillPlan gives are taken from its
    // rows.
    const auto rows = Filled(firstAddress_->text().toStdString(), "");
    if (!rows)
        return;
    std::vector<PlanTableModel::CellValue> cells;
    for (const PlanRow& row : *rows)
        if (const int i = model_->RowOf(row); i >= 0) {
            cells.push_back({i, PlanTableModel::Address, row.IPAddr});
            cells.push_back({i, PlanTableModel::Mask, row.SubnetMask});
            cells.push_back({i, PlanTableModel::Dhcp, row.DHCP});
        }
    model_->SetCells(cells);
}

void PlanWindow::FillNames()
{
    const std::string pattern = pattern_->text().toStdString();
    // The pattern is checked before FillPlan runs, so a bad pattern gets this message.
    if (!NamePatternUsable(pattern)) {
        Say("Names: only {n} and {n:0W} may stand in braces", Mb::IconError);
        return;
    }
    const auto rows = Filled("", pattern);
    if (!rows)
        return;
    std::vector<PlanTableModel::CellValue> cells;
    for (const PlanRow& row : *rows)
        if (const int i = model_->RowOf(row); i >= 0)
            cells.push_back({i, PlanTableModel::Name, row.DevName});
    model_->SetCells(cells);
}

void PlanWindow::FillMaskAndGateway()
{
    const std::string gateway = gateway_->text().toStdString();
    const std::vector<NetworkAdapter> adapters = adapters_.Usable();
    std::vector<PlanTableModel::CellValue> cells;
    for (int i = 0; i < model_->rowCount(); ++i) {
        // A device whose adapter is not among the usable ones is left untouched, gateway included.
        const NetworkAdapter* adapter = AdapterOfIndex(adapters, model_->Device(i).Adapter);
        if (!adapter)
            continue;
        // The adapter's network that holds the planned address, else its
        // first.
        const std::string& planned = model_->Rows()[std::size_t(i)].IPAddr;
        const InterfaceAddress* network = nullptr;
        for (const InterfaceAddress& own : adapter->addresses)
            if (!own.netmask.empty() && (!network || SameNetwork(planned, own.address, own.netmask)))
                network = &own;
        if (network)
            cells.push_back({i, PlanTableModel::Mask, network->netmask});
        // An empty gateway field leaves the planned gateways as they are.
        if (!gateway.empty())
            cells.push_back({i, PlanTableModel::Gateway, gateway});
    }
    model_->SetCells(cells);
}

void PlanWindow::DhcpOff()
{
    // Applies to every row, whatever the selection.
    model_->SetField(AllRows(), PlanTableModel::Dhcp, "Disabled");
}

void PlanWindow::SetKeys(const std::string& key)
{
    // A key of its own means the device encrypts.
    std::vector<PlanTableModel::CellValue> cells;
    for (int row : ChosenRows()) {
        if (!key.empty())
            cells.push_back({row, PlanTableModel::Encryption, "256"});
        cells.push_back({row, PlanTableModel::Key, key});
    }
    model_->SetCells(cells);
}

void PlanWindow::SetTypedKey()
{
    std::string key = key_->text().toStdString();
    // The typed key leaves the field at once, whatever becomes of it.
    key_->clear();
    if (!IsKeyText(key)) {
        Say("A key is 64 hexadecimal digits.", Mb::IconError);
        return;
    }
    // Lowercased after the check, so upper- and lowercase input plan the same key.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    SetKeys(key);
}

void PlanWindow::Import()
{
    const auto chosen = TheOperator().OpenFileBox(nullptr, "Import Plan", PlanFilter, "plan.csv");
    if (!chosen)
        return;
    std::string text;
    std::string why;
    if (!ReadPlanFileText(*chosen, text, why)) {
        Say("The plan cannot be read: " + Printable(why), Mb::IconError);
        return;
    }
    // Any reading fault rejects the whole file, and the grid is left unchanged.
    const PlanReading reading = ReadPlan(text);
    if (!reading.faults.empty()) {
        Say("The plan cannot be read:\n" + Joined(reading.faults, "\n"), Mb::IconError);
        return;
    }
    std::size_t outside = 0;
    for (const PlanRow& row : reading.rows)
        outside += model_->RowOf(row) < 0 ? 1 : 0;
    model_->Plan(reading.rows);
    if (outside)
        Say(std::to_string(outside) + " rows of the plan name devices that are not in the grid; "
                                      "they were left out.",
            Mb::IconWarning);
}

void PlanWindow::Export()
{
    const auto chosen = TheOperator().SaveFileBox(nullptr, "Export Plan", PlanFilter, "plan.csv");
    if (!chosen)
        return;
    std::string why;
    // The grid's rows are written, not the devices' current settings.
    if (!WritePlanFileText(*chosen, WritePlanText(model_->Rows()), why))
        Say("The plan cannot be written: " + Printable(why), Mb::IconError);
}

void PlanWindow::Apply()
{
    // Guards against re-entry, since the run handles window events while it works.
    if (applying_ || !model_->Faults().empty())
        return;
    std::string differences;
    std::size_t restarting = 0;
    // Only devices with at least one change are listed and counted, since those are the ones the
    // message says restart.
    for (int i = 0; i < model_->rowCount(); ++i) {
        const std::vector<std::string> changes = model_->Changes(i);
        if (changes.empty())
            continue;
        ++restarting;
        const DeviceRecord& device = model_->Device(i);
        differences += Printable("\"" + device.DevName + "\" " + device.IPAddr + " " +
                                 device.MacAddr) + ":\n";
        for (const std::string& change : changes)
            differences += "    " + change + "\n";
    }
    if (restarting == 0) {
        Say("The plan changes nothing.", Mb::IconInformation);
        return;
    }
    const std::string question = differences + "\n" + std::to_string(restarting) +
                                 (restarting == 1 ? " device restarts" : " devices restart") +
                                 ". Apply the plan?";
    if (TheOperator().MessageBox(nullptr, question, Caption, Mb::YesNo | Mb::IconQuestion) !=
        Mb::IdYes)
        return;

    // Editing stops for the run, so the plan cannot change under it; Stop stays on.
    applying_ = true;
    stopAsked_ = false;
    for (QWidget* control : editing_)
        control->setEnabled(false);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stop_->setEnabled(true);
    line_->setText(tr("Applying the plan\u2026"));

    FleetRequest request;
    request.command = "configure";
    request.all = true;
    request.force = force_;
    char* said = nullptr;
    std::size_t saidSize = 0;
    // open_memstream collects the run's error output in memory for the messages below; if it
    // fails, output goes to stderr and message stays empty.
    std::FILE* err = open_memstream(&said, &saidSize);
    const std::vector<DeviceRecord> devices = Devices();
    Commissioning run(request, station_, adapters_, nullptr, err ? err : stderr);
    std::vector<PlanRow> rows = model_->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].line = int(i) + 2;
    run.SetPlan(rows);
    // Read by the run between devices; set by Stop or a close.
    run.SetStop([this] { return stopAsked_; });
    // Captures devices by reference, which is sound only because Configure returns before devices
    // goes out of scope.
    run.SetDeviceHook([&](const DeviceRecord& device, Commissioning::DeviceStep step,
                          const std::string& result, const std::string& reason) {
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (SameDevice(devices[i], device))
                model_->SetStep(int(i), Printable(StepText(step, result, reason)));
    });
    // The run handles the window's events while it waits on the devices.
    const int status = run.Configure();
    std::string message;
    if (err) {
        std::fclose(err);
        message.assign(said, saidSize);
        // The stream must be closed before said and saidSize hold the final text.
        std::free(said);
    }

    applying_ = false;
    for (QWidget* control : editing_)
        control->setEnabled(true);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    stop_->setEnabled(false);
    // Bad input leaves the grid as it was so the person can see it; any other outcome reloads the
    // grid from the station.
    if (status == FleetRunner::BadInput)
        Say("The plan was not applied:\n" + Printable(message), Mb::IconError);
    else
        Rescanned();
    ShowFaults();
    // The last line the run wrote is its summary.
    std::string summary = message;
    while (!summary.empty() && summary.back() == '\n')
        summary.pop_back();
    summary = summary.substr(summary.rfind('\n') == std::string::npos ? 0 : summary.rfind('\n') + 1);
    line_->setText(Text(Printable(summary)));
    emit Applied();
    // The close that closeEvent put off happens here, after the run has returned.
    if (closeWhenDone_)
        close();
}

void PlanWindow::closeEvent(QCloseEvent* event)
{
    // Closed is signalled only for an accepted close.
    if (!applying_) {
        event->accept();
        emit Closed();
        return;
    }
    // Every key that went out is on disk: the next command, here or in the
    // terminal, settles it.
    if (!closeWhenDone_ &&
        TheOperator().MessageBox(nullptr,
                                 "The plan is being applied. Stop and close? The devices' keys "
                                 "stay in custody and the next command settles them.",
                                 Caption, Mb::YesNo | Mb::IconQuestion) != Mb::IdYes) {
        event->ignore();
        return;
    }
    // The event is ignored so the window stays until Apply returns and closes it; a second close
    // during the same run does not ask again.
    closeWhenDone_ = true;
    stopAsked_ = true;
    event->ignore();
}
