// Bitmaps and icons by resource number.  Resource 143 is the door with its
// lock controller shown in the about box; 139 is the padlock window icon.

#include "platform/gui/Resources.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "platform/gui/Pictures.h"

namespace {

// The about box picture's number, the only one Bitmap::Load answers; any other number loads
// nothing.
constexpr int kAboutPicture = 143;
// The only number IconResource fills, with the padlock drawn at four sizes.
constexpr int kWindowIcon = 139;

// Paints the whole area, so it goes first and everything else covers it. The floor is the bottom
// 8% of the height: for the about picture's 360 rows it is a band 28.8 pixels high starting at
// 331.2.
void DrawWall(QPainter& p, const QRectF& area)
{
    QLinearGradient wall(area.topLeft(), area.bottomLeft());
    wall.setColorAt(0, QColor(226, 232, 238));
    wall.setColorAt(1, QColor(196, 204, 214));
    p.fillRect(area, wall);
    QRectF floor(area.left(), area.bottom() - area.height() * 0.08, area.width(), area.height() * 0.08);
    p.fillRect(floor, QColor(120, 110, 100));
}

void DrawDoor(QPainter& p, const QRectF& frame)
{
    // Frame and leaf.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 70, 50));
    p.drawRect(frame);
    // The leaf is inset by 7% of the frame's width on the left, top and right but not the bottom,
    // so the frame shows on three sides and the leaf reaches the floor; a frame 170 wide gives an
    // inset of 11.9.
    QRectF leaf = frame.adjusted(frame.width() * 0.07, frame.width() * 0.07, -frame.width() * 0.07, 0);
    QLinearGradient wood(leaf.topLeft(), leaf.topRight());
    wood.setColorAt(0, QColor(168, 112, 62));
    wood.setColorAt(1, QColor(140, 90, 48));
    p.setBrush(wood);
    p.drawRect(leaf);

    // Two raised panels.
    p.setPen(QPen(QColor(110, 72, 38), 2));
    p.setBrush(QColor(176, 120, 68));
    // Each panel is inset by 14% of the leaf's width. The upper one takes 38% of the leaf's
    // height, and the lower one fills what is left below it, less a margin above and below.
    const qreal margin = leaf.width() * 0.14;
    QRectF upper(leaf.left() + margin, leaf.top() + margin, leaf.width() - 2 * margin, leaf.height() * 0.38);
    QRectF lower(upper.left(), upper.bottom() + margin, upper.width(), leaf.bottom() - upper.bottom() - 2 * margin);
    p.drawRect(upper);
    p.drawRect(lower);

    // Handle and lock cylinder on the latch side.
    const qreal x = leaf.right() - leaf.width() * 0.12;
    // The handle sits 52% down the leaf and 12% of its width in from the latch edge. Its parts are
    // fixed pixel sizes, so they do not scale with the frame.
    const qreal y = leaf.top() + leaf.height() * 0.52;
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(200, 200, 205));
    // A 10×60 plate centred on the handle point, then a 28×8 lever reaching left from it.
    p.drawRoundedRect(QRectF(x - 5, y - 30, 10, 60), 4, 4);
    p.drawRoundedRect(QRectF(x - 26, y - 16, 28, 8), 4, 4);
    p.setBrush(QColor(212, 175, 55));
    // The cylinder is 14 pixels below the handle's centre, with a small black slot through it.
    p.drawEllipse(QPointF(x, y + 14), 5, 5);
    p.setBrush(Qt::black);
    p.drawRect(QRectF(x - 1, y + 12, 2, 6));

    // The electric strike in the frame.
    p.setBrush(QColor(150, 150, 155));
    // The strike spans 44 pixels centred on the handle's height, inside the frame's right 6%.
    p.drawRect(QRectF(frame.right() - frame.width() * 0.06, y - 22, frame.width() * 0.05, 44));
}

