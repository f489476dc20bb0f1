#pragma once
// A single-line edit control with a text limit that works the way an edit
// control's limit does: the operator cannot type past it, while text set by
// the program is kept whole even when it is longer.

#include <QLineEdit>

class EditControl : public QLineEdit {
    Q_OBJECT

public:
    // The limit of an edit control nobody limited.
    static constexpr int kDefaultLimit = 30000;
    // The limit that a limit of 0 stands for.
    static constexpr int kLargestLimit = 0x7FFFFFFE;

    EditControl(unsigned style, QWidget* parent);

    void SetLimit(int characters);  // 0 for the largest
    int Limit() const { return limit_; }

    // Text set by the program: kept whole, whatever the limit.
    void SetProgramText(const QString& text);

private:
    class LimitValidator;
    int limit_ = kDefaultLimit;
    int shownLength_ = 0;      // length of the text as it stands
    bool settingText_ = false;  // the program is setting the text
};
