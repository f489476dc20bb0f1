// Build-time tool: renders the program's padlock icon, drawn by the same code
// as the windows' icon, to PNG files in the hicolor icon theme's layout:
//   rv-render-icons OUTDIR  ->  OUTDIR/hicolor/NxN/apps/relvanta-utility.png

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdio>

#include "platform/gui/Pictures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: rv-render-icons OUTDIR\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QString top = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString folder = QString("%1/hicolor/%2x%2/apps").arg(top).arg(size);
        const QString file = folder + "/relvanta-utility.png";
        if (!QDir().mkpath(folder) || !DrawPadlock(size).save(file, "PNG")) {
            std::fprintf(stderr, "rv-render-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
