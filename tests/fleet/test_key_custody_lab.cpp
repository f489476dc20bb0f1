// Pending keys settled by the next command, against the simulator: the
// default device key is a key like any other, only an encrypted answer
// proves a key (a host that answers plainly with a device's identity, alone
// or beside it, erases nothing), and keys are settled before a run is
// refused for a key it seems to lack.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/PendingKeys.h"
#include "support/KeyFileWriter.h"
#include "support/ProgramRun.h"
#include "support/RecordedKeys.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

const std::string OldKey(64, '5');
const std::string NewKey(64, '7');
const std::string Serial = "RV3300001";
const std::string Mac = "02:52:56:33:00:01";

class KeyCustodyLab : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        addresses_ = probe::labAddresses();
    }

    // The keys in custody for the device, as the file holds them.
    std::vector<std::string> Pending()
    {
        PendingKeys keys;
        std::string why;
        EXPECT_TRUE(keys.Read(ReadWholeFile(dir_.File("OVDsDev.Pending")), why)) << why;
        DeviceRecord device;
        device.SerialNum = Serial;
        device.MacAddr = Mac;
        return keys.KeysOf(device);
    }
    void HoldPending(const std::vector<std::string>& keys)
    {
        DeviceRecord device;
        device.SerialNum = Serial;
        device.MacAddr = Mac;
        PendingKeys pending;
        pending.Put(device, keys);
        WriteFile(dir_.File("OVDsDev.Pending"), pending.Text());
        ::chmod(dir_.File("OVDsDev.Pending").c_str(), 0600);
    }
    ProgramResult Fleet(std::vector<std::string> words)
    {
        words.insert(words.begin(), RV_FLEET_PROGRAM);
        return RunProgram(words, dir_.Path());
    }

    std::vector<std::string> addresses_;
    TempWorkDir dir_;
};

// A configure whose Change never reached a device on the default key left
// the new key and the default key in custody.  A status while the device
// does not answer changes nothing; once it answers, it is worked under the
// default key and its custody ends.
TEST_F(KeyCustodyLab, TheDefaultKeyIsKeptInCustodyAndGivenBack)
{
    probe::SimProcess sim({"--addresses", addresses_[0], "--set", "1:serial=" + Serial, "--set",
                           "1:mac=" + Mac, "--set", "1:encryption=256", "--set",
                           "1:key=" + TestDefaultKey, "--seed", "5"});
    ASSERT_TRUE(sim.ready()) << sim.console();
    WriteDefaultKeyFile(TestDefaultKey);
    WriteRecordFile(dir_.File("OVDsDev.OVDS"), {{Serial, Mac, "256", ""}});
    HoldPending({NewKey, ""});

    ASSERT_EQ(sim.control("fault 1 silent-status").back(), "ok");
    const ProgramResult away = Fleet({"status", "--all", "--retries", "0"});
    EXPECT_EQ(away.exitStatus, 1) << away.err;
    EXPECT_EQ(RecordedKeys(dir_.File("OVDsDev.OVDS")).at(Mac), "");
    EXPECT_EQ(Pending(), (std::vector<std::string>{NewKey, ""}));

    ASSERT_EQ(sim.control("fault 1 clear").back(), "ok");
    const ProgramResult back = Fleet({"status", "--all"});
    EXPECT_EQ(back.exitStatus, 0) << back.err;
    EXPECT_EQ(RecordedKeys(dir_.File("OVDsDev.OVDS")).at(Mac), "");
    EXPECT_EQ(ReadWholeFile(dir_.File("OVDsDev.Pending")), "");
    EXPECT_NE(back.err.find("settled"), std::string::npos) << back.err;
}

