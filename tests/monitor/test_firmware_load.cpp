// The firmware load through the real monitor dialog, tick by tick through
// its timer handler, against a device's firmware port played by the test on
// the lab's loopback: the file checks, the chunks and their figures, the
// records sent and left out, read failures, the connect and send time-outs,
// and a peer that reads slowly, so sends are refused or taken only in part.
// The test files the device's answer to the firmware command as the command
// transport would.

#include <QThread>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "command/CommandKinds.h"
#include "command/ParameterDialogs.h"
#include "monitor/FirmwareLoad.h"
#include "platform/System.h"
#include "support/HexImage.h"
#include "support/MonitorFixture.h"
#include "support/SimProbe.h"
#include "support/StreamPeer.h"

namespace {

using Kind = ReportCall::Kind;

const std::string Device = "127.0.0.1";
constexpr int MaxTicks = 20000;

class FirmwareLoadTest : public MonitorFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << "opens sockets: runs only inside lab/lab.sh";
        // Each reading of the clock is 7 seconds after the one before.
        SetLocalTimeSource([this] {
            LocalTime now;
            now.epochSeconds = 1000 + 7 * clockReads++;
            return now;
        });
        OpenOn(Device);
    }
    void TearDown() override { SetLocalTimeSource({}); }

    // A fresh opening of the monitor on a device at this address, past its
    // start-up request, with nothing recorded yet.
    void OpenOn(const std::string& address)
    {
        monitor_.DestroyWindow();
        state_.SelectedDevice.IPAddr = address;
        firmware_ = FirmwareLoadOutcome();
        OpenPastStartup();
        channel_.ClearCommands();
        reporter_.Clear();
    }

    FirmwareLoad& Load() { return monitor_.OwnFirmwareLoad(); }

    // The operator picks the file (written with this content) and presses
    // Firmware Load; true when the firmware command was issued.
    bool Press(const std::string& name, const std::string& content)
    {
        path = dir_.File(name);
        WriteFile(path, content);
        op_.AnswerFileBoxes({path});
        monitor_.Click(MonitorIds::FirmwareLoad);
        return Queued() == std::vector<int>{CommandKind::UpdateFirmware};
    }

    // The device answers the firmware command; the monitor's next tick
    // takes the answer and starts the connection.
    void Answer() { FileReply(Replies().CommandResponse, "Lobby|open|123456|firmware ok port 30998\n"); }

    // Ticks the monitor until it closes, at most maxTicks; before each tick
    // the pending notifications run and then the peer takes its turn.
    bool TickUntilClosed(const std::function<void()>& between, int maxTicks = MaxTicks)
    {
        for (int i = 0; i < maxTicks && !monitor_.HasEnded(); ++i) {
            ProcessPendingEvents();
            if (between)
                between();
            ProcessPendingEvents();
            Tick();
            ++ticks;
            QThread::usleep(300);
        }
        return monitor_.HasEnded();
    }

    // The device answers and the load runs until the monitor closes.
    bool Run(StreamPeer& peer, const std::function<void()>& between = {})
    {
        Answer();
        return TickUntilClosed([&] {
            if (between)
                between();
            else
                peer.Pump();
        });
    }

    // The load runs as Run does; bursts gets the size of every block the
    // peer read at once, one chunk each while the peer keeps up.
    bool RunCountingBursts(StreamPeer& peer, std::vector<std::size_t>& bursts)
    {
        return Run(peer, [&] {
            const std::size_t before = peer.Received().size();
            peer.Pump();
            if (peer.Received().size() > before)
                bursts.push_back(peer.Received().size() - before);
        });
    }

    std::vector<std::string> Reports() const { return reporter_.Texts(Kind::StLoLog); }
    bool Reported(const std::string& text) const
    {
        for (const std::string& report : Reports())
            if (report == text)
                return true;
        return false;
    }
    bool ReportedInOrder(const std::vector<std::string>& texts) const
    {
        std::size_t at = 0;
        for (const std::string& text : Reports())
            if (at < texts.size() && text == texts[at])
                ++at;
        return at == texts.size();
    }
    std::vector<ReportCall> Boxes() const { return reporter_.Calls(Kind::ShowDialogError); }

    std::string path;
    int clockReads = 0;
    int ticks = 0;
};

