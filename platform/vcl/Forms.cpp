/*
 * Runs forms as top-level Qt windows. Each form keeps outer bounds that include a fixed frame and
 * caption, sizes the Qt window to the inner part, and lays a menu bar and a client widget inside
 * it. Focus changes go through SetFocusedControl, which sends exit and enter notifications along
 * the parent chains and copes with handlers that refocus or free controls; keys reach the focused
 * control through DispatchKey, with key preview, Tab navigation and Return or Escape dialog keys.
 * ShowModal runs either a local event loop or an installed modal handler and closes the form
 * through CloseQuery and OnClose. The Application and Screen singletons, a shared list of live
 * forms and the loader that builds a form from a description sit alongside.
 */
#include "Forms.h"

#include "Dialogs.h"
#include "Menus.h"
#include "NumText.h"
#include "TypInfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>

namespace {

// Every live form in creation order: the constructor appends, the destructor removes, and Screen
// reads the list.
std::vector<TCustomForm*>& AllForms() {
    static std::vector<TCustomForm*> forms;
    return forms;
}

// The form most recently shown, activated or focused. ActiveForm falls back to it when no Qt
// window reports itself active, and it is cleared when that form hides or is destroyed.
TCustomForm*& LastActiveForm() {
    static TCustomForm* form = nullptr;
    return form;
}

// A function-local static, so the handler exists before any use; it stays empty until
// SetModalHandler installs one.
TModalHandler& ModalHandler() {
    static TModalHandler handler;
    return handler;
}

// Outer frame of a bordered window, as the designed sizes include it.
constexpr int kBorder = 4;
// With both applied, a bordered 400 by 300 form gets a 392 by 269 Qt window: 2 * 4 comes off the
// width and 2 * 4 + 23 off the height. bsNone forms use neither.
constexpr int kCaption = 23;

// Runs an action when the scope ends, however it ends.
template <class F> class TScopeExit {
public:
    explicit TScopeExit(F action) : action_(std::move(action)) {}
    ~TScopeExit() { action_(); }
    // Copying is deleted, so each action belongs to one object and runs once.
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F action_;
};

} // namespace

// Returns the handler it replaces so a caller can put it back later. Installing an empty handler
// sends ShowModal back to its own event loop.
TModalHandler SetModalHandler(TModalHandler handler) {
    TModalHandler previous = std::move(ModalHandler());
    ModalHandler() = std::move(handler);
    return previous;
}

bool HasModalHandler() {
    return static_cast<bool>(ModalHandler());
}

// ---------------------------------------------------------------------------------------
// TCustomForm

