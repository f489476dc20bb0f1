// The window of a dialog template.

#include "platform/gui/DialogWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "platform/gui/EditControl.h"
#include "platform/gui/IpAddressControl.h"
#include "platform/gui/ListControl.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/Resources.h"
#include "platform/gui/StaticControl.h"
#include "platform/WindowTimer.h"

namespace {

// Each byte of the template string becomes the one character with the same code, because the
// conversion is Latin-1. No UTF-8 decoding takes place.
QString Text(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Painting through QPainter for the dialog's paint handler.
class QtPainter : public Painter {
public:
    explicit QtPainter(QPainter& painter) : painter_(painter) {}

    void StretchBitmap(const Bitmap& bitmap, const PixelRect& target) override
    {
        QRect rect(target.left, target.top, target.width(), target.height());
        // A target with zero or negative width or height draws nothing, so drawImage never gets an
        // empty or inverted rectangle.
        if (rect.width() <= 0 || rect.height() <= 0)
            return;
        // drawImage with a target rectangle scales the whole image to fill it, whatever the
        // image's own size or aspect ratio.
        painter_.drawImage(rect, bitmap.Image());
    }

private:
    QPainter& painter_;
};

}  // namespace

// The client area: the controls' parent, painted by the dialog's handler,
// with the system menu on a right click.
class DialogWindow::ClientWidget : public QWidget {
public:
    ClientWidget(DialogWindow* window) : QWidget(window), window_(window) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QtPainter adapter(painter);
        // Painting goes through Dispatch, so once the window is detached or its dialog is gone,
        // the client area gets no custom painting.
        window_->Dispatch([&adapter](Dialog& dialog) { dialog.OnPaint(adapter); });
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The null check covers events that could come before the constructor creates the system
        // menu. An empty menu, such as one from a template without a system menu, pops up nothing.
        if (window_->systemMenu_ && !window_->systemMenu_->isEmpty())
            window_->systemMenu_->popup(event->globalPos());
    }

private:
    DialogWindow* window_;
};

// The order of steps matters. The font comes first because base_ depends on it and every size
// below is derived from base_. The menu bar goes into the layout before the client area. client_
// must exist before BuildControls, because every control widget is parented to it.
DialogWindow::DialogWindow(Dialog& dialog, QWidget* parent)
    : QDialog(parent), dialog_(&dialog)
{
    const DialogTemplate& tpl = dialog.Template();
    QFont font = DialogFont(tpl.fontName, tpl.pointSize);
    setFont(font);
    base_ = BaseUnitsOf(font);

    // Without the template's system-menu flag, the window gets a title bar but no close button.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (tpl.systemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    setSizeGripEnabled(false);
    setWindowTitle(Text(tpl.caption));

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    // With SetFixedSize the dialog is exactly the menu bar plus the client area, so the person
    // cannot resize it.
    frame->setSizeConstraint(QLayout::SetFixedSize);
    BuildMenu(tpl);
    if (menuBar_)
        frame->setMenuBar(menuBar_);
    client_ = new ClientWidget(this);
    // The client area takes the template's size in dialog units, converted with the font's base
    // units.
    client_->setFixedSize(UnitsToPixelsX(tpl.cx, base_), UnitsToPixelsY(tpl.cy, base_));
    frame->addWidget(client_);

    // The system menu is created even when the template has none. AppendSystemMenu and
    // SystemMenuAction use it without a null check, and only the Alt+Space shortcut depends on the
    // template flag.
    systemMenu_ = new QMenu(this);
    if (tpl.systemMenu) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (!systemMenu_->isEmpty())
                systemMenu_->popup(mapToGlobal(QPoint(0, 0)));
        });
    }

    BuildControls(tpl);
    // Activating now computes the fixed window size before the window is first shown.
    frame->activate();
}

QWidget* DialogWindow::ClientArea() const
{
    return client_;
}

