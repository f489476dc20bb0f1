// The pending-key file: what it keeps survives a reading, odd identities
// included; it is private to its user, replaced whole, and gone when empty.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "discovery/PendingKeys.h"
#include "support/TempDir.h"

namespace {

DeviceRecord Device(const std::string& serial, const std::string& mac)
{
    DeviceRecord d;
    d.SerialNum = serial;
    d.MacAddr = mac;
    return d;
}

const std::string KeyA = std::string(64, 'a');
const std::string KeyB = std::string(64, 'b');

TEST(PendingKeys, SitsBesideTheDeviceRecordFile)
{
    EXPECT_EQ(PendingKeys::PathBeside("./OVDsDev.OVDS"), "./OVDsDev.Pending");
    EXPECT_EQ(PendingKeys::PathBeside("/x/records"), "/x/records.Pending");
}

TEST(PendingKeys, KeysReadBackInTheirOrderForOddIdentities)
{
    TempWorkDir dir;
    const std::string path = dir.File("OVDsDev.Pending");
    const DeviceRecord odd = Device("RV 1%\n", "");
    const DeviceRecord plain = Device("RV3000001", "02:52:56:30:00:01");
    {
        PendingKeys keys(path);
        keys.Put(odd, {KeyB, "", KeyA, KeyB});
        keys.Put(plain, {KeyA});
        std::string why;
        ASSERT_TRUE(keys.Save(why)) << why;
    }
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    PendingKeys again(path);
    std::string why;
    ASSERT_TRUE(again.Load(why)) << why;
    EXPECT_EQ(again.KeysOf(odd), (std::vector<std::string>{KeyB, KeyA}));
    EXPECT_EQ(again.KeysOf(plain), (std::vector<std::string>{KeyA}));
    EXPECT_FALSE(again.Has(Device("RV3000001", "02:52:56:30:00:02")));

    again.Remove(odd);
    again.Remove(plain);
    ASSERT_TRUE(again.Save(why)) << why;
    EXPECT_NE(stat(path.c_str(), &info), 0) << "an empty set of pending keys leaves no file";
}

TEST(PendingKeys, ADamagedFileIsRefusedNotEmptied)
{
    TempWorkDir dir;
    const std::string path = dir.File("OVDsDev.Pending");
    for (const std::string text : {std::string("garbage\n"),
                                   std::string("# relvanta pending keys 1\nRV1 02:00 %G1\n"),
                                   std::string("# relvanta pending keys 1\nRV1 02:00\n")}) {
        WriteFile(path, text);
        PendingKeys keys(path);
        std::string why;
        EXPECT_FALSE(keys.Load(why)) << text;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(ReadWholeFile(path), text);
    }
    PendingKeys none(dir.File("absent"));
    std::string why;
    EXPECT_TRUE(none.Load(why));
    EXPECT_TRUE(none.Empty());
}

}  // namespace
