#pragma once
// The firmware load as the monitor's machine drives it: the Firmware Load
// button, and the steps its ticks and its data connection hand over while
// the connection's phase is a firmware phase (2 connecting, 3 waiting to
// send the rest of a chunk, 5 pacing, 6 finished, 7 closing).  The monitor
// keeps the phase numbers, the tick counts and the closing, and decides
// them from what each step returns; the firmware load does the file, the
// chunks, the sends and the finish steps.  The monitor owns one FirmwareLoad
// and installs it; tests may install another.

#include <cstdint>

class MonitorFirmware {
public:
    // What sending a chunk, or the rest of one, came to.
    enum class ChunkResult {
        SentWhole,  // nothing waits for a write notification: the next chunk after the pause
        SentPart,   // bytes of the chunk (or all of it, refused) wait for a write notification
        Finished,   // the chunk with the end-of-file record has gone out in full
        Failed,     // reported; the load ends
    };

    virtual ~MonitorFirmware() = default;

    // Button 1045: chooses and checks the HEX file and issues the firmware
    // command (kind 20) through the monitor.
    virtual void OnFirmwareLoad() = 0;
    // The device accepted the firmware command: the transfer counters are
    // reset and the connection to the device is started.  0, or 0xFFFF when
    // it could not be started.
    virtual std::uint16_t FirmwareLoadSock() = 0;
    // The pacing step of phase 5: builds the next chunk if none is pending
    // and offers it.
    virtual ChunkResult DoFirmwareLoad() = 0;
    // Write-ready in phase 3: sends what is left of the chunk.  SentPart
    // while bytes are still left; Failed after a send error.
    virtual ChunkResult OnSendReady() = 0;
    // Closes the HEX input file if one is open.
    virtual void CloseHexFile() = 0;
};
