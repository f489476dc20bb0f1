#pragma once
// A person's mouse click on a list box: a press and a release of the left
// button delivered to the list's viewport, in the middle of a row or below
// the last row, so that the list reacts as it does to a real click.

#include <QCoreApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointF>

inline void ClickListAt(QListWidget& list, QPoint point)
{
    QWidget* target = list.viewport();
    const QPointF local(point);
    const QPointF global(target->mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Clicks the middle of the row; the list must be shown and the row in view.
inline void ClickListRow(QListWidget& list, int row)
{
    list.scrollToItem(list.item(row));
    ClickListAt(list, list.visualItemRect(list.item(row)).center());
}

// Clicks the list's empty space below its last row.
inline void ClickListBelowRows(QListWidget& list)
{
    const QRect last = list.visualItemRect(list.item(list.count() - 1));
    ClickListAt(list, QPoint(last.center().x(), last.bottom() + 3));
}
