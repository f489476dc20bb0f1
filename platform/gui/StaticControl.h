#pragma once
// A static text control: keeps the text as it was set, shows it with '&'
// taken as a mnemonic marker unless the control shows prefixes as they
// stand, wraps words unless centred vertically, and reports clicks when
// asked to.

#include <functional>

#include <QLabel>

class StaticControl : public QLabel {
    Q_OBJECT

public:
    StaticControl(unsigned style, QWidget* parent);

    void SetRawText(const QString& text);
    QString RawText() const { return raw_; }

    // Called on a click when the control reports clicks.
    std::function<void()> onClicked;
    // A click as a person makes it.
    void Click();

    // The shown text of a template text: "&&" is one '&', a single '&' goes.
    static QString StripMnemonics(const QString& text);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    unsigned style_;
    QString raw_;
};
