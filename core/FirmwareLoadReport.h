#pragma once
// What a finished firmware load leaves for the main window: the flag that a
// load finished, and its figures, which the main window reports (and then
// scans again, since the device restarts) once the monitor has closed.

#include <cstdint>

struct FirmwareLoadFigures {
    std::uint32_t LastOffset = 0;  // offset of the last record sent
    std::int32_t Total = 0;        // bytes sent
    std::int64_t Seconds = 0;      // duration of the load
};

struct FirmwareLoadOutcome {
    std::uint8_t FirmwareUpdated = 0;
    FirmwareLoadFigures FirmwareLoadReport;
};
