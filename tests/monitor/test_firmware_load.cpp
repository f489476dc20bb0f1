// The firmware load against a device's firmware port played by the test on
// the lab's loopback: the file checks, the chunks and their figures, the
// records sent and left out, read failures, the connect and send time-outs,
// and a peer that reads slowly, so sends are refused or taken only in part.
// The load is driven tick by tick through a fake monitor, with real sockets.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/Reporter.h"
#include "monitor/FirmwareLoad.h"
#include "platform/System.h"
#include "support/FakeFirmwareMonitor.h"
#include "support/HexImage.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/StreamPeer.h"
#include "support/TempDir.h"

namespace {

const std::string Device = "127.0.0.1";
constexpr int MaxTicks = 20000;

void WriteFile(const std::string& path, const std::string& content)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

class FirmwareLoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!probe::inLab())
            GTEST_SKIP() << "opens sockets: runs only inside lab/lab.sh";
        // Each reading of the clock is 7 seconds after the one before.
        SetLocalTimeSource([this] {
            LocalTime now;
            now.epochSeconds = 1000 + 7 * clockReads++;
            return now;
        });
        monitor.Attach(load);
    }
    void TearDown() override { SetLocalTimeSource({}); }

    // The operator picks the file (written with this content) and the
    // button is pressed; true when the firmware command was issued.
    bool Press(const std::string& name, const std::string& content)
    {
        path = dir.File(name);
        WriteFile(path, content);
        op.AnswerFileBoxes({path});
        load.OnFirmwareLoad();
        return !monitor.Commands().empty();
    }

    // The device answered the firmware command: the load runs until the
    // monitor closes, the peer taking its turn between ticks.
    bool Run(StreamPeer& peer, const std::function<void()>& between = {})
    {
        load.StartFirmwareConnection();
        return monitor.RunUntil([&] { return monitor.Closed(); }, MaxTicks, [&] {
            if (between)
                between();
            else
                peer.Pump();
        });
    }

    bool ReportedInOrder(const std::vector<std::string>& texts) const
    {
        const std::vector<std::string> all = monitor.ReportTexts();
        std::size_t at = 0;
        for (const std::string& text : all)
            if (at < texts.size() && text == texts[at])
                ++at;
        return at == texts.size();
    }

    TempWorkDir dir;
    ScriptedOperator op;
    RecordingReporter reporter;
    FakeFirmwareMonitor monitor{Device};
    FirmwareLoad load{monitor, reporter};
    std::string path;
    int clockReads = 0;
};

TEST_F(FirmwareLoadTest, ThreeRecordsAndTheEndGoInOneChunk)
{
    StreamPeer peer(Device, FirmwareLoad::FirmwarePort);
    ASSERT_TRUE(peer.Valid());
    const std::string file = heximage::DataRecords(3);
    ASSERT_TRUE(Press("three.hex", file));

    ASSERT_EQ(op.FileBoxes().size(), 1u);
    EXPECT_EQ(op.FileBoxes()[0].caption, "Open Input <Hex> File");
    EXPECT_EQ(op.FileBoxes()[0].filter, "Intel Hex <*.Hex>|*.Hex|All Files <*.*>|*.*||");
    EXPECT_EQ(op.FileBoxes()[0].initialName, "./RUViRiduz.Hex");
    EXPECT_EQ(monitor.Cancels(), 1);
    EXPECT_EQ(monitor.Reports().at(0).text,
              "Input File " + path + ", HANDLE=" + std::to_string(load.Reader().InputFileHandle()) + "!");
    EXPECT_EQ(monitor.Commands().at(0).kind, 20);
    EXPECT_EQ(monitor.Commands().at(0).tag, "<CMonitorDlg::OnFirmwareLoad()> ");
    EXPECT_EQ(monitor.Commands().at(0).text, "Firmware Load!");

    std::vector<std::size_t> bursts;
    ASSERT_TRUE(Run(peer, [&] {
        const std::size_t before = peer.Received().size();
        peer.Pump();
        if (peer.Received().size() > before)
            bursts.push_back(peer.Received().size() - before);
    }));
    EXPECT_TRUE(heximage::SameStream(peer.Received(), heximage::SentStream(file)));
    EXPECT_EQ(bursts, std::vector<std::size_t>{144});
    EXPECT_TRUE(monitor.Reported("Load Offset=0x0000, Total=144, Time=7 Seconds!"));
    ASSERT_TRUE(monitor.FirmwareUpdated());
    EXPECT_EQ(monitor.LoadFigures().lastOffset, 0u);
    EXPECT_EQ(monitor.LoadFigures().totalSent, 144);
    EXPECT_EQ(monitor.LoadFigures().seconds, 7);
    EXPECT_FALSE(load.Reader().InputFileOpen());
    EXPECT_TRUE(monitor.Boxes().empty());
}

