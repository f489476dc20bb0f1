// IPv4 address field.

#include "platform/gui/IpAddressControl.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStringList>

IpAddressControl::IpAddressControl(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    // The frame fills with the base colour, so the four borderless fields and their dots look like
    // a single edit box.
    setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::StrongFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(0);
    // The four fields share one validator owned by the control. It takes up to three digits with
    // no sign, and ClampField enforces the 255 ceiling afterwards.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            row->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        field->setValidator(digits);
        field->setMinimumWidth(1);
        // The control filters each field's events to handle dot, blank, backspace and arrow moves
        // between fields.
        field->installEventFilter(this);
        // textEdited comes only from typing, so the setText inside ClampField does not trigger it
        // again. A third digit clamps the field and moves on, except in the last field.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (text.size() == 3) {
                ClampField(i);
                if (i < 3)
                    MoveToField(i + 1);
            }
        });
        connect(field, &QLineEdit::editingFinished, this, [this, i] { ClampField(i); });
        row->addWidget(field, 1);
        fields_[i] = field;
    }
    // Focusing the control focuses the first field.
    setFocusProxy(fields_[0]);
}

int IpAddressControl::Octet(int field) const
{
    const QString text = fields_[field]->text();
    if (text.isEmpty())
        return -1;
    // "999" reads as 255, and "007" reads as 7, which ClampField then writes back as "7".
    return qMin(text.toInt(), 255);
}

void IpAddressControl::ClampField(int field)
{
    int octet = Octet(field);
    // A field is rewritten only when its text differs from the clamped number, and blank fields
    // are left blank.
    if (octet >= 0 && fields_[field]->text() != QString::number(octet))
        fields_[field]->setText(QString::number(octet));
}

void IpAddressControl::MoveToField(int field)
{
    current_ = qBound(0, field, 3);
    fields_[current_]->setFocus();
    fields_[current_]->selectAll();
}

QString IpAddressControl::Text() const
{
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << QString::number(qMax(0, Octet(i)));
    return parts.join(QLatin1Char('.'));
}

uint32_t IpAddressControl::Address() const
{
    uint32_t address = 0;
    for (int i = 0; i < 4; ++i)
        address = (address << 8) | uint32_t(qMax(0, Octet(i)));
    return address;
}

bool IpAddressControl::IsBlank() const
{
    for (auto* field : fields_)
        if (!field->text().isEmpty())
            return false;
    return true;
}

void IpAddressControl::Clear()
{
    for (auto* field : fields_)
        field->clear();
    current_ = 0;
}

void IpAddressControl::SetAddress(uint32_t address)
{
    for (int i = 0; i < 4; ++i)
        fields_[i]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
}

void IpAddressControl::SetText(const QString& dotted)
{
    Clear();
    const QStringList parts = dotted.trimmed().split(QLatin1Char('.'));
    // Parts past the fourth are ignored, as are parts that are not numbers, which leave their
    // field blank. "300" becomes 255, and "1.2" leaves the last two fields blank.
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool number = false;
        const QString part = parts[i].trimmed();
        unsigned value = part.toUInt(&number);
        if (number)
            fields_[i]->setText(QString::number(qMin(value, 255u)));
    }
}

void IpAddressControl::Type(const QString& characters)
{
    Clear();
    MoveToField(0);
    for (QChar ch : characters) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        // Each character is sent as a key press with key code 0 and the character as its text. It
        // passes through eventFilter, which handles dots and blanks, and through the validator. A
        // third digit moves current_ on through textEdited.
        QCoreApplication::sendEvent(fields_[current_], &press);
    }
    // No editingFinished comes from sent events, so each field is clamped here.
    for (int i = 0; i < 4; ++i)
        ClampField(i);
}

bool IpAddressControl::eventFilter(QObject* watched, QEvent* event)
{
    int field = -1;
    for (int i = 0; i < 4; ++i)
        if (watched == fields_[i])
            field = i;
    if (field < 0)
        return QFrame::eventFilter(watched, event);

    if (event->type() == QEvent::FocusIn) {
        // Tracking FocusIn keeps current_ right when the person clicks into a field.
        current_ = field;
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        QLineEdit* edit = fields_[field];
        // A dot or blank is never typed into the field. It moves on only from a non-empty field
        // other than the last.
        if (text == QLatin1String(".") || text == QLatin1String(" ")) {
            if (!edit->text().isEmpty() && field < 3) {
                ClampField(field);
                MoveToField(field + 1);
            }
            return true;
        }
        // Backspace at the start of a field with no selection goes to the end of the previous
        // field instead of deleting anything.
        if (key->key() == Qt::Key_Backspace && edit->cursorPosition() == 0 &&
            !edit->hasSelectedText() && field > 0) {
            MoveToField(field - 1);
            fields_[field - 1]->end(false);
            return true;
        }
        if (key->key() == Qt::Key_Left && edit->cursorPosition() == 0 && field > 0) {
            MoveToField(field - 1);
            fields_[field - 1]->end(false);
            return true;
        }
        // Right at the end of a field goes to the start of the next field.
        if (key->key() == Qt::Key_Right && edit->cursorPosition() == edit->text().size() &&
            field < 3) {
            MoveToField(field + 1);
            fields_[field + 1]->home(false);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
