#pragma once
// The dialog font and its base units: what turns dialog units into pixels.
// The fonts named by dialog templates ("MS Sans Serif", "MS Shell Dlg") do
// not exist here, so they map to DejaVu Sans at the same point size.

#include <string>

#include <QFont>

struct DialogBaseUnits {
    int x = 6;   // average character width in pixels
    int y = 13;  // character height in pixels
};

// The font a template names, mapped to one that exists, sized in pixels the
// way the template's point size comes out on the screen.
QFont DialogFont(const std::string& fontName, int pointSize);

// Average width of the upper- and lower-case alphabet (rounded) and height.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

inline int UnitsToPixelsX(int units, const DialogBaseUnits& base) { return MulDiv(units, base.x, 4); }
inline int UnitsToPixelsY(int units, const DialogBaseUnits& base) { return MulDiv(units, base.y, 8); }