STEWARD_REGISTER_CLASS(TCustomForm, [](TPropertyBuilder<TCustomForm>& b) {
    static const TTypeInfo& icons =
        b.Own(MakeSetType("TBorderIcons", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}));
    static const TTypeInfo& border =
        b.Own(MakeEnumType("TFormBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog",
                                                "bsToolWindow", "bsSizeToolWin"}));
    static const TTypeInfo& position =
        b.Own(MakeEnumType("TPosition", {"poDesigned", "poDefault", "poDefaultPosOnly",
                                         "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter",
                                         "poMainFormCenter", "poOwnerFormCenter"}));
    static const TTypeInfo& state =
        b.Own(MakeEnumType("TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}));
    static const TTypeInfo& style =
        b.Own(MakeEnumType("TFormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}));
    b.Str("Caption", &TControl::Caption, &TControl::SetCaption);
    b.Set("BorderIcons", icons, &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons);
    b.Ord("BorderStyle", border, &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle);
    b.Ord("Position", position, &TCustomForm::Position, &TCustomForm::SetPosition);
    b.Bool("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview);
    b.Ord("WindowState", state, &TCustomForm::WindowState, &TCustomForm::SetWindowState);
    b.Ord("FormStyle", style, &TCustomForm::FormStyle, &TCustomForm::SetFormStyle);
    b.Object("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
    b.Object("Menu", &TCustomForm::Menu, &TCustomForm::SetMenu);
    b.Int("ModalResult", &TCustomForm::ModalResult, &TCustomForm::SetModalResult);
    b.Event("OnCreate", "TNotifyEvent", &TCustomForm::OnCreate);
    b.Event("OnDestroy", "TNotifyEvent", &TCustomForm::OnDestroy);
    b.Event("OnShow", "TNotifyEvent", &TCustomForm::OnShow);
    b.Event("OnHide", "TNotifyEvent", &TCustomForm::OnHide);
    b.Event("OnClose", "TCloseEvent", &TCustomForm::OnClose);
    b.Event("OnCloseQuery", "TCloseQueryEvent", &TCustomForm::OnCloseQuery);
    b.Event("OnActivate", "TNotifyEvent", &TCustomForm::OnActivate);
    b.Event("OnDeactivate", "TNotifyEvent", &TCustomForm::OnDeactivate);
});

STEWARD_REGISTER_CLASS(TForm, [](auto&) {});

// The form's widget is its own top-level window, and client_ is a child laid out below the menu
// bar. Fields are set directly and then pushed to Qt by the Apply calls; the form joins AllForms
// last.
TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner, new QWidget(nullptr, Qt::Window)) {
    client_ = new QWidget(Widget());
    client_->setAutoFillBackground(false);
    visible_ = false;
    parentColor_ = false;
    parentFont_ = false;
    color_ = clBtnFace;
    ApplyColor();
    ApplyFont();
    ApplyWindowFlags();
    SetBounds(0, 0, 400, 300);
    AllForms().push_back(this);
}

TCustomForm::~TCustomForm() {
    Destroying();
    if (menu_) {
        // The menu bar belongs to the menu component, not to the window.
        if (QMenuBar* bar = menu_->MenuBar()) {
            bar->hide();
            bar->setParent(nullptr);
        }
        menu_->RemoveFreeNotification(this);
    }
    // Quitting a running modal loop lets the exec call in RunModalLoop return once control gets
    // back to it.
    if (modalLoop_)
        modalLoop_->quit();
    auto& v = AllForms();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    if (LastActiveForm() == this)
        LastActiveForm() = nullptr;
}

// created_ makes OnCreate run once, even if AfterConstruction is called again.
void TCustomForm::AfterConstruction() {
    TWinControl::AfterConstruction();
    if (created_)
        return;
    created_ = true;
    Guard([&] { DoCreate(); });
}

// destroyed_ limits OnDestroy to one call, and the window is hidden before that handler runs.
void TCustomForm::BeforeDestruction() {
    if (!destroyed_) {
        destroyed_ = true;
        if (Widget() && Widget()->isVisible())
            Widget()->hide();
        Guard([&] { DoDestroy(); });
    }
    TWinControl::BeforeDestruction();
}

void TCustomForm::DoCreate() {
    if (OnCreate)
        OnCreate(this);
}

void TCustomForm::DoDestroy() {
    if (OnDestroy)
        OnDestroy(this);
}

// OnShow is not raised while the form is loading; OnHide, below, is held back while the form is
// Quiet.
void TCustomForm::DoShow() {
    if (!IsLoading() && OnShow)
        OnShow(this);
}

void TCustomForm::DoHide() {
    if (!Quiet() && OnHide)
        OnHide(this);
}

// The caller presets action (caHide from Close and CloseModal), and the handler may change it.
void TCustomForm::DoClose(TCloseAction& action) {
    if (OnClose)
        OnClose(this, action);
}

QWidget* TCustomForm::ClientWidget() const {
    return client_;
}

// The menu bar's preferred height, or 0 without a menu or bar; both the client height and the
// layout subtract it.
static int MenuHeight(const TMainMenu* menu) {
    if (!menu || !menu->MenuBar())
        return 0;
    return menu->MenuBar()->sizeHint().height();
}

int TCustomForm::ClientWidth() const {
    int frame = borderStyle_ == bsNone ? 0 : 2 * kBorder;
    return std::max(0, Width() - frame);
}

// Outer height less frame, caption and menu, never negative. A bordered 400 by 300 form with a 22
// pixel menu reports a 392 by 247 client.
int TCustomForm::ClientHeight() const {
    int frame = borderStyle_ == bsNone ? 0 : 2 * kBorder + kCaption;
    return std::max(0, Height() - frame - MenuHeight(menu_));
}

void TCustomForm::SetBounds(int left, int top, int width, int height) {
    TWinControl::SetBounds(left, top, width, height);
    ApplyGeometry();
}

// Moves the Qt window to Left and Top and gives it the outer size less the frame, at least 1 by 1,
// then lays out the inside again.
void TCustomForm::ApplyGeometry() {
    if (!Widget())
        return;
    int fw = borderStyle_ == bsNone ? 0 : 2 * kBorder;
    int fh = borderStyle_ == bsNone ? 0 : 2 * kBorder + kCaption;
    Widget()->setGeometry(Left(), Top(), std::max(1, Width() - fw), std::max(1, Height() - fh));
    LayoutClient();
}

// Uses the Qt window's actual size: the menu bar takes the top mh pixels across the full width and
// client_ takes the rest, which is 0 high if the menu is taller.
void TCustomForm::LayoutClient() {
    if (!Widget() || !client_)
        return;
    int mh = MenuHeight(menu_);
    int w = Widget()->width(), h = Widget()->height();
    if (menu_ && menu_->MenuBar())
        menu_->MenuBar()->setGeometry(0, 0, w, mh);
    client_->setGeometry(0, mh, w, std::max(0, h - mh));
}

// The client widgets are laid out first, so the base resize and WM_SIZE handlers see the new
// layout. WM_SIZE packs the client width and height into one parameter.
void TCustomForm::Resized() {
    LayoutClient();
    TWinControl::Resized();
    if (!Quiet())
        Perform(WM_SIZE, 0, MAKELPARAM(ClientWidth(), ClientHeight()));
}

std::string TCustomForm::GetText() const {
    return Widget() ? Widget()->windowTitle().toStdString() : std::string();
}

void TCustomForm::SetText(const std::string& s) {
    if (Widget())
        Widget()->setWindowTitle(QString::fromStdString(s));
}

// Builds the window flags from BorderStyle, BorderIcons and FormStyle. Dialog and tool styles
// replace the base window type, the system menu icon adds a close button, and minimize and
// maximize buttons appear only on the plain window styles. A bsNone form gets none of the icon
// flags.
void TCustomForm::ApplyWindowFlags() {
    QWidget* w = Widget();
    if (!w)
        return;
    Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint;
    switch (borderStyle_) {
    case bsNone:
        f |= Qt::FramelessWindowHint;
        break;
    case bsDialog:
        f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        f = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        break;
    default:
        f |= Qt::WindowTitleHint;
        break;
    }
    if (borderStyle_ != bsNone && borderIcons_.Contains(biSystemMenu)) {
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (borderStyle_ != bsDialog && borderStyle_ != bsToolWindow &&
            borderStyle_ != bsSizeToolWin) {
            if (borderIcons_.Contains(biMinimize))
                f |= Qt::WindowMinimizeButtonHint;
            if (borderIcons_.Contains(biMaximize))
                f |= Qt::WindowMaximizeButtonHint;
        }
        if (borderIcons_.Contains(biHelp))
            f |= Qt::WindowContextHelpButtonHint;
    }
    if (formStyle_ == fsStayOnTop)
        f |= Qt::WindowStaysOnTopHint;
    // setWindowFlags hides a shown window, so a window that was visible is shown again.
    bool shown = w->isVisible();
    w->setWindowFlags(f);
    if (shown)
        w->show();
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
    borderIcons_ = v;
    ApplyWindowFlags();
}

// The border style changes both the flags and the frame size, so the geometry is applied again.
void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
    borderStyle_ = v;
    ApplyWindowFlags();
    ApplyGeometry();
}

void TCustomForm::SetFormStyle(TFormStyle v) {
    formStyle_ = v;
    ApplyWindowFlags();
}

// While the window is shown, the state is read back from Qt; while it is hidden, it is the stored
// state that SetVisible will apply.
TWindowState TCustomForm::WindowState() const {
    if (Widget() && Widget()->isVisible()) {
        if (Widget()->isMinimized())
            return wsMinimized;
        if (Widget()->isMaximized())
            return wsMaximized;
        return wsNormal;
    }
    return windowState_;
}

// The value is always stored but reaches Qt only for a visible window. Minimized and maximized are
// cleared and other state bits are kept.
void TCustomForm::SetWindowState(TWindowState v) {
    windowState_ = v;
    QWidget* w = Widget();
    if (!w || !w->isVisible())
        return;
    Qt::WindowStates s = w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (v == wsMinimized)
        s |= Qt::WindowMinimized;
    else if (v == wsMaximized)
        s |= Qt::WindowMaximized;
    w->setWindowState(s);
}

// The old bar is hidden and unparented, since it belongs to the menu component. The new one is
// parented to the window and watched through FreeNotification so Notification can drop it. The
// client area then changes by the bar height and the controls are realigned.
void TCustomForm::SetMenu(TMainMenu* menu) {
    if (menu == menu_)
        return;
    if (menu_) {
        menu_->RemoveFreeNotification(this);
        if (QMenuBar* bar = menu_->MenuBar()) {
            bar->hide();
            bar->setParent(nullptr);
        }
    }
    menu_ = menu;
    if (menu_) {
        menu_->FreeNotification(this);
        if (QMenuBar* bar = menu_->MenuBar()) {
            bar->setParent(Widget());
            bar->show();
        }
    }
    LayoutClient();
    AlignControls();
}

// When the menu is freed, its bar leaves the window and the pointer is cleared; the layout is not
// redone while the form itself is being destroyed.
void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component && component == menu_) {
        if (QMenuBar* bar = menu_->MenuBar())
            bar->setParent(nullptr);
        menu_ = nullptr;
        if (!IsDestroying())
            LayoutClient();
    }
}

