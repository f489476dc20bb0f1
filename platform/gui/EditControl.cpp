// Edit control.

#include "platform/gui/EditControl.h"

#include <QValidator>

#include "platform/gui/DialogTemplate.h"

// Refuses an edit that makes the text longer than the limit; an edit that
// shortens text already over the limit is let through, and so is text the
// program sets.
class EditControl::LimitValidator : public QValidator {
public:
    LimitValidator(EditControl* edit) : QValidator(edit), edit_(edit) {}

    State validate(QString& input, int& /*pos*/) const override
    {
        if (edit_->settingText_ || input.size() <= edit_->limit_ ||
            input.size() < edit_->shownLength_)
            return Acceptable;
        return Invalid;
    }

private:
    EditControl* edit_;
};

EditControl::EditControl(unsigned style, QWidget* parent)
    : QLineEdit(parent)
{
    setMaxLength(kLargestLimit);
    setValidator(new LimitValidator(this));
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { shownLength_ = int(text.size()); });
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (style & Style::Center)
        horizontal = Qt::AlignHCenter;
    else if (style & Style::Right)
        horizontal = Qt::AlignRight;
    setAlignment(horizontal | Qt::AlignVCenter);
    setReadOnly(style & Style::ReadOnly);
    if (style & Style::Password)
        setEchoMode(QLineEdit::Password);
}

void EditControl::SetLimit(int characters)
{
    limit_ = characters > 0 ? characters : kLargestLimit;
}

void EditControl::SetProgramText(const QString& text)
{
    settingText_ = true;
    setText(text);
    settingText_ = false;
}
