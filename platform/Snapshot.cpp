#include "platform/Snapshot.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "platform/Dialog.h"
#include "platform/DialogWindow.h"

bool SaveWindowImage(const Dialog& dialog, const std::string& path)
{
    QWidget* window = dialog.Window();
    if (!window)
        return false;
    return window->grab().save(QString::fromStdString(path), "PNG");
}
