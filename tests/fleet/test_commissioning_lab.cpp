// Commissioning in the lab, against the simulator playing factory-fresh
// devices that share one address: a plan gives each its address, name and
// a new key of its own, a scan then finds each as planned and each answers
// under the key its record holds; a plan with faults and a dry run send
// nothing at all.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "discovery/DeviceFileRecord.h"
#include "fleet/Plan.h"
#include "support/LinkLoss.h"
#include "support/PacketCapture.h"
#include "support/PlanEdit.h"
#include "support/ProgramRun.h"
#include "support/RecordedKeys.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

const std::string Fleet = RV_FLEET_PROGRAM;


// The records of a JSON answer: the "devices" of a document, or its array.
std::vector<QJsonObject> Records(const std::string& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    const QJsonArray array = document.isObject() ? document.object()["devices"].toArray() : document.array();
    std::vector<QJsonObject> records;
    for (const QJsonValue& value : array)
        records.push_back(value.toObject());
    return records;
}

std::string Text(const QJsonObject& record, const char* field)
{
    return record[field].toString().toStdString();
}

class CommissioningLab : public testing::Test {
protected:
    // `count` devices on the lab's first address, restarting quickly.
    void Start(int count)
    {
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        addresses_ = probe::labAddresses();
        ASSERT_GT(addresses_.size(), static_cast<std::size_t>(count));
        sim_ = std::make_unique<probe::SimProcess>(std::vector<std::string>{
            "--share-addresses", "--addresses", probe::sharedAddress(addresses_[0], count),
            "--restart-delay", "300", "--grace", "200", "--seed", "7"});
        ASSERT_TRUE(sim_->ready()) << sim_->console();
    }

    ProgramResult Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), Fleet);
        return RunProgram(arguments, dir_.Path());
    }

    // A plan from the scan, from the lab's second address up, with numbered
    // names; edit() changes its rows before it is written back.
    std::vector<PlanRow> MakePlan(const std::function<void(std::vector<PlanRow>&)>& edit = {})
    {
        const ProgramResult plan = Run({"plan", "--first-ip", addresses_[1], "--names",
                                        "Room {n:02}", "--output", "plan.csv"});
        EXPECT_EQ(plan.exitStatus, 0) << plan.err;
        return EditPlan(dir_.File("plan.csv"), edit);
    }

    // Lines of the simulator's console that tell of anything the
    // workstation sent but Requests: Changes and commands.
    std::vector<std::string> SentToDevices()
    {
        std::vector<std::string> lines;
        std::istringstream console(sim_->console());
        const std::string workstation = probe::labVariable("LAB_WS_ADDR") + ":";
        for (std::string line; std::getline(console, line);)
            if (line.find("Change") != std::string::npos ||
                (line.find(workstation) != std::string::npos &&
                 line.find("Response to") == std::string::npos))
                lines.push_back(line);
        return lines;
    }

    TempWorkDir dir_;
    std::vector<std::string> addresses_;
    std::unique_ptr<probe::SimProcess> sim_;
};

