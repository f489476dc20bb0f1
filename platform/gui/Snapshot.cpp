#include "platform/gui/Snapshot.h"

#include <QApplication>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "platform/gui/Dialog.h"
#include "platform/gui/DialogWindow.h"
#include "platform/gui/FileFilter.h"
#include "platform/gui/MessageBoxLook.h"
#include "platform/UiThread.h"

namespace {

QString Text(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The window's picture in a plain frame whose title bar carries the
// window's title, as a window manager frames it on the desktop.
bool SaveFramedImage(QWidget& window, const std::string& path)
{
    // On a scaled screen the window's picture has more pixels than the
    // window has units; the frame is drawn at the same scale around it.
    const QPixmap content = window.grab();
    const qreal ratio = content.devicePixelRatio();
    const QSize size = content.deviceIndependentSize().toSize();
    QFont titleFont = window.font();
    titleFont.setBold(true);
    const int border = 1;
    const int titleHeight = QFontMetrics(titleFont).height() + 10;
    QPixmap framed(QSize(size.width() + 2 * border, size.height() + titleHeight + border) * ratio);
    framed.setDevicePixelRatio(ratio);
    const QPalette& palette = window.palette();
    framed.fill(palette.color(QPalette::Dark));
    QPainter painter(&framed);
    const QRect title(border, border, size.width(), titleHeight - border);
    painter.fillRect(title, palette.color(QPalette::Mid));
    painter.setFont(titleFont);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(title.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    painter.drawPixmap(border, titleHeight, content);
    painter.end();
    return framed.save(QString::fromStdString(path), "PNG");
}

}  // namespace

bool SaveWindowImage(const Dialog& dialog, const std::string& path)
{
    QWidget* window = dialog.Window();
    if (!window)
        return false;
    return SaveFramedImage(*window, path);
}

bool SaveWindowImage(QWidget& window, const std::string& path)
{
    return SaveFramedImage(window, path);
}

bool SaveMessageBoxImage(const std::string& text, const std::string& caption, unsigned flags,
                         const std::string& path)
{
    QMessageBox box(QMessageBox::NoIcon, Text(caption), Text(text), QMessageBox::NoButton);
    SetUpMessageBox(box, flags);
    box.show();
    QApplication::processEvents();
    const bool saved = SaveFramedImage(box, path);
    box.hide();
    return saved;
}

bool SaveFileBoxImage(FileBoxKind kind, const std::string& title, const std::string& filter,
                      const std::string& initialName, const std::string& path)
{
    // Built as QFileDialog::getOpenFileName and getSaveFileName build theirs.
    QFileDialog box(nullptr, Text(title), Text(initialName), Text(ToQtFileFilter(filter)));
    box.setOption(QFileDialog::DontUseNativeDialog);
    if (kind == FileBoxKind::Save) {
        box.setAcceptMode(QFileDialog::AcceptSave);
        box.setFileMode(QFileDialog::AnyFile);
    } else {
        box.setFileMode(QFileDialog::ExistingFile);
    }
    box.show();
    // The folder is listed by a worker thread of the file box's model.
    ProcessEventsFor(500);
    const bool saved = SaveFramedImage(box, path);
    box.hide();
    return saved;
}
