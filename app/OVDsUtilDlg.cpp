/*
 * Implements the main window. It owns every long-lived subsystem, and each one is given the window
 * back as its reporter, scan host and command-socket control. Discovery runs on a scan thread that
 * shares ScanStop and ScanIdleTicks with the window. The 10 ms timer counts down the scan's idle
 * time, turns the spinner, and then steps the command channel and the manufacturing sequence in
 * that order. Message boxes asked for off the window's thread are queued onto it, guarded by a
 * token that dies with the window.
 */
#include "app/OVDsUtilDlg.h"

#include <cstdio>
#include <cstdlib>

#include "app/MainWindowTemplate.h"
#include "core/ProductInfo.h"
#include "core/WinsockErrors.h"
#include "config/ConfigApply.h"
#include "config/ConfigDlg.h"
#include "config/KeyPrompt.h"
#include "monitor/MonitorButton.h"
#include "platform/gui/Operator.h"
#include "platform/System.h"
#include "platform/UiThread.h"
#include "platform/WsaErrors.h"

OVDsUtilDlg* MainDlg = nullptr;
Dialog* MainWnd = nullptr;

namespace {
const char* const InitTag = "<OVDsUtilDlg::OnInitDialog()> ";
const char* const StLoLogTag = "<OVDsUtilDlg::StLoLog()> ";
}  // namespace

HostServices HostServices::Platform()
{
    return {SocketsStartup, SocketsCleanup, GetHostName, GetHostAddresses,
            SystemAdapterAddresses};
}

uint32_t ChooseLocalAddress(const std::vector<uint32_t>& addresses)
{
    uint32_t chosen = 0;
    for (uint32_t address : addresses) {
        const auto firstOctet = static_cast<uint8_t>(address & 0xff);  // network order
        if (firstOctet != 127)
            chosen = address;
    }
    return chosen;
}

// The about box keeps a pointer to localAddressText_, so it shows the address that OnInitDialog
// fills in later.
OVDsUtilDlg::OVDsUtilDlg(HostServices host, std::string onlyAdapter)
    : Dialog(MainWindowTemplate()),
      host_(std::move(host)),
      aboutBox_(&localAddressText_),
      scanner_(*this, *this, deviceList_, deviceTable_, ScanStop, ScanIdleTicks,
               Scanner::PlatformSocket, AdapterChoice(host_.adapters, std::move(onlyAdapter)))
{
    aboutBox_.SetParent(this);
    keyDialog_.SetParent(this);
    monitor_.SetParent(this);
    // A bench run keeps the device it started on until its verdict.
    selection_.HoldWhile([this] { return manufacturing_.Run().ManufactureState != 0; });
}

OVDsUtilDlg::~OVDsUtilDlg()
{
    if (MainDlg == this) {
        MainDlg = nullptr;
        MainWnd = nullptr;
    }
}

bool OVDsUtilDlg::OnInitDialog()
{
    using namespace MainIds;
    deviceList_.Attach(&deviceListControl_);

    // The system menu gains an entry with id 0 and empty text, then the About item; OnSysCommand
    // answers that item.
    if (!systemMenuAboutText.empty()) {
        AppendSystemMenu(0, std::string());
        AppendSystemMenu(SysAbout, systemMenuAboutText);
    }
    SetIcon(Icon);
    MainDlg = this;
    MainWnd = this;
    deviceFile_.Reset();

    EnableDlgItem(Configure, false);
    EnableDlgItem(Manufacturing, false);
    deviceList_.SetLevel(1, true);
    ListSetTabStops(DeviceList, {4, 64, 144, 220, 272, 340});
    mainState_.SelectedDevice = DeviceRecord();

    char title[256];
    std::snprintf(title, sizeof title, "%s  V%s  %s  %s ", Product::Title, Product::Version,
                  Product::BuildDate, Product::BuildTime);

    messageMode_ = Friendly;
    localAddress_ = 0;

    // Each failure reports and returns early: the title stays unset, the timer is not started and
    // localAddress_ stays 0.
    if (!host_.startup()) {
        AskOperator(InitTag, "WSAStartup Failed!", "WSA STARTUP FAILED", Mb::IconError);
        return true;
    }
    std::string hostName;
    if (!host_.hostName(hostName)) {
        AskOperator("<OVDsUtilDlg::OnInitDialog()>", "gethostname() Failed!",
                    "GET HOST NAME FAILED", Mb::IconError);
        return true;
    }
    std::vector<uint32_t> addresses;
    if (!host_.hostAddresses(hostName, addresses)) {
        AskOperator(InitTag, "gethostbyname()> Failed!", "GET HOST BY NAME FAILED",
                    Mb::IconError);
        return true;
    }
    localAddress_ = ChooseLocalAddress(addresses);
    localAddressText_ = AddressToText(localAddress_);
    host_.cleanup();

    SetWindowText(title);
    SetStatusText(InitTag, "Initialized Ok!");
    manufacturing_.Reset();
    commandChannel_.Reset();
    mainState_.ResetCommandParameters();

    SetTimer(MainTimer, TickMilliseconds);
    spinnerTicks_ = SpinnerStep;
    return true;
}