// A device whose new key is pending is away; a host answers the scan with
// its serial number and MAC address and no encryption, alone or beside the
// device.  Its plain answers prove no key: the keys stay in custody and the
// record as it was.
TEST_F(KeyCustodyLab, APlainAnswerWithADevicesIdentityErasesNoKey)
{
    for (const bool besideTheDevice : {false, true}) {
        SCOPED_TRACE(besideTheDevice ? "beside the device" : "alone");
        std::vector<std::string> arguments{"--addresses", addresses_[0] + " " + addresses_[1],
                                           "--seed", "6"};
        for (const std::string dev : {"1", "2"})
            for (const std::string setting : {"serial=" + Serial, "mac=" + Mac})
                arguments.insert(arguments.end(), {"--set", dev + ":" + setting});
        arguments.insert(arguments.end(), {"--set", "1:encryption=off", "--set",
                                           "2:encryption=256", "--set", "2:key=" + NewKey});
        probe::SimProcess sim(arguments);
        ASSERT_TRUE(sim.ready()) << sim.console();
        if (!besideTheDevice)
            ASSERT_EQ(sim.control("fault 2 silent-discovery").back(), "ok");
        WriteRecordFile(dir_.File("OVDsDev.OVDS"), {{Serial, Mac, "256", OldKey}});
        HoldPending({NewKey, OldKey});

        const ProgramResult run = Fleet({"status", "--all", "--retries", "0"});
        EXPECT_EQ(Pending(), (std::vector<std::string>{NewKey, OldKey})) << run.err;
        EXPECT_EQ(RecordedKeys(dir_.File("OVDsDev.OVDS")).at(Mac), OldKey);
        EXPECT_EQ(run.err.find(NewKey), std::string::npos);
        EXPECT_EQ(run.out.find(NewKey), std::string::npos);
    }
}

// A device heard twice, at its old address (where nothing answers now) and
// at its new one, is one device: its new key, proven at the new address,
// is the key its record keeps.
TEST_F(KeyCustodyLab, ADeviceHeardTwiceKeepsTheKeyItProvedAtEitherAddress)
{
    std::vector<std::string> arguments{"--addresses", addresses_[0] + " " + addresses_[1],
                                       "--seed", "8"};
    for (const std::string dev : {"1", "2"})
        for (const std::string setting :
             {"serial=" + Serial, "mac=" + Mac, std::string("encryption=256"), "key=" + NewKey})
            arguments.insert(arguments.end(), {"--set", dev + ":" + setting});
    probe::SimProcess sim(arguments);
    ASSERT_TRUE(sim.ready()) << sim.console();
    ASSERT_EQ(sim.control("fault 1 silent-status").back(), "ok");
    WriteRecordFile(dir_.File("OVDsDev.OVDS"), {{Serial, Mac, "256", OldKey}});
    HoldPending({NewKey, OldKey});

    const ProgramResult run = Fleet({"status", "--all", "--force", "--retries", "0"});
    EXPECT_EQ(RecordedKeys(dir_.File("OVDsDev.OVDS")).at(Mac), NewKey) << run.err;
    EXPECT_EQ(ReadWholeFile(dir_.File("OVDsDev.Pending")), "") << run.err;
}

// A run killed after factory devices took encryption and their new keys:
// their records hold no key and there is no default key file, yet the next
// command settles the pending keys before it asks which key a device has.
TEST_F(KeyCustodyLab, TheNextCommandSettlesBeforeItRefusesForAMissingKey)
{
    probe::SimProcess sim({"--addresses", addresses_[0], "--set", "1:serial=" + Serial, "--set",
                           "1:mac=" + Mac, "--set", "1:encryption=256", "--set", "1:key=" + NewKey,
                           "--seed", "7"});
    ASSERT_TRUE(sim.ready()) << sim.console();
    WriteRecordFile(dir_.File("OVDsDev.OVDS"), {{Serial, Mac, "off", ""}});
    HoldPending({NewKey, ""});

    const ProgramResult run = Fleet({"status", "--all"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(RecordedKeys(dir_.File("OVDsDev.OVDS")).at(Mac), NewKey);
    EXPECT_EQ(ReadWholeFile(dir_.File("OVDsDev.Pending")), "");
}

}  // namespace
