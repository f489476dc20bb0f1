// Headers that nearly every test parses, compiled once for the tests of the
// windows (Qt Widgets).

#include "support/pch/test_core.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