TEST_F(FirmwareLoadTest, ThirtyRecordsGoInChunksOf880And452Bytes)
{
    StreamPeer peer(Device, FirmwareLoad::FirmwarePort);
    const std::string file = heximage::DataRecords(30);
    ASSERT_TRUE(Press("thirty.hex", file));
    std::vector<std::size_t> bursts;
    ASSERT_TRUE(Run(peer, [&] {
        const std::size_t before = peer.Received().size();
        peer.Pump();
        if (peer.Received().size() > before)
            bursts.push_back(peer.Received().size() - before);
    }));
    EXPECT_TRUE(heximage::SameStream(peer.Received(), heximage::SentStream(file)));
    EXPECT_EQ(bursts, (std::vector<std::size_t>{880, 452}));
    EXPECT_TRUE(ReportedInOrder({"Sent Load Offset=0x0140 From " + path + " Ok!",
                                 "Load Offset=0x0140, Total=1332, Time=7 Seconds!"}));
    EXPECT_EQ(monitor.LoadFigures().lastOffset, 0x0140u);
    EXPECT_EQ(monitor.LoadFigures().totalSent, 1332);
}

TEST_F(FirmwareLoadTest, RecordsArriveUpperCaseWithLineFeedsStartAddressesLeftOutNothingAfterTheEnd)
{
    StreamPeer peer(Device, FirmwareLoad::FirmwarePort);
    const std::string body = simtest::hexRecord(2, 0, {0x10, 0x00}) + "\n" + simtest::hexRecord(4, 0, {0, 1}) + "\n" +
                             simtest::hexRecord(3, 0, {0, 0, 0x12, 0x34}) + "\n" + heximage::DataRecords(40);
    std::string file = heximage::LowerCase(heximage::WithCarriageReturns(body));
    file.insert(file.size() - 14, "\r\n\r\n");  // blank lines before the last data record
    file += simtest::hexRecord(5, 0, {0, 0, 1, 0}) + "\r\n:ZZ damaged after the end\r\n";
    ASSERT_TRUE(Press("mixed.Hex", file));
    ASSERT_TRUE(Run(peer));

    const std::string received = peer.Received();
    EXPECT_TRUE(heximage::SameStream(received, heximage::SentStream(body)));
    EXPECT_EQ(received.find('\r'), std::string::npos);
    EXPECT_EQ(received.find(":04000003"), std::string::npos) << "start segment address left out";
    EXPECT_EQ(received.rfind(":020000021000EC\n", 0), 0u) << "extended segment address sent first";
    EXPECT_NE(received.find(":020000040001F9\n"), std::string::npos) << "extended linear address sent";
    EXPECT_TRUE(monitor.FirmwareUpdated());
    EXPECT_TRUE(monitor.Boxes().empty()) << "records after the end-of-file record are never read";
}

