#pragma once
// A plan file changed in place, as a person edits the plan that
// `relvanta-fleet plan` wrote before configuring with it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fleet/Plan.h"
#include "support/TempDir.h"

// Reads the plan (a fault in it fails the running test), lets edit change
// its rows, writes it back and gives the rows written.
inline std::vector<PlanRow> EditPlan(const std::string& path,
                                     const std::function<void(std::vector<PlanRow>&)>& edit)
{
    PlanReading reading = ReadPlan(ReadWholeFile(path));
    EXPECT_TRUE(reading.faults.empty()) << path;
    if (edit)
        edit(reading.rows);
    WriteFile(path, WritePlanText(reading.rows));
    return reading.rows;
}