TEST_F(CommissioningLab, TwentyDevicesSharingAFactoryAddressGetTheirPlansAndKeysOfTheirOwn)
{
    constexpr int Count = 20;
    Start(Count);
    const std::vector<PlanRow> rows = MakePlan([](std::vector<PlanRow>& rows) {
        for (PlanRow& row : rows) {
            row.Encryption = "256";
            row.Key = "new";
        }
    });
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(Count));

    const ProgramResult run = Run({"configure", "--plan", "plan.csv", "--json", "--verbose"});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    const std::vector<QJsonObject> records = Records(run.out);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(Count)) << run.out;
    for (const QJsonObject& record : records)
        EXPECT_EQ(Text(record, "Result"), "done") << Text(record, "Reason");

    // Each device holds its row's settings and the key of its record, a key
    // of its own; no key reached the output, the status log echo included,
    // and none is left pending.
    const std::map<std::string, std::string> keys = RecordedKeys(dir_.File("OVDsDev.OVDS"));
    std::vector<std::string> distinct;
    for (int dev = 1; dev <= Count; ++dev) {
        const auto state = sim_->state(std::to_string(dev));
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const PlanRow& r) { return r.MacAddr == state.at("mac"); });
        ASSERT_NE(row, rows.end()) << state.at("mac");
        EXPECT_EQ(state.at("address"), row->IPAddr);
        EXPECT_EQ(state.at("name"), row->DevName);
        EXPECT_EQ(state.at("encryption"), "256");
        ASSERT_EQ(keys.count(row->MacAddr), 1u) << row->MacAddr;
        EXPECT_EQ(state.at("key"), keys.at(row->MacAddr)) << row->MacAddr;
        EXPECT_EQ(run.out.find(state.at("key")), std::string::npos);
        EXPECT_EQ(run.err.find(state.at("key")), std::string::npos);
        distinct.push_back(state.at("key"));
    }
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
    struct stat info {};
    EXPECT_NE(stat(dir_.File("OVDsDev.Pending").c_str(), &info), 0);

    // A scan lists each as planned, and every one answers its status under
    // its recorded key, several at a time.
    const ProgramResult scan = Run({"scan", "--json"});
    ASSERT_EQ(scan.exitStatus, 0) << scan.err;
    const std::vector<QJsonObject> found = Records(scan.out);
    ASSERT_EQ(found.size(), static_cast<std::size_t>(Count));
    for (const PlanRow& row : rows) {
        const auto device = std::find_if(found.begin(), found.end(), [&](const QJsonObject& d) {
            return Text(d, "MacAddr") == row.MacAddr;
        });
        ASSERT_NE(device, found.end()) << row.MacAddr;
        EXPECT_EQ(Text(*device, "IPAddr"), row.IPAddr);
        EXPECT_EQ(Text(*device, "DevName"), row.DevName);
        EXPECT_EQ(Text(*device, "Encryption"), "256");
    }
    const ProgramResult status = Run({"status", "--all", "--csv"});
    EXPECT_EQ(status.exitStatus, 0) << status.err;

    // The plan again, keeping the keys now held: a row equal to the
    // device's settings sends nothing.
    EditPlan(dir_.File("plan.csv"), [](std::vector<PlanRow>& rows) {
        for (PlanRow& row : rows)
            row.Key.clear();
    });
    const int changes = sim_->consoleCount("Change accepted");
    const ProgramResult again = Run({"configure", "--plan", "plan.csv", "--json"});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    ASSERT_EQ(Records(again.out).size(), static_cast<std::size_t>(Count)) << again.out;
    for (const QJsonObject& record : Records(again.out))
        EXPECT_EQ(Text(record, "Result"), "unchanged");
    EXPECT_EQ(sim_->consoleCount("Change accepted"), changes);
}

TEST_F(CommissioningLab, APlanWithFaultsIsRefusedWithEveryFaultAndNothingIsSent)
{
    Start(3);
    MakePlan([&](std::vector<PlanRow>& rows) {
        rows[1].IPAddr = rows[0].IPAddr;           // a duplicate address
        rows[2].IPAddr = "10.20.30.40";            // outside the network
        rows[2].Key = "not a key";                 // a bad key
        PlanRow stranger = rows[0];                // a device that did not answer
        stranger.MacAddr = "02:52:56:99:99:99";
        stranger.IPAddr = addresses_[9];
        stranger.DevName = "Stranger";
        rows.push_back(stranger);
    });
    const ProgramResult run = Run({"configure", "--plan", "plan.csv", "--json"});
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    for (const std::string& fault : {"row 3: IPAddr " + addresses_[1] + " is already in row 2",
                                    std::string("row 4: IPAddr 10.20.30.40 is outside the network"),
                                    std::string("row 4: Key is neither new nor 64 hexadecimal digits"),
                                    std::string("row 5: no device with MAC address 02:52:56:99:99:99")})
        EXPECT_NE(run.err.find(fault), std::string::npos) << "missing: " << fault << "\n" << run.err;
    EXPECT_EQ(SentToDevices(), std::vector<std::string>());
    for (const std::string dev : {"1", "2", "3"})
        EXPECT_EQ(sim_->state(dev).at("address"), addresses_[0]);
}

