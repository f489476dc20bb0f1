#pragma once
// The Qt application of a GUI test executable: a QApplication on the
// offscreen platform (unless the environment chose another), made before
// the tests run and kept until they end.
//
// Link the test with the object library rv_qt_test_main, whose main() calls
// RunQtTests; nothing else is needed:
//   rv_add_test(my_test SOURCES my_test.cpp LIBS rv_platform rv_qt_test_main)

#include <QApplication>
#include <QByteArray>
#include <gtest/gtest.h>

#include "support/TestRunResult.h"

inline int RunQtTests(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return TestRunExitCode(RUN_ALL_TESTS());
}