// Only controls inside the form are accepted. On a visible form the control is given the focus
// instead of being stored here; on a hidden form the pointer is only stored, and FocusFirst uses
// it when the form shows.
void TCustomForm::SetActiveControl(TWinControl* control) {
    if (control == activeControl_)
        return;
    if (control && !ContainsControl(control))
        throw EInvalidOperation("Invalid active control");
    if (Visible() && control) {
        control->SetFocus();
        return;
    }
    activeControl_ = control;
}

// Runs when a control leaves. Every focus pointer that the removed windowed control contains is
// cleared, and entries of a running focus walk become null and are skipped, so no handler is
// called on a freed control.
void TCustomForm::ControlRemoving(TControl* control) {
    auto* w = dynamic_cast<TWinControl*>(control);
    if (!w)
        return;
    // Every control the form still refers to is alive, so asking its parents is safe.
    auto inside = [w](const TWinControl* c) { return c && w->ContainsControl(c); };
    if (inside(activeControl_))
        activeControl_ = nullptr;
    if (inside(pendingFocus_))
        pendingFocus_ = nullptr;
    if (inside(focusTarget_))
        focusTarget_ = nullptr;
    for (TWinControl*& c : focusWalk_)
        if (inside(c))
            c = nullptr;
}

namespace {
// The controls from c up to (not including) form, innermost first.
std::vector<TWinControl*> ChainUpTo(TWinControl* c, const TCustomForm* form) {
    // An edit inside a panel on the form gives [edit, panel]; a null c or the form itself gives an
    // empty chain.
    std::vector<TWinControl*> chain;
    for (; c && c != form; c = c->Parent())
        chain.push_back(c);
    return chain;
}
} // namespace

// A call made while a change is already running, from an exit or enter handler, only records the
// newest target; the loop below takes it up after the current step.
void TCustomForm::SetFocusedControl(TWinControl* control) {
    if (IsDestroying())
        return;
    if (changingFocus_) {
        pendingFocus_ = control;
        hasPendingFocus_ = true;
        return;
    }
    // Exit and enter handlers may free controls: the target and the controls still to be
    // told live in members that ControlRemoving clears.
    changingFocus_ = true;
    focusTarget_ = control;
    // The flags are reset on every way out, exceptions included, so a later change is not treated
    // as nested.
    TScopeExit done([this] {
        changingFocus_ = false;
        focusTarget_ = nullptr;
        focusWalk_.clear();
    });
    // In each round, exit handlers run on the old chain innermost first, stopping at the first
    // ancestor that also contains the target. Enter handlers then run from the outermost new
    // ancestor that is not on the old chain down to the target. Moving from Edit1 in Panel1 to
    // Edit2 in Panel2 exits Edit1 and Panel1, then enters Panel2 and Edit2; between two edits
    // inside Panel1, only the two edits are exited and entered.
    while (focusTarget_ != activeControl_) {
        TWinControl* old = activeControl_; // compared only: an exit handler may free it
        const std::vector<TWinControl*> oldChain = ChainUpTo(old, this);
        focusWalk_.clear();
        for (TWinControl* w : oldChain) {
            if (focusTarget_ && w->ContainsControl(focusTarget_))
                break;
            focusWalk_.push_back(w);
        }
        // Exits stop as soon as a handler has asked for another target.
        for (std::size_t i = 0; i < focusWalk_.size() && !hasPendingFocus_; ++i)
            if (TWinControl* w = focusWalk_[i])
                Guard([&] { w->DoExit(); });
        if (hasPendingFocus_) {
            hasPendingFocus_ = false;
            focusTarget_ = pendingFocus_;
            if (focusTarget_ == old)
                break; // the old control took the focus back: no enter
        }
        // The active control changes before the enter handlers run, so they see the new one.
        activeControl_ = focusTarget_;
        focusWalk_.clear();
        for (TWinControl* w : ChainUpTo(focusTarget_, this)) {
            if (std::find(oldChain.begin(), oldChain.end(), w) != oldChain.end())
                break;
            // Inserting at the front turns the innermost-first chain into outermost-first order.
            focusWalk_.insert(focusWalk_.begin(), w);
        }
        for (std::size_t i = 0; i < focusWalk_.size(); ++i)
            if (TWinControl* w = focusWalk_[i])
                Guard([&] { w->DoEnter(); });
        Guard([&] { Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(focusTarget_)); });
        // A target set during the enter handlers starts another round from the new active control.
        if (!hasPendingFocus_)
            break;
        hasPendingFocus_ = false;
        focusTarget_ = pendingFocus_;
    }
}

