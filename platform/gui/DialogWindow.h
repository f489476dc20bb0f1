#pragma once
// The Qt side of a Dialog: the window that renders its template.  It makes
// the widgets of the controls (each named by its control id), the main menu
// and the system menu, runs the numbered window timers and the paint
// handler, and turns the person's actions (clicks, selections, Enter,
// Escape, the close box) into the dialog's handlers.

#include <functional>
#include <map>

#include <QDialog>

#include "platform/gui/Dialog.h"
#include "platform/gui/DialogFont.h"

class QAction;
class QMenu;
class QMenuBar;
class WindowTimer;

class DialogWindow : public QDialog {
    Q_OBJECT

public:
    DialogWindow(Dialog& dialog, QWidget* parent);
    ~DialogWindow() override;

    // The area the controls sit in (below the menu bar), in template size.
    QWidget* ClientArea() const;
    QWidget* Control(int id) const;
    ControlKind KindOf(int id) const;
    const DialogBaseUnits& BaseUnits() const { return base_; }

    QMenuBar* MenuBar() const { return menuBar_; }
    QAction* MenuAction(int id) const;
    // The system menu: its items are offered on a right click on the window
    // and on Alt+Space.
    QMenu* SystemMenu() const { return systemMenu_; }
    QAction* SystemMenuAction(unsigned id) const;
    void AppendSystemMenu(unsigned id, const QString& text);

    void SetTimer(unsigned id, unsigned milliseconds);
    void KillTimer(unsigned id);
    bool IsTimerRunning(unsigned id) const;

    // Gives the focus to the first control that takes it.
    void FocusFirstControl();
    // The window icon of a resource number (nothing for unknown numbers).
    void SetIconResource(int resourceId);

    // Enter, Escape and the close box as the dialog manager treats them.
    void PressEnter();
    void PressEscape();

    // Called when EndDialog ends the dialog (modal loops wait for it).
    std::function<void()> onEnded;

    // Cuts the window off from its dialog: no handler runs any more.  Then
    // the window can be deleted, now or, from inside one of its own
    // handlers, once control is back in the event loop.
    void Detach();
    void DeleteWhenSafe();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    class ClientWidget;
    struct ControlEntry {
        ControlKind kind;
        QWidget* widget;
    };

    void BuildMenu(const DialogTemplate& tpl);
    void BuildControls(const DialogTemplate& tpl);
    QWidget* MakeControl(const ControlTemplate& control);
    // Runs a handler of the dialog, unless the window has been cut off.
    void Dispatch(const std::function<void(Dialog&)>& handler);
    QWidget* DefaultButton() const;

    Dialog* dialog_;
    DialogBaseUnits base_;
    ClientWidget* client_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QMenu* systemMenu_ = nullptr;
    std::map<int, ControlEntry> controls_;
    std::map<unsigned, WindowTimer*> timers_;
    int dispatchDepth_ = 0;
    bool deleteWhenIdle_ = false;
};