// Timers are stopped and control signals blocked before the child widgets are destroyed, so no
// handler fires into a half-destroyed window. dialog_ is cleared before WindowDestroyed is called,
// so any Dispatch reached from that call does nothing.
DialogWindow::~DialogWindow()
{
    for (auto& [id, timer] : timers_)
        timer->Stop();
    for (auto& [id, entry] : controls_)
        entry.widget->blockSignals(true);
    Dialog* dialog = dialog_;
    dialog_ = nullptr;
    if (dialog)
        dialog->WindowDestroyed();
}

// This does what the destructor does but keeps the object alive and hidden. Clearing onEnded means
// no waiting loop gets told of an end after the detach.
void DialogWindow::Detach()
{
    dialog_ = nullptr;
    onEnded = nullptr;
    for (auto& [id, timer] : timers_)
        timer->Stop();
    for (auto& [id, entry] : controls_)
        entry.widget->blockSignals(true);
    hide();
}

void DialogWindow::DeleteWhenSafe()
{
    // A positive depth means a handler of this window is still on the stack. Deleting the object
    // now would destroy it under that Dispatch frame, so deletion waits for the event loop.
    if (dispatchDepth_ > 0)
        deleteLater();
    else
        delete this;
}

void DialogWindow::Dispatch(const std::function<void(Dialog&)>& handler)
{
    if (!dialog_)
        return;
    // The depth counts nested dispatches, for example a handler that calls PressEnter, which
    // clicks a button and dispatches again.
    ++dispatchDepth_;
    handler(*dialog_);
    --dispatchDepth_;
}

void DialogWindow::BuildMenu(const DialogTemplate& tpl)
{
    // With no menu, menuBar_ stays null and MenuAction returns null for every id.
    if (tpl.menu.empty())
        return;
    menuBar_ = new QMenuBar(this);
    // The bar stays inside the dialog rather than moving to a platform-wide menu bar.
    menuBar_->setNativeMenuBar(false);
    for (const MenuPopupTemplate& popup : tpl.menu) {
        QMenu* menu = menuBar_->addMenu(Text(popup.text));
        for (const MenuItemTemplate& item : popup.items) {
            // An item with id 0 is a separator and gets no action.
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(Text(item.text));
            // The decimal id is the action's object name so MenuAction can find it with findChild.
            // When two items share an id, only one of them is found.
            action->setObjectName(QString::number(item.id));
            action->setData(item.id);
            // The id is copied into a local so the lambda captures a plain int, not a reference
            // into the template.
            const int id = item.id;
            connect(action, &QAction::triggered, this,
                    [this, id] { Dispatch([id](Dialog& dialog) { dialog.OnCommand(id); }); });
        }
    }
}

QAction* DialogWindow::MenuAction(int id) const
{
    if (!menuBar_)
        return nullptr;
    return menuBar_->findChild<QAction*>(QString::number(id));
}

void DialogWindow::AppendSystemMenu(unsigned id, const QString& text)
{
    // As in the menu template, id 0 adds a separator.
    if (id == 0) {
        systemMenu_->addSeparator();
        return;
    }
    QAction* action = systemMenu_->addAction(text);
    action->setData(id);
    connect(action, &QAction::triggered, this,
            [this, id] { Dispatch([id](Dialog& dialog) { dialog.OnSysCommand(id); }); });
}

QAction* DialogWindow::SystemMenuAction(unsigned id) const
{
    // This is a linear search in which the first match wins. Separators are skipped explicitly, so
    // id 0 finds nothing.
    for (QAction* action : systemMenu_->actions())
        if (!action->isSeparator() && action->data().toUInt() == id)
            return action;
    return nullptr;
}