bool TCustomForm::Active() const {
    return Widget() && Widget()->isActiveWindow();
}

// Any result other than mrNone ends the local modal loop, so RunModalLoop can try to close the
// form.
void TCustomForm::SetModalResult(TModalResult v) {
    modalResult_ = v;
    if (modal_ && v != mrNone && modalLoop_)
        modalLoop_->quit();
}

// Runs once per form. Centring on the owner or main form uses that form's outer bounds when it is
// another visible form. Otherwise it falls back to the primary screen's available area, as the
// screen and desktop positions do; the other positions keep the designed bounds. A 400 by 300 form
// on a 1920 by 1040 area at the origin lands at 760, 370.
void TCustomForm::PlaceOnFirstShow() {
    if (placed_)
        return;
    placed_ = true;
    QRect area;
    if (position_ == poOwnerFormCenter || position_ == poMainFormCenter) {
        TCustomForm* ref = position_ == poMainFormCenter ? Application->MainForm()
                                                         : dynamic_cast<TCustomForm*>(Owner());
        if (ref && ref != this && ref->Visible())
            area = QRect(ref->Left(), ref->Top(), ref->Width(), ref->Height());
    }
    if (area.isNull() && (position_ == poScreenCenter || position_ == poDesktopCenter ||
                          position_ == poOwnerFormCenter || position_ == poMainFormCenter)) {
        if (QScreen* s = QGuiApplication::primaryScreen())
            area = s->availableGeometry();
    }
    if (!area.isNull())
        SetBounds(area.x() + (area.width() - Width()) / 2,
                  area.y() + (area.height() - Height()) / 2, Width(), Height());
}

// Uses the stored active control when it can take focus, and otherwise the first tab stop.
// activeControl_ is cleared first so SetFocusedControl sees a change and raises the enter
// handlers, even for the stored control.
void TCustomForm::FocusFirst() {
    TWinControl* target = activeControl_;
    if (target && !target->CanFocus())
        target = nullptr;
    if (!target)
        target = FindNextControl(nullptr, true, true, false);
    activeControl_ = nullptr;
    if (!target)
        return;
    if (QWidget* fw = target->FocusWidget())
        fw->setFocus(Qt::ActiveWindowFocusReason);
    SetFocusedControl(target);
}

void TCustomForm::SetVisible(bool v) {
    QWidget* w = Widget();
    // There is nothing to do when the flag and the Qt window already agree.
    if (v == visible_ && (!w || w->isVisible() == v))
        return;
    if (v) {
        visible_ = true;
        Guard([&] { DoShow(); });
        if (!visible_) // OnShow hid the form again
            return;
        // Placement and alignment happen after OnShow, which may still change bounds or position,
        // and before the window appears.
        PlaceOnFirstShow();
        AlignControls();
        // The stored WindowState decides how the window first appears.
        if (windowState_ == wsMinimized)
            w->showMinimized();
        else if (windowState_ == wsMaximized)
            w->showMaximized();
        else
            w->show();
        // raise is skipped on Qt's offscreen platform, but activation still runs.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            w->raise();
        w->activateWindow();
        LastActiveForm() = this;
        FocusFirst();
    } else {
        visible_ = false;
        Guard([&] { DoHide(); });
        if (w)
            w->hide();
        if (LastActiveForm() == this)
            LastActiveForm() = nullptr;
    }
}

void TCustomForm::Show() {
    SetVisible(true);
    SetForeground();
}

void TCustomForm::Hide() {
    SetVisible(false);
}

// Returns true unless OnCloseQuery sets canClose to false.
bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

// A modal form only sets mrCancel here, and the modal loop then asks CloseQuery and OnClose
// through CloseModal. A normal form asks first, then acts on OnClose's choice: hide, minimize, or
// hide and free later. caNone keeps it open.
void TCustomForm::Close() {
    if (modal_) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    DoClose(action);
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    case caFree:
        Hide();
        Release();
        break;
    default:
        break;
    }
}

// The form is freed later through a posted CM_RELEASE, so it outlives the handler that asked; if
// posting fails, it is freed at once. releasing_ stops a second call from posting again.
void TCustomForm::Release() {
    if (releasing_)
        return;
    releasing_ = true;
    if (!PostMessage(Handle(), CM_RELEASE, 0, 0))
        Free();
}

// Returning false resets ModalResult to mrNone so the modal loop waits again. caFree still returns
// true and schedules the release.
bool TCustomForm::CloseModal() {
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    if (action == caNone) {
        modalResult_ = mrNone;
        return false;
    }
    if (action == caFree)
        Release();
    return true;
}

