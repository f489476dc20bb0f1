// The records the fleet program writes for scripts: the same fields in
// every command, the numbers as JSON numbers, the exact texts of the
// devices, a summary that counts each result, and the jobs that fit the
// open-file limit.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string>
#include <vector>

#include "fleet/FleetRecords.h"
#include "fleet/FleetReporter.h"
#include "fleet/FleetRunner.h"

namespace {

// Builds a record with one fixed address and MAC, so only the name, the result and the doubtful
// flag vary. Tries, bytes and seconds are left unset; the CSV test below shows such a record
// printing them as 0, 0 and 0.000.
FleetRecord Record(const std::string& name, const std::string& result, bool doubtful = false)
{
    FleetRecord record;
    record.devName = name;
    record.ipAddr = "198.18.1.1";
    record.macAddr = "02:52:56:22:10:01";
    record.result = result;
    record.doubtful = doubtful;
    return record;
}

// This order is also the CSV header's column order. RecordCells turns every value into text, and
// seconds get three decimals, so 1.5 becomes "1.500".
TEST(FleetRecords, EveryRecordHasTheNineFieldsInOrder)
{
    EXPECT_EQ(RecordFields(),
              (std::vector<std::string>{"DevName", "IPAddr", "MacAddr", "Result", "Reason", "Tries",
                                        "File", "Bytes", "Seconds"}));
    FleetRecord record = Record("Lobby", "failed");
    record.reason = "no reply";
    record.tries = 3;
    record.file = "logs/025256221001.Log";
    record.bytes = 4096;
    record.seconds = 1.5;
    EXPECT_EQ(RecordCells(record),
              (std::vector<std::string>{"Lobby", "198.18.1.1", "02:52:56:22:10:01", "failed",
                                        "no reply", "3", "logs/025256221001.Log", "4096",
                                        "1.500"}));
}

// The summary's six counts are given in this order: devices, succeeded, failed, stopped, not
// started, doubtful.
struct SummaryCase {
    std::vector<FleetRecord> records;
    FleetSummary summary;
};

TEST(FleetRecords, TheSummaryCountsEachResult)
{
    // "unchanged" and "answered" count as succeeded. A "doubtful" result counts only as doubtful,
    // giving {2,1,0,0,0,1}. A failed record whose doubtful flag is set counts once as failed and
    // once as doubtful, giving {2,1,1,0,0,1}. An empty list counts zero everywhere.
    const SummaryCase cases[] = {
        {{}, {0, 0, 0, 0, 0, 0}},
        {{Record("a", "done"), Record("b", "unchanged"), Record("c", "failed")}, {3, 2, 1, 0, 0, 0}},
        {{Record("a", "stopped"), Record("b", "not started"), Record("c", "done")}, {3, 1, 0, 1, 1, 0}},
        {{Record("a", "answered"), Record("b", "doubtful")}, {2, 1, 0, 0, 0, 1}},
        {{Record("a", "failed", true), Record("b", "done")}, {2, 1, 1, 0, 0, 1}},
    };
    for (const SummaryCase& c : cases) {
        const FleetSummary s = SummaryOf(c.records);
        EXPECT_EQ(s.devices, c.summary.devices);
        EXPECT_EQ(s.succeeded, c.summary.succeeded);
        EXPECT_EQ(s.failed, c.summary.failed);
        EXPECT_EQ(s.stopped, c.summary.stopped);
        EXPECT_EQ(s.notStarted, c.summary.notStarted);
        EXPECT_EQ(s.doubtful, c.summary.doubtful);
    }
}

// The first name holds a line break, a double quote and an escape sequence, and the second holds a
// comma, so both take the quoting paths. The summary is built from the same two records.
FleetRecords TwoDevices()
{
    FleetRecords records;
    records.command = "reboot";
    records.sheet.columns = RecordFields();
    records.sheet.numbers = NumberFields();
    FleetRecord evil = Record("Evil\n\"name\"\x1b[2J", "done");
    evil.tries = 2;
    evil.bytes = 12;
    evil.seconds = 0.25;
    FleetRecord other = Record("Dock, east", "failed");
    other.reason = "Timeout Waiting Command Response!";
    records.sheet.rows = {RecordCells(evil), RecordCells(other)};
    records.summary = SummaryOf({evil, other});
    return records;
}

TEST(FleetRecords, JsonIsOneDocumentWithDevicesAndSummary)
{
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(RecordsJson(TwoDevices())), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonObject top = document.object();
    // QJsonObject::keys() returns the keys sorted, so this fixes which top-level keys exist, not
    // the order they were written in.
    EXPECT_EQ(top.keys(), (QStringList{"command", "devices", "format", "summary"}));
    EXPECT_TRUE(top["format"].isDouble());
    EXPECT_EQ(top["format"].toInt(), 1);
    EXPECT_EQ(top["command"].toString(), "reboot");
    const QJsonArray devices = top["devices"].toArray();
    ASSERT_EQ(devices.size(), 2);
    const QJsonObject evil = devices[0].toObject();
    // Each device object carries exactly the nine record fields, with no extras.
    EXPECT_EQ(evil.size(), 9);
    EXPECT_EQ(evil["DevName"].toString().toStdString(), "Evil\n\"name\"\x1b[2J");
    EXPECT_TRUE(evil["Tries"].isDouble());
    EXPECT_EQ(evil["Tries"].toInt(), 2);
    EXPECT_EQ(evil["Bytes"].toInt(), 12);
    EXPECT_DOUBLE_EQ(evil["Seconds"].toDouble(), 0.25);
    EXPECT_EQ(evil["Reason"].toString(), "");
    EXPECT_EQ(devices[1].toObject()["Reason"].toString(), "Timeout Waiting Command Response!");
    const QJsonObject summary = top["summary"].toObject();
    EXPECT_EQ(summary.size(), 6);
    EXPECT_EQ(summary["devices"].toInt(), 2);
    EXPECT_EQ(summary["succeeded"].toInt(), 1);
    EXPECT_EQ(summary["failed"].toInt(), 1);
    EXPECT_EQ(summary["stopped"].toInt(), 0);
    EXPECT_EQ(summary["not_started"].toInt(), 0);
    EXPECT_EQ(summary["doubtful"].toInt(), 0);
}

TEST(FleetRecords, CsvQuotesTheExactTextsAndTheSummaryIsOneLine)
{
    const FleetRecords records = TwoDevices();
    // A cell with a line break, a quote or a comma is wrapped in double quotes, and any inner
    // quote is doubled. The escape byte stays raw inside the quotes. Every line ends in CRLF, and
    // the unset tries and bytes print as 0.
    EXPECT_EQ(RecordsCsv(records),
              "DevName,IPAddr,MacAddr,Result,Reason,Tries,File,Bytes,Seconds\r\n"
              "\"Evil\n\"\"name\"\"\x1b[2J\",198.18.1.1,02:52:56:22:10:01,done,,2,,12,0.250\r\n"
              "\"Dock, east\",198.18.1.1,02:52:56:22:10:01,failed,"
              "Timeout Waiting Command Response!,0,,0,0.000\r\n");
    // The devices, succeeded and failed counts always appear. The lab test shows "0 failed", while
    // stopped, not started and doubtful appear here only because they are non-zero.
    EXPECT_EQ(SummaryLine("reboot", records.summary), "reboot: 2 devices, 1 succeeded, 1 failed");
    FleetSummary all{5, 1, 1, 1, 1, 1};
    EXPECT_EQ(SummaryLine("status", all),
              "status: 5 devices, 1 succeeded, 1 failed, 1 stopped, 1 not started, 1 doubtful");
}

struct LimitCase {
    int jobs;
    long limit;
    int fit;
};

TEST(FleetRecords, JobsAreCappedToTheOpenFileLimit)
{
    // The expected values fit keeping 32 descriptors back and allowing three per job, with at
    // least one job. For example, (1024-32)/3 = 330 and (64-32)/3 = 10. A limit of 10 still gives
    // 1, and a high limit leaves the requested count as it is.
    const LimitCase cases[] = {
        {8, 1024, 8},
        {1000, 1024, (1024 - 32) / 3},
        {1000, 1048576, 1000},
        {64, 64, 10},
        {8, 10, 1},
    };
    for (const LimitCase& c : cases)
        EXPECT_EQ(JobsWithinFileLimit(c.jobs, c.limit), c.fit) << c.jobs << " at " << c.limit;
}

TEST(FleetRecords, AVerboseEchoCarriesItsDeviceAndNoControlCharacter)
{
    std::FILE* echo = std::tmpfile();
    ASSERT_NE(echo, nullptr);
    {
        // The inner block ends the reporter's life before the file is rewound and read back.
        FleetReporter reporter(echo, "\"Lobby\" 198.18.1.1 02:52:56:22:10:01: ");
        reporter.SetResultText("<tag> ", "reply \x1b[2Jname\nforged");
    }
    std::rewind(echo);
    char buffer[256] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, echo);
    std::fclose(echo);
    // The device prefix leads the tag and the text on a single line. The escape byte and the line
    // break in the reply come out as the printable \x1b and \n, so no raw control byte and no
    // forged second line appear.
    EXPECT_EQ(std::string(buffer, n),
              "\"Lobby\" 198.18.1.1 02:52:56:22:10:01: <tag> reply \\x1b[2Jname\\nforged\n");
}

