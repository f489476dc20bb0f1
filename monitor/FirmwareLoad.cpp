/*
 * Runs the monitor's firmware load as steps the monitor calls in turn: OnFirmwareLoad checks the
 * chosen file and queues the firmware command, FirmwareLoadSock opens the data connection, each
 * DoFirmwareLoad builds and sends one chunk of record lines, and OnSendReady pushes out what the
 * socket left. Chunk, ChunkLength, SendText, SentCount and SendLength carry a chunk across these
 * calls, so a refused or half-taken chunk is finished before another is built. FinishSteps closes
 * the file and hands the figures to the host.
 */
#include "monitor/FirmwareLoad.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "command/CTcpSock.h"
#include "core/FailureBoxGate.h"
#include "core/FirmwareLoadReport.h"
#include "core/Reporter.h"
#include "monitor/FirmwareHost.h"
#include "platform/System.h"
#include "platform/WsaErrors.h"

namespace {

const char* const OnFirmwareLoadTag = "<CMonitorDlg::OnFirmwareLoad()> ";
const char* const LoadSockTag = "<OVDsUtilDlg::FirmwareLoadSock()> ";
const char* const SocketSendTag = "<CMonitorDlg::TCPSocketSend()> ";
const char* const DoFirmwareLoadTag = "<CMonitorDlg::DoFirmwareLoad()> ";
const char* const OnSendTag = "<CMonitorDlg::OnSend()> ";

const char* const ReadFailed = "Read Firmware .HEX Record Failed!";

// The first vsnprintf measures, working on a copy of the argument list because that pass uses the
// list up; the second writes the text. A length of zero or an error gives an empty string.
std::string Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

std::int64_t ClockNow()
{
    return GetLocalTime().epochSeconds;
}

// Record types that go to the device: data, end of file, extended segment
// and extended linear address.  Start addresses (03, 05) and anything above
// 05 stay behind.
bool SentType(std::uint32_t type)
{
    return type == 0 || type == 1 || type == 2 || type == 4;
}

}  // namespace

FirmwareLoad::FirmwareLoad(FirmwareHost& monitor) : monitor_(monitor), reader_(monitor) {}

void FirmwareLoad::OnFirmwareLoad()
{
    const std::optional<std::string> chosen =
        monitor_.AskHexFile("Open Input <Hex> File",
                            "Intel Hex <*.Hex>|*.Hex|All Files <*.*>|*.*||", "./RUViRiduz.Hex");
    if (!chosen)
        return;
    reader_.SetHexPath(*chosen);

    // The first failing step of open, extension check and rewind stops the chain, and every
    // failure ends in the close and box below.
    if (reader_.OpenInputFile() == HexReader::Ok && reader_.InFileHex() == 1 &&
        reader_.InFileBOF() == HexReader::Ok) {
        monitor_.SetMonitorStatus(OnFirmwareLoadTag, Format("Input File %s, HANDLE=%d!", reader_.HexPath,
                                                            reader_.InputFileHandle()));
        // The clock starts before the command is queued, so the load's time also covers the
        // device's answer and the connection.
        TotalSent = 0;
        LastOffset = 0;
        LoadFinishing = false;
        LoadStart = ClockNow();
        monitor_.IssueCommand(FirmwareKind, OnFirmwareLoadTag, "Firmware Load!");
        return;
    }
    reader_.CloseInputFile();
    monitor_.MonitorMessageBox(OnFirmwareLoadTag, "Input HEX Fail Failed!", "INPUT HEX FILE FAILED!",
                               Mb::Ok | Mb::IconError);
}