TModalResult TCustomForm::ShowModal() {
    if (modal_ || Visible())
        throw EInvalidOperation("Cannot make a visible window modal");
    // A handler may free the form while it runs (inside its own loop, or through the modal
    // handler); the window goes with it, so the guarded pointer tells, and nothing of the
    // form is touched after that.
    QPointer<QWidget> window = Widget();
    // Decided before showing: with a handler installed, the window is never made application
    // modal.
    const bool handled = HasModalHandler();
    modal_ = true;
    modalResult_ = mrNone;
    // Every way out, including exceptions, hides the form and ends modality, unless the window is
    // already gone.
    TScopeExit restore([this, window] {
        if (window)
            EndModal(window);
    });
    if (!handled)
        window->setWindowModality(Qt::ApplicationModal); // before showing, or Qt ignores it
    Show();
    // OnShow or another handler freed the form while it was being shown.
    if (!window)
        return mrCancel;
    return handled ? RunModalHandler(window) : RunModalLoop(window);
}

// The handler is copied, so it may replace the installed one while it runs. In each round, a
// result other than mrNone overrides ModalResult, mrNone becomes mrCancel, and CloseModal decides.
// Rounds count from 0 to 16, so a close that is refused every time ends after 17 calls with
// mrCancel.
TModalResult TCustomForm::RunModalHandler(const QPointer<QWidget>& window) {
    TModalHandler handler = ModalHandler();
    // A handler that leaves the form open (OnCloseQuery said no) is asked again, a bounded
    // number of times, so a test can never hang here.
    for (int round = 0;; ++round) {
        TModalResult r = handler(*this);
        if (!window)
            return r == mrNone ? mrCancel : r;
        if (r != mrNone)
            modalResult_ = r;
        if (modalResult_ == mrNone)
            modalResult_ = mrCancel;
        TModalResult result = modalResult_;
        bool closed = CloseModal();
        if (!window)
            return result;
        if (closed || round >= 16)
            break;
    }
    if (modalResult_ == mrNone)
        modalResult_ = mrCancel;
    return modalResult_;
}

// modalLoop_ lets SetModalResult and the destructor quit this loop. exec runs only while no result
// is set, so a result set during showing skips the wait. A refused close resets the result, and
// the loop waits again.
TModalResult TCustomForm::RunModalLoop(const QPointer<QWidget>& window) {
    QEventLoop loop;
    modalLoop_ = &loop;
    while (true) {
        if (modalResult_ == mrNone)
            loop.exec();
        if (!window)
            return mrCancel; // freed inside its own loop
        // A form being destroyed, or an application that is terminating, ends the modal run with
        // mrCancel without asking.
        if (IsDestroying() || Application->Terminated())
            return modalResult_ = mrCancel;
        TModalResult result = modalResult_;
        bool closed = CloseModal();
        if (!window)
            return result;
        if (closed)
            return modalResult_;
    }
}

void TCustomForm::EndModal(const QPointer<QWidget>& window) {
    modalLoop_ = nullptr;
    Guard([&] { Hide(); });
    if (!window)
        return; // OnHide freed it
    modal_ = false;
    // Only after hiding: a window leaves Qt's list of modal windows as it hides.
    window->setWindowModality(Qt::NonModal);
}

// Only a visible window is raised and activated.
void TCustomForm::SetForeground() {
    if (QWidget* w = Widget(); w && w->isVisible()) {
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            w->raise();
        w->activateWindow();
    }
}

// Returns false when the handle does not belong to a form.
bool SetForegroundWindow(HWND handle) {
    auto* form = dynamic_cast<TCustomForm*>(FindControl(handle));
    if (!form)
        return false;
    form->SetForeground();
    return true;
}

void TCustomForm::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_CLOSE:
        Close();
        return;
    case CM_RELEASE:
        Free(); // nothing may touch the form after this
        return;
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off before matching. Unknown commands are
        // swallowed rather than passed to the base class.
        switch (m.WParam & 0xFFF0) {
        case SC_MINIMIZE:
            SetWindowState(wsMinimized);
            return;
        case SC_MAXIMIZE:
            SetWindowState(wsMaximized);
            return;
        case SC_RESTORE:
            SetWindowState(wsNormal);
            return;
        case SC_CLOSE:
            Close();
            return;
        default:
            return;
        }
    default:
        TWinControl::WndProc(m);
    }
}

bool TCustomForm::WidgetEvent(QObject* watched, QEvent* event) {
    if (watched == Widget()) {
        switch (event->type()) {
        case QEvent::Close:
            // The window's close button: the form decides (OnCloseQuery, OnClose).
            event->ignore();
            Guard([&] { Close(); });
            return true;
        // The Qt window's size plus the frame gives the outer size. Only a real difference updates
        // the stored bounds and raises Resized; the fields are written directly, so the window is
        // not resized again. A window resized to 500 by 400 makes a bordered form 508 by 431.
        case QEvent::Resize: {
            QSize s = Widget()->size();
            int fw = borderStyle_ == bsNone ? 0 : 2 * kBorder;
            int fh = borderStyle_ == bsNone ? 0 : 2 * kBorder + kCaption;
            LayoutClient();
            if (s.width() + fw != Width() || s.height() + fh != Height()) {
                width_ = s.width() + fw;
                height_ = s.height() + fh;
                Resized();
            }
            // Returning false lets Qt and the base class handle the event as well.
            return false;
        }
        case QEvent::Move:
            if (!Quiet())
                Guard([&] { Perform(WM_MOVE, 0, MAKELPARAM(Widget()->x(), Widget()->y())); });
            return false;
        // Activation records the form as last active even while it is Quiet; only the handler is
        // held back.
        case QEvent::WindowActivate:
            LastActiveForm() = this;
            if (!Quiet() && OnActivate)
                Guard([&] { OnActivate(this); });
            return false;
        case QEvent::WindowDeactivate:
            if (!Quiet() && OnDeactivate)
                Guard([&] { OnDeactivate(this); });
            return false;
        // Keeps the stored state in step with changes made by the user or the window system.
        case QEvent::WindowStateChange:
            windowState_ = Widget()->isMinimized()   ? wsMinimized
                           : Widget()->isMaximized() ? wsMaximized
                                                     : wsNormal;
            return false;
        default:
            break;
        }
    }
    return TWinControl::WidgetEvent(watched, event);
}