TEST_F(FirmwareLoadTest, ThreeRecordsAndTheEndGoInOneChunk)
{
    StreamPeer peer(Device, FirmwareLoad::FirmwarePort);
    ASSERT_TRUE(peer.Valid());
    const std::string file = heximage::DataRecords(3);
    mode_ = Verbose;  // the reports carry their tags
    ASSERT_TRUE(Press("three.hex", file));
    mode_ = Friendly;

    ASSERT_EQ(op_.FileBoxes().size(), 1u);
    EXPECT_EQ(op_.FileBoxes()[0].caption, "Open Input <Hex> File");
    EXPECT_EQ(op_.FileBoxes()[0].filter, "Intel Hex <*.Hex>|*.Hex|All Files <*.*>|*.*||");
    EXPECT_EQ(op_.FileBoxes()[0].initialName, "./RUViRiduz.Hex");
    EXPECT_EQ(op_.FileBoxes()[0].ownerId, MonitorIds::Resource);
    EXPECT_EQ(Reports(), (std::vector<std::string>{
                             "<CMonitorDlg::OnFirmwareLoad()> Input File " + path + ", HANDLE="
                                 + std::to_string(Load().Reader().InputFileHandle()) + "!",
                             "<CMonitorDlg::OnFirmwareLoad()> Firmware Load!"}));
    EXPECT_EQ(monitor_.PendingKind, CommandKind::UpdateFirmware);
    EXPECT_EQ(monitor_.WaitState, CMonitorDlg::AwaitingReply);

    std::vector<std::size_t> bursts;
    ASSERT_TRUE(RunCountingBursts(peer, bursts));
    EXPECT_TRUE(heximage::SameStream(peer.Received(), heximage::SentStream(file)));
    EXPECT_EQ(bursts, std::vector<std::size_t>{144});
    EXPECT_TRUE(ReportedInOrder({"Connected To 127.0.0.1:59999!",
                                 "Load Offset=0x0000, Total=144, Time=7 Seconds!"}));
    ASSERT_EQ(firmware_.FirmwareUpdated, 1);
    EXPECT_EQ(firmware_.FirmwareLoadReport.LastOffset, 0u);
    EXPECT_EQ(firmware_.FirmwareLoadReport.Total, 144);
    EXPECT_EQ(firmware_.FirmwareLoadReport.Seconds, 7);
    EXPECT_FALSE(Load().Reader().InputFileOpen());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(monitor_.Result(), Id::Ok);
    peer.Pump();
    EXPECT_TRUE(peer.ClosedByPeer()) << "the connection closes with the monitor";
}

TEST_F(FirmwareLoadTest, ThirtyRecordsGoInChunksOf880And452Bytes)
{
    StreamPeer peer(Device, FirmwareLoad::FirmwarePort);
    const std::string file = heximage::DataRecords(30);
    ASSERT_TRUE(Press("thirty.hex", file));
    std::vector<std::size_t> bursts;
    ASSERT_TRUE(RunCountingBursts(peer, bursts));
    EXPECT_TRUE(heximage::SameStream(peer.Received(), heximage::SentStream(file)));
    EXPECT_EQ(bursts, (std::vector<std::size_t>{880, 452}));
    EXPECT_TRUE(ReportedInOrder({"Sent Load Offset=0x0140 From " + path + " Ok!",
                                 "Load Offset=0x0140, Total=1332, Time=7 Seconds!"}));
    EXPECT_EQ(firmware_.FirmwareLoadReport.LastOffset, 0x0140u);
    EXPECT_EQ(firmware_.FirmwareLoadReport.Total, 1332);
}

// count data records of size bytes each, from address on, one line each.
std::string DataLines(int count, int address, int size = 16)
{
    std::string text;
    for (int i = 0; i < count; ++i, address += size)
        text += simtest::hexRecord(0, address, std::vector<int>(static_cast<std::size_t>(size), i & 0xFF)) + "\n";
    return text;
}

