#pragma once
// The firmware load of the monitor: the operator picks an Intel HEX file,
// the file is checked and the firmware command queued; once the device has
// answered, a stream connection to its firmware port carries the file's
// records as text lines, in chunks of whole lines, until the chunk with the
// end-of-file record has gone out.  Then the load's figures go to the main
// dialog.
//
// The monitor's machine owns one and calls it from its button, its ticks'
// phases and the write notification of its data connection; the phase
// machine itself (TcpPhase, TcpTicks, the time-outs and the closing) is the
// monitor's, which reads what to do next from each step's result.

#include <cstdint>
#include <string>

#include "monitor/HexReader.h"
#include "monitor/MonitorFirmware.h"

class FirmwareHost;

class FirmwareLoad : public MonitorFirmware {
public:
    static constexpr std::uint16_t FirmwarePort = 30998;
    static constexpr std::uint8_t FirmwareKind = 20;
    // A chunk stays below this many bytes.
    static constexpr int ChunkLimit = 924;
    static constexpr int SendBufferBytes = 1024;

    // Results of TCPSocketSend.
    static constexpr unsigned SendSent = 0xF00;
    static constexpr unsigned SendBlocked = 1;
    static constexpr unsigned SendFailed = 0xFF0;
    // SentCount when the first send of the text was turned away.
    static constexpr std::uint32_t Refused = 0xFFFFFFFF;

    explicit FirmwareLoad(FirmwareHost& monitor);

    // MonitorFirmware
    void OnFirmwareLoad() override;
    std::uint16_t FirmwareLoadSock() override;
    ChunkResult DoFirmwareLoad() override;
    ChunkResult OnSendReady() override;
    void CloseHexFile() override { reader_.CloseInputFile(); }

    // One send of the text; SendSent, SendBlocked or SendFailed.
    unsigned TCPSocketSend(const std::string& text);

    HexReader& Reader() { return reader_; }
    const HexReader& Reader() const { return reader_; }

    char Chunk[1024] = {};
    std::int32_t ChunkLength = 0;
    std::int32_t RecordStart = 0;
    std::string SendText;
    std::uint32_t SendLength = 0;
    std::uint32_t SentCount = 0;
    std::int32_t TotalSent = 0;
    std::uint32_t LastOffset = 0;
    std::int64_t LoadStart = 0;
    bool LoadFinishing = false;

private:
    // Builds Chunk from the next records; false after a read failure.
    bool BuildChunk();
    void FinishSteps();
    ChunkResult ReadFailure();

    FirmwareHost& monitor_;
    HexReader reader_;
};
