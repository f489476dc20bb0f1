#pragma once
// The pictures the program draws for itself: the about box's picture of a
// door with its lock controller, the padlock icon of the windows, and the
// icon of the fleet window (a ticked list of devices with the padlock).

#include <QIcon>
#include <QImage>

QImage DrawDoorLockPicture();
QImage DrawPadlock(int size);
QImage DrawFleetIcon(int size);

// The icon of a resource number; a null icon for numbers that do not exist.
QIcon IconResource(int resourceId);