TEST_F(FirmwareLoadTest, ARecordThatDoesNotFitItsChunkStartsTheNextOne)
{
    // A first chunk of 20 data lines (880 bytes, the 21st would reach 924),
    // then 20 lines and one of 12 data bytes (916 bytes): after those, not
    // even the 12-byte end-of-file line or a 16-byte 04 line is below 924.
    const std::string full = DataLines(20, 0x0000) + DataLines(20, 0x0140) + DataLines(1, 0x0280, 12);
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::size_t> bursts;
        std::string chunkTwoReport;  // after the 916 bytes
        std::uint32_t lastOffset;
    };
    const std::vector<Case> cases = {
        // The end-of-file record goes alone in a chunk of its own; the 916
        // bytes were not the last chunk, so the load goes on.
        {"end of file", full + ":00000001FF\n", {880, 916, 12}, "Sent Load Offset=0x0000 From ", 0x0000},
        // The 04 record starts the last chunk; it is no data record, so the
        // offset of the data record that began the chunk before stays.
        {"extended linear address", full + ":020000040001F9\n" + DataLines(3, 0x0000) + ":00000001FF\n",
         {880, 916, 16 + 3 * 44 + 12}, "Sent Load Offset=0x0000 From ", 0x0140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenOn(Device);
        StreamPeer peer(Device, FirmwareLoad::FirmwarePort);
        ASSERT_TRUE(peer.Valid());
        ASSERT_TRUE(Press("tight.hex", c.file));
        std::vector<std::size_t> bursts;
        ASSERT_TRUE(RunCountingBursts(peer, bursts));
        EXPECT_EQ(peer.Received(), heximage::SentStream(c.file)) << "every line once, in order";
        EXPECT_EQ(bursts, c.bursts);
        std::size_t total = 0;
        for (std::size_t b : c.bursts)
            total += b;
        char finish[96];
        std::snprintf(finish, sizeof finish, "Load Offset=0x%04x, Total=%zu, Time=7 Seconds!", c.lastOffset, total);
        EXPECT_TRUE(ReportedInOrder({"Sent Load Offset=0x0140 From " + path + " Ok!",
                                     c.chunkTwoReport + path + " Ok!", finish}))
            << ::testing::PrintToString(Reports());
        EXPECT_EQ(firmware_.FirmwareUpdated, 1);
        EXPECT_EQ(firmware_.FirmwareLoadReport.LastOffset, c.lastOffset);
        EXPECT_EQ(firmware_.FirmwareLoadReport.Total, static_cast<std::int32_t>(total));
        EXPECT_TRUE(Boxes().empty());
    }
}

TEST_F(FirmwareLoadTest, ChunksGoFifteenTicksApartAndTheMonitorClosesFifteenTicksAfterTheLast)
{
    StreamPeer peer(Device, FirmwareLoad::FirmwarePort);
    ASSERT_TRUE(Press("thirty.hex", heximage::DataRecords(30)));
    std::vector<int> chunkTicks;
    ASSERT_TRUE(Run(peer, [&] {
        const std::size_t before = peer.Received().size();
        peer.Pump();
        if (peer.Received().size() > before)
            chunkTicks.push_back(ticks);
    }));
    ASSERT_EQ(chunkTicks.size(), 2u);
    EXPECT_EQ(chunkTicks[1] - chunkTicks[0], 15);
    EXPECT_EQ(ticks - chunkTicks[1], 15) << "the monitor closes 15 ticks after the last chunk";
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
    EXPECT_EQ(firmware_.FirmwareUpdated, 1);
    EXPECT_TRUE(Boxes().empty()) << "records after the end-of-file record are never read";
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
    EXPECT_EQ(Boxes(), std::vector<ReportCall>{ReportCall::DialogError(
                           &monitor_, "<CMonitorDlg::DoFirmwareLoad()> ", "Read Firmware .HEX Record Failed!",
                           "READ HEX RECORD FAIL!", 0x10)});
    EXPECT_EQ(firmware_.FirmwareUpdated, 0);
    EXPECT_FALSE(Load().Reader().InputFileOpen());
    EXPECT_TRUE(monitor_.HasEnded());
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
    const std::vector<std::string> texts = Reports();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()),
              (std::vector<std::string>{"Unexpected End Of File!", "Failed To Find Record Mark!",
                                        "Read Firmware .HEX Record Failed!"}));
    EXPECT_EQ(Boxes().at(0).caption, "READ HEX RECORD FAIL!");
    EXPECT_EQ(firmware_.FirmwareUpdated, 0);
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
        OpenOn(Device);
        const std::string file = dir_.File(c.name);
        if (c.create)
            WriteFile(file, heximage::DataRecords(3));
        op_.AnswerFileBoxes({file});
        monitor_.Click(MonitorIds::FirmwareLoad);
        EXPECT_EQ(Reports(), std::vector<std::string>{c.report});
        EXPECT_EQ(Boxes(), std::vector<ReportCall>{ReportCall::DialogError(
                               &monitor_, "<CMonitorDlg::OnFirmwareLoad()> ", "Input HEX Fail Failed!",
                               "INPUT HEX FILE FAILED!", 0x10)});
        EXPECT_TRUE(Queued().empty());
        EXPECT_FALSE(Load().Reader().InputFileOpen()) << "the file is closed again at once";
        EXPECT_EQ(monitor_.TcpPhase, 0);
    }
}

