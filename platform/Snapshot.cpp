/*
 * Renders a dialog's window, or a message box built from text, caption and flags, into a PNG file.
 * The message box is shown, events are processed once so it can be laid out and painted, then it
 * is grabbed and hidden, so nobody has to click it.
 */
#include "platform/Snapshot.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "platform/Dialog.h"
#include "platform/DialogWindow.h"

bool SaveWindowImage(const Dialog& dialog, const std::string& path)
{
    QWidget* window = dialog.Window();
    // A dialog without a window has nothing to render: the result is false and no file is written.
    if (!window)
        return false;
    return window->grab().save(QString::fromStdString(path), "PNG");
}

bool SaveMessageBoxImage(const std::string& text, const std::string& caption, unsigned flags,
                         const std::string& path)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The high nibble picks the icon: flags 0x31 give a warning icon, and any nibble outside 0x10
    // to 0x40 gives none.
    switch (flags & 0xF0) {
    case 0x10: icon = QMessageBox::Critical; break;
    case 0x20: icon = QMessageBox::Question; break;
    case 0x30: icon = QMessageBox::Warning; break;
    case 0x40: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox box(icon, QString::fromLatin1(caption.data(), qsizetype(caption.size())),
                    QString::fromLatin1(text.data(), qsizetype(text.size())), QMessageBox::Ok);
    // A low nibble of 1 adds Cancel beside Ok, so 0x31 shows both buttons; any other low nibble
    // leaves Ok alone.
    if ((flags & 0x0F) == 1)
        box.addButton(QMessageBox::Cancel);
    box.show();
    QApplication::processEvents();
    const bool saved = box.grab().save(QString::fromStdString(path), "PNG");
    box.hide();
    return saved;
}
