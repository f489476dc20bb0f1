#pragma once
// A list box: rows of text whose tabs line up at tab stops given in dialog
// units, a horizontal extent that makes the rows scrollable sideways when it
// is wider than the box, and a selection-change notification for the
// person's selections only (never for the program's).  A click on the row
// already selected is notified too, as the person's choice of that row.

#include <functional>
#include <vector>

#include <QListWidget>

#include "platform/gui/DialogFont.h"

class ListControl : public QListWidget {
    Q_OBJECT

public:
    // Pixels between the row's left edge and its text.
    static constexpr int kTextIndent = 2;
    // Tab spacing when no stops were set, and after the last stop.
    static constexpr int kDefaultTabUnits = 32;

    ListControl(const DialogBaseUnits& base, QWidget* parent);

    // Tab stops in dialog units: none for the default spacing, one for an
    // even spacing, several for the positions of the stops.
    void SetTabStops(const std::vector<int>& dialogUnits);
    // Stop positions in pixels from the start of the text.
    const std::vector<int>& TabStopPixels() const { return stops_; }
    int TabSpacingPixels() const { return spacing_; }

    void SetHorizontalExtent(int pixels);
    int HorizontalExtent() const { return extent_; }

    int AddRow(const QString& text);
    void RemoveAllRows();
    int SelectedRow() const;
    // Selects a row (or none for -1) without notifying.
    void SelectRowQuietly(int row);

    // Called when the person changes the selection.
    std::function<void()> onUserSelectionChange;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    class RowDelegate;
    void Relayout();

    DialogBaseUnits base_;
    std::vector<int> stops_;
    int spacing_;
    int extent_ = 0;
    bool quiet_ = false;
};
