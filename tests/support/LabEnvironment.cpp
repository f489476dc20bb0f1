// The first check of every test executable registered to run in the lab:
// before any of its tests, it asserts that it runs inside a lab made by
// lab/lab.sh, so that a run outside the lab fails instead of passing or
// skipping.  rv_add_test(... LAB) links it into the executable.

#include <gtest/gtest.h>

#include "support/SimProbe.h"

namespace {

class LabEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(probe::labProblem(), "") << "a lab test runs only inside lab/lab.sh";
    }
};

[[maybe_unused]] testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new LabEnvironment);

}  // namespace
