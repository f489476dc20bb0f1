// main() of the test executables that need no Qt application.

#include "support/TestRunResult.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return TestRunExitCode(RUN_ALL_TESTS());
}