// Without a device to name, the machines' inner steps stay out of the echo
// and the program's own lines stay in.
TEST(FleetRecords, AVerboseEchoWithoutADeviceCarriesOnlyTheProgramsOwnLines)
{
    std::FILE* echo = std::tmpfile();
    ASSERT_NE(echo, nullptr);
    {
        // With no prefix, only the line that starts with "relvanta-fleet: " is written.
        // SetResultText, the tagged StLoLog line and ShowError write nothing here, though LastBox
        // still returns the box text.
        FleetReporter reporter(echo);
        reporter.SetResultText("<OVDsUtilDlg::LocateMethod()> ", "Entry!");
        reporter.StLoLog("<DeviceFileRead()> Invalid Read Length!");
        reporter.ShowError("<FleetStation::Scan()> ", "Scan Turn: held", "SCAN FAILED");
        reporter.StLoLog("relvanta-fleet: scan round 1: 3 new devices, 0 Responses dropped by the system");
        EXPECT_EQ(reporter.LastBox(), "Scan Turn: held") << "a box is kept all the same";
    }
    std::rewind(echo);
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, echo);
    std::fclose(echo);
    EXPECT_EQ(std::string(buffer, n),
              "relvanta-fleet: scan round 1: 3 new devices, 0 Responses dropped by the system\n");
}

}  // namespace