// The layout is redone after loading, once the menu property may have been set.
void TCustomForm::Loaded() {
    TWinControl::Loaded();
    LayoutClient();
}

// ---------------------------------------------------------------------------------------
// Keyboard and focus dispatch

namespace {
// True while DispatchKey sends a replacement key event, so that nested delivery goes straight to
// the widget.
bool& Redelivering() {
    static bool flag = false;
    return flag;
}

// Every control on the form, depth first.
void Collect(TWinControl* parent, std::vector<TControl*>& out) {
    // Each control comes before its own children.
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        out.push_back(c);
        if (auto* w = dynamic_cast<TWinControl*>(c))
            Collect(w, out);
    }
}

// Maps an ASCII character to a Qt key code for the replacement event. 'q' and 'Q' both give
// Qt::Key_A + 16, and Return, Backspace, Tab and Escape get their named keys.
int QtKeyForChar(char ch) {
    if (ch >= 'a' && ch <= 'z')
        return Qt::Key_A + (ch - 'a');
    if (ch >= 'A' && ch <= 'Z')
        return Qt::Key_A + (ch - 'A');
    switch (ch) {
    case '\r':
        return Qt::Key_Return;
    case '\b':
        return Qt::Key_Backspace;
    case '\t':
        return Qt::Key_Tab;
    case 27:
        return Qt::Key_Escape;
    default:
        return ch; // digits and punctuation share their ASCII codes
    }
}
} // namespace

// Returns whether the form handled the key. The Do handlers return false when they take a key,
// which marks it consumed. The order is form preview, then the control, then Tab moving the focus,
// then Return or Escape offered to the first showing, enabled control that takes them as a dialog
// key, and last the typed character going through KeyPress the same way.
bool TCustomForm::DispatchKey(QObject* watched, QKeyEvent* e) {
    // The replacement event sent below must reach its widget untouched.
    if (Redelivering())
        return false;
    // Only the control whose widget has the focus reacts: a key a child ignored travels on
    // to its parents, which must not see it again. The window's own focus widget counts
    // when the window is not the active one (offscreen, or a key sent in code).
    auto* watchedWidget = qobject_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        TCustomForm* f = GetParentForm(TControl::FromWidget(watched));
        if (f && f->ActiveControl())
            focus = f->ActiveControl()->FocusWidget();
    }
    if (!focus)
        focus = watchedWidget;
    // The focus widget itself, or (for an inner widget nobody watches) its nearest watched
    // ancestor, handles the key; further deliveries are the key travelling to parents.
    if (TControl::WatchedAncestor(focus) != watched)
        return false;
    auto* wc = dynamic_cast<TWinControl*>(TControl::FromWidget(watched));
    if (!wc || wc->Quiet())
        return false;

    TCustomForm* form = GetParentForm(wc);
    WORD key = VirtualKeyFromQt(e->key(), static_cast<int>(e->modifiers()));
    TShiftState shift = ShiftStateFromQt(static_cast<int>(e->modifiers()));
    // KeyPreview lets the form see keys first, unless the form itself is the receiving control.
    bool preview = form && form != wc && form->KeyPreview();
    bool consumed = false;
    wc->Guard([&] {
        if (e->type() == QEvent::KeyRelease) {
            // A release with no virtual key is left to Qt.
            if (!key)
                return;
            if (preview && !form->DoKeyUp(key, shift)) {
                consumed = true;
                return;
            }
            consumed = !wc->DoKeyUp(key, shift);
            return;
        }
        if (key) {
            if (preview && !form->DoKeyDown(key, shift)) {
                consumed = true;
                return;
            }
            if (!wc->DoKeyDown(key, shift)) {
                consumed = true;
                return;
            }
            if (key == VK_TAB && form && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt) &&
                !wc->WantsKey(VK_TAB, shift)) {
                // Shift reverses the direction, and the form itself passes null as the starting
                // control.
                form->SelectNext(wc == form ? nullptr : wc, !shift.Contains(ssShift), true);
                consumed = true;
                return;
            }
            if ((key == VK_RETURN || key == VK_ESCAPE) && form && !wc->WantsKey(key, shift)) {
                std::vector<TControl*> all;
                Collect(form, all);
                for (TControl* c : all)
                    if (c->Showing() && c->EnabledInParents() && c->DialogKey(key, shift)) {
                        consumed = true;
                        return;
                    }
            }
        }
        QString text = e->text();
        // Only a single ASCII character other than NUL goes through KeyPress; anything else ends
        // here unconsumed.
        if (text.size() != 1 || text[0].unicode() >= 0x80 || text[0].unicode() == 0)
            return;
        char ch = static_cast<char>(text[0].unicode());
        char original = ch;
        if (preview && !form->DoKeyPress(ch)) {
            consumed = true;
            return;
        }
        if (!wc->DoKeyPress(ch)) {
            consumed = true;
            return;
        }
        if (ch != original) {
            // A handler replaced the character: the widget gets the replacement instead.
            QKeyEvent replacement(QEvent::KeyPress, QtKeyForChar(ch), e->modifiers(),
                                  QString(QChar(ch)));
            // The flag is held only for the send and is reset by the scope guard.
            Redelivering() = true;
            TScopeExit redelivered([] { Redelivering() = false; });
            QCoreApplication::sendEvent(watched, &replacement);
            consumed = true;
        }
    });
    return consumed;
}

// Maps Qt's new focus widget to the nearest windowed control and records it as focused on its
// form. When the focus lands on the form's own widget, the stored active control is asserted again
// instead.
void TCustomForm::QtFocusChanged(QWidget* now) {
    if (!now)
        return;
    TControl* c = TControl::FromWidget(now);
    while (c && !dynamic_cast<TWinControl*>(c))
        c = c->Parent();
    auto* wc = dynamic_cast<TWinControl*>(c);
    if (!wc)
        return;
    TCustomForm* form = GetParentForm(wc);
    if (!form || form->IsDestroying() || wc->Quiet())
        return;
    LastActiveForm() = form;
    form->SetFocusedControl(wc == form ? form->activeControl_ : wc);
}