TEST_F(FirmwareLoadTest, DamagedRecordInTheMiddleStopsTheLoad)
{
    StreamPeer peer(Device, FirmwareLoad::FirmwarePort);
    std::string file = heximage::DataRecords(60);
    const std::size_t damaged = 44 * 45 + 20;  // inside the 46th record, in the third chunk
    file[damaged] = 'x';
    ASSERT_TRUE(Press("damaged.hex", file));
    ASSERT_TRUE(Run(peer));

    EXPECT_TRUE(ReportedInOrder({"Invalid Hex Data!", "Invalid Hex Data!", "Read Firmware .HEX Record Failed!"}));
    ASSERT_EQ(monitor.Boxes().size(), 1u);
    EXPECT_EQ(monitor.Boxes()[0].text, "Read Firmware .HEX Record Failed!");
    EXPECT_EQ(monitor.Boxes()[0].caption, "READ HEX RECORD FAIL!");
    EXPECT_EQ(monitor.Boxes()[0].flags, 0x10u);
    EXPECT_FALSE(monitor.FirmwareUpdated());
    EXPECT_FALSE(load.Reader().InputFileOpen());
    EXPECT_TRUE(heximage::SameStream(peer.Received(), heximage::SentStream(heximage::DataRecords(40)).substr(0, 40 * 44)))
        << "the two chunks before the damaged one, whole lines only";
}

TEST_F(FirmwareLoadTest, FileWithoutAnEndRecordFailsAtItsEnd)
{
    StreamPeer peer(Device, FirmwareLoad::FirmwarePort);
    std::string file = heximage::DataRecords(5);
    file.resize(file.size() - 12);  // no end-of-file record
    ASSERT_TRUE(Press("noend.hex", file));
    ASSERT_TRUE(Run(peer));
    const std::vector<std::string> texts = monitor.ReportTexts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()),
              (std::vector<std::string>{"Unexpected End Of File!", "Failed To Find Record Mark!",
                                        "Read Firmware .HEX Record Failed!"}));
    EXPECT_EQ(monitor.Boxes().at(0).caption, "READ HEX RECORD FAIL!");
    EXPECT_FALSE(monitor.FirmwareUpdated());
    EXPECT_TRUE(peer.Received().empty()) << "the only chunk never ended";
}

TEST_F(FirmwareLoadTest, FilesThatCannotBeUsedQueueNothing)
{
    struct Case {
        const char* what;
        std::string name;
        bool create;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"not a HEX name", "firmware.txt", true, "Input File Not HEX!"},
        {"missing", "missing.hex", false, "Open Input File Fail INVALID_HANDLE_VALUE, ErrorCode=0x00000002!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFirmwareMonitor fresh(Device);
        FirmwareLoad freshLoad(fresh, reporter);
        fresh.Attach(freshLoad);
        const std::string file = dir.File(c.name);
        if (c.create)
            WriteFile(file, heximage::DataRecords(3));
        op.AnswerFileBoxes({file});
        freshLoad.OnFirmwareLoad();
        EXPECT_EQ(fresh.ReportTexts(), std::vector<std::string>{c.report});
        ASSERT_EQ(fresh.Boxes().size(), 1u);
        EXPECT_EQ(fresh.Boxes()[0].tag, "<CMonitorDlg::OnFirmwareLoad()> ");
        EXPECT_EQ(fresh.Boxes()[0].text, "Input HEX Fail Failed!");
        EXPECT_EQ(fresh.Boxes()[0].caption, "INPUT HEX FILE FAILED!");
        EXPECT_TRUE(fresh.Commands().empty());
        EXPECT_FALSE(freshLoad.Reader().InputFileOpen()) << "the file is closed again at once";
    }
}

TEST_F(FirmwareLoadTest, ConnectThatCannotStartEndsTheLoadAtOnce)
{
    FakeFirmwareMonitor nowhere("");  // no address to connect to
    FirmwareLoad nowhereLoad(nowhere, reporter);
    nowhere.Attach(nowhereLoad);
    path = dir.File("three.hex");
    WriteFile(path, heximage::DataRecords(3));
    op.AnswerFileBoxes({path});
    nowhereLoad.OnFirmwareLoad();
    nowhereLoad.StartFirmwareConnection();
    EXPECT_EQ(nowhere.TcpPhase(), TcpPhases::Closing);
    EXPECT_TRUE(nowhere.Reported("TCP Connect FAILED=10022!"));
    EXPECT_EQ(reporter.Calls(RecordingReporter::Kind::ShowSocketError),
              std::vector<ReportCall>{ReportCall::SocketError("<OVDsUtilDlg::FirmwareLoadSock()> ",
                                                              "TCP Connect FAILED! ", "TCP CONNECT FAILED!", 10022)});
    nowhere.Tick();
    EXPECT_TRUE(nowhere.Closed());
    EXPECT_FALSE(nowhereLoad.Reader().InputFileOpen());
    EXPECT_FALSE(nowhere.FirmwareUpdated());
}

