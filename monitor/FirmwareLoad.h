#pragma once
// The firmware load of the monitor: the operator picks an Intel HEX file,
// the file is checked and the firmware command queued; once the device has
// answered, a stream connection to its firmware port carries the file's
// records as text lines, in chunks of whole lines paced by the monitor's
// timer, until the chunk with the end-of-file record has gone out.  Then the
// load's figures go to the main dialog.
//
// The monitor dialog owns one and calls it from its button, its timer
// phases and the notifications of its data connection; the phase machine
// itself (TcpPhase, TcpTicks) stays the monitor's.

#include <cstdint>
#include <string>

#include "monitor/HexReader.h"

class FirmwareMonitor;
class Reporter;

class FirmwareLoad {
public:
    static constexpr std::uint16_t FirmwarePort = 30998;
    static constexpr std::uint8_t FirmwareKind = 20;
    // A chunk stays below this many bytes.
    static constexpr int ChunkLimit = 924;

    // Results of TCPSocketSend.
    static constexpr unsigned SendSent = 0xF00;
    static constexpr unsigned SendBlocked = 1;
    static constexpr unsigned SendFailed = 0xFF0;
    // Results of DoFirmwareLoad.
    static constexpr unsigned LoadSent = 1;
    static constexpr unsigned LoadFinished = 0xF00;
    static constexpr unsigned LoadFailed = 0xFF0;
    // SentCount when the first send of the text was turned away.
    static constexpr std::uint32_t Refused = 0xFFFFFFFF;

    // Ticks of the monitor's 10 ms timer.
    static constexpr std::int32_t ConnectTicks = 300;
    static constexpr std::int32_t FirstWriteTicks = 5;
    static constexpr std::int32_t PaceTicks = 15;
    static constexpr std::int32_t RestTicks = 100;

    FirmwareLoad(FirmwareMonitor& monitor, Reporter& reporter);

    // Button 1045 "Firmware Load": file box, file checks, firmware command.
    void OnFirmwareLoad();
    // The device answered the firmware command: phase 2, connecting.
    void StartFirmwareConnection();
    // Creates the data connection and starts connecting; 0 or 0xFFFF.
    std::uint16_t FirmwareLoadSock();
    // One send of the text; SendSent, SendBlocked or SendFailed.
    unsigned TCPSocketSend(const std::string& text);
    // Builds the next chunk if none is pending and offers it; LoadSent,
    // LoadFinished or LoadFailed.
    unsigned DoFirmwareLoad();

    // The connect notification in phase 2.
    void OnConnect();
    // The write notification in phase 3: the rest of the chunk.
    void OnSend();
    // The monitor's timer found TcpTicks at 0 in phase 2, 3, 5 or 6.
    void OnPhaseExpired();

    // Closes the HEX input file (the monitor's closing and destroy handler).
    void CloseInputFile() { reader_.CloseInputFile(); }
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
    // The pacing step of phase 5.
    void PacingStep();
    // Builds Chunk from the next records; false after a read failure.
    bool BuildChunk();
    void FinishSteps();
    unsigned ReadFailure();

    FirmwareMonitor& monitor_;
    Reporter& reporter_;
    HexReader reader_;
};
