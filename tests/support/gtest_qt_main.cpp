// main() of the GUI test executables: the tests run inside a QApplication.

#include "support/QtTestApp.h"

int main(int argc, char** argv)
{
    return RunQtTests(argc, argv);
}
