// Headers that nearly every test parses, compiled once for the tests of the
// machines (Qt Core, no widgets).

#include "support/pch/test_plain.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>
