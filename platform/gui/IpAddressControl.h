#pragma once
// An IPv4 address field in the manner of the Windows one: four octet fields
// separated by dots.  Digits go into the current field; a third digit, a dot
// or a blank moves on to the next field; an octet above 255 becomes 255.  A
// blank field reads as 0, the dotted text always has four numbers, and the
// 32-bit value carries the first octet in its most significant byte.

#include <array>
#include <cstdint>

#include <QFrame>

class QLineEdit;

class IpAddressControl : public QFrame {
    Q_OBJECT

public:
    explicit IpAddressControl(QWidget* parent);

    QString Text() const;                // "a.b.c.d", blank fields as 0
    void SetText(const QString& dotted); // empty text clears the fields
    uint32_t Address() const;
    void SetAddress(uint32_t address);
    bool IsBlank() const;
    void Clear();

    // Types the characters as a person does, from the first field on.
    void Type(const QString& characters);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int Octet(int field) const;  // -1 when blank
    void MoveToField(int field);
    void ClampField(int field);

    std::array<QLineEdit*, 4> fields_{};
    int current_ = 0;
};
