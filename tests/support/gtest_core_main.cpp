// main() of the test executables that run the program's machines without a
// display: the tests run inside a QCoreApplication, whose event loop carries
// the socket notifications and timers, and nothing links Qt Gui.

#include <QCoreApplication>

#include "support/TestRunResult.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return TestRunExitCode(RUN_ALL_TESTS());
}