// The first Change is lost on the way: the scan finds that device as it
// was, its Change goes again, and it ends as planned after two tries.
TEST_F(CommissioningLab, ALostChangeGoesAgainAndItsTriesAreCounted)
{
    Start(2);
    const std::vector<PlanRow> rows = MakePlan();
    ASSERT_EQ(linkloss::LoseFirstChange(), "");
    const ProgramResult run = Run({"configure", "--plan", "plan.csv", "--json"});
    EXPECT_EQ(linkloss::DroppedOnDeviceSide(), 1) << "the rule dropped no Change, or more";
    linkloss::Clear();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<QJsonObject> records = Records(run.out);
    ASSERT_EQ(records.size(), 2u) << run.out;
    std::vector<int> tries;
    for (const QJsonObject& record : records) {
        EXPECT_EQ(Text(record, "Result"), "done") << Text(record, "Reason");
        tries.push_back(record["Tries"].toInt());
    }
    std::sort(tries.begin(), tries.end());
    EXPECT_EQ(tries, (std::vector<int>{1, 2})) << run.out;
    EXPECT_EQ(sim_->consoleCount("Change accepted"), 2) << sim_->console();
    for (const PlanRow& row : rows) {
        bool found = false;
        for (const std::string dev : {"1", "2"})
            if (sim_->state(dev).at("mac") == row.MacAddr) {
                EXPECT_EQ(sim_->state(dev).at("address"), row.IPAddr);
                found = true;
            }
        EXPECT_TRUE(found) << row.MacAddr;
    }
}

// Two operators commission disjoint devices from one folder at the same
// time: their scans take turns, their keys share the custody file, and
// every device ends with the key its record holds.
TEST_F(CommissioningLab, TwoRunsInOneFolderAtOnceKeepEveryKey)
{
    Start(4);
    MakePlan([](std::vector<PlanRow>& rows) {
        for (PlanRow& row : rows) {
            row.Encryption = "256";
            row.Key = "new";
        }
    });
    std::vector<std::string> first{Fleet, "configure", "--plan", "plan.csv", "--json"};
    std::vector<std::string> second = first;
    for (const std::string dev : {"1", "2"})
        first.push_back(sim_->state(dev).at("mac"));
    for (const std::string dev : {"3", "4"})
        second.push_back(sim_->state(dev).at("mac"));
    ProgramResult one;
    std::thread alongside([&] { one = RunProgram(first, dir_.Path()); });
    const ProgramResult two = RunProgram(second, dir_.Path());
    alongside.join();
    EXPECT_EQ(one.exitStatus, 0) << one.out << one.err;
    EXPECT_EQ(two.exitStatus, 0) << two.out << two.err;

    const std::map<std::string, std::string> keys = RecordedKeys(dir_.File("OVDsDev.OVDS"));
    for (const std::string dev : {"1", "2", "3", "4"}) {
        const auto state = sim_->state(dev);
        EXPECT_EQ(state.at("encryption"), "256") << "device " << dev;
        ASSERT_EQ(keys.count(state.at("mac")), 1u) << "device " << dev;
        EXPECT_EQ(keys.at(state.at("mac")), state.at("key")) << "device " << dev;
    }
    EXPECT_EQ(ReadWholeFile(dir_.File("OVDsDev.Pending")), "");
}

// A device that answers the scan from an address other than its own is
// doubtful: named, it refuses the run before anything is sent; with every
// row it fails alone while the others are configured.
TEST_F(CommissioningLab, ADoubtfulDeviceIsRefusedNamedAndLeftOutOtherwise)
{
    Start(2);
    const std::vector<PlanRow> rows = MakePlan();
    ASSERT_EQ(sim_->control("fault 2 discovery-wrong-source " + addresses_[9]).back(), "ok");
    const std::string doubtful = sim_->state("2").at("mac");

    const ProgramResult named = Run({"configure", "--plan", "plan.csv", doubtful});
    EXPECT_EQ(named.exitStatus, 2) << named.err;
    EXPECT_NE(named.err.find("is doubtful"), std::string::npos) << named.err;
    EXPECT_EQ(SentToDevices(), std::vector<std::string>());

    const ProgramResult all = Run({"configure", "--plan", "plan.csv", "--json"});
    EXPECT_EQ(all.exitStatus, 1) << all.err;
    for (const QJsonObject& record : Records(all.out)) {
        if (Text(record, "MacAddr") == doubtful) {
            EXPECT_EQ(Text(record, "Result"), "failed");
            EXPECT_NE(Text(record, "Reason").find("doubtful, not worked"), std::string::npos);
        } else {
            EXPECT_EQ(Text(record, "Result"), "done") << Text(record, "Reason");
        }
    }
    EXPECT_EQ(sim_->consoleCount("Change accepted"), 1) << sim_->console();
    EXPECT_EQ(sim_->state("2").at("address"), addresses_[0]);
}

