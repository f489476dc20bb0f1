// The table of scanned devices: order, MAC look-up, copies out, readers with
// their own positions, and a reader walking while the scan thread appends.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "discovery/DeviceTable.h"

namespace {

// Builds a distinct device for n. For example, 1234 gives MAC "00:00:00:00:12:34" from n / 100 and
// n % 100.
DeviceRecord Device(int n)
{
    DeviceRecord device;
    device.PacketType = "Response";
    device.ProductName = "VODevUdadud";
    device.ProductType = "DoorLock";
    device.SerialNum = "SN" + std::to_string(n);
    device.MacAddr = "00:00:00:00:" + std::to_string(n / 100) + ":" + std::to_string(n % 100);
    device.IPAddr = "198.18.1." + std::to_string(n);
    return device;
}

// Walks a new reader from the first record to the end, so the order of appending shows.
std::vector<std::string> Serials(const DeviceTable& table)
{
    std::vector<std::string> serials;
    DeviceTable::Reader reader(table);
    while (auto device = reader.Next())
        serials.push_back(device->SerialNum);
    return serials;
}

TEST(DeviceTableTest, KeepsTheOrderOfAppending)
{
    DeviceTable table;
    for (int n : {3, 1, 2})
        table.Append(Device(n));
    EXPECT_EQ(table.Count(), 3u);
    EXPECT_EQ(Serials(table), (std::vector<std::string>{"SN3", "SN1", "SN2"}));
    EXPECT_EQ(table.At(1), Device(1));
    // An index past the end gives an empty optional and does not throw.
    EXPECT_FALSE(table.At(3).has_value());
}

TEST(DeviceTableTest, AppendAndAtWorkOnCopies)
{
    DeviceTable table;
    DeviceRecord device = Device(1);
    table.Append(device);
    // Changing the caller's object after Append leaves the table's record unchanged, and so does
    // changing the copy At returned.
    device.DevName = "changed after appending";
    std::optional<DeviceRecord> copy = table.At(0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->DevName, "");
    copy->DevName = "changed in the copy";
    EXPECT_EQ(table.At(0)->DevName, "");
}

TEST(DeviceTableTest, FindsAMacAddressByteForByte)
{
    DeviceTable table;
    DeviceRecord device = Device(1);
    device.MacAddr = "00:1a:2b:3c:4d:5e";
    table.Append(device);

    struct Case {
        const char* mac;
        bool known;
    };
    // Matching is exact: a different letter case, a trailing space, a prefix or an empty string
    // all miss.
    for (const Case& c : {Case{"00:1a:2b:3c:4d:5e", true}, Case{"00:1A:2B:3C:4D:5E", false},
                          Case{"00:1a:2b:3c:4d:5e ", false}, Case{"00:1a:2b:3c:4d", false},
                          Case{"", false}})
        EXPECT_EQ(table.HasMac(c.mac), c.known) << c.mac;
}

TEST(DeviceTableTest, EmptyRemovesEveryRecord)
{
    DeviceTable table;
    table.Append(Device(1));
    table.Append(Device(2));
    table.Empty();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_FALSE(table.At(0));
    EXPECT_FALSE(table.HasMac(Device(1).MacAddr));
    EXPECT_TRUE(Serials(table).empty());
}

TEST(DeviceTableTest, ReadersKeepTheirOwnPositions)
{
    DeviceTable table;
    for (int n = 1; n <= 3; ++n)
        table.Append(Device(n));
    DeviceTable::Reader first(table);
    DeviceTable::Reader second(table);
    EXPECT_EQ(first.Next()->SerialNum, "SN1");
    EXPECT_EQ(first.Next()->SerialNum, "SN2");
    EXPECT_EQ(second.Next()->SerialNum, "SN1");
    EXPECT_EQ(first.Next()->SerialNum, "SN3");
    EXPECT_FALSE(first.Next());
    EXPECT_EQ(second.Next()->SerialNum, "SN2");
}

TEST(DeviceTableTest, AReaderThatReachedTheEndSeesRecordsAppendedLater)
{
    DeviceTable table;
    table.Append(Device(1));
    DeviceTable::Reader reader(table);
    EXPECT_TRUE(reader.Next());
    EXPECT_FALSE(reader.Next());
    table.Append(Device(2));
    // A reader at the end keeps its position, so a later Append gives it the next record.
    EXPECT_EQ(reader.Next()->SerialNum, "SN2");
}

// The scan thread appends while the window's thread reads: every record a
// reader gets is whole and in its place.
TEST(DeviceTableTest, ReadersSeeWholeRecordsWhileTheScanAppends)
{
    constexpr int Devices = 2000;
    DeviceTable table;
    std::atomic<bool> done{false};
    std::thread scan([&] {
        for (int n = 0; n < Devices; ++n)
            table.Append(Device(n));
        done = true;
    });

    int seen = 0;
    bool whole = true;
    DeviceTable::Reader reader(table);
    while (seen < Devices) {
        if (auto device = reader.Next()) {
            // Each record is compared whole against Device(seen), so a torn record or one out of
            // order fails the check.
            whole = whole && *device == Device(seen);
            ++seen;
        } else if (done && table.Count() == static_cast<std::size_t>(seen)) {
            break;
        }
        // HasMac is called while appends go on, so the look-up runs at the same time as the scan
        // thread's writes.
        whole = whole && !table.HasMac("never appended");
    }
    scan.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(seen, Devices);
    EXPECT_EQ(table.Count(), static_cast<std::size_t>(Devices));
}

}  // namespace
