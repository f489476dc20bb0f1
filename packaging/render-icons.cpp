// Build-time tool: renders the programs' icons, drawn by the same code as the
// windows' icons, to PNG files in the hicolor icon theme's layout:
//   rv-render-icons OUTDIR  ->  OUTDIR/hicolor/NxN/apps/relvanta-utility.png
//                               OUTDIR/hicolor/NxN/apps/relvanta-fleet-window.png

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
    struct Icon {
        const char* name;
        QImage (*draw)(int size);
    };
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString folder = QString("%1/hicolor/%2x%2/apps").arg(top).arg(size);
        for (const Icon& icon : {Icon{"relvanta-utility", DrawPadlock},
                                 Icon{"relvanta-fleet-window", DrawFleetIcon}}) {
            const QString file = folder + "/" + icon.name + ".png";
            if (!QDir().mkpath(folder) || !icon.draw(size).save(file, "PNG")) {
                std::fprintf(stderr, "rv-render-icons: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