std::uint16_t FirmwareLoad::FirmwareLoadSock()
{
    // ChunkLength 0 makes the first DoFirmwareLoad build a new chunk instead of resending one left
    // from an earlier load.
    SendLength = 0;
    SentCount = 0;
    ChunkLength = 0;

    CTcpSock& socket = monitor_.DataConnection();
    // The error is read at once, before another call can change it; failures answer in HexReader's
    // codes, as success does.
    auto fail = [&](const char* status, const char* box, const char* caption) {
        const int e = WsaGetLastError();
        monitor_.SetMonitorStatus(LoadSockTag, Format(status, e));
        monitor_.Reports().ShowSocketError(LoadSockTag, box, caption, e);
        return HexReader::Failed;
    };

    socket.Close();
    socket.SetOwner(monitor_.DataConnectionOwner());
    if (!socket.Create(0, SocketType::Stream, CTcpSock::ConnectEvents))
        return fail("Firmware Load TCP Socket Create() FAILED=%d!", "Firmware Load TCP Socket Create() FAILED! ",
                    "FIRMWARE LOAD TCP SOCKET CREATE FAILED!");
    if (!socket.SetNoDelay(true))
        return fail("Firmware Load TCP_NODELAY FAILED=%d!", "Firmware Load TCP_NODELAY FAILED! ",
                    "FIRMWARE LOAD TCP_NODELAY FAILED!");
    if (!socket.SetSendBufferSize(SendBufferBytes))
        return fail("Firmware Load SO_SNDBUF FAILED=%d!", "Firmware Load SO_SNDBUF FAILED! ",
                    "FIRMWARE LOAD SO_SNDBUF FAILED!");
    if (!socket.SetReuseAddress(true))
        return fail("Firmware Load SO_REUSEADDR FAILED=%d!", "Firmware Load SO_REUSEADDR FAILED! ",
                    "SO_REUSEADDR FAILED!");
    // A connect under way reports would-block; its outcome comes as the
    // connect notification.
    if (!socket.Connect(monitor_.FirmwareDeviceAddress(), FirmwarePort) && WsaGetLastError() != Wsa::EWOULDBLOCK_)
        return fail("TCP Connect FAILED=%d!", "TCP Connect FAILED! ", "TCP CONNECT FAILED!");
    return HexReader::Ok;
}

unsigned FirmwareLoad::TCPSocketSend(const std::string& text)
{
    // Kept in SendText because OnSendReady resumes inside it from SentCount when the socket takes
    // only part.
    SendText = text;
    SendLength = static_cast<std::uint32_t>(SendText.size());
    const int accepted = monitor_.DataConnection().Send(SendText.data(), static_cast<int>(SendLength));
    if (accepted != SocketError) {
        SentCount = static_cast<std::uint32_t>(accepted);
        TotalSent += accepted;
        return SendSent;
    }
    const int e = WsaGetLastError();
    if (e == Wsa::EWOULDBLOCK_) {
        // Nothing went out, so OnSendReady skips the resend and DoFirmwareLoad offers the whole
        // chunk again.
        SentCount = Refused;
        monitor_.SetMonitorStatus(SocketSendTag, "Send WOULDBLOCK!");
        return SendBlocked;
    }
    monitor_.SetMonitorStatus(SocketSendTag, Format("TCP Socket Send Fail Code=%d!", e));
    monitor_.DataConnectionBoxes().ShowSocketError(monitor_.Reports(), SocketSendTag, "TCP Socket Send Fail! ",
                                                   "TCP SOCKET SEND FAIL", e);
    return SendFailed;
}

bool FirmwareLoad::BuildChunk()
{
    std::memset(Chunk, 0, sizeof Chunk);
    // The offset before each record is where BuildChunk steps back to when that record does not
    // fit.
    RecordStart = reader_.InFileCurrentPosition();
    if (reader_.ReadHexRecord() != HexReader::Ok)
        return false;
    for (;;) {
        if (SentType(reader_.RecordType)) {
            // The line: the record's characters and a line feed.
            char* text = reader_.RecordText;
            // The longest record ends at 143 characters, so the line feed and zero byte stay
            // within RecordText's 256.
            text[reader_.RecordTextLength] = '\n';
            text[reader_.RecordTextLength + 1] = '\0';
            reader_.RecordTextLength += 2;
            const std::size_t line = std::strlen(text);
            const std::size_t used = std::strlen(Chunk);
            // A line is taken while used + line stays below ChunkLimit: with 900 used, a
            // 24-character line fails (24 < 24 is false) and waits; a chunk's first line always
            // fits, being at most 144 characters.
            if (line < ChunkLimit - used) {
                std::memcpy(Chunk + used, text, line + 1);
                if (reader_.RecordType == 1)
                    break;
            } else {
                // This record starts the next chunk.  Were it lost here, the
                // device would get an image with a hole, so a failed step
                // back ends the load like a failed read.
                if (reader_.InFilePosition(RecordStart) != HexReader::Ok)
                    return false;
                if (reader_.RecordType == 1)
                    reader_.RecordType = 0;  // this chunk is not the last
                break;
            }
        }
        // Skipped and added records alike are followed by the next read; end of file with no
        // end-of-file record fails inmark and so fails the chunk.
        RecordStart = reader_.InFileCurrentPosition();
        if (reader_.ReadHexRecord() != HexReader::Ok)
            return false;
    }
    ChunkLength = static_cast<std::int32_t>(std::strlen(Chunk));
    return true;
}

