// List box.

#include "platform/gui/ListControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextOption>

// Draws a row as one line with its tabs expanded at the list's stops, and
// sizes every row to the list's horizontal extent.
class ListControl::RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(ListControl* list) : QStyledItemDelegate(list), list_(list) {}

    // Every row is as wide as extent_, at least 1, and as high as a line of the font. So the
    // horizontal scroll range follows the extent.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& /*index*/) const override
    {
        // Rows are as wide as the extent; the list scrolls sideways when
        // that is wider than the box.  Painting fills the box in any case.
        return QSize(qMax(1, list_->extent_), option.fontMetrics.height());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QRect row = option.rect;
        // The row is widened to the viewport's width, so the selection highlight spans the visible
        // row even when the extent is narrower.
        row.setRight(qMax(row.right(), list_->viewport()->width() - 1));
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.rect = row;
        const QString text = background.text;
        // With the text cleared, the style draws only the background and selection, and the text
        // is drawn below with the tab layout.
        background.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        QTextOption layout(Qt::AlignLeft | Qt::AlignVCenter);
        layout.setWrapMode(QTextOption::NoWrap);
        QList<QTextOption::Tab> tabs;
        for (int stop : list_->stops_)
            tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        layout.setTabs(tabs);
        // The explicit stops come from SetTabStops, and spacing_ sets the regular tab distance.
        layout.setTabStopDistance(list_->spacing_);

        bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setClipRect(row);
        painter->setFont(option.font);
        painter->setPen(option.palette.color(
            option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
            selected ? QPalette::HighlightedText : QPalette::Text));
        QRectF textRect = QRectF(row).adjusted(kTextIndent, 0, 0, 0);
        // The layout is given at least 65536 pixels of width so it never cuts the text short, and
        // the clip rectangle limits the drawing to the row.
        textRect.setWidth(qMax<qreal>(textRect.width(), 1 << 16));
        painter->drawText(textRect, text, layout);
        painter->restore();
    }

private:
    ListControl* list_;
};

ListControl::ListControl(const DialogBaseUnits& base, QWidget* parent)
    : QListWidget(parent), base_(base), spacing_(UnitsToPixelsX(kDefaultTabUnits, base))
{
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (!quiet_ && onUserSelectionChange)
            onUserSelectionChange();
    });
}

void ListControl::SetTabStops(const std::vector<int>& dialogUnits)
{
    stops_.clear();
    // Each call starts again from the default spacing with no stops.
    spacing_ = UnitsToPixelsX(kDefaultTabUnits, base_);
    // A single positive value sets an even spacing: {16} means a tab every 16 units. Otherwise
    // each value becomes a stop, so {20, 40} gives two stops, and an empty list keeps the
    // defaults.
    if (dialogUnits.size() == 1 && dialogUnits[0] > 0) {
        spacing_ = UnitsToPixelsX(dialogUnits[0], base_);
    } else {
        for (int units : dialogUnits)
            stops_.push_back(UnitsToPixelsX(units, base_));
    }
    viewport()->update();
}

void ListControl::SetHorizontalExtent(int pixels)
{
    extent_ = qMax(0, pixels);
    Relayout();
}

void ListControl::Relayout()
{
    // Running the layout now, rather than later, makes the rows take their new sizeHint and
    // updates the scroll range before this returns.
    scheduleDelayedItemsLayout();
    executeDelayedItemsLayout();
    viewport()->update();
}

int ListControl::AddRow(const QString& text)
{
    // quiet_ keeps selection changes caused by the program from reaching onUserSelectionChange.
    quiet_ = true;
    addItem(text);
    quiet_ = false;
    return count() - 1;
}

void ListControl::RemoveAllRows()
{
    quiet_ = true;
    clear();
    quiet_ = false;
}

int ListControl::SelectedRow() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    // With single selection there is at most one selected item.
    return selected.isEmpty() ? -1 : row(selected.first());
}

void ListControl::SelectRowQuietly(int rowIndex)
{
    quiet_ = true;
    if (rowIndex >= 0 && rowIndex < count()) {
        setCurrentRow(rowIndex, QItemSelectionModel::ClearAndSelect);
        scrollToItem(item(rowIndex));
    } else {
        // An index out of range, such as -1, clears both the selection and the current item.
        clearSelection();
        setCurrentItem(nullptr);
    }
    quiet_ = false;
}

void ListControl::mousePressEvent(QMouseEvent* event)
{
    // A click below the last row changes nothing.
    const QModelIndex clicked = indexAt(event->position().toPoint());
    // A click below the last row only takes the focus. The base handler is not called, so the
    // selection stays.
    if (!clicked.isValid()) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    const int before = SelectedRow();
    QListWidget::mousePressEvent(event);
    // A click on the row that is already selected changes no selection, yet
    // it is the person choosing that row: it is notified like any other.
    if (before == clicked.row() && SelectedRow() == before && onUserSelectionChange)
        onUserSelectionChange();
}