TEST_F(FirmwareLoadTest, DeviceDroppingTheConnectionFailsTheNextSend)
{
    StreamPeer peer(Device, FirmwareLoad::FirmwarePort);
    ASSERT_TRUE(Press("big.hex", heximage::DataRecords(200)));
    ASSERT_TRUE(Run(peer, [&] {
        peer.Pump();
        if (peer.Received().size() >= 880)
            peer.Reset();
    }));
    const std::vector<ReportCall> boxes = reporter.Calls(RecordingReporter::Kind::ShowSocketError);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].tag, "<CMonitorDlg::TCPSocketSend()> ");
    EXPECT_EQ(boxes[0].text, "TCP Socket Send Fail! ");
    EXPECT_EQ(boxes[0].caption, "TCP SOCKET SEND FAIL");
    EXPECT_NE(boxes[0].code, 0);
    EXPECT_TRUE(monitor.Reported("TCP Socket Send Fail Code=" + std::to_string(boxes[0].code) + "!"));
    EXPECT_FALSE(monitor.FirmwareUpdated());
    EXPECT_FALSE(load.Reader().InputFileOpen());
}

TEST_F(FirmwareLoadTest, CancelledFileBoxDoesNothing)
{
    op.AnswerFileBoxes({std::nullopt});
    load.OnFirmwareLoad();
    EXPECT_EQ(monitor.Cancels(), 1) << "a log retrieval in progress ends first";
    EXPECT_TRUE(monitor.Reports().empty());
    EXPECT_TRUE(monitor.Boxes().empty());
    EXPECT_TRUE(monitor.Commands().empty());
}

TEST_F(FirmwareLoadTest, DeviceNotListeningTimesOutAfter300Ticks)
{
    ASSERT_TRUE(Press("three.hex", heximage::DataRecords(3)));
    load.StartFirmwareConnection();
    EXPECT_EQ(monitor.TcpPhase(), TcpPhases::FirmwareConnecting);
    EXPECT_FALSE(monitor.RunUntil([&] { return monitor.Closed(); }, 299));
    ASSERT_TRUE(monitor.RunUntil([&] { return monitor.Closed(); }, 1));
    EXPECT_TRUE(monitor.Reported("Firmware Update Connect Timeout!"));
    ASSERT_EQ(monitor.Boxes().size(), 1u);
    EXPECT_EQ(monitor.Boxes()[0].tag, "<CMonitorDlg::OnTimer()> ");
    EXPECT_EQ(monitor.Boxes()[0].caption, "FIRMWARE UPDATE CONNECT TIMEOUT!");
    EXPECT_FALSE(monitor.FirmwareUpdated());
    EXPECT_FALSE(load.Reader().InputFileOpen());
}

TEST_F(FirmwareLoadTest, PeerThatNeverReadsEndsInASendTimeout)
{
    StreamPeer peer(Device, FirmwareLoad::FirmwarePort, 2048);
    ASSERT_TRUE(Press("big.hex", heximage::Realistic(64 * 1024)));
    ASSERT_TRUE(Run(peer, [&] { peer.Pump(0); }));
    EXPECT_TRUE(monitor.Reported("Firmware Update Send Timeout!"));
    ASSERT_EQ(monitor.Boxes().size(), 1u);
    EXPECT_EQ(monitor.Boxes()[0].caption, "FIRMWARE UPDATE SEND TIMEOUT!");
    EXPECT_FALSE(monitor.FirmwareUpdated());
}

