// The utility behind the workstation's firewall, in the lab: the workstation
// namespace drops every inbound packet but loopback, established and related
// traffic and the ports of the shipped ufw profile (read from the file, so a
// port missing from the profile fails here).  With the profile's ports open,
// the scan, the devices' event datagrams, Get Log and the manufacturing
// test's log all come through; with any one of them left out, what needs
// that port is seen to fail, so the firewall is known to be at work.
// Connection tracking forgets an idle datagram flow after a second, as it
// does hours after the last command: an event datagram is then a new packet
// that only an open port lets in.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "command/ParameterDialogs.h"
#include "monitor/MonitorDlg.h"
#include "platform/UiThread.h"
#include "support/ListRows.h"
#include "support/MainWindowScan.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"
#include "support/WorkstationFirewall.h"

namespace {

namespace Main = MainIds;

const std::string DiscoveryPort = "10004/udp";
const std::string CommandPort = "59999/udp";
const std::string LogPort = "49999/tcp";

class FirewallLab : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << "runs only inside lab/lab.sh: " << probe::labProblem();
        profilePorts_ = firewall::ProfilePorts(firewall::ShippedProfile());
        ASSERT_FALSE(profilePorts_.empty()) << "no ports in " << firewall::ShippedProfile();
    }
    void TearDown() override
    {
        if (HasFailure() && sim_)
            std::cout << "--- status log\n" << ReadWholeFile("OVDs.Log") << "--- simulator\n"
                      << sim_->console() << std::endl;
        if (window_) {
            window_->MonitorDialog().DestroyWindow();
            window_->DestroyWindow();
        }
        window_.reset();
        ProcessPendingEvents();
        sim_.reset();
    }

    // The profile's ports but the one named ("" for none); the firewall then
    // opens exactly those.
    void CloseAllBut(const std::string& leftOut)
    {
        std::vector<firewall::Port> open;
        for (const firewall::Port& port : profilePorts_)
            if (firewall::PortText(port) != leftOut)
                open.push_back(port);
        if (!leftOut.empty()) {
            ASSERT_LT(open.size(), profilePorts_.size()) << "the profile does not open " << leftOut;
        }
        ASSERT_EQ(firewall::CloseInboundExcept(open), "");
        ASSERT_EQ(firewall::ForgetIdleDatagramFlowsQuickly(), "");
    }

    void Start(const std::vector<std::string>& simArguments)
    {
        sim_ = std::make_unique<probe::SimProcess>(simArguments);
        ASSERT_TRUE(sim_->ready()) << sim_->console();
        window_ = std::make_unique<OVDsUtilDlg>();
        ASSERT_TRUE(window_->Create());
    }

    void Select(const std::string& name)
    {
        const int row = ListRowContaining(*window_, Main::DeviceList, name);
        ASSERT_GE(row, 0) << name;
        window_->SelectRow(Main::DeviceList, row);
        ASSERT_EQ(window_->State().SelectedDevice.DevName, name);
    }

    CMonitorDlg& Monitor() { return window_->MonitorDialog(); }
    std::string MonitorStatus() { return Monitor().GetDlgItemText(MonitorIds::StatusArea); }

    // The monitor opened on the selected device, its panel filled.
    void OpenMonitor() { ASSERT_TRUE(OpenMonitorAndWaitForPanel(*window_)); }

    // Presses a monitor button and waits for the device's answer.
    void Press(int id)
    {
        Monitor().Click(id);
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                return Monitor().CommandCopyLength != 0 && Monitor().WaitState == CMonitorDlg::NoWait
                       && !window_->Commands().Queue().HasCommand();
            },
            5000))
            << "button " << id << ": " << MonitorStatus();
    }

    std::vector<firewall::Port> profilePorts_;
    TempWorkDir dir_;
    ScriptedOperator op_;
    std::unique_ptr<probe::SimProcess> sim_;
    std::unique_ptr<OVDsUtilDlg> window_;
};

// One row: the profile's port left out of the firewall ("" for none).
struct Closed {
    const char* name;
    std::string port;
    friend void PrintTo(const Closed& row, std::ostream* out) { *out << row.name; }
};

class FirewallPorts : public FirewallLab, public ::testing::WithParamInterface<Closed> {
protected:
    bool Opened(const std::string& port) const { return GetParam().port != port; }
};

