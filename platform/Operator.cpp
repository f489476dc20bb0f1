// The real operator: Qt message boxes and file dialogs, and modal runs of
// dialogs on a nested event loop, so timers and socket notifications go on
// while a box or a dialog waits for the person.

#include "platform/Operator.h"

#include <atomic>

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "platform/Dialog.h"
#include "platform/DialogWindow.h"
#include "platform/FileFilter.h"
#include "platform/UiThread.h"

namespace {

// Button and icon bits of a message box's flags, with the platform's values.
constexpr unsigned kButtonMask = 0x0F;
// The icon bits pick the box's icon in IconOf; a value with no case there shows no icon.
constexpr unsigned kIconMask = 0xF0;
constexpr unsigned kDefaultButtonMask = 0xF00;

// The answers MessageBox returns; IdCancel is also the answer when no box could be shown, the box
// went away or no listed button was clicked.
enum BoxResult { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

struct BoxButton {
    QMessageBox::StandardButton button;
    int result;
};

// The low bits pick the buttons and their order; any value without a case gives a lone OK. The
// order matters, because the default-button bits index into this list.
std::vector<BoxButton> ButtonsOf(unsigned flags)
{
    switch (flags & kButtonMask) {
    case 1: return {{QMessageBox::Ok, IdOk}, {QMessageBox::Cancel, IdCancel}};
    case 2: return {{QMessageBox::Abort, IdAbort}, {QMessageBox::Retry, IdRetry}, {QMessageBox::Ignore, IdIgnore}};
    case 3: return {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}, {QMessageBox::Cancel, IdCancel}};
    case 4: return {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}};
    case 5: return {{QMessageBox::Retry, IdRetry}, {QMessageBox::Cancel, IdCancel}};
    default: return {{QMessageBox::Ok, IdOk}};
    }
}

QMessageBox::Icon IconOf(unsigned flags)
{
    switch (flags & kIconMask) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// The owner dialog's window when it has one, otherwise whatever modal widget is active, which may
// be null and leaves the box without a parent.
QWidget* OwnerWindow(Dialog* owner)
{
    if (owner && owner->Window())
        return owner->Window();
    return QApplication::activeModalWidget();
}

// Each byte becomes one Latin-1 character, so any bytes convert and the length is kept.
QString Text(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

class QtOperator : public Operator {
public:
    int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                   unsigned flags) override
    {
        // The call runs itself again on the UI thread and blocks this thread until it returns,
        // which is why the lambda may write result by reference.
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
        // Without a widget application no box can be shown, so the answer is Cancel.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return IdCancel;
        // Without this, closing the box, perhaps the only window left, could end the application.
        QApplication::setQuitOnLastWindowClosed(false);

        // On the heap: the owner may go while the box waits, and takes the
        // box along.
        QPointer<QMessageBox> box = new QMessageBox(IconOf(flags), Text(caption), Text(text),
                                                    QMessageBox::NoButton, OwnerWindow(owner));
        const std::vector<BoxButton> buttons = ButtonsOf(flags);
        for (const BoxButton& entry : buttons)
            box->addButton(entry.button);
        // The default-button bits shifted down give an index into buttons: 0x100 on a Yes/No box
        // gives 1, so No is the default. An index past the end falls back to the first button.
        const unsigned defaultIndex = (flags & kDefaultButtonMask) >> 8;
        box->setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0].button);
        // Escape and the close box answer Cancel where there is one, and OK
        // on a box that has nothing but OK.
        for (const BoxButton& entry : buttons)
            if (entry.result == IdCancel || buttons.size() == 1)
                box->setEscapeButton(entry.button);

        box->exec();
        int result = IdCancel;
        // The QPointer is null when the owner took the box along while it waited; the answer then
        // stays Cancel.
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
        // A dialog that cannot be created gives -1 and is never shown.
        if (!dialog.Create())
            return -1;
        QApplication::setQuitOnLastWindowClosed(false);
        QPointer<DialogWindow> window = dialog.Window();
        if (window && !dialog.HasEnded()) {
            // The loop quits when the dialog ends or its window is destroyed. It is run again
            // until one of those holds, so that a quit for another reason does not end the wait.
            QEventLoop loop;
            window->onEnded = [&loop] { loop.quit(); };
            QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
            window->setWindowModality(Qt::ApplicationModal);
            dialog.Show();
            while (window && !dialog.HasEnded()) {
                if (loop.exec() < 0)
                    break;  // the application is quitting
            }
            // The callback refers to a loop that is about to go out of scope, so the window must
            // not keep it.
            if (window)
                window->onEnded = nullptr;
        }
        // -1 when the window went or the application quit before the dialog ended.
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
        // An empty name means the person cancelled; a chosen name comes back in the local 8-bit
        // encoding.
        if (name.isEmpty())
            return std::nullopt;
        return name.toLocal8Bit().toStdString();
    }

    std::optional<std::string> SaveFileBox(Dialog* owner, const std::string& title,
                                           const std::string& filter,
                                           const std::string& initialName) override
    {
        QString name = QFileDialog::getSaveFileName(OwnerWindow(owner), Text(title),
                                                    Text(initialName), Text(ToQtFileFilter(filter)));
        if (name.isEmpty())
            return std::nullopt;
        return name.toLocal8Bit().toStdString();
    }
};

QtOperator realOperator;
// Installed by InstallOperator; while it is null, TheOperator hands out realOperator. It is
// atomic, so any thread may read it while another installs one.
std::atomic<Operator*> installedOperator{nullptr};

}  // namespace

Operator& TheOperator()
{
    Operator* op = installedOperator.load();
    return op ? *op : realOperator;
}

// The pointer is stored, not owned: the caller keeps the operator alive while it is installed, and
// passing null goes back to the real one.
void InstallOperator(Operator* op)
{
    installedOperator.store(op);
}