void OVDsUtilDlg::OnTimer(unsigned id)
{
    if (id != MainTimer)
        return;
    // The timer is stopped for the whole tick and started again at the end, so a slow tick never
    // overlaps the next.
    KillTimer(MainTimer);

    uint32_t idle = ScanIdleTicks.load();
    // Decrements without going below zero; on a lost race, compare_exchange_weak reloads idle and
    // the loop tries again.
    while (idle != 0 && !ScanIdleTicks.compare_exchange_weak(idle, idle - 1)) {
    }
    // Only the tick that takes the count from 1 to 0 stops the scan; a count already at 0 leaves
    // ScanStop alone.
    if (idle == 1)
        ScanStop = true;

    // A value of SpinnerStep 7 at 10 ms per tick turns the spinner about every 70 ms.
    if (spinnerTicks_ != 0 && --spinnerTicks_ == 0) {
        StepSpinner();
        spinnerTicks_ = SpinnerStep;
    }

    commandChannel_.CountDownReplies();
    commandChannel_.PPCommands();
    // After the sequencer: the entry a step queues starts on the next tick.
    manufacturing_.Manufacture();

    SetTimer(MainTimer, TickMilliseconds);
}

void OVDsUtilDlg::StepSpinner()
{
    // Cycles "/", "-", "\", "|"; any other character restarts the cycle at "/".
    switch (spinnerChar_) {
    case '/': spinnerChar_ = '-'; break;
    case '-': spinnerChar_ = '\\'; break;
    case '\\': spinnerChar_ = '|'; break;
    default: spinnerChar_ = '/'; break;
    }
    SetDlgItemText(MainIds::Spinner, std::string(1, spinnerChar_));
}

void OVDsUtilDlg::OnCommand(int id)
{
    using namespace MainIds;
    switch (id) {
    case Scan:
    case MenuScan: OnButtonScan(); break;
    case Configure: OnButtonConfig(); break;
    case Monitor: OnButtonMonitor(); break;
    case Manufacturing: OnManufacturing(); break;
    // Ends the process at once, without destructors, atexit handlers or OnDestroy.
    case MenuExit: std::_Exit(0);
    case MenuFriendly: OnMessageFriendly(); break;
    case MenuVerbose: OnMessageVerbose(); break;
    case MenuWebSite: OpenMakerWebSite(); break;
    case MenuAbout: OnAbout(); break;
    default: Dialog::OnCommand(id); break;
    }
}

void OVDsUtilDlg::OnSelChange(int id)
{
    if (id == MainIds::DeviceList)
        CurSelDev();
}

void OVDsUtilDlg::OnSysCommand(unsigned id)
{
    // The low four bits of a system command id are masked off before the comparison with the About
    // id 16.
    if ((id & 0xFFF0u) == MainIds::SysAbout) {
        CAboutDlg about;
        about.SetParent(this);
        about.DoModal();
    }
}

void OVDsUtilDlg::OnDestroy()
{
    ScanStop = true;
    // The scan thread notices within one receive time-out; what it queued
    // for the window is dropped.  Only then may the table be emptied.
    scanner_.Shutdown();
    deviceTable_.Empty();
}

void OVDsUtilDlg::OnMessageFriendly()
{
    messageMode_ = Friendly;
    EnableDlgItem(MainIds::Manufacturing, false);
}

void OVDsUtilDlg::OnMessageVerbose()
{
    messageMode_ = Verbose;
    // The Manufacturing button comes back only when the selected device is a DoorLock (a result of
    // 0).
    if (CurSelDev() == 0)
        EnableDlgItem(MainIds::Manufacturing, true);
}

void OVDsUtilDlg::OnAbout()
{
    aboutBox_.DoModal();
}

void OVDsUtilDlg::OnButtonScan()
{
    scanner_.OnButtonScan();
}

void OVDsUtilDlg::OnButtonConfig()
{
    // The dialog is filled afresh at every showing: one made for each press
    // is as good as one kept.
    CConfigDlg dialog(*this, mainState_, [this] { return MessageMode(); });
    dialog.SetParent(this);
    // The channel's queue is passed in, so Configure's commands are sent by the timer's
    // PPCommands.
    ConfigApply(*this, *this, mainState_, commandChannel_.Queue(), dialog).OnButtonConfig();
}

void OVDsUtilDlg::OnButtonMonitor()
{
    KeyPrompt keyPrompt(*this, mainState_, deviceFile_, keyDialog_);
    MonitorButton(*this, *this, mainState_, keyPrompt, monitor_, firmwareOutcome_)
        .OnButtonMonitor();
}

void OVDsUtilDlg::OnManufacturing()
{
    manufacturing_.OnManufacturing();
}