TEST_P(FirewallPorts, ScanEventsAndGetLogComeThroughExactlyTheOpenPorts)
{
    CloseAllBut(GetParam().port);
    ASSERT_FALSE(HasFatalFailure());
    Start({"--default-lab", "--seed", "11"});

    // The scan: the Responses come to the discovery port.
    ASSERT_TRUE(ScanToTheEnd(*window_));
    if (!Opened(DiscoveryPort)) {
        EXPECT_EQ(window_->ListGetCount(Main::DeviceList), 0)
            << "Responses came in through a closed discovery port";
        return;
    }
    ASSERT_EQ(window_->ListGetCount(Main::DeviceList), 3);
    Select("Lobby");
    OpenMonitor();

    // An event datagram, long after the last command: it comes to the
    // command socket on the command port.
    op_.OnModal(ParameterIds::EventIpPortResource, [&](Dialog& d) {
        d.SetDlgItemText(ParameterIds::EventIP, window_->LocalAddressText());
        d.SetDlgItemText(ParameterIds::EventPort, "59999");
        d.Click(Id::Ok);
    });
    Press(MonitorIds::EventOn);
    ASSERT_EQ(sim_->state("1").at("events"), "on");
    ProcessEventsFor(2500);  // the command flow is forgotten meanwhile
    const std::string event = "event behind the firewall";
    ASSERT_EQ(sim_->control("event 1 \"" + event + "\"").back(), "ok");
    const bool shown = ProcessEventsUntil(
        [&] { return MonitorStatus().find(event) != std::string::npos; },
        Opened(CommandPort) ? 5000 : 3000);
    EXPECT_EQ(shown, Opened(CommandPort)) << MonitorStatus();

    // Get Log: the device connects back to the log port.
    const std::string path = dir_.File("firewall.Log");
    op_.AnswerFileBoxes({path});
    op_.OnModal(ParameterIds::GetLogPortResource, [](Dialog& d) { d.Click(Id::Ok); });
    Monitor().Click(MonitorIds::GetLog);
    const bool saved = ProcessEventsUntil(
        [&] { return MonitorStatus().rfind("Saved Log File To ", 0) == 0; },
        Opened(LogPort) ? 10000 : 6000);
    const std::string log = ReadWholeFile(path);
    if (Opened(LogPort)) {
        ASSERT_TRUE(saved) << MonitorStatus();
        ASSERT_GE(log.size(), 16u);
        EXPECT_EQ(log.substr(log.size() - 16), "END OF LOG FILE\n");
    } else {
        EXPECT_FALSE(saved) << "the log came in through a closed log port";
        EXPECT_EQ(ReadWholeFile("OVDs.Log").find("ACCEPTed Connection"), std::string::npos);
        EXPECT_EQ(log, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Profile, FirewallPorts,
    ::testing::Values(Closed{"AllOpen", ""}, Closed{"WithoutDiscovery", DiscoveryPort},
                      Closed{"WithoutCommandPort", CommandPort}, Closed{"WithoutLogPort", LogPort}),
    [](const auto& info) { return std::string(info.param.name); });

// The manufacturing test's log comes to port 49999 too: a factory-fresh
// device passes behind the firewall with the profile's ports open.
TEST_F(FirewallLab, ManufacturingRunPassesAndSavesTheLog)
{
    CloseAllBut("");
    ASSERT_FALSE(HasFatalFailure());
    Start({"--count", "1", "--seed", "7"});
    ASSERT_TRUE(ScanToTheEnd(*window_));
    ASSERT_EQ(window_->ListGetCount(Main::DeviceList), 1);
    window_->SelectRow(Main::DeviceList, 0);
    window_->OnCommand(Main::MenuVerbose);
    ASSERT_TRUE(window_->IsDlgItemEnabled(Main::Manufacturing));

    auto state = [&] { return window_->ManufacturingTests().Run().ManufactureState; };
    bool pressed = false;
    bool held = false;
    window_->Click(Main::Manufacturing);
    ASSERT_NE(state(), 0) << "the run did not start";
    // The worker at the bench acts on the prompts.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            if (state() == 15 && !pressed)
                pressed = sim_->control("press 1").back() == "ok";
            if (state() == 18 && !held)
                held = sim_->control("hold 1 on").back() == "ok";
            return state() == 0;
        },
        60000))
        << "no verdict; state " << state();

    const auto boxes = op_.MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, "MANUFACTURING TESTS SUCCESSFUL!") << boxes.back().text;
    const std::string log = ReadWholeFile(dir_.File("RUViRiduz.Log"));
    EXPECT_EQ(log, probe::sentLog(*sim_, "1").value_or("(no answer)"));
    ASSERT_GE(log.size(), 16u);
    EXPECT_EQ(log.substr(log.size() - 16), "END OF LOG FILE\n");
    ProcessEventsUntil([&] { return ScanEnded(*window_); }, 15000);
}

}  // namespace