void DialogWindow::BuildControls(const DialogTemplate& tpl)
{
    for (const ControlTemplate& control : tpl.controls) {
        QWidget* widget = MakeControl(control);
        QRect rect(UnitsToPixelsX(control.x, base_), UnitsToPixelsY(control.y, base_),
                   UnitsToPixelsX(control.cx, base_), UnitsToPixelsY(control.cy, base_));
        // Take a combo box whose template cy of 60 units covers its dropped-down list: it gets
        // only its single-line height.
        if (control.kind == ControlKind::ComboBox) {
            // The template's height includes the dropped-down list.
            rect.setHeight(widget->sizeHint().height());
        } else if (control.kind == ControlKind::Icon) {
            // Icons are always 32 by 32 pixels, the size of the pixmap MakeControl gives them,
            // whatever the template's size.
            rect.setSize(QSize(32, 32));
        }
        widget->setGeometry(rect);
        if (control.style & Style::Disabled)
            widget->setEnabled(false);
        if (control.kind == ControlKind::GroupBox) {
            // A frame drawn behind the controls it surrounds.
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The frame is lowered to the bottom of the client's stacking order so it cannot cover
            // controls inside it. Being transparent for mouse events lets clicks reach those
            // controls.
            widget->lower();
        }
        // A control with id -1 is still created and owned by client_ but cannot be found with
        // Control or KindOf. For a duplicate id, emplace keeps the first entry.
        if (control.id != -1) {
            widget->setObjectName(QString::number(control.id));
            controls_.emplace(control.id, ControlEntry{control.kind, widget});
        }
    }
}

QWidget* DialogWindow::MakeControl(const ControlTemplate& control)
{
    const int id = control.id;
    const QString text = Text(control.text);
    // Both callbacks capture only the id and go through Dispatch, so they do nothing once the
    // window is detached.
    auto command = [this, id] { Dispatch([id](Dialog& dialog) { dialog.OnCommand(id); }); };
    auto selectionChange = [this, id] { Dispatch([id](Dialog& dialog) { dialog.OnSelChange(id); }); };

    switch (control.kind) {
    case ControlKind::Static: {
        auto* label = new StaticControl(control.style, client_);
        label->SetRawText(text);
        label->onClicked = command;
        return label;
    }
    case ControlKind::Button:
    case ControlKind::DefButton: {
        auto* button = new QPushButton(text, client_);
        // A DefButton is both Qt's default button and the widget DefaultButton finds by kind.
        button->setDefault(control.kind == ControlKind::DefButton);
        connect(button, &QPushButton::clicked, this, command);
        return button;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(text, client_);
        // clicked comes from the person's clicks and from click(), not from setChecked, so program
        // changes send no command.
        connect(box, &QCheckBox::clicked, this, command);
        return box;
    }
    case ControlKind::Edit: {
        auto* edit = new EditControl(control.style, client_);
        // The initial text goes in as program text, so the edit's limit does not cut it.
        edit->SetProgramText(text);
        return edit;
    }
    case ControlKind::ListBox: {
        auto* list = new ListControl(base_, client_);
        // A list box shows no text of its own; a screen reader names it by this.
        if (!text.isEmpty())
            list->setAccessibleName(text);
        // Without NotifySel the list reports no selection changes at all.
        if (control.style & Style::NotifySel)
            list->onUserSelectionChange = selectionChange;
        if (!(control.style & Style::VScroll))
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (!(control.style & Style::Border))
            list->setFrameShape(QFrame::NoFrame);
        return list;
    }
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(client_);
        combo->setEditable(true);
        // The edit part never adds entries on Enter, allows equal entries and offers no
        // completion. activated reports the person's choices, not index changes made by the
        // program.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setDuplicatesEnabled(true);
        combo->setCompleter(nullptr);
        connect(combo, &QComboBox::activated, this, selectionChange);
        return combo;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(text, client_);
    case ControlKind::Icon: {
        auto* label = new QLabel(client_);
        // The control's text holds the icon's resource number in decimal. Empty text, and also
        // text that is not a number (through atoi), gives 0.
        QIcon icon = IconResource(control.text.empty() ? 0 : std::atoi(control.text.c_str()));
        if (!icon.isNull())
            label->setPixmap(icon.pixmap(32, 32));
        return label;
    }
    case ControlKind::IpAddress:
        return new IpAddressControl(client_);
    }
    // This is reached only for a kind value outside the listed enumerators.
    return new QWidget(client_);
}