// ---------------------------------------------------------------------------------------
// Application

STEWARD_REGISTER_CLASS(TApplication, [](TPropertyBuilder<TApplication>& b) {
    b.Str("Title", &TApplication::Title, &TApplication::SetTitle);
    b.Int("HintHidePause", &TApplication::HintHidePause, &TApplication::SetHintHidePause);
    b.Int("HintPause", &TApplication::HintPause, &TApplication::SetHintPause);
    b.Bool("ShowHint", &TApplication::ShowHint, &TApplication::SetShowHint);
    b.Event("OnException", "TExceptionEvent", &TApplication::OnException);
});

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

// Creates the QApplication only once. argc and argv are static because Qt keeps referring to them
// for the application's life.
void TApplication::Initialize() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "steward";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives as long as the process
}

// Delivers posted events first, then everything pending; without a Qt application it does nothing.
void TApplication::ProcessMessages() {
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Applies to the main widget of each existing control only, and only when a widget application
// exists.
void TApplication::SetHintHidePause(int ms) {
    hintHidePause_ = ms;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Controls created later take it in TControl::ApplyHint.
    for (QWidget* w : QApplication::allWidgets()) {
        TControl* c = TControl::FromWidget(w);
        if (c && c->Widget() == w)
            w->setToolTipDuration(ms);
    }
}

// Meant to be called inside a catch block; with no exception in flight it returns. EAbort is
// dropped silently, other exceptions go to OnException or a message box, and non-standard ones
// arrive as a runtime_error reading Unknown error.
void TApplication::HandleException(TObject* sender) {
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    try {
        std::rethrow_exception(current);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        if (OnException)
            OnException(sender, e);
        else
            ShowException(e);
    } catch (...) {
        std::runtime_error e("Unknown error");
        if (OnException)
            OnException(sender, e);
        else
            ShowException(e);
    }
}

// Ends the message with a full stop unless it already has one or is empty, so Disk full becomes
// Disk full. Without a Qt application the message goes to stderr instead of a dialog.
void TApplication::ShowException(const std::exception& e) {
    std::string msg = e.what();
    if (!msg.empty() && msg.back() != '.')
        msg += '.';
    if (!QCoreApplication::instance()) {
        std::fprintf(stderr, "%s\n", msg.c_str());
        return;
    }
    MessageDlg(msg, mtError, {mbOK}, 0);
}

// Shows the main form first. The event loop is skipped when Terminate has already been called.
void TApplication::Run() {
    if (mainForm_)
        mainForm_->Show();
    if (QCoreApplication::instance() && !terminated_)
        QCoreApplication::exec();
}

void TApplication::Terminate() {
    terminated_ = true;
    if (QCoreApplication::instance())
        QCoreApplication::quit();
}

// Forgets the main form when it is freed.
void TApplication::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == mainForm_)
        mainForm_ = nullptr;
}

// ---------------------------------------------------------------------------------------
// Screen

STEWARD_REGISTER_CLASS(TScreen, [](TPropertyBuilder<TScreen>& b) {
    b.Object("HintFont", &TScreen::HintFont, &TScreen::SetHintFont);
    b.Object("IconFont", &TScreen::IconFont, &TScreen::SetIconFont);
    b.Object("MenuFont", &TScreen::MenuFont, &TScreen::SetMenuFont);
    b.Int("Width", &TScreen::Width, nullptr);
    b.Int("Height", &TScreen::Height, nullptr);
});

// The hint font starts in the info-text colour. Its changes go to Qt's tooltip font, and menu font
// changes go to every QMenu, both only once an application exists. The icon font has no hook here.
TScreen::TScreen(TComponent* owner)
    : TComponent(owner), hintFont_(std::make_unique<TFont>()), iconFont_(std::make_unique<TFont>()),
      menuFont_(std::make_unique<TFont>()) {
    hintFont_->SetColor(clInfoText);
    hintFont_->OnChange = [this](TObject*) {
        if (QCoreApplication::instance())
            QToolTip::setFont(hintFont_->ToQFont());
    };
    // Menus take the font when they are shown, so menus already built follow too.
    menuFont_->OnChange = [this](TObject*) {
        if (QCoreApplication::instance())
            QApplication::setFont(menuFont_->ToQFont(), "QMenu");
    };
}

TScreen::~TScreen() = default;

// Returns the form whose window Qt reports active, or else the last active form, which may be
// null.
TCustomForm* TScreen::ActiveForm() const {
    for (TCustomForm* f : AllForms())
        if (f->Active())
            return f;
    return LastActiveForm();
}

TWinControl* TScreen::ActiveControl() const {
    TCustomForm* f = ActiveForm();
    return f ? f->ActiveControl() : nullptr;
}

int TScreen::FormCount() const {
    return static_cast<int>(AllForms().size());
}

// Throws EListError for an index outside 0 to FormCount - 1.
TCustomForm* TScreen::Forms(int index) const {
    if (index < 0 || index >= FormCount())
        throw EListError("Form index out of bounds (" + std::to_string(index) + ")");
    return AllForms()[static_cast<size_t>(index)];
}

// The primary screen's size, or 1024 by 768 when there is no application or screen; Height works
// the same way.
int TScreen::Width() const {
    QScreen* s = QCoreApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return s ? s->geometry().width() : 1024;
}

int TScreen::Height() const {
    QScreen* s = QCoreApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return s ? s->geometry().height() : 768;
}

// Keeps at most one override cursor on Qt's stack by restoring the previous one first. crHourGlass
// shows the wait cursor, and any other non-default cursor shows the arrow. The value is stored
// even without an application.
void TScreen::SetCursor(TCursor c) {
    if (c == cursor_)
        return;
    if (QCoreApplication::instance()) {
        if (cursor_ != crDefault)
            QApplication::restoreOverrideCursor();
        if (c != crDefault)
            QApplication::setOverrideCursor(c == crHourGlass ? Qt::WaitCursor : Qt::ArrowCursor);
    }
    cursor_ = c;
}