// What a load against a slow peer went through.
struct SlowLoad {
    std::string file;
    std::string received;
    bool updated = false;
    bool boxes = false;
    bool refused = false;        // a chunk turned away with would-block
    bool partial = false;        // a chunk taken only in part
    bool lastInPart = false;     // the chunk with the end record taken in part
    bool reportedEarly = false;  // the finish report before the rest went out
    bool wouldBlockReported = false;
};

// The peer reads only while the load waits for room, a little per tick, so
// its buffers and the sender's fill up between chunks.
SlowLoad RunSlowLoad(const TempWorkDir& dir, ScriptedOperator& op, Reporter& reporter, int records,
                     int maxSegment)
{
    SlowLoad run;
    FakeFirmwareMonitor monitor(Device);
    FirmwareLoad load(monitor, reporter);
    monitor.Attach(load);
    StreamPeer peer(Device, FirmwareLoad::FirmwarePort, 2048, maxSegment);
    run.file = heximage::DataRecords(records);
    const std::string name = dir.File("slow.hex");
    WriteFile(name, run.file);
    op.AnswerFileBoxes({name});
    load.OnFirmwareLoad();
    load.StartFirmwareConnection();
    monitor.RunUntil([&] { return monitor.Closed(); }, MaxTicks, [&] {
        run.refused |= load.SentCount == FirmwareLoad::Refused;
        run.partial |= load.SentCount != FirmwareLoad::Refused && load.SentCount < load.SendLength;
        if (load.LoadFinishing) {
            run.lastInPart = true;
            run.reportedEarly |= monitor.FirmwareUpdated();
        }
        peer.Pump(monitor.TcpPhase() == TcpPhases::FirmwareSendPending ? 600 : 0);
    });
    peer.Pump();
    run.received = peer.Received();
    run.updated = monitor.FirmwareUpdated();
    run.boxes = !monitor.Boxes().empty();
    run.wouldBlockReported = monitor.Reported("Send WOULDBLOCK!");
    return run;
}

TEST_F(FirmwareLoadTest, RefusedChunkIsOfferedAgainWholeAndArrivesOnce)
{
    // Loopback's large segments: a full buffer mostly turns the next chunk
    // away whole.  Image sizes are tried until a chunk was refused.
    bool refused = false;
    for (int records = 300; records < 500 && !refused; records += 11) {
        SCOPED_TRACE(records);
        const SlowLoad run = RunSlowLoad(dir, op, reporter, records, 0);
        EXPECT_TRUE(run.refused || run.partial) << "the peer never held the load back";
        EXPECT_EQ(run.refused, run.wouldBlockReported);
        EXPECT_TRUE(heximage::SameStream(run.received, heximage::SentStream(run.file)));
        EXPECT_TRUE(run.updated);
        EXPECT_FALSE(run.boxes);
        refused = run.refused;
    }
    EXPECT_TRUE(refused) << "no chunk was turned away with would-block";
}

TEST_F(FirmwareLoadTest, ChunksTakenInPartAreCompletedAndTheLastOneFinishesAfterItsRest)
{
    // Small segments, as on a real link: a nearly full buffer takes part of
    // a chunk.  Image sizes are tried until the last chunk is one of those.
    bool lastInPart = false;
    for (int records = 200; records < 400 && !lastInPart; records += 7) {
        SCOPED_TRACE(records);
        const SlowLoad run = RunSlowLoad(dir, op, reporter, records, 536);
        EXPECT_TRUE(run.refused || run.partial) << "the peer never held the load back";
        EXPECT_TRUE(heximage::SameStream(run.received, heximage::SentStream(run.file)));
        EXPECT_TRUE(run.updated);
        EXPECT_FALSE(run.boxes);
        EXPECT_FALSE(run.reportedEarly) << "the report waits for the rest of the last chunk";
        lastInPart = run.lastInPart;
    }
    EXPECT_TRUE(lastInPart) << "no image size had its last chunk accepted in part";
}

}  // namespace
