#pragma once
// Where a manufacturing run stands: the step it is at and the countdown of
// that step in 10 ms ticks.  The sequence and its log retrieval both read
// and move them; nothing else coordinates the two.

#include <cstdint>

struct ManufactureRun {
    // 0 idle; 1 to 25 the steps; 26 (or any other value) the failure step.
    std::int32_t ManufactureState = 0;
    std::int32_t ManufactureTicks = 0;
};