TEST_F(FirmwareLoadTest, ConnectThatCannotStartClosesTheMonitorOnTheTickOfTheAnswer)
{
    OpenOn("");  // no address to connect to
    ASSERT_TRUE(Press("three.hex", heximage::DataRecords(3)));
    Answer();
    Tick();
    EXPECT_EQ(monitor_.TcpPhase, TcpPhases::Closing);
    EXPECT_TRUE(monitor_.HasEnded());
    EXPECT_TRUE(Reported("TCP Connect FAILED=10022!"));
    EXPECT_EQ(reporter_.Calls(Kind::ShowSocketError),
              std::vector<ReportCall>{ReportCall::SocketError("<OVDsUtilDlg::FirmwareLoadSock()> ",
                                                              "TCP Connect FAILED! ", "TCP CONNECT FAILED!", 10022)});
    EXPECT_FALSE(Load().Reader().InputFileOpen());
    EXPECT_EQ(firmware_.FirmwareUpdated, 0);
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
    const std::vector<ReportCall> boxes = reporter_.Calls(Kind::ShowSocketError);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].tag, "<CMonitorDlg::TCPSocketSend()> ");
    EXPECT_EQ(boxes[0].text, "TCP Socket Send Fail! ");
    EXPECT_EQ(boxes[0].caption, "TCP SOCKET SEND FAIL");
    EXPECT_NE(boxes[0].code, 0);
    EXPECT_TRUE(Reported("TCP Socket Send Fail Code=" + std::to_string(boxes[0].code) + "!"));
    EXPECT_EQ(firmware_.FirmwareUpdated, 0);
    EXPECT_FALSE(Load().Reader().InputFileOpen());
}

TEST_F(FirmwareLoadTest, TheButtonEndsALogRetrievalFirstAndACancelledFileBoxDoesNothingMore)
{
    op_.AnswerFileBoxes({dir_.File("log.Log")});
    op_.OnModal(ParameterIds::GetLogPortResource, [](Dialog& d) { d.Click(Id::Ok); });
    monitor_.Click(MonitorIds::GetLog);
    ASSERT_EQ(monitor_.TcpPhase, TcpPhases::LogRetrieval);
    channel_.ClearCommands();
    reporter_.Clear();

    op_.AnswerFileBoxes({std::nullopt});
    monitor_.Click(MonitorIds::FirmwareLoad);
    EXPECT_EQ(Reports(), std::vector<std::string>{"Get LOG Cancelled!"});
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(monitor_.TcpPhase, 0);
    EXPECT_FALSE(monitor_.Listener().IsOpen());
    EXPECT_EQ(op_.FileBoxes().back().caption, "Open Input <Hex> File");
    EXPECT_TRUE(Queued().empty());
    EXPECT_FALSE(Load().Reader().InputFileOpen());
}