// The cable is drawn first so that the enclosure covers its start. Its control points lie 40
// pixels out from each end, so it leaves the box and meets the strike horizontally.
void DrawController(QPainter& p, const QRectF& box, const QPointF& strike)
{
    // Cable from the controller to the strike.
    QPainterPath cable(QPointF(box.left(), box.center().y()));
    cable.cubicTo(QPointF(box.left() - 40, box.center().y()), QPointF(strike.x() + 40, strike.y()), strike);
    p.setPen(QPen(QColor(40, 40, 40), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);

    // Enclosure.
    p.setPen(QPen(QColor(30, 30, 35), 2));
    QLinearGradient metal(box.topLeft(), box.bottomRight());
    metal.setColorAt(0, QColor(90, 96, 108));
    metal.setColorAt(1, QColor(50, 54, 62));
    p.setBrush(metal);
    p.drawRoundedRect(box, 6, 6);

    // Status LEDs, a relay window and a network jack.
    const qreal led = box.width() * 0.07;
    const QColor colours[] = {QColor(60, 220, 90), QColor(250, 190, 40), QColor(230, 60, 50)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(colours[i]);
        p.drawEllipse(QPointF(box.left() + box.width() * (0.22 + 0.18 * i), box.top() + box.height() * 0.2), led, led);
    }
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.setBrush(QColor(30, 60, 90));
    p.drawRect(QRectF(box.left() + box.width() * 0.15, box.top() + box.height() * 0.38,
                      box.width() * 0.7, box.height() * 0.28));
    p.setBrush(QColor(200, 200, 200));
    QRectF jack(box.left() + box.width() * 0.35, box.bottom() - box.height() * 0.24,
                box.width() * 0.3, box.height() * 0.16);
    p.drawRect(jack);
    p.setBrush(QColor(40, 40, 40));
    // The socket is inset 20% from each side and 30% from the top, and is flush with the jack's
    // bottom.
    p.drawRect(jack.adjusted(jack.width() * 0.2, jack.height() * 0.3, -jack.width() * 0.2, 0));

    // Network lead leaving at the bottom.
    p.setPen(QPen(QColor(30, 90, 200), 3));
    // The lead drops 60 pixels from the jack's centre. In the about picture that is x 375, the
    // same x as the exit button, which is drawn afterwards and covers the lead's end.
    p.drawLine(QPointF(jack.center().x(), box.bottom()), QPointF(jack.center().x(), box.bottom() + 60));
}

// A square plate three radii wide with a green disc of the given radius at its centre; a radius of
// 10 gives a 30×30 plate.
void DrawExitButton(QPainter& p, const QPointF& centre, qreal radius)
{
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(230, 230, 230));
    p.drawRoundedRect(QRectF(centre.x() - radius * 1.5, centre.y() - radius * 1.5, radius * 3, radius * 3), 4, 4);
    p.setBrush(QColor(40, 150, 70));
    p.drawEllipse(centre, radius, radius);
}

}  // namespace

QImage DrawDoorLockPicture()
{
    // An opaque image needs no fill, because DrawWall covers every pixel. The later calls paint
    // over the earlier ones.
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(0, 0, image.width(), image.height());
    DrawWall(p, area);
    // The height is 0.92 × 360 − 40 = 291.2, so the frame's bottom lands at 331.2, the top of the
    // floor band.
    const QRectF frame(70, 40, 170, area.height() * 0.92 - 40);
    DrawDoor(p, frame);
    const QRectF box(320, 90, 110, 130);
    // The cable ends on the frame's right edge at 52% of the frame's height, the level of the
    // strike.
    DrawController(p, box, QPointF(frame.right(), frame.top() + frame.height() * 0.52));
    DrawExitButton(p, QPointF(375, 270), 10);
    return image;
}

// Starts from a transparent image, and every coordinate is a fraction of the size, so one drawing
// serves all icon sizes.
QImage DrawPadlock(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    // Shackle.
    QPen shackle(QColor(120, 124, 130), s * 0.11, Qt::SolidLine, Qt::FlatCap);
    p.setPen(shackle);
    p.setBrush(Qt::NoBrush);
    QRectF arc(s * 0.27, s * 0.08, s * 0.46, s * 0.5);
    // The left leg starts at half the height and rises to the arc's centre row (0.33). From there
    // the arc sweeps −180° over the top, and the right leg drops back to 0.5. Both legs end below
    // the body's top at 0.44, so the body hides their flat ends.
    QPainterPath path(QPointF(arc.left(), s * 0.5));
    path.lineTo(arc.left(), arc.center().y());
    path.arcTo(arc, 180, -180);
    path.lineTo(arc.right(), s * 0.5);
    p.drawPath(path);

    // Body.
    QRectF body(s * 0.14, s * 0.44, s * 0.72, s * 0.52);
    QLinearGradient brass(body.topLeft(), body.bottomRight());
    brass.setColorAt(0, QColor(246, 206, 90));
    brass.setColorAt(1, QColor(190, 140, 30));
    // The outline is size/32 wide but never under 1: 1 at 16 pixels, 1.5 at 48.
    p.setPen(QPen(QColor(110, 80, 10), qMax<qreal>(1, s / 32)));
    p.setBrush(brass);
    p.drawRoundedRect(body, s * 0.08, s * 0.08);

    // Keyhole.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 30, 10));
    // The keyhole is a circle of radius 0.07 at 40% down the body. Its slot widens from 0.09 of
    // the size at the circle's centre to 0.12 at 80% down the body.
    const QPointF hole(s * 0.5, body.top() + body.height() * 0.4);
    p.drawEllipse(hole, s * 0.07, s * 0.07);
    QPolygonF slot({QPointF(hole.x() - s * 0.045, hole.y()), QPointF(hole.x() + s * 0.045, hole.y()),
                    QPointF(hole.x() + s * 0.06, body.top() + body.height() * 0.8),
                    QPointF(hole.x() - s * 0.06, body.top() + body.height() * 0.8)});
    p.drawPolygon(slot);
    return image;
}

