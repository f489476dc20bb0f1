// Key custody on the disk: the default key (an empty record key) is held
// and given back like any other, a device's record holds its proven key on
// the disk before the pending entry it replaces goes, and programs working
// one folder at once keep every key.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "discovery/DeviceFile.h"
#include "discovery/KeyCustody.h"
#include "discovery/PendingKeys.h"
#include "support/RecordingCustodyFiles.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace {

const std::string KeyA = std::string(64, 'a');
const std::string KeyB = std::string(64, 'b');

// Builds a record that differs per n in name, serial, MAC and IP, with Encryption "256". For n=1
// the MAC is "02:52:56:30:10:11" and the serial "RV3010001". n/100 stays 0 below 100 and 10+n%90
// differs for each n below 90, so the 48 devices of the concurrency test all get distinct MACs.
DeviceRecord Device(int n)
{
    DeviceRecord d;
    d.DevName = "Door " + std::to_string(n);
    d.SerialNum = "RV30" + std::to_string(10000 + n);
    d.MacAddr = "02:52:56:30:" + std::to_string(10 + n / 100) + ":" + std::to_string(10 + n % 90);
    d.IPAddr = "198.18.1." + std::to_string(n);
    d.Encryption = "256";
    return d;
}

class KeyCustodyTest : public ::testing::Test {
protected:
    // Reads OVDsDev.Pending afresh from the folder and parses it, so every check sees what reached
    // the disk and not what custody_ holds in memory. A file that fails to parse fails the test
    // through the EXPECT, but KeysOf is still returned.
    std::vector<std::string> PendingOf(const DeviceRecord& device)
    {
        PendingKeys keys;
        std::string why;
        EXPECT_TRUE(keys.Read(ReadWholeFile(dir_.File("OVDsDev.Pending")), why)) << why;
        return keys.KeysOf(device);
    }
    // Opens a second DeviceFile on the same path and asks a KeyCustody built over it, so the key
    // comes from the record file itself and not from records_.
    std::string RecordedKey(const DeviceRecord& device)
    {
        DeviceFile again(reporter_, dir_.File("OVDsDev.OVDS"));
        return KeyCustody(again).RecordedKey(device);
    }

    // Members are built in declaration order: dir_ and reporter_ must exist before records_ uses
    // them, and custody_ comes last because it takes both records_ and files_.
    TempWorkDir dir_;
    RecordingReporter reporter_;
    DeviceFile records_{reporter_, dir_.File("OVDsDev.OVDS")};
    // Journals every file step of custody_ as a "what" and a "text", and can be made to fail the
    // record write through failRecord.
    RecordingCustodyFiles files_;
    KeyCustody custody_{records_, files_};
};

TEST_F(KeyCustodyTest, TheDefaultKeyIsHeldAndGivenBackLikeAnyOther)
{
    // A device on the factory default: recorded without a key.
    const DeviceRecord device = Device(1);
    ASSERT_EQ(records_.DeviceFileLookup(device), 0);
    records_.Reset();

    std::string why;
    ASSERT_TRUE(custody_.Hold({{device, {KeyA}}}, why)) << why;
    // The pending list puts the newly held key first and then the device's current record key,
    // here the empty default key, so either key stays on the disk until the device proves which
    // one it answers to.
    EXPECT_EQ(PendingOf(device), (std::vector<std::string>{KeyA, ""}));

    // The new key never reached it: it answers under the default key.
    ASSERT_TRUE(custody_.Settle(device, "", why)) << why;
    EXPECT_EQ(RecordedKey(device), "");
    EXPECT_FALSE(PendingKeys().Has(device));
    EXPECT_EQ(ReadWholeFile(dir_.File("OVDsDev.Pending")), "") << "the last entry went";
}

TEST_F(KeyCustodyTest, TheRecordHoldsTheKeyOnTheDiskBeforeItsPendingEntryGoes)
{
    const DeviceRecord settled = Device(1);
    const DeviceRecord other = Device(2);
    std::string why;
    // Two devices go into custody in one call, then the journal is cleared so that only Settle's
    // steps are left to check.
    ASSERT_TRUE(custody_.Hold({{settled, {KeyA}}, {other, {KeyB}}}, why)) << why;
    files_.steps.clear();

    ASSERT_TRUE(custody_.Settle(settled, KeyA, why)) << why;
    // Find gives a step's index, and a negative value when there is no such step. The record write
    // must come before the pending file is replaced, so that an interruption between the two still
    // leaves KeyA on the disk somewhere.
    const int record = files_.Find("record " + settled.MacAddr + " " + KeyA);
    const int replace = files_.Find("replace OVDsDev.Pending");
    ASSERT_GE(record, 0);
    ASSERT_GE(replace, 0);
    EXPECT_LT(record, replace) << "the entry went before the record was on the disk";
    // The replacement pending text has lost the settled device's entry but still holds the other
    // device's entry.
    EXPECT_EQ(files_.steps[replace].text.find(settled.SerialNum), std::string::npos);
    EXPECT_NE(files_.steps[replace].text.find(other.SerialNum), std::string::npos);
    // The whole read, change and write under one lock.
    EXPECT_EQ(files_.Find("lock"), 0);
    EXPECT_EQ(files_.steps.back().what, "unlock");
    EXPECT_EQ(RecordedKey(settled), KeyA);
    EXPECT_EQ(PendingOf(other), (std::vector<std::string>{KeyB, ""}));
}