TEST_F(FirmwareLoadTest, DeviceNotListeningTimesOutThreeHundredTicksAfterTheAnswer)
{
    ASSERT_TRUE(Press("three.hex", heximage::DataRecords(3)));
    Answer();
    EXPECT_FALSE(TickUntilClosed({}, 299));
    EXPECT_EQ(monitor_.TcpPhase, TcpPhases::FirmwareConnecting);
    EXPECT_TRUE(Boxes().empty());
    ASSERT_TRUE(TickUntilClosed({}, 1));
    EXPECT_EQ(Reports().back(), "Firmware Update Connect Timeout!");
    EXPECT_EQ(Boxes(), std::vector<ReportCall>{ReportCall::DialogError(
                           &monitor_, "<CMonitorDlg::OnTimer()> ", "Firmware Update Connect Timeout!",
                           "FIRMWARE UPDATE CONNECT TIMEOUT!", 0x10)});
    EXPECT_EQ(firmware_.FirmwareUpdated, 0);
    EXPECT_FALSE(Load().Reader().InputFileOpen());
}

TEST_F(FirmwareLoadTest, PeerThatNeverReadsEndsInASendTimeout)
{
    StreamPeer peer(Device, FirmwareLoad::FirmwarePort, 2048);
    ASSERT_TRUE(Press("big.hex", heximage::Realistic(64 * 1024)));
    ASSERT_TRUE(Run(peer, [&] { peer.Pump(0); }));
    EXPECT_TRUE(Reported("Firmware Update Send Timeout!"));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "FIRMWARE UPDATE SEND TIMEOUT!");
    EXPECT_EQ(firmware_.FirmwareUpdated, 0);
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

class SlowPeerTest : public FirmwareLoadTest {
protected:
    // The peer reads only while the monitor waits for room, a little per
    // tick, so its buffers and the sender's fill up between chunks.
    SlowLoad RunSlowLoad(int records, int maxSegment)
    {
        SlowLoad run;
        OpenOn(Device);
        StreamPeer peer(Device, FirmwareLoad::FirmwarePort, 2048, maxSegment);
        run.file = heximage::DataRecords(records);
        if (!Press("slow.hex", run.file))
            return run;
        const FirmwareLoad& load = Load();
        Run(peer, [&] {
            run.refused |= load.SentCount == FirmwareLoad::Refused;
            run.partial |= load.SentCount != FirmwareLoad::Refused && load.SentCount < load.SendLength;
            if (load.LoadFinishing) {
                run.lastInPart = true;
                run.reportedEarly |= firmware_.FirmwareUpdated != 0;
            }
            peer.Pump(monitor_.TcpPhase == TcpPhases::FirmwareSendPending ? 600 : 0);
        });
        peer.Pump();
        run.received = peer.Received();
        run.updated = firmware_.FirmwareUpdated != 0;
        run.boxes = !Boxes().empty();
        run.wouldBlockReported = Reported("Send WOULDBLOCK!");
        return run;
    }
};

TEST_F(SlowPeerTest, RefusedChunkIsOfferedAgainWholeAndArrivesOnce)
{
    // Loopback's large segments: a full buffer mostly turns the next chunk
    // away whole.  Image sizes are tried until a chunk was refused.
    bool refused = false;
    for (int records = 300; records < 500 && !refused; records += 11) {
        SCOPED_TRACE(records);
        const SlowLoad run = RunSlowLoad(records, 0);
        EXPECT_TRUE(run.refused || run.partial) << "the peer never held the load back";
        EXPECT_EQ(run.refused, run.wouldBlockReported);
        EXPECT_TRUE(heximage::SameStream(run.received, heximage::SentStream(run.file)));
        EXPECT_TRUE(run.updated);
        EXPECT_FALSE(run.boxes);
        refused = run.refused;
    }
    EXPECT_TRUE(refused) << "no chunk was turned away with would-block";
}

