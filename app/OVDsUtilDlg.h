#pragma once
// The main window: the device list, the two status areas, the spinning
// indicator and the log-size label, the menus and buttons from which every
// function is reached, and the 10 ms timer that drives every multi-step
// exchange.  It owns every long-lived object of the program and implements
// the reporting routines the other subsystems use.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AboutDlg.h"
#include "app/MainWindowTemplate.h"
#include "core/HListBox.h"
#include "core/MessageMode.h"
#include "core/Reporter.h"
#include "core/StatusLog.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogListBox.h"
// Discovery and selection.
#include "core/MainState.h"
#include "core/CommandSocketControl.h"
#include "discovery/DeviceFile.h"
#include "discovery/DeviceSelection.h"
#include "discovery/DeviceTable.h"
#include "discovery/ScanHost.h"
#include "discovery/Scanner.h"
#include "platform/NetworkAdapters.h"
// Command channel.
#include "core/MainWindowActions.h"
#include "command/CommandChannel.h"
// Device monitor.
#include "config/SelectedDeviceKeyDlg.h"
#include "core/FirmwareLoadReport.h"
#include "monitor/MonitorDlg.h"
// Manufacturing test.
#include "manufacturing/ManufacturingTest.h"

class OVDsUtilDlg;

// The process-wide main dialog and its window, for routines that have no
// dialog at hand.
extern OVDsUtilDlg* MainDlg;
extern Dialog* MainWnd;

// What the window asks of the host, at start-up and for every scan (its
// network adapters); tests replace it.
struct HostServices {
    std::function<bool()> startup;
    std::function<void()> cleanup;
    std::function<bool(std::string&)> hostName;
    std::function<bool(const std::string&, std::vector<uint32_t>&)> hostAddresses;
    AdapterQuery adapters;

    static HostServices Platform();
};

// The workstation's address among the host's addresses: the last one whose
// first octet is not 127, or 0 when there is none.  Network order.
uint32_t ChooseLocalAddress(const std::vector<uint32_t>& addresses);

