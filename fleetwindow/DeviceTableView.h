#pragma once
// The fleet window's table of devices: a table view in which Space ticks or
// unticks the current row's device whichever of its cells is current, as
// a person reading across a row expects.

#include <QTableView>

class DeviceTableView : public QTableView {
    Q_OBJECT

public:
    using QTableView::QTableView;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