TEST_F(SlowPeerTest, ChunksTakenInPartAreCompletedAndTheLastOneFinishesAfterItsRest)
{
    // Small segments, as on a real link: a nearly full buffer takes part of
    // a chunk.  Image sizes are tried until the last chunk is one of those.
    bool lastInPart = false;
    for (int records = 200; records < 400 && !lastInPart; records += 7) {
        SCOPED_TRACE(records);
        const SlowLoad run = RunSlowLoad(records, 536);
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

namespace {

// Every button of the monitor, and its two close actions.
const std::vector<int> MonitorButtons = {
    MonitorIds::FirmwareLoad, MonitorIds::ReBoot,   MonitorIds::EnergizeRelay, MonitorIds::EnergizeTime,
    MonitorIds::OpenDoor,     MonitorIds::CloseDoor, MonitorIds::GetStatus,    MonitorIds::EventOff,
    MonitorIds::EventOn,      MonitorIds::SetDateTime, MonitorIds::DstOff,     MonitorIds::DstOn,
    MonitorIds::GetLog,       MonitorIds::ClearLog,  Id::Ok,                   Id::Cancel};

// The operator presses everything while a load runs: before the device has
// answered the firmware command, and then once in every phase the load goes
// through against a peer that reads slowly (connecting, waiting for room,
// pacing, finished).  Each press is refused with a report and touches
// nothing: no command, no box, no file, no change of phase or countdown.
// The device receives the first file's records once each, in order, and the
// load is reported.
TEST_F(SlowPeerTest, EveryButtonAndTheCloseActionsAreRefusedWhileALoadRuns)
{
    StreamPeer peer(Device, FirmwareLoad::FirmwarePort, 2048);
    const std::string file = heximage::DataRecords(300);
    ASSERT_TRUE(Press("first.hex", file));
    const std::string second = dir_.File("second.hex");
    WriteFile(second, heximage::Realistic(2048));
    const std::size_t fileBoxes = op_.FileBoxes().size();

    std::set<std::int32_t> phasesTried;
    auto pressEverything = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::int32_t phase = monitor_.TcpPhase, ticksLeft = monitor_.TcpTicks;
        const std::vector<int> queued = Queued();
        for (int id : MonitorButtons) {
            SCOPED_TRACE(id);
            op_.AnswerFileBoxes({second, dir_.File("log.Log")});
            reporter_.Clear();
            monitor_.OnCommand(id);
            EXPECT_EQ(Reports(), std::vector<std::string>{"Firmware Load In Progress!"});
            EXPECT_EQ(monitor_.TcpPhase, phase);
            EXPECT_EQ(monitor_.TcpTicks, ticksLeft);
            EXPECT_EQ(Queued(), queued);
            EXPECT_FALSE(monitor_.HasEnded());
        }
        op_.AnswerFileBoxes({});
        EXPECT_EQ(op_.FileBoxes().size(), fileBoxes) << "no file box was asked for";
        EXPECT_TRUE(op_.ModalDialogs().empty());
        EXPECT_TRUE(Boxes().empty());
        EXPECT_TRUE(reboots_.steps.empty()) << "no ReBoot socket was opened";
    };

    pressEverything("before the answer");
    channel_.ClearCommands();
    // The answer's tick starts the connection; on this link it is made as
    // soon as notifications run, so the presses come at once.
    Answer();
    Tick();
    ASSERT_EQ(monitor_.TcpPhase, TcpPhases::FirmwareConnecting);
    pressEverything("connecting");
    ASSERT_TRUE(TickUntilClosed([&] {
        if (!monitor_.FirmwareLoadRunning() || !phasesTried.insert(monitor_.TcpPhase).second)
            return peer.Pump(monitor_.TcpPhase == TcpPhases::FirmwareSendPending ? 600 : 0);
        pressEverything(("in phase " + std::to_string(monitor_.TcpPhase)).c_str());
        peer.Pump(0);
    }));
    peer.Pump();

    EXPECT_EQ(phasesTried, (std::set<std::int32_t>{TcpPhases::FirmwareSendPending, TcpPhases::FirmwarePacing,
                                                   TcpPhases::FirmwareFinished}));
    EXPECT_TRUE(heximage::SameStream(peer.Received(), heximage::SentStream(file)));
    EXPECT_EQ(firmware_.FirmwareUpdated, 1);
    EXPECT_EQ(monitor_.Result(), Id::Ok);
}

}  // namespace