class OVDsUtilDlg : public Dialog,
                    public Reporter,
                    public ScanHost,
                    public CommandSocketControl,
                    public MainWindowActions {
public:
    static constexpr unsigned MainTimer = 1;
    static constexpr unsigned TickMilliseconds = 10;
    static constexpr unsigned SpinnerStep = 7;

    // onlyAdapter: the adapter the scan is limited to (--interface), by an
    // interface's name or an address's label; "" for every usable one.
    explicit OVDsUtilDlg(HostServices host = HostServices::Platform(),
                         std::string onlyAdapter = "");
    ~OVDsUtilDlg() override;

    // Dialog handlers.
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnSelChange(int id) override;
    void OnSysCommand(unsigned id) override;
    void OnTimer(unsigned id) override;
    void OnDestroy() override;

    // Reporting routines.
    void SetStatusText(const std::string& tag, const std::string& text) override;
    void SetResultText(const std::string& tag, const std::string& text) override;
    int AskOperator(const std::string& tag, const std::string& text, const std::string& caption,
                    unsigned flags) override;
    int ShowError(const std::string& tag, const std::string& text,
                  const std::string& caption) override;
    int ShowSocketError(const std::string& tag, const std::string& text, const std::string& caption,
                        int code) override;
    int ShowDialogError(Dialog* owner, const std::string& tag, const std::string& text,
                        const std::string& caption, unsigned flags) override;
    void StLoLog(const std::string& text) override;

    // Operations other subsystems call.
    void DisableButtons();
    void EnableButtons();
    void CloseCommandSocket();

    // Button and menu handlers.
    void OnButtonScan();
    void OnButtonConfig();
    void OnButtonMonitor();
    void OnManufacturing();
    void OnMessageFriendly();
    void OnMessageVerbose();
    void OnAbout();
    void StepSpinner();

    int MessageMode() const { return messageMode_.load(); }
    const std::string& LocalAddressText() const { return localAddressText_; }
    uint32_t LocalAddress() const { return localAddress_; }
    Log& DeviceListBox() { return deviceList_; }
    CMyAboutDlg& AboutBox() { return aboutBox_; }
    char SpinnerChar() const { return spinnerChar_; }

    // The text of the About item added to the system menu (string 101).
    std::string systemMenuAboutText = "&About Kestrow Util...";

    // Shared with the scan thread.
    std::atomic<bool> ScanStop{false};
    std::atomic<uint32_t> ScanIdleTicks{0};

    // Discovery and selection: the scan's window side, the selected device
    // and the command socket it is opened on.
    void RunOnWindowThread(std::function<void()> call) override;
    bool OpenCommandSocket(std::uint16_t port, int& wsaError) override;
    // Makes the list's selected row the selected device: 0, or 0xFFFF
    // when no row is selected or the device is not a DoorLock.
    std::uint16_t CurSelDev(int& row, int& rowCount, DeviceRecord& device);
    unsigned CurSelDev();
    char GetDeviceKind() const { return selection_.GetDeviceKind(); }
    MainState& State() { return mainState_; }
    DeviceTable& Devices() { return deviceTable_; }
    Scanner& DeviceScanner() { return scanner_; }
    DeviceFile& DeviceRecordFile() { return deviceFile_; }

    // Command channel: the queue the configuration, the monitor and the
    // manufacturing sequence put command kinds on (0, or 0xFFFF after a
    // report when the queue is full), and the reply slots they read.
    std::uint16_t QueueCommand(std::int8_t kind) { return commandChannel_.QueueCommand(kind); }
    CommandChannel& Commands() { return commandChannel_; }
    // Empties the device list (its rows and horizontal extent).
    void ResetDeviceList() override;

    // Device monitor: the key prompt and the monitor shown by the Monitor
    // button, and what a finished firmware load leaves for it to report.
    CMonitorDlg& MonitorDialog() { return monitor_; }
    CSelectedDeviceKey& KeyPromptDialog() { return keyDialog_; }
    FirmwareLoadOutcome& FirmwareOutcome() { return firmwareOutcome_; }
    // Manufacturing test: the run the Manufacturing button starts and the
    // timer steps.
    ManufacturingTest& ManufacturingTests() { return manufacturing_; }

private:
    std::string Displayed(const std::string& tag, const std::string& text) const;
    // Shows a message box now on the window's thread, or queues it there.
    int MessageBoxFrom(Dialog* owner, const std::string& text, const std::string& caption,
                       unsigned flags);

    HostServices host_;
    std::atomic<int> messageMode_{Friendly};
    uint32_t localAddress_ = 0;
    std::string localAddressText_;
    unsigned spinnerTicks_ = SpinnerStep;
    char spinnerChar_ = '/';
    DialogListBox deviceListControl_{this, MainIds::DeviceList};
    Log deviceList_;
    StatusLog statusLog_;
    CMyAboutDlg aboutBox_;
    // Lives as long as the window object; queued boxes check it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    // Discovery and selection (after the list, the status log and the two
    // scan values, which they use until they are gone).
    MainState mainState_;
    DeviceTable deviceTable_;
    DeviceFile deviceFile_{*this};
    // Made by the constructor, with the host's adapters.
    Scanner scanner_;
    DeviceSelection selection_{*this, deviceList_, deviceTable_, mainState_, deviceFile_, *this};

    // Command channel (after the state and the device record file it uses).
    CommandChannel commandChannel_{mainState_, deviceFile_, *this, *this};

    // Device monitor (after the command channel it queues commands on).
    FirmwareLoadOutcome firmwareOutcome_;
    CSelectedDeviceKey keyDialog_;
    CMonitorDlg monitor_{*this, mainState_, commandChannel_, firmwareOutcome_,
                         [this] { return MessageMode(); }};
    // Manufacturing test (after the command channel it queues on).
    ManufacturingTest manufacturing_{*this, *this, *this, mainState_, commandChannel_};
};