TEST_F(CommissioningLab, ANamedDeviceIsTheOnlyOneConfigured)
{
    Start(3);
    const std::vector<PlanRow> rows = MakePlan();
    const std::string named = sim_->state("2").at("mac");
    const ProgramResult run = Run({"configure", "--plan", "plan.csv", named, "--json"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<QJsonObject> records = Records(run.out);
    ASSERT_EQ(records.size(), 1u) << run.out;
    EXPECT_EQ(Text(records[0], "MacAddr"), named);
    EXPECT_EQ(Text(records[0], "Result"), "done") << Text(records[0], "Reason");
    for (const std::string dev : {"1", "2", "3"}) {
        const auto state = sim_->state(dev);
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const PlanRow& r) { return r.MacAddr == state.at("mac"); });
        ASSERT_NE(row, rows.end());
        if (state.at("mac") == named) {
            EXPECT_EQ(state.at("address"), row->IPAddr);
            EXPECT_EQ(state.at("name"), row->DevName);
        } else {
            EXPECT_EQ(state.at("address"), addresses_[0]) << "device " << dev;
            EXPECT_NE(state.at("name"), row->DevName) << "device " << dev;
        }
    }
    EXPECT_EQ(sim_->consoleCount("Change accepted"), 1) << sim_->console();
}

TEST_F(CommissioningLab, ADryRunTellsEveryChangeAndSendsNothing)
{
    Start(2);
    // Nothing may leave for the devices: judged on the link itself, where
    // a Change or a command that matches no device shows as well.
    probe::PacketCapture discovery(probe::labVariable("LAB_WS_NS"),
                                   probe::labVariable("LAB_WS_LINK"), 10004);
    probe::PacketCapture commands(probe::labVariable("LAB_WS_NS"),
                                  probe::labVariable("LAB_WS_LINK"), 59999);
    ASSERT_TRUE(discovery.valid() && commands.valid());
    const std::string key(64, 'c');
    MakePlan([&](std::vector<PlanRow>& rows) {
        rows[0].Encryption = "256";
        rows[0].Key = key;
    });
    const ProgramResult run = Run({"configure", "--plan", "plan.csv", "--dry-run", "--csv"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("would change"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("IPAddr: " + addresses_[0] + " -> " + addresses_[1]), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("DevName: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Key: changes"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(key), std::string::npos);
    EXPECT_EQ(run.err.find(key), std::string::npos);
    const std::vector<probe::CapturedDatagram> sent = discovery.stop();
    EXPECT_FALSE(probe::containing(sent, "<PacketType>Request</PacketType>").empty())
        << "the capture saw not even the scan";
    EXPECT_TRUE(probe::containing(sent, "<PacketType>Change</PacketType>").empty());
    EXPECT_TRUE(probe::containing(sent, "<PacketType>ReBoot</PacketType>").empty());
    EXPECT_TRUE(commands.stop().empty()) << "a command went out";
    EXPECT_EQ(SentToDevices(), std::vector<std::string>());
    struct stat info {};
    EXPECT_NE(stat(dir_.File("OVDsDev.Pending").c_str(), &info), 0);
    EXPECT_NE(stat(dir_.File("OVDsDev.OVDS").c_str(), &info), 0) << "a dry run writes no record";
    const ProgramResult json = Run({"configure", "--plan", "plan.csv", "--dry-run", "--json"});
    for (const QJsonObject& record : Records(json.out))
        EXPECT_EQ(record["Tries"].toInt(), 0);
    const QJsonObject document = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_TRUE(document["format"].isDouble()) << json.out;
    EXPECT_EQ(document["format"].toInt(), 1) << json.out;
    const QJsonObject summary = document["summary"].toObject();
    EXPECT_EQ(summary["succeeded"].toInt(), 0) << json.out;
    for (const std::string dev : {"1", "2"}) {
        EXPECT_EQ(sim_->state(dev).at("address"), addresses_[0]);
        EXPECT_EQ(sim_->state(dev).at("encryption"), "off");
    }
}

}  // namespace