// Transparent and scaled by size like the padlock.
QImage DrawFleetIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    // A blue sheet: the table of devices.
    const QRectF sheet(s * 0.04, s * 0.06, s * 0.92, s * 0.88);
    QLinearGradient blue(sheet.topLeft(), sheet.bottomRight());
    blue.setColorAt(0, QColor(58, 126, 214));
    blue.setColorAt(1, QColor(24, 70, 150));
    p.setPen(QPen(QColor(16, 44, 100), qMax<qreal>(1, s / 32)));
    p.setBrush(blue);
    p.drawRoundedRect(sheet, s * 0.1, s * 0.1);

    // Three rows, each a box and a line of text; the first two ticked.
    const qreal box = s * 0.17;
    for (int row = 0; row < 3; ++row) {
        // The rows start at 0.2, 0.44 and 0.68 of the size. With boxes 0.17 high, the last ends at
        // 0.85, inside the sheet's bottom at 0.94.
        const qreal y = s * (0.2 + 0.24 * row);
        const QRectF tick(s * 0.13, y, box, box);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(245, 248, 252));
        p.drawRoundedRect(tick, s * 0.03, s * 0.03);
        p.drawRoundedRect(QRectF(s * 0.38, y + box * 0.3, s * 0.48, box * 0.4), s * 0.02, s * 0.02);
        if (row < 2) {
            // The tick's pen is 5% of the size but at least 1.5 wide.
            QPen mark(QColor(30, 150, 60), qMax<qreal>(1.5, s * 0.05), Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin);
            p.setPen(mark);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(tick.left() + box * 0.2, tick.top() + box * 0.55),
                                      QPointF(tick.left() + box * 0.42, tick.top() + box * 0.78),
                                      QPointF(tick.left() + box * 0.82, tick.top() + box * 0.22)}));
        }
    }

    // The program's padlock in the corner, where it stays legible.
    if (size >= 32) {
        // The badge is a padlock half the icon's size, drawn in the bottom-right corner; at 48 it
        // is 24 pixels wide at (24, 24). Below 32 the badge would be under 16, so it is left out.
        const int badge = int(s * 0.5);
        p.drawImage(QPointF(s - badge, s - badge), DrawPadlock(badge));
    }
    return image;
}

QIcon IconResource(int resourceId)
{
    QIcon icon;
    // Any other number gets an empty QIcon, which is null.
    if (resourceId != kWindowIcon)
        return icon;
    // Four exact sizes are drawn, so Qt can choose the nearest one instead of scaling a single
    // image.
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(QPixmap::fromImage(DrawPadlock(size)));
    return icon;
}

// Private, so Load is the only maker and every Bitmap holds an image.
Bitmap::Bitmap(std::unique_ptr<QImage> image) : image_(std::move(image)) {}

// Defined here, where QImage is complete, because unique_ptr needs the full type to delete it and
// the header only declares QImage.
Bitmap::~Bitmap() = default;

std::unique_ptr<Bitmap> Bitmap::Load(int resourceId)
{
    if (resourceId != kAboutPicture)
        return nullptr;
    // A fresh 480×360 picture is drawn on every call.
    return std::unique_ptr<Bitmap>(new Bitmap(std::make_unique<QImage>(DrawDoorLockPicture())));
}

int Bitmap::Width() const
{
    return image_->width();
}

int Bitmap::Height() const
{
    return image_->height();
}