QWidget* DialogWindow::Control(int id) const
{
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.widget;
}

ControlKind DialogWindow::KindOf(int id) const
{
    auto it = controls_.find(id);
    // An unknown id reads as Static, so Control is the way to test whether an id exists.
    return it == controls_.end() ? ControlKind::Static : it->second.kind;
}

void DialogWindow::SetTimer(unsigned id, unsigned milliseconds)
{
    // operator[] inserts an empty slot the first time an id is used. Each id then keeps one timer,
    // and a later SetTimer restarts it with the new interval. KillTimer only stops the timer and
    // keeps its entry.
    WindowTimer*& timer = timers_[id];
    if (!timer)
        timer = new WindowTimer([this, id] { Dispatch([id](Dialog& dialog) { dialog.OnTimer(id); }); }, this);
    timer->Start(std::chrono::milliseconds(milliseconds));
}

void DialogWindow::KillTimer(unsigned id)
{
    auto it = timers_.find(id);
    if (it != timers_.end())
        it->second->Stop();
}

bool DialogWindow::IsTimerRunning(unsigned id) const
{
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->IsRunning();
}

void DialogWindow::FocusFirstControl()
{
    // Children are tried in the client's child order. Labels and group boxes normally fail the
    // TabFocus test.
    for (QWidget* child : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)) {
            child->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void DialogWindow::SetIconResource(int resourceId)
{
    QIcon icon = IconResource(resourceId);
    if (!icon.isNull())
        setWindowIcon(icon);
}

QWidget* DialogWindow::DefaultButton() const
{
    // controls_ is ordered by id, so the DefButton with the lowest id is the one found.
    for (const auto& [id, entry] : controls_)
        if (entry.kind == ControlKind::DefButton)
            return entry.widget;
    return nullptr;
}

// A focused enabled push button inside the client is clicked first. Otherwise the default button
// is clicked, and if it is disabled nothing happens. With no default button at all, the dialog
// gets OnCommand(Id::Ok).
void DialogWindow::PressEnter()
{
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
        focused && focused->isEnabled() && client_->isAncestorOf(focused)) {
        focused->click();
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(DefaultButton())) {
        if (button->isEnabled())
            button->click();
        return;
    }
    Dispatch([](Dialog& dialog) { dialog.OnCommand(Id::Ok); });
}

void DialogWindow::PressEscape()
{
    Dispatch([](Dialog& dialog) { dialog.OnCommand(Id::Cancel); });
}

void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    // Only Enter and Escape with no modifiers count; keypad Enter carries KeypadModifier.
    // Shift+Enter, for example, goes on to the default handling.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            PressEnter();
            return;
        case Qt::Key_Escape:
            PressEscape();
            return;
        default:
            break;
        }
    }
    // QDialog's own Enter and Escape handling is skipped, so those keys reach the dialog only
    // through PressEnter and PressEscape.
    QWidget::keyPressEvent(event);
}

void DialogWindow::closeEvent(QCloseEvent* event)
{
    // The close box asks for Cancel, unless a Cancel button is disabled.
    event->ignore();
    QWidget* cancel = Control(Id::Cancel);
    // While a Cancel control exists and is disabled, the close box does nothing.
    if (cancel && !cancel->isEnabled())
        return;
    // The window never closes itself here. The Cancel handler decides whether the dialog ends.
    Dispatch([](Dialog& dialog) { dialog.OnCommand(Id::Cancel); });
}

void DialogWindow::reject()
{
    // QDialog's reject path becomes a Cancel command instead of closing the window directly.
    PressEscape();
}
