/*
 * The fleet window: a table of scanned devices, buttons that scan or work the ticked devices or
 * open the commissioning grid, and a status line. Scan runs the station's scan, which blocks while
 * it handles window events, and then ShowStation rebuilds the model from the station. Work turns
 * the ticked rows into a DeviceRun. Its WindowRunView writes each job's stage into the model and
 * queues RunEnded when the run finishes. A close asked for while work is under way sets
 * closeWhenIdle_. Scan, RunEnded and the grid's Closed handler each check that flag and close the
 * window.
 */
#include "fleetwindow/FleetWindow.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <unistd.h>

#include "core/Reporter.h"
#include "fleet/DeviceRun.h"
#include "fleet/FleetRunner.h"
#include "fleet/HexFileCheck.h"
#include "fleet/KeyRecovery.h"
#include "fleet/KeysUsable.h"
#include "fleet/OutputFolder.h"
#include "fleet/RunRecords.h"
#include "fleet/TerminalText.h"
#include "fleetwindow/DeviceTableView.h"
#include "fleetwindow/FleetTableModel.h"
#include "fleetwindow/PlanWindow.h"
#include "fleetwindow/RunProgressDelegate.h"
#include "fleetwindow/WindowRunView.h"
#include "platform/DurableFile.h"
#include "platform/TerminalLimits.h"
#include "platform/gui/Operator.h"