MonitorFirmware::ChunkResult FirmwareLoad::DoFirmwareLoad()
{
    // Only ChunkLength 0 builds a new chunk, so a pending one is never rebuilt or lost.
    if (ChunkLength == 0 && !BuildChunk())
        return ReadFailure();

    switch (TCPSocketSend(std::string(Chunk, static_cast<std::size_t>(ChunkLength)))) {
    case SendBlocked:
        return ChunkResult::SentPart;  // the chunk stays pending and goes out whole next time
    case SendFailed:
        return ChunkResult::Failed;
    default:
        break;
    }
    ChunkLength = 0;
    // RecordType is that of the last record read, so 1 means this chunk ends with the end-of-file
    // record; BuildChunk cleared it for a chunk cut short.
    if (reader_.RecordType == 1) {
        if (SentCount == SendLength) {
            FinishSteps();
            return ChunkResult::Finished;
        }
        LoadFinishing = true;  // the write notification sends the rest, then finishes
        return ChunkResult::SentPart;
    }
    // For a chunk cut short, the offset and status come from the record held back for the next
    // chunk, the last one read.
    if (reader_.RecordType == 0)
        LastOffset = reader_.RecordAddress;
    monitor_.SetMonitorStatus(DoFirmwareLoadTag, Format("Sent Load Offset=0x%04x From %s Ok!",
                                                        reader_.RecordAddress, reader_.HexPath));
    // ChunkLength is already 0, so the next DoFirmwareLoad builds a new chunk; SentPart leaves the
    // rest of this one to OnSendReady.
    return SentCount == SendLength ? ChunkResult::SentWhole : ChunkResult::SentPart;
}

MonitorFirmware::ChunkResult FirmwareLoad::ReadFailure()
{
    monitor_.SetMonitorStatus(DoFirmwareLoadTag, ReadFailed);
    monitor_.MonitorMessageBox(DoFirmwareLoadTag, ReadFailed, "READ HEX RECORD FAIL!", Mb::Ok | Mb::IconError);
    reader_.CloseInputFile();
    return ChunkResult::Failed;
}

void FirmwareLoad::FinishSteps()
{
    // TotalSent holds only what each chunk's first send took.
    const std::int64_t seconds = ClockNow() - LoadStart;
    monitor_.SetMonitorStatus(DoFirmwareLoadTag, Format("Load Offset=0x%04x, Total=%d, Time=%d Seconds!", LastOffset,
                                                        TotalSent, static_cast<std::int32_t>(seconds)));
    reader_.CloseInputFile();
    FirmwareLoadOutcome& outcome = monitor_.Firmware();
    outcome.FirmwareUpdated = 1;
    outcome.FirmwareLoadReport = {LastOffset, TotalSent, seconds};
}

MonitorFirmware::ChunkResult FirmwareLoad::OnSendReady()
{
    // A chunk refused whole stays pending: the next pacing step offers it
    // again from its start.
    if (SentCount != Refused) {
        CTcpSock& socket = monitor_.DataConnection();
        // Sends from SentCount until the text is out, a send would block or a send fails: 300 of
        // 900 taken leaves 600 to go from offset 300.
        while (SentCount < SendLength) {
            const int accepted = socket.Send(SendText.data() + SentCount, static_cast<int>(SendLength - SentCount));
            if (accepted > 0) {
                SentCount += static_cast<std::uint32_t>(accepted);  // not added to TotalSent
                continue;
            }
            // A send that takes nothing counts as would-block, so the loop does not spin.
            const int e = accepted == 0 ? Wsa::EWOULDBLOCK_ : WsaGetLastError();
            if (e == Wsa::EWOULDBLOCK_) {
                monitor_.SetMonitorStatus(OnSendTag, "Send WOULDBLOCK!");
                break;
            }
            monitor_.SetMonitorStatus(OnSendTag, Format("Socket Send Fail Code=0x%04x!", e));
            monitor_.DataConnectionBoxes().Show([&] {
                return monitor_.MonitorMessageBox(OnSendTag, "Socket Send Fail!", "SOCKET SEND FAIL",
                                                  Mb::Ok | Mb::IconError);
            });
            return ChunkResult::Failed;
        }
        if (SentCount < SendLength)
            return ChunkResult::SentPart;
    }
    // Cleared before finishing so a later notification cannot finish the load twice.
    if (LoadFinishing) {
        LoadFinishing = false;
        FinishSteps();
        return ChunkResult::Finished;
    }
    return ChunkResult::SentWhole;
}