void OVDsUtilDlg::DisableButtons()
{
    using namespace MainIds;
    // Scan is disabled as well, so no new scan can start while the buttons are off.
    for (int id : {Scan, Configure, Monitor, Manufacturing})
        EnableDlgItem(id, false);
}

void OVDsUtilDlg::EnableButtons()
{
    using namespace MainIds;
    for (int id : {Scan, Configure, Monitor})
        EnableDlgItem(id, true);
    // Manufacturing follows the message mode: it is enabled only in Verbose.
    EnableDlgItem(Manufacturing, MessageMode() == Verbose);
}

void OVDsUtilDlg::CloseCommandSocket()
{
    commandChannel_.CloseCommandSocket();
}

void OVDsUtilDlg::ResetDeviceList()
{
    deviceList_.ResetContent();
}

// Discovery and selection

void OVDsUtilDlg::RunOnWindowThread(std::function<void()> call)
{
    RunOnUiThread(std::move(call));
}

std::uint16_t OVDsUtilDlg::CurSelDev(int& row, int& rowCount, DeviceRecord& device)
{
    return selection_.CurSelDev(row, rowCount, device);
}

unsigned OVDsUtilDlg::CurSelDev()
{
    return selection_.CurSelDev();
}

bool OVDsUtilDlg::OpenCommandSocket(std::uint16_t port, int& wsaError)
{
    return commandChannel_.OpenCommandSocket(port, wsaError);
}

// Reporting

std::string OVDsUtilDlg::Displayed(const std::string& tag, const std::string& text) const
{
    return DisplayedText(MessageMode(), tag, text);
}

void OVDsUtilDlg::SetStatusText(const std::string& tag, const std::string& text)
{
    const std::string shown = Displayed(tag, text);
    SetDlgItemText(MainIds::StatusArea, shown);
    // Every status or result line that is shown is also appended to the status log.
    StLoLog(shown);
}

void OVDsUtilDlg::SetResultText(const std::string& tag, const std::string& text)
{
    const std::string shown = Displayed(tag, text);
    SetDlgItemText(MainIds::ResultArea, shown);
    StLoLog(shown);
}

void OVDsUtilDlg::StLoLog(const std::string& text)
{
    const StatusLog::Outcome outcome = statusLog_.Write(text);
    switch (outcome.kind) {
    case StatusLog::Outcome::CreateFailed:
        SetDlgItemText(MainIds::StatusArea,
                       Displayed(StLoLogTag, "Error Creating Status.Locate Log File!"));
        return;
    case StatusLog::Outcome::WriteFailed:
        SetDlgItemText(MainIds::StatusArea,
                       Displayed(StLoLogTag, "Error Writing Status.Locate Log File!"));
        return;
    case StatusLog::Outcome::Written:
        // A negative size means the size is unknown, and the label keeps its last value.
        if (outcome.size >= 0) {
            char label[32];
            std::snprintf(label, sizeof label, "Log:%u ", static_cast<unsigned>(outcome.size));
            SetDlgItemText(MainIds::LogSize, label);
        }
        return;
    }
}

int OVDsUtilDlg::MessageBoxFrom(Dialog* owner, const std::string& text, const std::string& caption,
                                unsigned flags)
{
    // On the window's thread the box is modal and its answer is returned.
    if (IsUiThread())
        return TheOperator().MessageBox(owner, text, caption, flags);
    // The scan thread never waits for the window: its boxes are shown when
    // the window's thread gets to them, and count as acknowledged.  A box
    // still queued when the window is gone is dropped with it.
    std::weak_ptr<int> alive = alive_;
    // The weak pointer drops the box once alive_ is gone with the window; the queued call keeps
    // its own copies of the texts.
    RunOnUiThread([alive, owner, text, caption, flags] {
        if (!alive.expired())
            TheOperator().MessageBox(owner, text, caption, flags);
    });
    return Mb::IdOk;
}

int OVDsUtilDlg::AskOperator(const std::string& tag, const std::string& text,
                             const std::string& caption, unsigned flags)
{
    return MessageBoxFrom(this, Displayed(tag, text), caption, flags);
}

int OVDsUtilDlg::ShowError(const std::string& tag, const std::string& text,
                           const std::string& caption)
{
    // The owner is the global main window, so these boxes also work from code that has no dialog
    // at hand.
    return MessageBoxFrom(MainWnd, Displayed(tag, text), caption, Mb::Ok | Mb::IconError);
}

int OVDsUtilDlg::ShowSocketError(const std::string& tag, const std::string& text,
                                 const std::string& caption, int code)
{
    const std::string description = WinsockErrorDescription(code);
    // The status area gets the error description alone, while the box shows the text followed by
    // the description.
    SetStatusText(tag, description);
    return MessageBoxFrom(MainWnd, Displayed(tag, text) + description, caption,
                          Mb::Ok | Mb::IconError);
}

int OVDsUtilDlg::ShowDialogError(Dialog* owner, const std::string& tag, const std::string& text,
                                 const std::string& caption, unsigned flags)
{
    return MessageBoxFrom(owner, Displayed(tag, text), caption, flags);
}
