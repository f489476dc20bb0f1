#pragma once
// A person at the program's real windows, for tests that run with the real
// operator (Qt message boxes, dialogs run on a nested event loop): each
// modal window that comes up is noted as the desktop shows it, then handed
// to the next of the person's actions.  The person polls on a timer and
// acts from inside the modal window's own event loop.  A window left
// waiting longer than the patience is rejected, so that a test fails
// instead of hanging.
//
//   ModalPerson person;
//   person.Then([](QWidget& w) { qobject_cast<QDialog*>(&w)->reject(); });
//   window.Click(MainIds::Configure);          // runs the dialog modally
//   ASSERT_EQ(person.Seen().size(), 1u);
//
// What it notes holds on any platform, Wayland included: a client cannot
// place its windows there nor take the keyboard for them, so the person
// notes the window's own focus widget, never whether the desktop made the
// window active.

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <functional>
#include <vector>

class ModalPerson {
public:
    struct Window {
        QString title;
        bool messageBox = false;
        // Qt blocks every other window: it is the application's modal window.
        bool modal = false;
        // The window the desktop keeps it with (a toplevel's transient parent).
        QWindow* transientParent = nullptr;
        bool visible = false;
        // A control of the window holds the focus it gets the keys with once
        // the desktop activates the window.
        bool focusInside = false;
    };

    explicit ModalPerson(int patienceMilliseconds = 15000) : patience_(patienceMilliseconds)
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Look(); });
        poll_.start(5);
    }

    // The next modal window that comes up is handed to this action.
    void Then(std::function<void(QWidget&)> action) { actions_.push_back(std::move(action)); }

    const std::vector<Window>& Seen() const { return seen_; }
    std::size_t ActionsLeft() const { return actions_.size(); }

private:
    void Look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !modal->windowHandle())
            return;
        if (modal != current_) {
            current_ = modal;
            waited_ = 0;
            acted_ = false;
        }
        if (acted_) {
            if ((waited_ += 5) > patience_)
                Reject(*modal);
            return;
        }
        if (actions_.empty()) {
            if ((waited_ += 5) > patience_)
                Reject(*modal);
            return;
        }
        Window seen;
        seen.title = modal->windowTitle();
        seen.messageBox = qobject_cast<QMessageBox*>(modal) != nullptr;
        seen.modal = QGuiApplication::modalWindow() == modal->windowHandle();
        seen.transientParent = modal->windowHandle()->transientParent();
        seen.visible = modal->isVisible();
        seen.focusInside = modal->focusWidget() && modal->isAncestorOf(modal->focusWidget());
        seen_.push_back(seen);
        acted_ = true;
        // Posted, not run here: a window the action brings up runs a loop of
        // its own, in which this timer, busy in the call, would never fire.
        QMetaObject::invokeMethod(
            &poll_,
            [window = QPointer<QWidget>(modal), action = std::move(actions_.front())] {
                if (window)
                    action(*window);
            },
            Qt::QueuedConnection);
        actions_.pop_front();
    }

    static void Reject(QWidget& window)
    {
        if (auto* dialog = qobject_cast<QDialog*>(&window))
            dialog->reject();
        else
            window.close();
    }

    int patience_;
    QTimer poll_;
    std::deque<std::function<void(QWidget&)>> actions_;
    std::vector<Window> seen_;
    QPointer<QWidget> current_;
    int waited_ = 0;
    bool acted_ = false;
};
