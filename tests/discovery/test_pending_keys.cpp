// The pending-key file's text: what it keeps survives a reading, odd
// identities and the default key (an empty key) included, and a damaged
// text is refused whole.

#include <gtest/gtest.h>

#include <string>

#include "discovery/PendingKeys.h"

namespace {

// Fills only serial and MAC, the two fields these tests look entries up by.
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
    // A ".OVDS" ending is replaced by ".Pending"; a path without it gets ".Pending" appended.
    EXPECT_EQ(PendingKeys::PathBeside("./OVDsDev.OVDS"), "./OVDsDev.Pending");
    EXPECT_EQ(PendingKeys::PathBeside("/x/records"), "/x/records.Pending");
}

TEST(PendingKeys, KeysReadBackInTheirOrderWithTheDefaultKeyForOddIdentities)
{
    const DeviceRecord odd = Device("RV 1%\n", "");
    const DeviceRecord plain = Device("RV3000001", "02:52:56:30:00:01");
    PendingKeys keys;
    // The serial holds a space, a percent sign and a newline, and the MAC is empty. All of these
    // must survive Text and Read, and the repeated KeyB comes back only once, in its first place.
    keys.Put(odd, {KeyB, "", KeyA, KeyB});
    keys.Put(plain, {""});

    PendingKeys again;
    std::string why;
    ASSERT_TRUE(again.Read(keys.Text(), why)) << why;
    EXPECT_EQ(again.KeysOf(odd), (std::vector<std::string>{KeyB, "", KeyA}));
    EXPECT_EQ(again.KeysOf(plain), (std::vector<std::string>{""}));
    EXPECT_TRUE(again.Has(plain)) << "the default key alone is a key in custody";
    // The same serial with another MAC is a different device.
    EXPECT_FALSE(again.Has(Device("RV3000001", "02:52:56:30:00:02")));

    again.Remove(odd);
    again.Remove(plain);
    // Once every entry is removed, the text is empty.
    EXPECT_EQ(again.Text(), "") << "no entry left, no file";
}

TEST(PendingKeys, ADamagedTextIsRefusedWhole)
{
    // For each damaged text, Read must fail with a reason and keep no entry at all, not even the
    // lines before the damage.
    for (const std::string text : {std::string("garbage\n"),
                                   std::string("# relvanta pending keys 1\nRV1 02:00 %G1\n"),
                                   std::string("# relvanta pending keys 1\nRV1 02:00\n"),
                                   std::string("# relvanta pending keys 1\nRV1\n"),
                                   std::string("# relvanta pending keys 1\nRV1 02:00 ab%4\n")}) {
        PendingKeys keys;
        std::string why;
        EXPECT_FALSE(keys.Read(text, why)) << text;
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(keys.Empty());
    }
    PendingKeys none;
    std::string why;
    // Empty text is a valid file with no entries.
    EXPECT_TRUE(none.Read("", why));
    EXPECT_TRUE(none.Empty());
}

}  // namespace
