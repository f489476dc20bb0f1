// Dialog: the program's side of a dialog window.  Controls are reached by
// id through the window; calls from other threads that change a control are
// handed to the UI thread.

#include "platform/gui/Dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QWindow>

#include "platform/gui/DialogWindow.h"
#include "platform/gui/EditControl.h"
#include "platform/gui/IpAddressControl.h"
#include "platform/gui/ListControl.h"
#include "platform/gui/Operator.h"
#include "platform/gui/StaticControl.h"
#include "platform/UiThread.h"

namespace {

// Each byte becomes the character of the same code, 0 to 255, so a text is never rejected or
// shortened.
QString ToQt(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The reverse of ToQt; characters above 255 do not come back as they were.
std::string FromQt(const QString& text)
{
    return text.toLatin1().toStdString();
}

template <class Widget>
Widget* ControlAs(const std::unique_ptr<DialogWindow>& window, int id)
{
    // Null when there is no window, no control with that id, or a control of another widget class.
    return window ? qobject_cast<Widget*>(window->Control(id)) : nullptr;
}

// One character typed on the keyboard into a widget.  Typed keys come from
// no keyboard of the desktop, so they do not ask it for its on-screen
// keyboard as an edit does at each key release: a Wayland desktop without
// any keyboard has no seat to show one on, and Qt's Wayland client would
// look for it in vain.
void TypeCharacters(QWidget* target, const QString& characters)
{
    // The on-screen keyboard setting is switched off only for the synthetic keys and put back
    // afterwards, so the application's own choice survives.
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    const bool onScreenKeyboard = application && application->autoSipEnabled();
    if (application)
        application->setAutoSipEnabled(false);
    for (QChar ch : characters) {
        // ASCII letters and digits get their upper-case code as key ('a' and 'A' both give
        // Qt::Key_A); anything else is Key_unknown, and the event's text alone carries the
        // character.
        int key = ch.isLetterOrNumber() && ch.unicode() < 128 ? ch.toUpper().unicode()
                                                              : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(target, &release);
    }
    if (application)
        application->setAutoSipEnabled(onScreenKeyboard);
}

}  // namespace

// icon_ can read tpl_ here because tpl_ is declared, and so initialised, before it.
Dialog::Dialog(DialogTemplate tpl, Dialog* parent)
    : tpl_(std::move(tpl)), parent_(parent), icon_(tpl_.iconResource)
{
}

Dialog::~Dialog()
{
    // The derived part is gone: the window goes without OnDestroy.
    alive_.reset();
    if (window_) {
        // Ownership is released before deletion is handed to the window, so the unique_ptr never
        // deletes the widget itself.
        DialogWindow* window = window_.release();
        window->Detach();
        window->DeleteWhenSafe();
    }
}

// On the UI thread it returns false and the caller goes on directly; otherwise the call is posted
// and the caller returns.
bool Dialog::QueuedOffUiThread(std::function<void()> call)
{
    if (IsUiThread())
        return false;
    // Only a weak pointer travels with the call: it does not keep the dialog alive, and lock()
    // fails once the destructor has run. The posted call re-enters the same setter, which then
    // runs directly on the UI thread.
    std::weak_ptr<int> alive = alive_;
    RunOnUiThread([alive, call = std::move(call)] {
        if (alive.lock())
            call();
    });
    return true;
}

// ---- Window life ---------------------------------------------------------

int Dialog::DoModal()
{
    return TheOperator().RunModal(*this);
}

bool Dialog::Create()
{
    // A second Create keeps the existing window and does not run OnInitDialog again.
    if (window_)
        return true;
    // Widgets need a QApplication and the UI thread; a QCoreApplication alone is not enough.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !IsUiThread())
        return false;
    // A dialog created again starts without the previous run's end flag and result.
    ended_ = false;
    result_ = 0;
    window_.reset(new DialogWindow(*this, nullptr));
    if (icon_)
        window_->SetIconResource(icon_);
    // OnInitDialog may destroy the window itself, hence the checks on window_ after it.
    bool focusFirst = OnInitDialog();
    if (window_ && focusFirst)
        window_->FocusFirstControl();
    return window_ != nullptr;
}

void Dialog::EndDialog(int result)
{
    // The flag and result are set even without a window, so HasEnded and Result always reflect the
    // call.
    ended_ = true;
    result_ = result;
    if (window_) {
        window_->hide();
        // onEnded, when set, tells whoever waits on the window that the run is over.
        if (window_->onEnded)
            window_->onEnded();
    }
}

void Dialog::DestroyWindow()
{
    if (!window_)
        return;
    // OnDestroy still sees the window and its controls.
    OnDestroy();
    // OnDestroy may already have destroyed the window by calling DestroyWindow again.
    if (!window_)
        return;
    DialogWindow* window = window_.release();
    window->Detach();
    window->DeleteWhenSafe();
}

void Dialog::WindowDestroyed()
{
    // The window went away under the dialog (its Qt parent was deleted).
    if (window_) {
        (void)window_.release();
        OnDestroy();
    }
}

bool Dialog::IsCreated() const
{
    return window_ != nullptr;
}

void Dialog::Show()
{
    if (!window_)
        return;
    // winId() forces native windows for both, so windowHandle() is non-null and the dialog can be
    // made transient for its parent's window.
    if (parent_ && parent_->window_) {
        window_->winId();
        parent_->window_->winId();
        if (QWindow* handle = window_->windowHandle())
            handle->setTransientParent(parent_->window_->windowHandle());
    }
    window_->show();
}

void Dialog::OnCommand(int id)
{
    // Any other id is ignored here; derived dialogs override OnCommand to handle them.
    if (id == Id::Ok)
        OnOK();
    else if (id == Id::Cancel)
        OnCancel();
}

// ---- Window --------------------------------------------------------------

void Dialog::SetWindowText(const std::string& text)
{
    // The text is captured by value, so the queued call does not depend on the caller's string.
    if (QueuedOffUiThread([this, text] { SetWindowText(text); }))
        return;
    if (window_)
        window_->setWindowTitle(ToQt(text));
}

std::string Dialog::GetWindowText() const
{
    // Off the UI thread the title is not read, and an empty string comes back.
    if (!IsUiThread() || !window_)
        return {};
    return FromQt(window_->windowTitle());
}

void Dialog::SetIcon(int iconResource)
{
    if (QueuedOffUiThread([this, iconResource] { SetIcon(iconResource); }))
        return;
    // Kept so a window made later by Create gets the same icon.
    icon_ = iconResource;
    if (window_)
        window_->SetIconResource(iconResource);
}

void Dialog::Invalidate()
{
    if (QueuedOffUiThread([this] { Invalidate(); }))
        return;
    if (window_)
        window_->ClientArea()->update();
}

void Dialog::AppendSystemMenu(unsigned id, const std::string& text)
{
    if (QueuedOffUiThread([this, id, text] { AppendSystemMenu(id, text); }))
        return;
    // Ignored when the template has no system menu.
    if (window_ && tpl_.systemMenu)
        window_->AppendSystemMenu(id, ToQt(text));
}

// ---- Timers --------------------------------------------------------------

void Dialog::SetTimer(unsigned id, unsigned milliseconds)
{
    if (QueuedOffUiThread([this, id, milliseconds] { SetTimer(id, milliseconds); }))
        return;
    if (window_)
        window_->SetTimer(id, milliseconds);
}

void Dialog::KillTimer(unsigned id)
{
    if (QueuedOffUiThread([this, id] { KillTimer(id); }))
        return;
    if (window_)
        window_->KillTimer(id);
}

bool Dialog::IsTimerRunning(unsigned id) const
{
    return IsUiThread() && window_ && window_->IsTimerRunning(id);
}

// ---- Controls ------------------------------------------------------------

bool Dialog::HasControl(int id) const
{
    // A control id that the window does not know, or no window at all, gives false.
    return IsUiThread() && window_ && window_->Control(id);
}

void Dialog::SetDlgItemText(int id, const std::string& text)
{
    if (QueuedOffUiThread([this, id, text] { SetDlgItemText(id, text); }))
        return;
    // Like every setter below, it does nothing when the window or control is missing.
    QWidget* widget = window_ ? window_->Control(id) : nullptr;
    if (!widget)
        return;
    const QString value = ToQt(text);
    // The first matching class wins; a control of any other class keeps its text. For a combo only
    // the edit text changes, not the selection.
    if (auto* label = qobject_cast<StaticControl*>(widget))
        label->SetRawText(value);
    else if (auto* edit = qobject_cast<EditControl*>(widget))
        edit->SetProgramText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(value);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(value);
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        combo->setEditText(value);
    else if (auto* address = qobject_cast<IpAddressControl*>(widget))
        address->SetText(value);
}

std::string Dialog::GetDlgItemText(int id) const
{
    if (!IsUiThread())
        return {};
    QWidget* widget = window_ ? window_->Control(id) : nullptr;
    if (!widget)
        return {};
    if (auto* label = qobject_cast<StaticControl*>(widget))
        return FromQt(label->RawText());
    if (auto* edit = qobject_cast<EditControl*>(widget))
        return FromQt(edit->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return FromQt(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return FromQt(group->title());
    // A combo reads its current text, so typed text not in the list comes back too.
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return FromQt(combo->currentText());
    if (auto* address = qobject_cast<IpAddressControl*>(widget))
        return FromQt(address->Text());
    return {};
}

void Dialog::EnableDlgItem(int id, bool enable)
{
    if (QueuedOffUiThread([this, id, enable] { EnableDlgItem(id, enable); }))
        return;
    if (QWidget* widget = window_ ? window_->Control(id) : nullptr)
        widget->setEnabled(enable);
}

bool Dialog::IsDlgItemEnabled(int id) const
{
    if (!IsUiThread())
        return false;
    QWidget* widget = window_ ? window_->Control(id) : nullptr;
    return widget && widget->isEnabled();
}

void Dialog::CheckDlgButton(int id, bool checked)
{
    if (QueuedOffUiThread([this, id, checked] { CheckDlgButton(id, checked); }))
        return;
    if (auto* box = ControlAs<QCheckBox>(window_, id))
        box->setChecked(checked);
}

bool Dialog::IsDlgButtonChecked(int id) const
{
    if (!IsUiThread())
        return false;
    auto* box = ControlAs<QCheckBox>(window_, id);
    return box && box->isChecked();
}

void Dialog::SetEditLimit(int id, int characters)
{
    if (QueuedOffUiThread([this, id, characters] { SetEditLimit(id, characters); }))
        return;
    if (auto* edit = ControlAs<EditControl>(window_, id))
        edit->SetLimit(characters);
}

int Dialog::EditLimit(int id) const
{
    if (!IsUiThread())
        return 0;
    auto* edit = ControlAs<EditControl>(window_, id);
    return edit ? edit->Limit() : 0;
}

PixelRect Dialog::ControlRect(int id) const
{
    PixelRect rect;
    if (!IsUiThread())
        return rect;
    if (QWidget* widget = window_ ? window_->Control(id) : nullptr) {
        // Geometry is relative to the widget's parent; right and bottom are exclusive, e.g. left
        // 10 and width 50 give right 60, and PixelRect::width gives 50 again.
        const QRect geometry = widget->geometry();
        rect.left = geometry.left();
        rect.top = geometry.top();
        rect.right = geometry.left() + geometry.width();
        rect.bottom = geometry.top() + geometry.height();
    }
    return rect;
}

namespace {

DialogBaseUnits BaseUnitsFor(const DialogWindow* window, const DialogTemplate& tpl)
{
    // The window's measured units are used on the UI thread; otherwise the template's font is
    // measured anew, or the 6 by 13 defaults are used when there is no QGuiApplication for font
    // metrics.
    if (window && IsUiThread())
        return window->BaseUnits();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return DialogBaseUnits{};
    return BaseUnitsOf(DialogFont(tpl.fontName, tpl.pointSize));
}

}  // namespace

int Dialog::DialogUnitsToPixelsX(int units) const
{
    // For example, 100 units with base.x 6 give MulDiv(100, 6, 4) = 150 pixels.
    return UnitsToPixelsX(units, BaseUnitsFor(window_.get(), tpl_));
}

int Dialog::DialogUnitsToPixelsY(int units) const
{
    return UnitsToPixelsY(units, BaseUnitsFor(window_.get(), tpl_));
}

// ---- List boxes ----------------------------------------------------------

int Dialog::ListAddString(int id, const std::string& row)
{
    // The queued call's real index is lost, so the caller gets -1.
    if (QueuedOffUiThread([this, id, row] { ListAddString(id, row); }))
        return -1;
    auto* list = ControlAs<ListControl>(window_, id);
    return list ? list->AddRow(ToQt(row)) : -1;
}

void Dialog::ListResetContent(int id)
{
    if (QueuedOffUiThread([this, id] { ListResetContent(id); }))
        return;
    if (auto* list = ControlAs<ListControl>(window_, id))
        list->RemoveAllRows();
}

int Dialog::ListGetCount(int id) const
{
    if (!IsUiThread())
        return -1;
    auto* list = ControlAs<ListControl>(window_, id);
    return list ? list->count() : -1;
}

int Dialog::ListGetCurSel(int id) const
{
    if (!IsUiThread())
        return -1;
    auto* list = ControlAs<ListControl>(window_, id);
    return list ? list->SelectedRow() : -1;
}

void Dialog::ListSetCurSel(int id, int row)
{
    if (QueuedOffUiThread([this, id, row] { ListSetCurSel(id, row); }))
        return;
    if (auto* list = ControlAs<ListControl>(window_, id))
        list->SelectRowQuietly(row);
}

std::string Dialog::ListGetText(int id, int row) const
{
    if (!IsUiThread())
        return {};
    auto* list = ControlAs<ListControl>(window_, id);
    // A negative or too large row gives an empty string, the same as an empty row.
    if (!list || row < 0 || row >= list->count())
        return {};
    return FromQt(list->item(row)->text());
}

void Dialog::ListSetTabStops(int id, const std::vector<int>& dialogUnits)
{
    if (QueuedOffUiThread([this, id, dialogUnits] { ListSetTabStops(id, dialogUnits); }))
        return;
    if (auto* list = ControlAs<ListControl>(window_, id))
        list->SetTabStops(dialogUnits);
}

void Dialog::ListSetHorizontalExtent(int id, int pixels)
{
    if (QueuedOffUiThread([this, id, pixels] { ListSetHorizontalExtent(id, pixels); }))
        return;
    if (auto* list = ControlAs<ListControl>(window_, id))
        list->SetHorizontalExtent(pixels);
}

int Dialog::ListHorizontalExtent(int id) const
{
    if (!IsUiThread())
        return 0;
    auto* list = ControlAs<ListControl>(window_, id);
    return list ? list->HorizontalExtent() : 0;
}

int Dialog::ListTextWidth(int /*id*/, const std::string& text) const
{
    // Measured with the dialog font, which every control of the dialog
    // uses; a tab counts as one blank.  Safe on any thread.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    QString measured = ToQt(text);
    // Each tab is measured as one blank, not as a tab stop.
    measured.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return QFontMetrics(DialogFont(tpl_.fontName, tpl_.pointSize)).horizontalAdvance(measured);
}

int Dialog::SystemBorderWidth()
{
    // A fixed 1 pixel, whatever the desktop draws.
    return 1;
}

// ---- Combo boxes ---------------------------------------------------------

int Dialog::ComboAddString(int id, const std::string& item)
{
    if (QueuedOffUiThread([this, id, item] { ComboAddString(id, item); }))
        return -1;
    auto* combo = ControlAs<QComboBox>(window_, id);
    if (!combo)
        return -1;
    // Adding an item selects nothing, not even the first one.
    const bool noneSelected = combo->currentIndex() < 0;
    // Adding to an empty QComboBox makes the new item current; the shown text is kept so it can be
    // put back along with the empty selection.
    const QString shown = combo->currentText();
    combo->addItem(ToQt(item));
    if (noneSelected) {
        combo->setCurrentIndex(-1);
        combo->setEditText(shown);
    }
    // addItem appends, so the new item is the last one.
    return combo->count() - 1;
}

int Dialog::ComboGetCount(int id) const
{
    if (!IsUiThread())
        return -1;
    auto* combo = ControlAs<QComboBox>(window_, id);
    return combo ? combo->count() : -1;
}

int Dialog::ComboFindStringExact(int id, const std::string& item) const
{
    if (!IsUiThread())
        return -1;
    auto* combo = ControlAs<QComboBox>(window_, id);
    if (!combo)
        return -1;
    // Bytes must match exactly, case included; the first match wins.
    for (int i = 0; i < combo->count(); ++i)
        if (FromQt(combo->itemText(i)) == item)
            return i;
    return -1;
}

int Dialog::ComboGetCurSel(int id) const
{
    if (!IsUiThread())
        return -1;
    auto* combo = ControlAs<QComboBox>(window_, id);
    return combo ? combo->currentIndex() : -1;
}

bool Dialog::ComboSetCurSel(int id, int index)
{
    if (QueuedOffUiThread([this, id, index] { ComboSetCurSel(id, index); }))
        return false;
    auto* combo = ControlAs<QComboBox>(window_, id);
    if (!combo)
        return false;
    // An index out of range clears the selection and the edit text: index 5 in a combo of 3 items
    // gives -1, an empty text and false.
    bool valid = index >= 0 && index < combo->count();
    combo->setCurrentIndex(valid ? index : -1);
    if (!valid)
        combo->setEditText(QString());
    return valid;
}

std::string Dialog::ComboGetItemText(int id, int index) const
{
    if (!IsUiThread())
        return {};
    auto* combo = ControlAs<QComboBox>(window_, id);
    if (!combo || index < 0 || index >= combo->count())
        return {};
    return FromQt(combo->itemText(index));
}

// ---- IPv4 address fields -------------------------------------------------

void Dialog::SetIpAddress(int id, uint32_t address)
{
    if (QueuedOffUiThread([this, id, address] { SetIpAddress(id, address); }))
        return;
    if (auto* field = ControlAs<IpAddressControl>(window_, id))
        field->SetAddress(address);
}

uint32_t Dialog::GetIpAddress(int id) const
{
    if (!IsUiThread())
        return 0;
    auto* field = ControlAs<IpAddressControl>(window_, id);
    // Without such a field, or off the UI thread, the value reads as 0, the same as a blank field.
    return field ? field->Address() : 0;
}

bool Dialog::IsIpAddressBlank(int id) const
{
    // Without the field, or off the UI thread, it reads as blank.
    if (!IsUiThread())
        return true;
    auto* field = ControlAs<IpAddressControl>(window_, id);
    return !field || field->IsBlank();
}

// ---- A person's actions --------------------------------------------------

void Dialog::Click(int id)
{
    QWidget* widget = window_ ? window_->Control(id) : nullptr;
    // A disabled control ignores the click, as it would a person's.
    if (!widget || !widget->isEnabled())
        return;
    // click() emits the button's usual signals, so OnCommand runs as for a real press.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->click();
    else if (auto* label = qobject_cast<StaticControl*>(widget))
        label->Click();
}

void Dialog::TypeText(int id, const std::string& text)
{
    QWidget* widget = window_ ? window_->Control(id) : nullptr;
    if (!widget || !widget->isEnabled())
        return;
    const QString typed = ToQt(text);
    if (auto* edit = qobject_cast<EditControl*>(widget)) {
        // Selecting everything first makes the typed characters replace the whole content, the way
        // typing over a selection does; the edit's limit applies to each key.
        edit->selectAll();
        TypeCharacters(edit, typed);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->lineEdit()->selectAll();
        TypeCharacters(combo->lineEdit(), typed);
    } else if (auto* address = qobject_cast<IpAddressControl*>(widget)) {
        // The address field takes the text through its own Type method rather than through key
        // events.
        address->Type(typed);
    }
}

void Dialog::SelectRow(int id, int row)
{
    auto* list = ControlAs<ListControl>(window_, id);
    if (!list || !list->isEnabled())
        return;
    // The quiet selection sends no notification, so onUserSelectionChange is called here, when
    // set, as if a person had chosen the row.
    list->SelectRowQuietly(row);
    if (list->onUserSelectionChange)
        list->onUserSelectionChange();
}

void Dialog::SelectItem(int id, int index)
{
    auto* combo = ControlAs<QComboBox>(window_, id);
    // Out-of-range indexes and disabled combos are ignored.
    if (!combo || !combo->isEnabled() || index < 0 || index >= combo->count())
        return;
    combo->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, the signal for a person's choice, so it is
    // emitted here.
    emit combo->activated(index);
}