TEST_F(KeyCustodyTest, ARecordThatCannotBeWrittenKeepsEveryKeyPending)
{
    const DeviceRecord device = Device(1);
    std::string why;
    ASSERT_TRUE(custody_.Hold({{device, {KeyA}}}, why)) << why;
    // With the record write failing, Settle returns false and must leave the pending entry exactly
    // as Hold wrote it.
    files_.failRecord = true;
    EXPECT_FALSE(custody_.Settle(device, KeyA, why));
    EXPECT_EQ(PendingOf(device), (std::vector<std::string>{KeyA, ""}));
}

TEST_F(KeyCustodyTest, KeysHeldAgainJoinThoseAlreadyPendingAndTheRecordsOwn)
{
    const DeviceRecord device = Device(1);
    std::string why;
    // The record already holds KeyB before any Hold. After the two Holds the list reads newest
    // first: third, then KeyA, then the record's own KeyB last.
    ASSERT_TRUE(files_.WriteRecordKey(records_, device, KeyB, why)) << why;
    ASSERT_TRUE(custody_.Hold({{device, {KeyA}}}, why)) << why;
    const std::string third(64, 'c');
    ASSERT_TRUE(custody_.Hold({{device, {third}}}, why)) << why;
    EXPECT_EQ(PendingOf(device), (std::vector<std::string>{third, KeyA, KeyB}));

    struct stat info {};
    ASSERT_EQ(stat(dir_.File("OVDsDev.Pending").c_str(), &info), 0);
    // The pending file holds keys, so it must be readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(KeyCustodyTest, ADamagedPendingFileIsNeitherReplacedNorSettled)
{
    // This is a header followed by an entry line with too few fields, the same text the
    // pending-key tests refuse. Hold must fail and name the file. Settle must fail as well, and
    // the file must stay byte for byte.
    const std::string damaged = "# relvanta pending keys 1\nRV1 02:00\n";
    WriteFile(dir_.File("OVDsDev.Pending"), damaged);
    std::string why;
    EXPECT_FALSE(custody_.Hold({{Device(1), {KeyA}}}, why));
    EXPECT_NE(why.find("OVDsDev.Pending"), std::string::npos) << why;
    EXPECT_FALSE(custody_.Settle(Device(1), KeyA, why));
    EXPECT_EQ(ReadWholeFile(dir_.File("OVDsDev.Pending")), damaged);
    EXPECT_EQ(RecordedKey(Device(1)), "") << "nothing is settled past a file it cannot read";
}

// Several programs in one folder, each taking keys into custody for
// devices of its own and settling every other one, one change at a time.
TEST_F(KeyCustodyTest, ProgramsWorkingOneFolderAtOnceKeepEveryKey)
{
    // Program p handles devices p*12+1 to p*12+12, so the 4 programs cover 1 to 48 without
    // overlap; program 2 with i=3 handles device 28.
    constexpr int Programs = 4;
    constexpr int DevicesEach = 12;
    // The key is 64 zeros with n's decimal digits over the last places. For n=28 that is 62 zeros
    // followed by "28", one distinct key per device.
    auto keyOf = [](int n) {
        std::string key(64, '0');
        const std::string digits = std::to_string(n);
        key.replace(64 - digits.size(), digits.size(), digits);
        return key;
    };
    std::vector<pid_t> children;
    for (int program = 0; program < Programs; ++program) {
        // Each child builds its own reporter, DeviceFile and KeyCustody, so the processes share
        // only the files in the folder.
        const pid_t child = fork();
        if (child == 0) {
            RecordingReporter reporter;
            DeviceFile records(reporter, dir_.File("OVDsDev.OVDS"));
            KeyCustody custody(records);
            bool all = true;
            for (int i = 0; i < DevicesEach; ++i) {
                const int n = program * DevicesEach + i + 1;
                std::string why;
                // The call is placed before "&& all" so that it still runs after an earlier
                // failure.
                all = custody.Hold({{Device(n), {keyOf(n)}}}, why) && all;
                if (n % 2 == 0)
                    all = custody.Settle(Device(n), keyOf(n), why) && all;
            }
            // _exit ends the child without running atexit handlers or flushing stdio buffers
            // copied from the parent. The status is 0 only if every Hold and Settle in the child
            // succeeded.
            _exit(all ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Even devices must end with their key recorded and no pending entry, and odd ones with their
    // key and the default key still pending. A lost update of the shared file by any program would
    // show up here.
    for (int n = 1; n <= Programs * DevicesEach; ++n) {
        if (n % 2 == 0) {
            EXPECT_EQ(RecordedKey(Device(n)), keyOf(n)) << "device " << n;
            EXPECT_TRUE(PendingOf(Device(n)).empty()) << "device " << n;
        } else {
            EXPECT_EQ(PendingOf(Device(n)), (std::vector<std::string>{keyOf(n), ""}))
                << "device " << n;
        }
    }
}

}  // namespace
