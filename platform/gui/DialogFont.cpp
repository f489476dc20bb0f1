// Dialog font mapping and base units, measured the way the dialog manager
// measures them: the alphabet's width over 52, and the font's height.

#include "platform/gui/DialogFont.h"

#include <cstdint>
#include <cstdlib>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Template shell fonts map to this family.
const char* const kSansFamily = "DejaVu Sans";

// An empty font name counts as a shell font.
bool IsShellFont(const std::string& name)
{
    return name.empty() || name == "MS Sans Serif" || name == "MS Shell Dlg" ||
           name == "MS Shell Dlg 2";
}

int LogicalDpi()
{
    // The vertical logical DPI is used; without a screen, 96.
    if (auto* screen = QGuiApplication::primaryScreen())
        return qRound(screen->logicalDotsPerInchY());
    return 96;
}

}  // namespace

int MulDiv(int a, int b, int c)
{
    // Zero divisor gives -1.
    if (c == 0)
        return -1;
    int64_t product = int64_t(a) * b;
    bool negative = (product < 0) != (c < 0);
    // Rounding adds half the divisor to the magnitude: MulDiv(8, 96, 72) is (768 + 36) / 72 = 11;
    // MulDiv(-7, 1, 2) gives -4.
    int64_t magnitude = (std::llabs(product) + std::llabs(int64_t(c)) / 2) / std::llabs(int64_t(c));
    return int(negative ? -magnitude : magnitude);
}

QFont DialogFont(const std::string& fontName, int pointSize)
{
    QFont font(IsShellFont(fontName) ? QString::fromLatin1(kSansFamily)
                                     : QString::fromLatin1(fontName.c_str()));
    font.setStyleHint(QFont::SansSerif);
    // A point size of 0 or less falls back to 8 points, 11 pixels at 96 DPI.
    font.setPixelSize(MulDiv(pointSize > 0 ? pointSize : 8, LogicalDpi(), 72));
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogBaseUnits base;
    // width / 26 is twice the average over 52 letters; adding 1 and halving rounds it, e.g. 312
    // pixels give 12, then 13 / 2 = 6.
    base.x = (width / 26 + 1) / 2;
    base.y = metrics.height();
    return base;
}
