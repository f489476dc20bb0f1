// Static text control.

#include "platform/gui/StaticControl.h"

#include <QMouseEvent>

#include "platform/gui/DialogTemplate.h"

StaticControl::StaticControl(unsigned style, QWidget* parent)
    : QLabel(parent), style_(style)
{
    // Plain text, so markup in the text is shown as typed.
    setTextFormat(Qt::PlainText);
    Qt::Alignment horizontal = Qt::AlignLeft;
    // Center wins when both Center and Right are set.
    if (style & Style::Center)
        horizontal = Qt::AlignHCenter;
    else if (style & Style::Right)
        horizontal = Qt::AlignRight;
    bool centredVertically = style & Style::CenterV;
    setAlignment(horizontal | (centredVertically ? Qt::AlignVCenter : Qt::AlignTop));
    // Words wrap exactly when the text is not centred vertically.
    setWordWrap(!centredVertically);
    if (style & Style::Framed) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(1);
    }
}

// A doubled '&' keeps one, and a lone '&' is dropped, a trailing one included: "Save && &Quit&"
// shows as "Save & Quit".
QString StaticControl::StripMnemonics(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                ++i;
            else
                continue;
        }
        shown.append(text[i]);
    }
    return shown;
}

void StaticControl::SetRawText(const QString& text)
{
    // The text is kept as given, so RawText still has its ampersands after the shown text lost
    // them.
    raw_ = text;
    setText((style_ & Style::NoPrefix) ? text : StripMnemonics(text));
}

void StaticControl::Click()
{
    // Clicks made by the program obey the same Notify rule as the person's.
    if ((style_ & Style::Notify) && onClicked)
        onClicked();
}

void StaticControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release inside the control counts, so dragging off before letting go
    // cancels the click. Other releases go to QLabel.
    if ((style_ & Style::Notify) && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        Click();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
