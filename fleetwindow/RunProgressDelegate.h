#pragma once
// Draws the Result cell of a device that a run is working as a progress
// bar, with the cell's text on it; every other cell as usual.

#include <QStyledItemDelegate>

class RunProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
