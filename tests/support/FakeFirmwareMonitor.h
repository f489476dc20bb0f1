#pragma once
// The monitor dialog as the firmware load sees it, for tests and
// benchmarks: it records every report, box and issued command, owns the
// stream phase, its countdown and a real data connection, passes the data
// connection's notifications to the load by phase as the monitor does, and
// runs the stream part of the monitor's timer tick.
//
//   FakeFirmwareMonitor monitor("10.0.0.2");
//   FirmwareLoad load(monitor, reporter);
//   monitor.Attach(load);
//   load.OnFirmwareLoad();                  // the file box answered by a ScriptedOperator
//   load.StartFirmwareConnection();         // as the reply to the firmware command
//   monitor.RunUntil([&] { return monitor.Closed(); }, 5000);

#include <QCoreApplication>
#include <QThread>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "command/CTcpSock.h"
#include "command/SocketOwners.h"
#include "monitor/FirmwareLoad.h"
#include "monitor/FirmwareMonitor.h"

class FakeFirmwareMonitor : public FirmwareMonitor, public MonitorDataOwner {
public:
    struct Report {
        std::string tag;
        std::string text;
        bool operator==(const Report&) const = default;
    };
    struct Box {
        std::string tag;
        std::string text;
        std::string caption;
        unsigned flags = 0;
    };
    struct Command {
        std::uint8_t kind = 0;
        std::string tag;
        std::string text;
    };
    struct Figures {
        std::uint32_t lastOffset = 0;
        std::int32_t totalSent = 0;
        std::int64_t seconds = 0;
    };

    explicit FakeFirmwareMonitor(std::string deviceAddress) : address_(std::move(deviceAddress)) {}
    ~FakeFirmwareMonitor() override { socket_.Close(); }

    void Attach(FirmwareLoad& load) { load_ = &load; }
    // What the device answers to an issued command: runs when IssueCommand is
    // called (for example a probe sending "firmware" to a simulated device).
    void OnIssue(std::function<void(const Command&)> hook) { issueHook_ = std::move(hook); }

    // FirmwareMonitor
    void SetMonitorStatus(const std::string& tag, const std::string& text) override
    {
        reports_.push_back({tag, text});
    }
    int MonitorMessageBox(const std::string& tag, const std::string& text, const std::string& caption,
                          unsigned flags) override
    {
        boxes_.push_back({tag, text, caption, flags});
        return 1;
    }
    void IssueCommand(std::uint8_t kind, const std::string& tag, const std::string& text) override
    {
        commands_.push_back({kind, tag, text});
        SetMonitorStatus(tag, text);
        if (issueHook_)
            issueHook_(commands_.back());
    }
    void CancelGetLOG() override { ++cancels_; }
    std::string DeviceAddress() const override { return address_; }
    Dialog* MonitorWindow() override { return nullptr; }
    std::int32_t& TcpPhase() override { return phase_; }
    std::int32_t& TcpTicks() override { return ticks_; }
    CTcpSock& DataConnection() override { return socket_; }
    MonitorDataOwner& DataOwner() override { return *this; }
    void FirmwareLoaded(std::uint32_t lastOffset, std::int32_t totalSent, std::int64_t seconds) override
    {
        firmwareUpdated_ = true;
        figures_ = {lastOffset, totalSent, seconds};
    }

    // MonitorDataOwner: the data connection's notifications, by phase.
    void OnReceive() override
    {
        char buffer[2048];
        const int n = socket_.Receive(buffer, 2047);
        if (n <= 0) {
            SetMonitorStatus("<CMonitorDlg::OnReceive()> ", "Receive Error From " + address_ + "!");
            socket_.Close();
            phase_ = TcpPhases::Idle;
            return;
        }
        fromDevice_.append(buffer, static_cast<std::size_t>(n));
        SetMonitorStatus("<CMonitorDlg::OnReceive()> ", "Unexpected Receive!");
    }
    void OnSend() override
    {
        if (phase_ == TcpPhases::FirmwareSendPending)
            load_->OnSend();
        else
            SetMonitorStatus("<CMonitorDlg::OnSend()> ", "Unexpected Send Notification!");
    }
    void OnAccept() override {}
    void OnConnect() override
    {
        SetMonitorStatus("<CMonitorDlg::OnConnect()> ", "Connected To " + address_ + ":59999!");
        if (phase_ == TcpPhases::FirmwareConnecting)
            load_->OnConnect();
        else
            SetMonitorStatus("<CMonitorDlg::OnConnect()> ", "Unexpected Connect Notification!");
    }
    void CloseDataConnection() override { socket_.Close(); }

    // The stream part of one tick of the monitor's timer, then its closing
    // check: at phase 7 the input file and the data connection close and
    // the dialog counts as closed.
    void Tick()
    {
        if (closed_)
            return;
        ++tickCount_;
        if (ticks_ > 0)
            --ticks_;
        if (ticks_ == 0 &&
            (phase_ == TcpPhases::FirmwareConnecting || phase_ == TcpPhases::FirmwareSendPending ||
             phase_ == TcpPhases::FirmwarePacing || phase_ == TcpPhases::FirmwareFinished))
            load_->OnPhaseExpired();
        if (phase_ == TcpPhases::Closing) {
            load_->CloseInputFile();
            socket_.Close();
            closed_ = true;
        }
    }

    // Ticks until done() holds or maxTicks have run; between two ticks the
    // pending notifications run, then between() (a peer's turn), then
    // tickMs milliseconds pass.  False when done() never held.
    bool RunUntil(const std::function<bool()>& done, int maxTicks, const std::function<void()>& between = {},
                  int tickMs = 1)
    {
        for (int i = 0; i < maxTicks; ++i) {
            QCoreApplication::processEvents();
            if (between)
                between();
            if (done())
                return true;
            Tick();
            if (tickMs > 0)
                QThread::msleep(static_cast<unsigned long>(tickMs));
        }
        QCoreApplication::processEvents();
        return done();
    }

    bool Closed() const { return closed_; }
    bool FirmwareUpdated() const { return firmwareUpdated_; }
    const Figures& LoadFigures() const { return figures_; }
    const std::vector<Report>& Reports() const { return reports_; }
    std::vector<std::string> ReportTexts() const
    {
        std::vector<std::string> texts;
        for (const Report& report : reports_)
            texts.push_back(report.text);
        return texts;
    }
    bool Reported(const std::string& text) const
    {
        for (const Report& report : reports_)
            if (report.text == text)
                return true;
        return false;
    }
    const std::vector<Box>& Boxes() const { return boxes_; }
    const std::vector<Command>& Commands() const { return commands_; }
    const std::string& FromDevice() const { return fromDevice_; }
    int Cancels() const { return cancels_; }
    long TickCount() const { return tickCount_; }
    void ClearReports() { reports_.clear(); }

private:
    std::string address_;
    FirmwareLoad* load_ = nullptr;
    std::function<void(const Command&)> issueHook_;
    CTcpSock socket_;
    std::int32_t phase_ = TcpPhases::Idle;
    std::int32_t ticks_ = 0;
    bool closed_ = false;
    bool firmwareUpdated_ = false;
    Figures figures_;
    std::vector<Report> reports_;
    std::vector<Box> boxes_;
    std::vector<Command> commands_;
    std::string fromDevice_;
    int cancels_ = 0;
    long tickCount_ = 0;
};
