#pragma once
// The firmware load as the monitor dialog drives it: the Firmware Load
// button, and the steps its timer and its data connection hand over while
// the connection's phase is a firmware phase (2 connecting, 3 waiting to
// send the rest of a chunk, 5 pacing, 6 finished, 7 closing).  The monitor
// keeps the phase numbers, the tick counts and the closing; the firmware
// load does the file and the sending.  Without one installed the Firmware
// Load button does nothing.

#include <cstdint>

class MonitorFirmware {
public:
    // What one pacing step did with the next chunk.
    enum class ChunkResult {
        SentWhole,    // the chunk was accepted in full
        SentPart,     // accepted in part, or refused with would-block
        Finished,     // the chunk with the end-of-file record was accepted in full
        Failed,
    };

    virtual ~MonitorFirmware() = default;

    // Button 1045: chooses and checks the HEX file and issues the firmware
    // command (kind 20) through the monitor.
    virtual void OnFirmwareLoad() = 0;
    // The device accepted the firmware command: the transfer counters are
    // reset and the connection to the device is started.  0, or 0xFFFF when
    // it could not be started.
    virtual std::uint16_t FirmwareLoadSock() = 0;
    // The pacing step of phase 5: sends the next chunk.
    virtual ChunkResult DoFirmwareLoad() = 0;
    // Write-ready in phase 3: sends the rest of the chunk (and sets the
    // monitor's phase and ticks as the sending rules say).
    virtual void OnSendReady() = 0;
    // Closes the HEX input file if one is open.
    virtual void CloseHexFile() = 0;
};