// Never freed: forms and controls may be destroyed by statics at exit and still ask.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

// ---------------------------------------------------------------------------------------
// Form descriptions

namespace {
// Every load error names where it happened, e.g. Error reading Edit1.Width followed by the cause.
[[noreturn]] void LoadError(const std::string& where, const std::string& what) {
    throw EComponentError("Error reading " + where + ": " + what);
}

// A whole decimal number in the int range, nothing more ("1x" and " 1" are errors).
int ReadTabOrder(const std::string& where, const std::string& value) {
    // TextToInt64 gives a value or nothing. 3000000000 parses but is outside the int range, so it
    // fails.
    std::optional<std::int64_t> n = TextToInt64(value);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        LoadError(where, "'" + value + "' is not a valid integer value");
    return static_cast<int>(*n);
}

// TabOrder on a windowed control is not applied here but collected, to be set in order once every
// control exists. Every other path, and TabOrder on other components, goes through
// SetPropTextByPath. Errors are rethrown with their location, e.g. Edit1.Font.Size.
void ApplySettings(TComponent* c, const std::string& where, const TDescPairs& settings,
                   std::vector<std::pair<TWinControl*, int>>& tabOrders) {
    for (const auto& [path, value] : settings) {
        if (SameIdent(path, "TabOrder")) {
            if (auto* w = dynamic_cast<TWinControl*>(c)) {
                tabOrders.push_back({w, ReadTabOrder(where + "." + path, value)});
                continue;
            }
        }
        try {
            SetPropTextByPath(c, path, value);
        } catch (const std::exception& e) {
            LoadError(where + "." + path, e.what());
        }
    }
}

// Each handler name must be a method registered on the form's class; it is bound to the form and
// stored in the component's event property.
void ApplyEvents(TCustomForm* form, TComponent* c, const std::string& where,
                 const TDescPairs& events) {
    for (const auto& [event, handler] : events) {
        const TMethodInfo* m = form->ClassType().FindMethod(handler);
        if (!m)
            LoadError(where + "." + event,
                      "method " + handler + " not found in " + form->ClassName());
        try {
            SetMethodProp(c, event, m->Bind(form));
        } catch (const std::exception& e) {
            LoadError(where + "." + event, e.what());
        }
    }
}
} // namespace

// Loads with the form and each new component marked as loading and alignment turned off.
// Components are created, owned by the form, in description order, and each parent is found by
// name among those already made, so parents must come before their children. Tab orders are set
// once all components exist. Then every component, and the form last, receives Loaded, with
// alignment re-enabled just before the form's call.
void LoadFormDescription(TCustomForm* form, const TFormDescription& d) {
    std::vector<TComponent*> loaded;
    std::vector<std::pair<TWinControl*, int>> tabOrders;
    form->SetLoading();
    form->DisableAlign();
    std::string formName = form->Name().empty() ? form->ClassName() : form->Name();
    ApplySettings(form, formName, d.Settings, tabOrders);
    ApplyEvents(form, form, formName, d.Events);
    for (const TControlDescription& cd : d.Controls) {
        const TClassInfo* cls = GetClass(cd.Kind);
        if (!cls)
            LoadError(cd.Name, "class " + cd.Kind + " not found");
        TComponent* comp = cls->Create(form);
        comp->SetLoading();
        loaded.push_back(comp);
        try {
            comp->SetName(cd.Name);
        } catch (const std::exception& e) {
            LoadError(cd.Name, e.what());
        }
        // An empty parent name means the form.
        TComponent* parent = cd.Parent.empty() ? form : form->FindComponent(cd.Parent);
        if (!parent)
            LoadError(cd.Name, "parent " + cd.Parent + " not found");
        // Controls get a windowed parent and their bounds when given. Menu items join a menu's
        // item list or a parent item. Other components get no parent.
        if (auto* ctl = dynamic_cast<TControl*>(comp)) {
            auto* p = dynamic_cast<TWinControl*>(parent);
            if (!p)
                LoadError(cd.Name, cd.Parent + " cannot hold controls");
            ctl->SetParent(p);
            if (cd.Bounds.Given())
                ctl->SetBounds(cd.Bounds.Left, cd.Bounds.Top, cd.Bounds.Width, cd.Bounds.Height);
        } else if (auto* item = dynamic_cast<TMenuItem*>(comp)) {
            if (auto* menu = dynamic_cast<TMenu*>(parent))
                menu->Items()->Add(item);
            else if (auto* up = dynamic_cast<TMenuItem*>(parent))
                up->Add(item);
            else
                LoadError(cd.Name, cd.Parent + " is not a menu");
        }
        // An empty caption or hint means it was not given.
        if (!cd.Caption.empty()) {
            try {
                SetPropText(comp, "Caption", cd.Caption);
            } catch (const std::exception& e) {
                LoadError(cd.Name + ".Caption", e.what());
            }
        }
        if (!cd.Hint.empty()) {
            try {
                SetPropText(comp, "Hint", cd.Hint);
            } catch (const std::exception& e) {
                LoadError(cd.Name + ".Hint", e.what());
            }
        }
        ApplySettings(comp, cd.Name, cd.Settings, tabOrders);
        ApplyEvents(form, comp, cd.Name, cd.Events);
    }
    // Tab orders as described: lowest first, so each lands where it asks.
    std::stable_sort(tabOrders.begin(), tabOrders.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    // stable_sort keeps equal orders in description order, so orders 2, 0, 1 are set as 0, then 1,
    // then 2.
    for (auto& [w, order] : tabOrders)
        w->SetTabOrder(order);
    for (TComponent* c : loaded)
        c->Loaded();
    form->EnableAlign();
    form->Loaded();
}
