// The real operator: Qt message boxes and file dialogs, and modal runs of
// dialogs on a nested event loop, so timers and socket notifications go on
// while a box or a dialog waits for the person.

#include "platform/gui/Operator.h"

#include <atomic>

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "platform/gui/Dialog.h"
#include "platform/gui/DialogWindow.h"
#include "platform/gui/FileFilter.h"
#include "platform/gui/MessageBoxLook.h"
#include "platform/UiThread.h"

namespace {

QWidget* OwnerWindow(Dialog* owner)
{
    if (owner && owner->Window())
        return owner->Window();
    return QApplication::activeModalWidget();
}

QString Text(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

class QtOperator : public Operator {
public:
    int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                   unsigned flags) override
    {
        if (!IsUiThread()) {
            // A box asked for on another thread waits for the person like
            // any box, but is shown by the UI thread.
            int result = IdCancel;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&] { result = MessageBox(owner, text, caption, flags); },
                Qt::BlockingQueuedConnection);
            return result;
        }
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return IdCancel;
        QApplication::setQuitOnLastWindowClosed(false);

        // On the heap: the owner may go while the box waits, and takes the
        // box along.
        QPointer<QMessageBox> box = new QMessageBox(QMessageBox::NoIcon, Text(caption), Text(text),
                                                    QMessageBox::NoButton, OwnerWindow(owner));
        const std::vector<BoxButton> buttons = SetUpMessageBox(*box, flags);
        box->exec();
        int result = IdCancel;
        if (box) {
            QAbstractButton* clicked = box->clickedButton();
            for (const BoxButton& entry : buttons)
                if (clicked && box->standardButton(clicked) == entry.button)
                    result = entry.result;
            delete box;
        }
        return result;
    }

    int RunModal(Dialog& dialog) override
    {
        if (!dialog.Create())
            return -1;
        QApplication::setQuitOnLastWindowClosed(false);
        QPointer<DialogWindow> window = dialog.Window();
        if (window && !dialog.HasEnded()) {
            QEventLoop loop;
            window->onEnded = [&loop] { loop.quit(); };
            QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
            window->setWindowModality(Qt::ApplicationModal);
            dialog.Show();
            while (window && !dialog.HasEnded()) {
                if (loop.exec() < 0)
                    break;  // the application is quitting
            }
            if (window)
                window->onEnded = nullptr;
        }
        int result = dialog.HasEnded() ? dialog.Result() : -1;
        dialog.DestroyWindow();
        return result;
    }

    std::optional<std::string> OpenFileBox(Dialog* owner, const std::string& title,
                                           const std::string& filter,
                                           const std::string& initialName) override
    {
        QString name = QFileDialog::getOpenFileName(OwnerWindow(owner), Text(title),
                                                    Text(initialName), Text(ToQtFileFilter(filter)));
        if (name.isEmpty())
            return std::nullopt;
        return name.toLocal8Bit().toStdString();
    }

    std::optional<std::string> SaveFileBox(Dialog* owner, const std::string& title,
                                           const std::string& filter,
                                           const std::string& initialName) override
    {
        // The program's save boxes never ask before replacing a file: the
        // one who chose it meant it.
        QString name = QFileDialog::getSaveFileName(OwnerWindow(owner), Text(title),
                                                    Text(initialName), Text(ToQtFileFilter(filter)),
                                                    nullptr, QFileDialog::DontConfirmOverwrite);
        if (name.isEmpty())
            return std::nullopt;
        return name.toLocal8Bit().toStdString();
    }

    std::optional<std::string> FolderBox(Dialog* owner, const std::string& title,
                                         const std::string& initialFolder) override
    {
        QString name = QFileDialog::getExistingDirectory(OwnerWindow(owner), Text(title),
                                                         Text(initialFolder));
        if (name.isEmpty())
            return std::nullopt;
        return name.toLocal8Bit().toStdString();
    }
};

QtOperator realOperator;
std::atomic<Operator*> installedOperator{nullptr};

}  // namespace

Operator& TheOperator()
{
    Operator* op = installedOperator.load();
    return op ? *op : realOperator;
}

void InstallOperator(Operator* op)
{
    installedOperator.store(op);
}
