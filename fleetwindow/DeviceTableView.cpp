/*
 * Lets Space tick or untick the current row's device from any column. It reads the check state of
 * the row's Name cell and writes the opposite state back through the model.
 */
#include "fleetwindow/DeviceTableView.h"

#include <QKeyEvent>

#include "fleetwindow/FleetTableModel.h"

void DeviceTableView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
        current.isValid()) {
        const QModelIndex name = current.siblingAtColumn(FleetTableModel::Name);
        // Rows the model won't let be ticked have no checkable flag, so nothing changes on them.
        // Space is still accepted there, which keeps the base view's Space handling out.
        if (name.flags() & Qt::ItemIsUserCheckable) {
            const bool ticked = name.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model()->setData(name, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
