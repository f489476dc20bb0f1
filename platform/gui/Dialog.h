#pragma once
// A dialog window built from a template, with the operations the program's
// dialogs use: message handlers to override, controls reached by id, window
// timers with numbered ids, and modal runs.
//
// Control setters may be called from any thread: off the UI thread they are
// queued to it and return at once.  Everything else runs on the UI thread.
// A queued setter that returns a value cannot know it: ListAddString and
// ComboAddString give -1, ComboSetCurSel false.  Queued calls reach the
// dialog in the order they were made, and are dropped if the dialog is gone
// by then.  Getters called off the UI thread return their empty value;
// ListTextWidth and DialogUnitsToPixelsX/Y work on any thread.
//
// Texts are 8-bit: each byte is one character (Latin-1) on the screen.
//
// Lifetime: DestroyWindow runs OnDestroy and then removes the window (from
// inside one of the window's own handlers, the widget itself goes once the
// handler returns).  A dialog destroyed while its window exists takes the
// window along without running OnDestroy.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/DialogTemplate.h"

class DialogWindow;  // the Qt side
class Bitmap;

namespace Id {
constexpr int Ok = 1;
constexpr int Cancel = 2;
}  // namespace Id

struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// Drawing inside a paint cycle.
class Painter {
public:
    virtual ~Painter() = default;
    // Copies the whole bitmap into the target rectangle, stretched to fit.
    virtual void StretchBitmap(const Bitmap& bitmap, const PixelRect& target) = 0;
};

class Dialog {
public:
    explicit Dialog(DialogTemplate tpl, Dialog* parent = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    const DialogTemplate& Template() const { return tpl_; }
    Dialog* Parent() const { return parent_; }
    void SetParent(Dialog* parent) { parent_ = parent; }

    // Runs the dialog modally through the operator; returns EndDialog's value.
    int DoModal();
    // Makes the window and its controls and runs OnInitDialog, without a
    // modal loop.  Used by modal runs and by tests.  The window stays hidden
    // until shown.  True at once when the window already exists; false
    // without a QApplication or off the UI thread.
    bool Create();
    // Ends a modal run with the given value (the window is hidden; the modal
    // run then destroys it).
    void EndDialog(int result);
    // Destroys the window; OnDestroy runs first.  Nothing if not created.
    void DestroyWindow();
    bool IsCreated() const;
    bool HasEnded() const { return ended_; }
    int Result() const { return result_; }
    // Shows a created window without a modal loop.
    void Show();

    // Handlers.
    virtual bool OnInitDialog() { return true; }
    // Push buttons, clickable statics and menu items.  By default Ok runs
    // OnOK and Cancel (also Escape and the close box) runs OnCancel.
    virtual void OnCommand(int id);
    virtual void OnOK() { EndDialog(Id::Ok); }
    virtual void OnCancel() { EndDialog(Id::Cancel); }
    virtual void OnSelChange(int /*id*/) {}      // list or combo selection changed
    virtual void OnSysCommand(unsigned /*id*/) {}  // items appended to the system menu
    virtual void OnTimer(unsigned /*id*/) {}
    virtual void OnPaint(Painter& /*painter*/) {}
    virtual void OnDestroy() {}

    // Window.
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void SetIcon(int iconResource);
    void Invalidate();  // asks for a paint
    // Appends to the system menu: an item with a command id, or a separator (id 0).
    void AppendSystemMenu(unsigned id, const std::string& text);

    // Window timers: numbered, precise, delivered to OnTimer on the UI thread.
    void SetTimer(unsigned id, unsigned milliseconds);
    void KillTimer(unsigned id);
    bool IsTimerRunning(unsigned id) const;

    // Controls.
    bool HasControl(int id) const;
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void EnableDlgItem(int id, bool enable);
    bool IsDlgItemEnabled(int id) const;
    void CheckDlgButton(int id, bool checked);
    bool IsDlgButtonChecked(int id) const;
    void SetEditLimit(int id, int characters);
    int EditLimit(int id) const;
    PixelRect ControlRect(int id) const;      // in client coordinates, pixels
    int DialogUnitsToPixelsX(int units) const;
    int DialogUnitsToPixelsY(int units) const;

    // List boxes.
    int ListAddString(int id, const std::string& row);  // index of the row, -1 on error
    void ListResetContent(int id);
    int ListGetCount(int id) const;
    int ListGetCurSel(int id) const;                    // -1 when none
    void ListSetCurSel(int id, int row);
    std::string ListGetText(int id, int row) const;
    void ListSetTabStops(int id, const std::vector<int>& dialogUnits);
    void ListSetHorizontalExtent(int id, int pixels);
    int ListHorizontalExtent(int id) const;
    int ListTextWidth(int id, const std::string& text) const;  // pixels, tabs not expanded
    static int SystemBorderWidth();

    // Combo boxes.
    int ComboAddString(int id, const std::string& item);
    int ComboGetCount(int id) const;                    // -1 on error
    int ComboFindStringExact(int id, const std::string& item) const;  // -1 when absent
    int ComboGetCurSel(int id) const;                   // -1 when none
    bool ComboSetCurSel(int id, int index);
    std::string ComboGetItemText(int id, int index) const;

    // IPv4 address fields: first octet in the most significant byte; a blank
    // field reads as 0.
    void SetIpAddress(int id, uint32_t address);
    uint32_t GetIpAddress(int id) const;
    bool IsIpAddressBlank(int id) const;

    // Tests and scripted operators: a click on a control as a person makes it,
    // typing into an edit (respecting its limit), selecting a row or item.
    void Click(int id);
    void TypeText(int id, const std::string& text);
    void SelectRow(int id, int row);      // list box, with the selection-change notification
    void SelectItem(int id, int index);   // combo box, with the selection-change notification

    DialogWindow* Window() const { return window_.get(); }

private:
    friend class DialogWindow;
    void WindowDestroyed();
    // Off the UI thread: queues the call to the UI thread and returns true.
    bool QueuedOffUiThread(std::function<void()> call);

    DialogTemplate tpl_;
    Dialog* parent_;
    std::unique_ptr<DialogWindow> window_;
    bool ended_ = false;
    int result_ = 0;
    int icon_ = 0;                                     // window icon resource
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for queued calls
};
