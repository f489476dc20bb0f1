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

#include <dlfcn.h>
#include <link.h>

#include "support/TestRunResult.h"

// Keeps every shared library loaded so far mapped until the process ends.
// Qt unloads its platform plugin, and the libraries only the plugin needed
// (the Wayland client library), while the application goes away; a leak
// check at exit then cannot name the code that made an allocation, and no
// suppression of a library can match it.  Pinned, each library keeps its
// name in the leak report, so a leak of the library's is told from one of
// the program's.
inline void KeepLoadedLibraries()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0] != '\0')
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

inline int RunQtTests(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    KeepLoadedLibraries();
    return TestRunExitCode(result);
}