namespace {

constexpr const char* Caption = "Relvanta Fleet";
constexpr const char* HexFilter = "Intel Hex <*.Hex>|*.Hex;*.hex|All Files <*.*>|*.*||";
// Export picks the format from the chosen name's ending, not from which filter entry was picked.
constexpr const char* ExportFilter = "CSV <*.csv>|*.csv|JSON <*.json>|*.json||";

QString Text(const std::string& text)
{
    // Converts without escaping. Text from the network must already have been through Printable.
    return QString::fromUtf8(text);
}

std::string Devices(std::size_t count)
{
    // Gives "1 device", "0 devices" or "3 devices".
    return std::to_string(count) + (count == 1 ? " device" : " devices");
}

// The text a file box answered, escaped for a person.
std::string Shown(const std::string& path)
{
    return Printable(path);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // Compares from the end, ignoring case: "Devices.JSON" ends with ".json". The values are
    // passed to tolower as unsigned char, which it requires.
    return text.size() >= end.size() &&
           std::equal(end.rbegin(), end.rend(), text.rbegin(),
                      [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

// Standard error's lines while keys are settled, kept for the person.
std::string SettleKeys(FleetStation& station, const std::vector<std::size_t>& devices,
                       const std::function<bool()>& stop)
{
    char* text = nullptr;
    std::size_t size = 0;
    // open_memstream gathers what SettlePendingKeys writes into a growing buffer. If the stream
    // cannot be opened, the lines go straight to standard error and nothing is kept.
    std::FILE* said = open_memstream(&text, &size);
    if (!said) {
        SettlePendingKeys(station, devices, false, stderr, stop);
        return "";
    }
    SettlePendingKeys(station, devices, false, said, stop);
    // The buffer's text and size are final only once the stream is closed, so fclose must come
    // before they are read. The buffer is then freed with free.
    std::fclose(said);
    std::string lines(text, size);
    std::free(text);
    return lines;
}

}  // namespace

FleetWindow::FleetWindow(Settings settings, QWidget* parent)
    : QMainWindow(parent),
      settings_(std::move(settings)),
      station_(reporter_, settings_.scanSocket, settings_.adapters)
{
    // The station polls this while it scans, so setting stopAsked_ in Stop ends a scan from within
    // its own event handling.
    station_.stopWhen = [this] { return stopAsked_; };
    setWindowTitle(Caption);
    BuildControls();
    EnableControls();
}

FleetWindow::~FleetWindow()
{
    // The run's view refers to the model; the run goes first.
    run_.reset();
    // lastRun_ goes after run_, and both go before the model that their views write to.
    lastRun_.reset();
}

const DeviceRun* FleetWindow::LastRun() const
{
    // The run under way, otherwise the last finished one. Returns null before any run and after a
    // new scan.
    return run_ ? run_.get() : lastRun_.get();
}

void FleetWindow::BuildControls()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* actions = new QHBoxLayout;
    // The accessible name drops the '&' shortcut marker and the ellipsis, so a screen reader says
    // "Load Firmware", not "Load &Firmware…".
    const auto button = [&](const char* text, const char* name, const char* description,
                            void (FleetWindow::*slot)()) {
        auto* b = new QPushButton(tr(text), central);
        b->setObjectName(name);
        b->setAccessibleName(QString(tr(text)).remove('&').remove(QChar(0x2026)));
        b->setAccessibleDescription(tr(description));
        b->setToolTip(tr(description));
        connect(b, &QPushButton::clicked, this, slot);
        actions->addWidget(b);
        return b;
    };
    scanButton_ = button("&Scan", "scan", "Looks for the devices on the segment again",
                         &FleetWindow::Scan);
    // EnableControls enables and disables these buttons together.
    workButtons_ = {
        button("S&tatus", "status", "Asks the ticked devices for their status",
               &FleetWindow::Status),
        button("Set T&ime", "setTime", "Sets the ticked devices' clocks to this workstation's",
               &FleetWindow::SetTime),
        button("Get &Logs\u2026", "getLogs", "Saves the ticked devices' logs in a folder",
               &FleetWindow::GetLogs),
        button("Load &Firmware\u2026", "loadFirmware",
               "Loads a HEX file into the ticked devices", &FleetWindow::LoadFirmware),
        button("Re&boot\u2026", "reboot", "Restarts the ticked devices", &FleetWindow::Reboot),
        button("&Commission\u2026", "commission",
               "Plans the ticked devices' settings (or every device's) in a grid and applies "
               "the plan", &FleetWindow::Commission),
        button("&Export\u2026", "export",
               "Writes the devices' records (the scan's, or the last run's) as CSV or JSON",
               &FleetWindow::Export),
    };
    stopButton_ = button("St&op", "stop", "Stops the scan or the run under way",
                         &FleetWindow::Stop);
    actions->addStretch();
    layout->addLayout(actions);

    auto* choosing = new QHBoxLayout;
    auto* filterLabel = new QLabel(tr("Filte&r:"), central);
    filter_ = new QLineEdit(central);
    filter_->setObjectName("filter");
    filter_->setAccessibleName(tr("Filter"));
    filter_->setAccessibleDescription(tr("Shows only the devices with this text in a column"));
    filter_->setPlaceholderText(tr("name, address, MAC address, \u2026"));
    filter_->setClearButtonEnabled(true);
    for (QToolButton* clear : filter_->findChildren<QToolButton*>())
        clear->setAccessibleName(tr("Clear the filter"));
    filterLabel->setBuddy(filter_);
    choosing->addWidget(filterLabel);
    choosing->addWidget(filter_, 1);
    // The tick buttons are not kept, so they stay enabled even during a run.
    const auto tick = [&](const char* text, const char* name, const char* description,
                          void (FleetWindow::*slot)()) {
        auto* b = new QPushButton(tr(text), central);
        b->setObjectName(name);
        b->setAccessibleName(QString(tr(text)).remove('&'));
        b->setAccessibleDescription(tr(description));
        connect(b, &QPushButton::clicked, this, slot);
        choosing->addWidget(b);
    };
    tick("Tick &All", "tickAll", "Ticks every device the filter shows", &FleetWindow::TickAll);
    tick("Tick &None", "tickNone", "Unticks every device the filter shows",
         &FleetWindow::TickNone);
    workDoubtful_ = new QCheckBox(tr("Work &doubtful devices"), central);
    workDoubtful_->setObjectName("workDoubtful");
    workDoubtful_->setAccessibleName(tr("Work doubtful devices"));
    workDoubtful_->setAccessibleDescription(
        tr("Lets devices whose identity the scan doubts be ticked and worked"));
    connect(workDoubtful_, &QCheckBox::toggled, this, &FleetWindow::WorkDoubtfulToggled);
    choosing->addWidget(workDoubtful_);
    auto* columns = new QToolButton(central);
    columns->setObjectName("columns");
    columns->setText(tr("Colu&mns"));
    columns->setAccessibleName(tr("Columns"));
    columns->setAccessibleDescription(tr("Shows or hides the table's columns"));
    columns->setPopupMode(QToolButton::InstantPopup);
    choosing->addWidget(columns);
    layout->addLayout(choosing);

    model_ = new FleetTableModel(this);
    // The proxy sorts by SortRole and filters over all columns (key column -1), ignoring case. The
    // filter text is matched literally, so a '.' in an address is not a pattern.
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(FleetTableModel::SortRole);
    proxy_->setFilterKeyColumn(-1);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(filter_, &QLineEdit::textChanged, proxy_, &QSortFilterProxyModel::setFilterFixedString);

    view_ = new DeviceTableView(central);
    view_->setObjectName("devices");
    view_->setAccessibleName(tr("Devices"));
    view_->setAccessibleDescription(
        tr("The devices the scan found; tick a device's name to work on it"));
    view_->setModel(proxy_);
    view_->setSortingEnabled(true);
    // The first sort is by address number.
    view_->sortByColumn(FleetTableModel::Address, Qt::AscendingOrder);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setTabKeyNavigation(false);
    view_->verticalHeader()->hide();
    // RunProgressDelegate draws the Result cells.
    view_->setItemDelegateForColumn(FleetTableModel::Result, new RunProgressDelegate(view_));
    view_->horizontalHeader()->setStretchLastSection(false);
    view_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Every column after Result starts hidden. The Columns menu can show them.
    for (int column = FleetTableModel::Result + 1; column < FleetTableModel::ColumnCount; ++column)
        view_->setColumnHidden(column, true);
    // Room for "loading 100% (135212 of 135212 bytes)" and a short reason.
    view_->setColumnWidth(FleetTableModel::Result, view_->fontMetrics().averageCharWidth() * 44);
    view_->setColumnWidth(FleetTableModel::Problems, view_->fontMetrics().averageCharWidth() * 36);
    layout->addWidget(view_, 1);

    // The header's menu, from the header and from the Columns button.
    auto* menu = new QMenu(this);
    menu->setObjectName("columnMenu");
    // One checkable entry per column. Name cannot be hidden, so every row keeps its checkbox.
    for (int column = 0; column < FleetTableModel::ColumnCount; ++column) {
        QAction* action =
            menu->addAction(model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        action->setCheckable(true);
        action->setChecked(!view_->isColumnHidden(column));
        action->setEnabled(column != FleetTableModel::Name);
        connect(action, &QAction::toggled, this,
                [this, column](bool shown) { view_->setColumnHidden(column, !shown); });
    }
    columns->setMenu(menu);
    connect(view_->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& where) {
                // The request's point is in the header viewport's coordinates and is mapped to the
                // screen for the popup.
                menu->popup(view_->horizontalHeader()->viewport()->mapToGlobal(where));
            });

    runLine_ = new QLabel(central);
    runLine_->setObjectName("runLine");
    runLine_->setAccessibleName(tr("Run"));
    statusBar()->addWidget(runLine_, 1);

    // The platform's Find key sequence moves focus to the filter and selects its text. The Refresh
    // sequence scans again.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { filter_->setFocus(); filter_->selectAll(); });
    auto* refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, &FleetWindow::Scan);

    setCentralWidget(central);
    resize(1120, 600);
}

void FleetWindow::EnableControls()
{
    const bool busy = Busy();
    scanButton_->setEnabled(!busy);
    for (QPushButton* b : workButtons_)
        b->setEnabled(!busy && model_->rowCount() > 0);
    stopButton_->setEnabled(busy);
    workDoubtful_->setEnabled(!busy);
}

void FleetWindow::Say(const std::string& text, unsigned flags)
{
    // The text is shown as given. Callers escape any network text first.
    TheOperator().MessageBox(nullptr, text, Caption, flags);
}

bool FleetWindow::Ask(const std::string& text)
{
    return TheOperator().MessageBox(nullptr, text, Caption, Mb::YesNo | Mb::IconQuestion) ==
           Mb::IdYes;
}

void FleetWindow::ShowStation()
{
    // The table shows what the station now holds, whole or not: the jobs
    // address the station's devices by these rows.
    const std::vector<NetworkAdapter> adapters = settings_.adapters.Usable();
    findings_ = FindScanProblems(station_.responses, adapters, station_.leftOut);
    std::vector<std::string> adapterNames;
    std::size_t doubtful = 0;
    for (const ScanFinding& finding : findings_) {
        adapterNames.push_back(AdapterName(adapters, finding.device.Adapter));
        doubtful += finding.Doubtful() ? 1 : 0;
    }
    // The finished run is dropped with the old table. Export then writes this scan's records
    // instead of the run's.
    lastRun_.reset();
    model_->SetDevices(findings_, adapterNames);
    // Only the short identifying columns are fitted to their contents.
    view_->resizeColumnToContents(FleetTableModel::Name);
    view_->resizeColumnToContents(FleetTableModel::Address);
    view_->resizeColumnToContents(FleetTableModel::Mac);
    std::string line = Devices(findings_.size()) + " found";
    if (doubtful)
        line += ", " + std::to_string(doubtful) + " doubtful";
    // Notes how many responses were left out, in the station's own words.
    if (station_.leftOutInAll != 0)
        line += "; " + FleetStation::LeftOutLine(station_.responses.size(), station_.leftOutInAll);
    runLine_->setText(Text(line));
}

void FleetWindow::Scan()
{
    if (Busy())
        return;
    // scanning_ is set and the controls are disabled before the blocking scan. Events handled
    // during the scan, such as the Refresh shortcut, then find the window busy instead of starting
    // a second scan.
    scanning_ = true;
    stopAsked_ = false;
    EnableControls();
    runLine_->setText(tr("Scanning\u2026"));
    // Clears the reporter, so LastBox afterwards holds only this scan's fault.
    reporter_.Forget();
    // The scan handles the window's events while it listens.
    station_.Scan();
    scanning_ = false;
    ShowStation();
    const std::string fault = reporter_.LastBox();
    // A stopped scan keeps its partial count in the line and gets no error box.
    if (station_.Stopped())
        runLine_->setText("The scan was stopped: " + runLine_->text() + " before it ended.");
    else if (!fault.empty())
        runLine_->setText(Text("The scan could not run: " + Printable(fault)));
    if (!station_.Stopped() && !fault.empty())
        Say("The scan could not run: " + Printable(fault), Mb::IconError);
    EnableControls();
    emit Idle();
    // A close asked for during the scan takes effect now.
    if (closeWhenIdle_)
        close();
}

void FleetWindow::TickShown(bool ticked)
{
    std::vector<int> rows;
    // Only rows the filter shows are changed. Each proxy row is mapped to its row in the model.
    for (int row = 0; row < proxy_->rowCount(); ++row)
        rows.push_back(proxy_->mapToSource(proxy_->index(row, 0)).row());
    model_->SetTicked(rows, ticked);
}

void FleetWindow::WorkDoubtfulToggled(bool on)
{
    if (on && !Ask("Doubtful devices may not be who they say they are: another device may "
                   "answer in their name, or share their address. Let them be ticked and "
                   "worked?")) {
        // Refusing puts the box back unticked with its signals blocked, so this handler does not
        // run again for that change.
        const QSignalBlocker quiet(workDoubtful_);
        workDoubtful_->setChecked(false);
        return;
    }
    model_->SetWorkDoubtful(on);
}

void FleetWindow::Work(DeviceJob::Task task)
{
    if (Busy())
        return;
    // Ticked rows in model order. These rows are also the station's device indexes for the run.
    const std::vector<int> rows = model_->Ticked();
    if (rows.empty()) {
        Say("Tick the devices to work on first.", Mb::IconInformation);
        return;
    }
    const std::size_t count = rows.size();
    HexFileVerdict image;
    std::string file;
    std::string folder;
    switch (task) {
    case DeviceJob::Task::Firmware: {
        const auto chosen = TheOperator().OpenFileBox(nullptr, "Load Firmware", HexFilter, "");
        if (!chosen)
            return;
        // The file is read and checked whole before anything goes out.
        image = CheckHexFile(*chosen);
        if (!image.usable) {
            Say(Shown(*chosen) + ": " + Printable(image.reason), Mb::IconError);
            return;
        }
        if (!Ask("Load " + Shown(*chosen) + " (" + std::to_string(image.records) + " records, " +
                 std::to_string(image.recordBytes) + " bytes) into " + Devices(count) + "?"))
            return;
        file = *chosen;
        break;
    }
    case DeviceJob::Task::GetLog: {
        const auto chosen = TheOperator().FolderBox(nullptr, "Get Logs into Folder", "");
        if (!chosen)
            return;
        // The folder is made ready for the effective user before any device is asked. A fault ends
        // the task with nothing sent.
        const std::string fault = PrepareOutputFolder(*chosen, ::geteuid());
        if (!fault.empty()) {
            Say(Printable(fault), Mb::IconError);
            return;
        }
        folder = *chosen;
        break;
    }
    case DeviceJob::Task::ReBoot:
        if (!Ask("Reboot " + Devices(count) + "?"))
            return;
        break;
    default:
        break;
    }

    std::vector<std::size_t> chosen;
    std::vector<DeviceRecord> devices;
    std::vector<bool> doubtful;
    for (int row : rows) {
        chosen.push_back(std::size_t(row));
        devices.push_back(model_->Finding(row).device);
        doubtful.push_back(model_->Finding(row).Doubtful());
    }
    // Cleared before settling keys, so that a Stop pressed during SettleKeys reaches it.
    stopAsked_ = false;
    // A key change that did not finish left keys to try, before anything
    // asks which key a device has.
    const std::string settled = SettleKeys(station_, chosen, [this] { return stopAsked_; });
    if (!settled.empty())
        Say(Printable(settled), Mb::IconWarning);
    // Any device whose key cannot be used refuses the whole run before it starts.
    const std::string keyFault = KeysUnusable(station_.deviceFile, devices);
    if (!keyFault.empty()) {
        Say(keyFault, Mb::IconError);
        return;
    }

    DeviceRunSettings settings;
    settings.task = task;
    settings.jobs = settings_.jobs;
    // When the open-file limit can be raised, the number of parallel jobs is cut to what that
    // limit allows.
    if (const std::optional<long> limit = RaiseOpenFileLimit())
        settings.jobs = JobsWithinFileLimit(settings_.jobs, *limit);
    settings.image = image.image;
    settings.retries = settings_.retries;
    lastRun_.reset();
    run_ = std::make_unique<DeviceRun>(
        station_, chosen,
        [&](std::size_t, const DeviceRecord& device) -> std::string {
            if (task == DeviceJob::Task::Firmware)
                return file;
            if (task == DeviceJob::Task::GetLog)
                return LogPathIn(folder, device);
            return std::string();
        },
        settings);
    // Kept for Export, which builds the last run's records from them.
    runFile_ = file;
    runDoubtful_ = doubtful;
    model_->BeginRun(rows, image.recordBytes);
    runView_ = std::make_unique<WindowRunView>(
        *run_, *model_, rows, image.recordBytes,
        [this](const std::string& line) { runLine_->setText(Text(line)); },
        [this] { QMetaObject::invokeMethod(this, &FleetWindow::RunEnded, Qt::QueuedConnection); });
    run_->AddEvents(*runView_);
    if (task == DeviceJob::Task::GetLog) {
        for (std::size_t position = 0; position < run_->Jobs().size(); ++position) {
            DeviceJob& job = *run_->Jobs()[position];
            // A device whose log name is refused fails before Start, and the others still run.
            if (!LogNameFault(job.Device()).empty())
                job.Refuse(LogNameFault(job.Device()));
        }
    }
    EnableControls();
    run_->Start();
}

void FleetWindow::RunEnded()
{
    // Ignores a queued call that finds no run, or a run that has not ended.
    if (!run_ || !run_->Ended())
        return;
    if (run_->Halted())
        Say(run_->HaltLine(), Mb::IconWarning);
    // The finished run moves to lastRun_ so Export can still read its jobs. Its view goes with it.
    lastRun_ = std::move(run_);
    runView_.reset();
    EnableControls();
    emit Idle();
    if (closeWhenIdle_)
        close();
}

void FleetWindow::Commission()
{
    if (Busy())
        return;
    std::vector<std::size_t> chosen;
    // Uses the ticked rows. With none ticked, it takes every row without identity doubts, or every
    // row when doubtful devices may be worked.
    for (int row : model_->Ticked())
        chosen.push_back(std::size_t(row));
    // Factory devices share an address: only a doubt about who a device is
    // keeps it out of the grid.
    if (chosen.empty())
        for (int row = 0; row < model_->rowCount(); ++row)
            if (model_->WorkDoubtful() || model_->Finding(row).IdentityDoubts().empty())
                chosen.push_back(std::size_t(row));
    if (chosen.empty()) {
        Say("No device to commission: scan first.", Mb::IconInformation);
        return;
    }
    plan_ = new PlanWindow(station_, settings_.adapters, chosen, model_->WorkDoubtful(), this);
    plan_->setWindowModality(Qt::WindowModal);
    // Applying a plan changes the station, so the table is rebuilt from it.
    connect(plan_, &PlanWindow::Applied, this, &FleetWindow::ShowStation);
    connect(plan_, &PlanWindow::Closed, this, [this] {
        // deleteLater, because this handler runs from the grid's own signal.
        plan_->deleteLater();
        plan_ = nullptr;
        EnableControls();
        emit Idle();
        if (closeWhenIdle_)
            close();
    });
    EnableControls();
    plan_->show();
}

void FleetWindow::Stop()
{
    // Read by a scan or by key settling through their stop callbacks. A run has its own Stop.
    stopAsked_ = true;
    if (run_)
        run_->Stop();
}

void FleetWindow::Export()
{
    if (Busy())
        return;
    const auto chosen = TheOperator().SaveFileBox(nullptr, "Export", ExportFilter, "devices.csv");
    if (!chosen)
        return;
    FleetRecords records;
    // The last run's records if there is one, otherwise the scan's.
    if (lastRun_)
        records = RunRecords(*lastRun_, runFile_, runDoubtful_);
    else
        records = ScanRecords(findings_, settings_.adapters.Usable());
    // Any other ending, including none, writes CSV.
    const std::string text = EndsWith(*chosen, ".json") ? RecordsJson(records) : RecordsCsv(records);
    std::string why;
    // ReplaceFileDurably reports a failure in why, which is escaped before it is shown.
    if (!ReplaceFileDurably(*chosen, text, why))
        Say(Shown(*chosen) + ": " + Printable(why), Mb::IconError);
    else
        runLine_->setText(Text(std::to_string(records.sheet.rows.size()) + " records written to " +
                               Shown(*chosen)));
}

void FleetWindow::closeEvent(QCloseEvent* event)
{
    // The grid closes first, asking as it does while its plan is applied;
    // the window follows once it has.
    if (plan_) {
        plan_->close();
        // If the grid closed at once, its Closed handler has already cleared plan_. If plan_ is
        // still set, the grid refused, and the window closes later from that handler.
        if (plan_) {
            closeWhenIdle_ = true;
            event->ignore();
            return;
        }
    }
    if (!Busy()) {
        event->accept();
        return;
    }
    // A run stops as relvanta-fleet stops: the devices still worked are
    // closed at the next tick; the window closes once it has ended.
    if (run_ && !closeWhenIdle_ &&
        !Ask("A run is working " + Devices(run_->Jobs().size()) + ". Stop it and close?")) {
        event->ignore();
        return;
    }
    closeWhenIdle_ = true;
    Stop();
    // The close is ignored for now. RunEnded or the end of Scan closes the window once
    // closeWhenIdle_ is set.
    event->ignore();
}
