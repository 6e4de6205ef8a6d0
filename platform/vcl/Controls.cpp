/*
 * Puts the control layer on top of Qt widgets. A process-wide hash links each watched QObject to
 * its TControl, and one hub object filters their events and forwards them to
 * TControl::WidgetEvent. Emulated window handles are kept in a second map, so SendMessage,
 * PostMessage and the hub's posted-message events reach a control through Perform and its
 * WindowProc. Within that layer, TControl handles mouse input, an in-process drag session, and
 * colour, font and hint inherited from the parent. TWinControl owns its child list, aligns
 * children, keeps tab order and focus, and frees its children when destroyed. TImageList slices
 * bitmaps into fixed-size ARGB tiles that can be drawn with transparency.
 */
#include "Controls.h"

#include "Forms.h"
#include "Menus.h"
#include "TypInfo.h"
#include "WidgetHub.h"

#include <QApplication>
#include <QCursor>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <map>
#include <unordered_map>

// ---------------------------------------------------------------------------------------
// Widgets, handles and posted messages

namespace {

// A function-local static, so the map exists before the first control registers. It maps every
// watched QObject, whether a control's main widget or an inner widget, to the control that reacts
// to its events. WatchWidget adds entries; ForgetWidget and the TControl destructor remove them.
QHash<const QObject*, TControl*>& WidgetMap() {
    static QHash<const QObject*, TControl*> map;
    return map;
}

// Emulated handles mapped to live windowed controls. InitWin fills it and ~TWinControl erases it,
// so FindControl, IsWindow, SendMessage and PostMessage resolve the handle of a freed control to
// null instead of a dangling pointer.
std::unordered_map<HWND, TWinControl*>& HandleMap() {
    static std::unordered_map<HWND, TWinControl*> map;
    return map;
}

// The counter is increased before it is returned, so the first handle is 0x10004, then 0x10008,
// and so on. Handles are never reused while the process runs.
HWND NextHandle() {
    // Handles start above the range small integers and message numbers use, so a handle is
    // never mistaken for either in a log.
    static HWND next = 0x10000;
    return next += 4;
}

// Registered once during static initialisation. Qt hands out a type number not used by any other
// event, which lets TWidgetHub::event tell posted messages apart from its ordinary events.
const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

// Carries the four message arguments until the event loop delivers them. It stores the handle
// rather than a control pointer, so a control freed after posting is simply not found at delivery.
struct PostedMessageEvent : QEvent {
    PostedMessageEvent(HWND h, UINT m, WPARAM w, LPARAM l)
        : QEvent(kPostedMessage), handle(h), msg(m), wParam(w), lParam(l) {}
    HWND handle;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

} // namespace

// The hub is the single event filter installed on every watched widget, and the receiver of every
// posted message.
TWidgetHub& TWidgetHub::Instance() {
    // Never deleted: widgets may outlive the statics of the process at exit.
    static TWidgetHub* hub = new TWidgetHub;
    return *hub;
}

// Connects only when an application object already exists. A hub created earlier gets connected
// later, because each TControl::Init calls EnsureConnected.
TWidgetHub::TWidgetHub() {
    if (qApp)
        EnsureConnected();
}

namespace {
// Focus changes Qt has reported; SetFocus tells whether Qt moved the focus itself.
std::uint64_t qtFocusChanges = 0;
} // namespace

// Idempotent through connected_. Each Qt focus change bumps qtFocusChanges, which SetFocus
// compares, and then lets the forms update their record of the focused control.
void TWidgetHub::EnsureConnected() {
    if (connected_ || !qApp)
        return;
    connected_ = true;
    QObject::connect(qobject_cast<QApplication*>(QCoreApplication::instance()),
                     &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
                         ++qtFocusChanges;
                         TCustomForm::QtFocusChanged(now);
                     });
}

// Events of widgets that no control watches pass through untouched. For watched ones, a true
// result from the control's WidgetEvent stops Qt from delivering the event any further.
bool TWidgetHub::eventFilter(QObject* watched, QEvent* event) {
    auto it = WidgetMap().constFind(watched);
    if (it == WidgetMap().constEnd())
        return false;
    return it.value()->WidgetEvent(watched, event);
}

// The control is looked up by handle at delivery time, so a message posted to a control freed in
// the meantime is dropped. Posted messages are always reported as handled, delivered or not.
// Exceptions from Perform are passed to Application->HandleException instead of unwinding through
// Qt's event loop.
bool TWidgetHub::event(QEvent* event) {
    if (event->type() == kPostedMessage) {
        auto* m = static_cast<PostedMessageEvent*>(event);
        if (TWinControl* c = FindControl(m->handle)) {
            try {
                c->Perform(m->msg, m->wParam, m->lParam);
            } catch (...) {
                Application->HandleException(c);
            }
        }
        return true;
    }
    return QObject::event(event);
}

// Null for an unknown handle or the handle of a destroyed windowed control.
TWinControl* FindControl(HWND handle) {
    auto it = HandleMap().find(handle);
    return it == HandleMap().end() ? nullptr : it->second;
}

bool IsWindow(HWND handle) {
    return FindControl(handle) != nullptr;
}

// Synchronous: runs the control's WindowProc at once and returns its result, or 0 when the handle
// is not a live window.
LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWinControl* c = FindControl(handle);
    return c ? c->Perform(msg, wParam, lParam) : 0;
}

// Fails without queuing anything when the handle is dead or no Qt application exists. Otherwise
// the message is queued on the hub and handed to the target on a later pass of the event loop; Qt
// owns and deletes the event.
bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(handle) || !QCoreApplication::instance())
        return false;
    QCoreApplication::postEvent(&TWidgetHub::Instance(),
                                new PostedMessageEvent(handle, msg, wParam, lParam));
    return true;
}

// ---------------------------------------------------------------------------------------
// Keys and shift state

TShiftState ShiftStateFromQt(int modifiers, int buttons) {
    // Maps Qt's modifier and button bit masks to shift-state flags; only Shift, Control, Alt and
    // the three buttons are looked at. For example, a drag with Ctrl and the left button held
    // gives {ssCtrl, ssLeft}.
    TShiftState s;
    if (modifiers & Qt::ShiftModifier)
        s.Include(ssShift);
    if (modifiers & Qt::ControlModifier)
        s.Include(ssCtrl);
    if (modifiers & Qt::AltModifier)
        s.Include(ssAlt);
    if (buttons & Qt::LeftButton)
        s.Include(ssLeft);
    if (buttons & Qt::RightButton)
        s.Include(ssRight);
    if (buttons & Qt::MiddleButton)
        s.Include(ssMiddle);
    return s;
}

// Letters map to their upper-case character codes whatever the shift state, so Qt::Key_C gives
// 'C'. Digits map to '0' to '9', or to the numpad codes when the keypad modifier is set. F1 to F12
// map in order, so Key_F5 gives VK_F1 + 4.
WORD VirtualKeyFromQt(int key, int modifiers) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<WORD>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        if (modifiers & Qt::KeypadModifier)
            return static_cast<WORD>(VK_NUMPAD0 + (key - Qt::Key_0));
        return static_cast<WORD>('0' + (key - Qt::Key_0));
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<WORD>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Asterisk:
        return VK_MULTIPLY;
    case Qt::Key_Plus:
        return VK_ADD;
    case Qt::Key_Minus:
        // The same symbol gives a different code depending on whether it came from the keypad or
        // the main keyboard, so handlers can tell the two apart.
        return (modifiers & Qt::KeypadModifier) ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Period:
        return (modifiers & Qt::KeypadModifier) ? VK_DECIMAL : 0xBE;
    case Qt::Key_Slash:
        return (modifiers & Qt::KeypadModifier) ? VK_DIVIDE : 0xBF;
    case Qt::Key_Comma:
        return 0xBC;
    case Qt::Key_Semicolon:
        return 0xBA;
    case Qt::Key_Equal:
        return 0xBB;
    // Any key not listed, such as F13 or a non-Latin letter, yields 0.
    default:
        return 0;
    }
}

// The short hint is everything before the first '|', or the whole hint when there is none.
// "Save|Saves the file" gives "Save", and "|Long" gives an empty string.
std::string GetShortHint(const std::string& hint) {
    size_t p = hint.find('|');
    return p == std::string::npos ? hint : hint.substr(0, p);
}

// One type each, shared by every control that publishes an alignment or a border style.
const TTypeInfo& TypeInfoAlignment() {
    // Built once on the first call; later calls return the same object, so every property that
    // uses it shares one type.
    static const TTypeInfo type =
        MakeEnumType("TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"});
    return type;
}

const TTypeInfo& TypeInfoBorderStyle() {
    static const TTypeInfo type = MakeEnumType("TBorderStyle", {"bsNone", "bsSingle"});
    return type;
}

// An integer type with a name table rather than an enum of consecutive ordinals, so each name maps
// to its constant's own value. Cursor and DragCursor both use this single instance.
const TTypeInfo& TypeInfoCursor() {
    static const TTypeInfo t = [] {
        TTypeInfo info;
        info.Name = "TCursor";
        info.Kind = tkInteger;
        info.Idents = {{"crDefault", crDefault},     {"crNone", crNone},
                       {"crArrow", crArrow},         {"crCross", crCross},
                       {"crIBeam", crIBeam},         {"crSizeNESW", crSizeNESW},
                       {"crSizeNS", crSizeNS},       {"crSizeNWSE", crSizeNWSE},
                       {"crSizeWE", crSizeWE},       {"crUpArrow", crUpArrow},
                       {"crHourGlass", crHourGlass}, {"crDrag", crDrag},
                       {"crNoDrop", crNoDrop},       {"crHSplit", crHSplit},
                       {"crVSplit", crVSplit},       {"crMultiDrag", crMultiDrag},
                       {"crSQLWait", crSQLWait},     {"crNo", crNo},
                       {"crAppStart", crAppStart},   {"crHelp", crHelp},
                       {"crHandPoint", crHandPoint}, {"crSizeAll", crSizeAll}};
        return info;
    }();
    return t;
}

// Several cursor constants share one Qt shape: the split cursors reuse the size cursors, and
// crSQLWait reuses the wait cursor. crArrow, crDefault and any value not listed fall back to the
// arrow. SetCursor handles crDefault separately, by unsetting the widget's cursor.
static Qt::CursorShape QtCursor(TCursor c) {
    switch (c) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
    case crVSplit:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
    case crHSplit:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crDrag:
    case crMultiDrag:
        return Qt::DragMoveCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// ---------------------------------------------------------------------------------------
// TControl

namespace {
// There is at most one drag in the whole process. A non-null source means a drag is pending or
// running; started turns true only once the mouse has moved past threshold, or at once for an
// immediate BeginDrag.
struct DragSession {
    TControl* source = nullptr;
    TObject* dragObject = nullptr; // what OnStartDrag supplied; the source when null
    // False while the press has not yet moved far enough. EndDrag on an unstarted session ends it
    // silently, without OnEndDrag.
    bool started = false;
    QPoint origin;
    // Manhattan distance in screen pixels that the mouse must travel from origin before the drag
    // starts.
    int threshold = 5;
    TControl* target = nullptr;
    // The current target's answer to its last DragOver. It is reset before each enter or move, and
    // decides both the cursor and whether the drop happens.
    bool accepted = false;
    QPoint last;
    // Records whether this session pushed an override cursor, so that exactly one
    // restoreOverrideCursor matches it at the end.
    bool overrideCursor = false;
};
// Assigning DragSession{} to the returned object is how a session is ended or reset.
DragSession& Drag() {
    static DragSession d;
    return d;
}
} // namespace

namespace {
// Templated on the builder's class so that the member-pointer arguments name C's own event fields.
template <class C> void DescribeControlEvents(TPropertyBuilder<C>& b) {
    b.Event("OnClick", "TNotifyEvent", &C::OnClick);
    b.Event("OnDblClick", "TNotifyEvent", &C::OnDblClick);
    b.Event("OnMouseDown", "TMouseEvent", &C::OnMouseDown);
    b.Event("OnMouseMove", "TMouseMoveEvent", &C::OnMouseMove);
    b.Event("OnMouseUp", "TMouseEvent", &C::OnMouseUp);
    b.Event("OnResize", "TNotifyEvent", &C::OnResize);
    b.Event("OnDragDrop", "TDragDropEvent", &C::OnDragDrop);
    b.Event("OnDragOver", "TDragOverEvent", &C::OnDragOver);
    b.Event("OnStartDrag", "TStartDragEvent", &C::OnStartDrag);
    b.Event("OnEndDrag", "TEndDragEvent", &C::OnEndDrag);
    b.Event("OnStartDock", "TStartDockEvent", &C::OnStartDock);
    b.Event("OnEndDock", "TEndDockEvent", &C::OnEndDock);
}
} // namespace

// The static references mean the enum and set types are made, and passed to b.Own, only on the
// first run of this lambda. The two cursor properties share TypeInfoCursor instead.
STEWARD_REGISTER_CLASS(TControl, [](TPropertyBuilder<TControl>& b) {
    static const TTypeInfo& align = b.Own(MakeEnumType(
        "TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}));
    static const TTypeInfo& anchors =
        b.Own(MakeSetType("TAnchors", {"akLeft", "akTop", "akRight", "akBottom"}));
    static const TTypeInfo& dragMode =
        b.Own(MakeEnumType("TDragMode", {"dmManual", "dmAutomatic"}));
    static const TTypeInfo& dragKind = b.Own(MakeEnumType("TDragKind", {"dkDrag", "dkDock"}));
    b.Int("Left", &TControl::Left, &TControl::SetLeft);
    b.Int("Top", &TControl::Top, &TControl::SetTop);
    b.Int("Width", &TControl::Width, &TControl::SetWidth);
    b.Int("Height", &TControl::Height, &TControl::SetHeight);
    b.Int("ClientWidth", &TControl::ClientWidth, &TControl::SetClientWidth);
    b.Int("ClientHeight", &TControl::ClientHeight, &TControl::SetClientHeight);
    b.Ord("Align", align, &TControl::Align, &TControl::SetAlign);
    b.Set("Anchors", anchors, &TControl::Anchors, &TControl::SetAnchors);
    b.Bool("Visible", &TControl::Visible, &TControl::SetVisible);
    b.Bool("Enabled", &TControl::Enabled, &TControl::SetEnabled);
    b.Str("Hint", &TControl::Hint, &TControl::SetHint);
    b.Bool("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    b.Bool("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint);
    b.Color("Color", &TControl::Color, &TControl::SetColor);
    b.Bool("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
    b.Object("Font", &TControl::Font, &TControl::SetFont);
    b.Bool("ParentFont", &TControl::ParentFont, &TControl::SetParentFont);
    b.Object("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
    b.Ord("Cursor", TypeInfoCursor(), &TControl::Cursor, &TControl::SetCursor);
    b.Ord("DragMode", dragMode, &TControl::DragMode, &TControl::SetDragMode);
    b.Ord("DragKind", dragKind, &TControl::DragKind, &TControl::SetDragKind);
    b.Ord("DragCursor", TypeInfoCursor(), &TControl::DragCursor, &TControl::SetDragCursor);
    DescribeControlEvents(b);
});

// A control given no widget gets a plain QWidget, which it then owns like any other.
TControl::TControl(TComponent* owner) : TControl(owner, new QWidget) {}

// The control takes the widget: the destructor deletes it.
TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner), widget_(widget) {
    Init();
}

// WindowProc starts out pointing at WndProc, so Perform reaches the control's own handling unless
// code replaces it. WA_DeleteOnClose is switched off so that closing the widget cannot delete it
// under the control, which deletes it itself. Colour starts inherited from the parent.
void TControl::Init() {
    font_ = std::make_unique<TFont>();
    font_->OnChange = [this](TObject*) { FontChanged(); };
    WindowProc = [this](TMessage& m) { WndProc(m); };
    TWidgetHub::Instance().EnsureConnected();
    WatchWidget(widget_);
    widget_->setAttribute(Qt::WA_DeleteOnClose, false);
    parentColor_ = true;
    color_ = clWindow;
}

// Destroying() comes first so that later steps, such as RemoveControl, see IsDestroying() and skip
// hiding and reparenting a widget about to be deleted. A drag this control takes part in is cut
// off, and the cursor is restored if it was the source. The event filter is removed and widget_ is
// cleared before the delete, so nothing forwards events to the half-destroyed control or finds its
// widget.
TControl::~TControl() {
    Destroying();
    if (Drag().target == this)
        Drag().target = nullptr;
    if (Drag().source == this) {
        if (Drag().overrideCursor && qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::restoreOverrideCursor();
        Drag() = DragSession{};
    }
    if (popupMenu_)
        popupMenu_->RemoveFreeNotification(this);
    if (parent_)
        parent_->RemoveControl(this);
    for (const QObject* w : watched_)
        WidgetMap().remove(w);
    watched_.clear();
    if (widget_) {
        QWidget* w = widget_;
        widget_ = nullptr;
        w->removeEventFilter(&TWidgetHub::Instance());
        delete w;
    }
}

// Watching the same widget twice is a no-op. A widget already watched by another control is taken
// over: it is removed from that control's list, and the hash entry then points here.
void TControl::WatchWidget(QWidget* w) {
    if (!w)
        return;
    auto it = WidgetMap().find(w);
    if (it != WidgetMap().end()) {
        if (it.value() == this)
            return;
        auto& theirs = it.value()->watched_;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), w), theirs.end());
    }
    WidgetMap().insert(w, this);
    watched_.push_back(w);
    w->installEventFilter(&TWidgetHub::Instance());
    // Qt deletes inner widgets on its own (a combo box's line edit when it stops being
    // editable); a new widget at the same address must not inherit the entry.
    QObject::connect(w, &QObject::destroyed, &TWidgetHub::Instance(),
                     [](QObject* gone) { ForgetWidget(gone); });
}

// Removes the widget both from the hash and from its control's watched_ list. Widgets that are not
// watched are ignored.
void TControl::ForgetWidget(const QObject* w) {
    auto it = WidgetMap().find(w);
    if (it == WidgetMap().end())
        return;
    auto& list = it.value()->watched_;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    WidgetMap().erase(it);
}

// Walks up the QObject parents, so an inner widget that is not itself watched, such as a scroll
// area's viewport, resolves to the nearest watched ancestor's control. Null when no ancestor is
// watched.
TControl* TControl::FromWidget(const QObject* widget) {
    for (const QObject* o = widget; o; o = o->parent()) {
        auto it = WidgetMap().constFind(o);
        if (it != WidgetMap().constEnd())
            return it.value();
    }
    return nullptr;
}

// The same upward walk as FromWidget, but it returns the watched widget itself instead of its
// control.
const QObject* TControl::WatchedAncestor(const QObject* widget) {
    for (const QObject* o = widget; o; o = o->parent())
        if (WidgetMap().contains(o))
            return o;
    return nullptr;
}

// Any exception from f is passed to Application->HandleException with this control as sender, so
// event handlers never unwind into Qt.
void TControl::Guard(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        Application->HandleException(this);
    }
}

// Reparenting removes the control from the old parent first. A null parent only detaches, and
// InsertControl sets parent_.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_)
        return;
    if (parent == this)
        throw EInvalidOperation("A control cannot have itself as its parent");
    if (parent_)
        parent_->RemoveControl(this);
    if (parent)
        parent->InsertControl(this);
}

// Copies the parent's colour and font when they are inherited. The font is assigned under
// applyingParentFont_ so that the FontChanged it triggers does not clear parentFont_. When no copy
// happens, ApplyFont still pushes the current font into the reparented widget.
void TControl::UpdateFromParent() {
    if (!parent_)
        return;
    if (parentColor_) {
        color_ = parent_->color_;
        ApplyColor();
    }
    if (parentFont_ && !parent_->font_->SameAs(*font_)) {
        applyingParentFont_ = true;
        font_->Assign(parent_->font_.get());
        applyingParentFont_ = false;
    } else {
        ApplyFont();
    }
    ApplyHint();
}

// Qt gets non-negative sizes, while the stored values are kept: a width_ of -10 gives the widget a
// width of 0 and width_ stays -10.
void TControl::ApplyGeometry() {
    if (!widget_)
        return;
    widget_->setGeometry(left_, top_, std::max(0, width_), std::max(0, height_));
}

// Does nothing when all four values are unchanged. An aligned control makes its parent realign,
// which may call SetBounds on this control again; AlignControls' aligning_ flag stops that
// recursion. A pure move does not fire Resized.
void TControl::SetBounds(int left, int top, int width, int height) {
    bool resized = width != width_ || height != height_;
    bool moved = left != left_ || top != top_;
    if (!resized && !moved)
        return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ApplyGeometry();
    if (parent_ && align_ != alNone)
        parent_->AlignControls();
    if (resized)
        Resized();
}

// OnResize runs under Guard, so a throwing handler is reported instead of breaking the caller's
// layout pass.
void TControl::Resized() {
    if (!Quiet() && OnResize)
        Guard([&] { OnResize(this); });
}

// Without a widget the point is returned unchanged.
TPoint TControl::ClientToScreen(TPoint p) const {
    QPoint q = widget_ ? widget_->mapToGlobal(QPoint(p.X, p.Y)) : QPoint(p.X, p.Y);
    return {q.x(), q.y()};
}

TPoint TControl::ScreenToClient(TPoint p) const {
    QPoint q = widget_ ? widget_->mapFromGlobal(QPoint(p.X, p.Y)) : QPoint(p.X, p.Y);
    return {q.x(), q.y()};
}

// A parentless control only records the new alignment; InsertControl aligns it later.
void TControl::SetAlign(TAlign a) {
    if (a == align_)
        return;
    align_ = a;
    if (parent_)
        parent_->AlignControls();
}

// The widget itself is shown or hidden only while the control has a parent; InsertControl applies
// visible_ on insertion. CM_VISIBLECHANGED carries 1 for shown and 0 for hidden.
void TControl::SetVisible(bool v) {
    if (v == visible_)
        return;
    visible_ = v;
    if (widget_ && parent_)
        widget_->setVisible(v);
    if (parent_ && align_ != alNone)
        parent_->AlignControls();
    if (!Quiet())
        Perform(CM_VISIBLECHANGED, v ? 1 : 0, 0);
}

// A parentless control, such as a form, shows only when its own widget is visible. Any other
// control shows only when it and every ancestor up to that root do.
bool TControl::Showing() const {
    if (!visible_)
        return false;
    if (!parent_)
        return widget_ && widget_->isVisible();
    return parent_->Showing();
}

// Only this control's flag and widget change; EnabledInParents checks the whole chain.
void TControl::SetEnabled(bool v) {
    if (v == enabled_)
        return;
    enabled_ = v;
    if (widget_)
        widget_->setEnabled(v);
    if (!Quiet())
        Perform(CM_ENABLEDCHANGED, 0, 0);
}

// False as soon as this control or any ancestor is disabled.
bool TControl::EnabledInParents() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->enabled_)
            return false;
    return true;
}

// TextChanged runs even while quiet, so the widget keeps up; only the CM_TEXTCHANGED notification
// is held back.
void TControl::SetText(const std::string& s) {
    if (s == text_)
        return;
    text_ = s;
    TextChanged();
    if (!Quiet())
        Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetHint(const std::string& h) {
    hint_ = h;
    ApplyHint();
}

// Setting ShowHint explicitly stops it being inherited from the parent.
void TControl::SetShowHint(bool v) {
    showHint_ = v;
    parentShowHint_ = false;
    ApplyHint();
}

void TControl::SetParentShowHint(bool v) {
    parentShowHint_ = v;
    ApplyHint();
}

// Follows inheriting ancestors upwards until one has its own setting or no parent.
bool TControl::EffectiveShowHint() const {
    if (parentShowHint_ && parent_)
        return parent_->EffectiveShowHint();
    return showHint_;
}

// The tooltip shows only the short part of the hint, and is empty when hints are off. Because
// inheriting children depend on this control's effective setting, the change is passed down to
// them, and from them recursively to their own inheriting children.
void TControl::ApplyHint() {
    if (widget_) {
        std::string tip = EffectiveShowHint() ? GetShortHint(hint_) : std::string();
        widget_->setToolTip(QString::fromStdString(tip));
        widget_->setToolTipDuration(Application ? Application->HintHidePause() : -1);
    }
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : w->controls_)
            if (c->parentShowHint_)
                c->ApplyHint();
}

// Setting the very same colour still goes through while it is inherited, because the call must
// break the inheritance.
void TControl::SetColor(TColor c) {
    if (c == color_ && !parentColor_)
        return;
    color_ = c;
    parentColor_ = false;
    ApplyColor();
}

// Switching inheritance on copies the parent's colour at once. Switching it off keeps the current
// colour until SetColor changes it.
void TControl::SetParentColor(bool v) {
    if (v == parentColor_)
        return;
    parentColor_ = v;
    if (v && parent_) {
        color_ = parent_->color_;
        ApplyColor();
    }
}

// Subclasses return a different palette role when their visible background is not the window
// colour, as the tree view's override does.
int TControl::ColorRole() const {
    return QPalette::Window;
}

// Only for the Window role is autofill on: when the control has its own colour or no parent. A
// control with an inherited colour lets the parent's background show through instead.
void TControl::ApplyColor() {
    if (!widget_)
        return;
    auto role = static_cast<QPalette::ColorRole>(ColorRole());
    QColor qc = ColorToQColor(color_);
    // Palette changes are costly (they cascade to children): skip ones that change nothing.
    if (widget_->palette().color(role) != qc) {
        QPalette pal = widget_->palette();
        pal.setColor(role, qc);
        widget_->setPalette(pal);
    }
    if (role == QPalette::Window)
        widget_->setAutoFillBackground(!parentColor_ || parent_ == nullptr);
}

// The Qt font is set only when it differs. The text colour goes into the window, text and button
// text roles of the active and inactive groups, and the method returns early when all three active
// roles already match.
void TControl::ApplyFont() {
    if (!widget_)
        return;
    const QFont& f = font_->ToQFont();
    if (widget_->font() != f)
        widget_->setFont(f);
    QColor text = ColorToQColor(font_->Color());
    const QPalette& current = widget_->palette();
    if (current.color(QPalette::Active, QPalette::WindowText) == text &&
        current.color(QPalette::Active, QPalette::Text) == text &&
        current.color(QPalette::Active, QPalette::ButtonText) == text)
        return;
    QPalette pal = current;
    // The disabled group keeps the style's grey text.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            pal.setColor(group, role, text);
    widget_->setPalette(pal);
}

// Runs from the font's OnChange. A change that did not come from the parent cascade means the
// control now has its own font, so parentFont_ is cleared.
void TControl::FontChanged() {
    if (!applyingParentFont_)
        parentFont_ = false;
    ApplyFont();
    if (!Quiet())
        Perform(CM_FONTCHANGED, 0, 0);
}

// The parent's font is copied under applyingParentFont_ so that FontChanged leaves the flag alone,
// and the flag is then set. Turning inheritance off keeps the current font.
void TControl::SetParentFont(bool v) {
    if (v == parentFont_)
        return;
    if (v && parent_) {
        applyingParentFont_ = true;
        font_->Assign(parent_->font_.get());
        applyingParentFont_ = false;
    }
    parentFont_ = v;
}

// Free notification makes the menu call Notification when it is freed, so popupMenu_ never points
// at a freed menu.
void TControl::SetPopupMenu(TPopupMenu* menu) {
    if (menu == popupMenu_)
        return;
    if (popupMenu_)
        popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = menu;
    if (menu)
        menu->FreeNotification(this);
}

// Clears popupMenu_ when the menu that this control registered with is being removed.
void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == popupMenu_)
        popupMenu_ = nullptr;
}

// crDefault unsets the widget's cursor, so Qt shows the parent widget's cursor instead.
void TControl::SetCursor(TCursor c) {
    cursor_ = c;
    if (widget_) {
        if (c == crDefault)
            widget_->unsetCursor();
        else
            widget_->setCursor(QtCursor(c));
    }
}

// Goes through WindowProc, so code that replaced it can intercept messages. The result is whatever
// the handlers put into m.Result, which starts at 0.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    if (WindowProc)
        WindowProc(m);
    else
        WndProc(m);
    return m.Result;
}

// Emulated mouse messages carry x in the low word and y in the high word of LParam. A left-button
// up counts as a click only after a left-button down arrived through this same path. Unlike the Qt
// path, no bounds check is made here. For WM_SETTEXT, LParam is a char pointer and null means
// empty text. Unknown messages are ignored.
void TControl::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        auto button = m.Msg == WM_LBUTTONDOWN ? mbLeft : mbRight;
        if (button == mbLeft)
            mousePressed_ = true;
        // The shift state holds only the pressed button's flag; keyboard modifiers are not known
        // in this path.
        MouseDown(button, TShiftState{button == mbLeft ? ssLeft : ssRight}, LOWORD(m.LParam),
                  HIWORD(m.LParam));
        break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        auto button = m.Msg == WM_LBUTTONUP ? mbLeft : mbRight;
        bool click = button == mbLeft && mousePressed_;
        if (button == mbLeft)
            mousePressed_ = false;
        MouseUp(button, {}, LOWORD(m.LParam), HIWORD(m.LParam));
        if (click)
            Click();
        break;
    }
    case WM_LBUTTONDBLCLK:
        DblClick();
        break;
    case WM_MOUSEMOVE:
        MouseMove({}, LOWORD(m.LParam), HIWORD(m.LParam));
        break;
    case WM_SETTEXT:
        SetText(m.LParam ? reinterpret_cast<const char*>(m.LParam) : "");
        m.Result = 1;
        break;
    case WM_GETTEXTLENGTH:
        m.Result = static_cast<LRESULT>(GetText().size());
        break;
    default:
        break;
    }
}

// Click, DblClick and the mouse methods below are virtual hooks; all of them stay silent while
// Quiet().
void TControl::Click() {
    if (!Quiet() && OnClick)
        OnClick(this);
}

void TControl::DblClick() {
    if (!Quiet() && OnDblClick)
        OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (!Quiet() && OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (!Quiet() && OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (!Quiet() && OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

// ---------------------------------------------------------------------------------------
// Drag and drop inside the application. Qt's own drag needs a platform drag manager and
// blocks in its own loop; a drag within one process needs neither, so the session follows
// the mouse events the source receives (Qt keeps delivering them to the pressed widget).

namespace {

// Finds the enabled control under a screen point. When widgetAt finds nothing, the first visible
// top-level window that contains the point is searched. A control that is disabled itself, or has
// a disabled ancestor, is treated as no target.
TControl* ControlAt(const QPoint& screen) {
    QWidget* w = QApplication::widgetAt(screen);
    if (!w) {
        // Some platforms (offscreen) cannot say which window is where; look ourselves.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || !top->geometry().contains(screen))
                continue;
            QPoint local = top->mapFromGlobal(screen);
            w = top->childAt(local);
            if (!w)
                w = top;
            break;
        }
    }
    TControl* c = w ? TControl::FromWidget(w) : nullptr;
    return c && c->EnabledInParents() ? c : nullptr;
}

// The first call pushes one override cursor and later calls only change it, so EndDrag and the
// destructor need exactly one restore.
void ShowDragCursor(TCursor c) {
    DragSession& d = Drag();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (d.overrideCursor)
        QApplication::changeOverrideCursor(QCursor(QtCursor(c)));
    else
        QApplication::setOverrideCursor(QCursor(QtCursor(c)));
    d.overrideCursor = true;
}
} // namespace

// Ignored while another drag is pending or the control is quiet, and a negative threshold means 5.
// Without immediate, the drag waits for DragTo to pass the threshold. With it, OnStartDrag runs at
// once, and the cursor is set only if the handler did not end the session.
void TControl::BeginDrag(bool immediate, int threshold) {
    DragSession& d = Drag();
    if (d.source || Quiet())
        return;
    d = DragSession{};
    d.source = this;
    d.origin = d.last = QCursor::pos();
    d.threshold = threshold < 0 ? 5 : threshold;
    if (immediate) {
        d.started = true;
        DoStartDrag(d.dragObject);
        if (d.source == this)
            ShowDragCursor(crNoDrop);
    }
}

// True only for the source of a started drag, not during the pending phase before the threshold is
// passed.
bool TControl::Dragging() const {
    return Drag().source == this && Drag().started;
}

TControl* TControl::DragSource() {
    return Drag().source;
}

// Before the drag starts, moves closer than the threshold are ignored: with threshold 5, a move of
// (3,1) from the origin has length 4 and stays pending, while (3,2) has length 5 and starts the
// drag. Docking drags never pick a target control. A new target gets leave sent to the old one and
// enter to itself; the same target gets move. The cursor is updated only if the session still
// belongs to src.
void TControl::DragTo(TPoint screen) {
    DragSession& d = Drag();
    TControl* src = d.source;
    if (!src)
        return;
    QPoint pos(screen.X, screen.Y);
    d.last = pos;
    if (!d.started) {
        if ((pos - d.origin).manhattanLength() < d.threshold)
            return;
        d.started = true;
        src->DoStartDrag(d.dragObject);
        if (d.source != src)
            return;
    }
    TObject* what = d.dragObject ? d.dragObject : src;
    TControl* now = src->dragKind_ == dkDock ? nullptr : ControlAt(pos);
    if (now != d.target) {
        // The leaving target's answer does not matter, so it goes into a throwaway flag.
        if (TControl* old = d.target) {
            bool ignored = false;
            TPoint p = old->ScreenToClient(screen);
            old->DragOver(what, p.X, p.Y, dsDragLeave, ignored);
        }
        d.target = now;
        d.accepted = false;
        if (now) {
            TPoint p = now->ScreenToClient(screen);
            now->DragOver(what, p.X, p.Y, dsDragEnter, d.accepted);
        }
    } else if (now) {
        TPoint p = now->ScreenToClient(screen);
        d.accepted = false;
        now->DragOver(what, p.X, p.Y, dsDragMove, d.accepted);
    }
    if (d.source == src)
        ShowDragCursor(d.target && d.accepted ? src->dragCursor_ : crNoDrop);
}

// The session is copied and reset before any handler runs, so handlers may start a new drag and a
// nested EndDrag is a no-op. A drop happens only on an accepted target; otherwise the target hears
// leave, and OnEndDrag gets a null target and (0,0). Each started drag ends with exactly one
// DoEndDrag.
void TControl::EndDrag(bool drop) {
    DragSession& d = Drag();
    if (d.source != this)
        return;
    DragSession done = d;
    d = DragSession{};
    if (done.overrideCursor && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::restoreOverrideCursor();
    if (!done.started)
        return;
    TObject* what = done.dragObject ? done.dragObject : this;
    TControl* target = nullptr;
    TPoint p{0, 0};
    if (done.target) {
        p = done.target->ScreenToClient({done.last.x(), done.last.y()});
        if (drop && done.accepted) {
            target = done.target;
            target->DragDrop(what, p.X, p.Y);
        } else {
            bool ignored = false;
            done.target->DragOver(what, p.X, p.Y, dsDragLeave, ignored);
            p = {0, 0};
        }
    }
    DoEndDrag(target, p.X, p.Y);
}

// A handler may set dragObject, which is then passed to targets instead of the source control;
// null leaves the source in its place.
void TControl::DoStartDrag(TObject*& dragObject) {
    if (Quiet())
        return;
    if (dragKind_ == dkDock) {
        if (OnStartDock)
            OnStartDock(this, dragObject);
    } else if (OnStartDrag) {
        OnStartDrag(this, dragObject);
    }
}

// Without a handler, or while quiet, the target refuses, and DragTo then shows the no-drop cursor.
// With a handler, accept starts true and the handler may clear it.
void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    accept = static_cast<bool>(OnDragOver) && !Quiet();
    if (accept)
        OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y) {
    if (!Quiet() && OnDragDrop)
        OnDragDrop(this, source, x, y);
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
    if (Quiet())
        return;
    if (dragKind_ == dkDock) {
        if (OnEndDock)
            OnEndDock(this, target, x, y);
    } else if (OnEndDrag) {
        OnEndDrag(this, target, x, y);
    }
}

// Schedules a repaint on the event loop; Repaint below paints at once.
void TControl::Invalidate() {
    if (widget_)
        widget_->update();
}

void TControl::Repaint() {
    if (widget_)
        widget_->repaint();
}

void TControl::Update() {
    if (widget_)
        widget_->update();
}

// Moving the control to the end of controls_ also decides ties among equally placed aligned
// siblings, because AlignControls sorts stably in that order.
void TControl::BringToFront() {
    if (parent_) {
        auto& v = parent_->controls_;
        v.erase(std::find(v.begin(), v.end(), this));
        v.push_back(this);
    }
    if (widget_)
        widget_->raise();
}

// The counterpart of BringToFront: the control moves to the front of controls_ and to the bottom
// of the widget stack.
void TControl::SendToBack() {
    if (parent_) {
        auto& v = parent_->controls_;
        v.erase(std::find(v.begin(), v.end(), this));
        v.insert(v.begin(), this);
    }
    if (widget_)
        widget_->lower();
}

// Inheritance from the parent was skipped when InsertControl ran during loading, so it is applied
// here, followed by realignment.
void TControl::Loaded() {
    TComponent::Loaded();
    if (parent_) {
        UpdateFromParent();
        if (align_ != alNone)
            parent_->AlignControls();
    }
}

namespace {
// A mouse event that a child ignored travels on to its parents as the same event object;
// only the first widget's control reacts to it.
// Qt passes parents a copy with the same time stamp and screen position.
bool FirstDelivery(QEvent* e) {
    // Function-local statics remember the last event that was accepted; a later event matching it
    // in type, time stamp and global position is treated as the same event reaching a parent.
    static QEvent::Type lastType = QEvent::None;
    static quint64 lastStamp = 0;
    static QPointF lastGlobal;
    auto* me = static_cast<QMouseEvent*>(e);
    if (e->type() == lastType && me->timestamp() == lastStamp && me->globalPosition() == lastGlobal)
        return false;
    lastType = e->type();
    lastStamp = me->timestamp();
    lastGlobal = me->globalPosition();
    return true;
}
} // namespace

// Keys go to the form's dispatcher. Mouse events are handled only on their first delivery, and
// false is returned so Qt still gives the widget its normal behaviour. A context menu is consumed
// only when a popup menu is shown.
bool TControl::WidgetEvent(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return TCustomForm::DispatchKey(watched, static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        if (!FirstDelivery(event) || Quiet())
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        // Mapping from the global position gives coordinates relative to the control's main widget
        // even when the event came from an inner child widget.
        QPoint p = widget_ ? widget_->mapFromGlobal(me->globalPosition().toPoint())
                           : me->position().toPoint();
        TShiftState shift = ShiftStateFromQt(me->modifiers(), me->buttons());
        TMouseButton button = me->button() == Qt::RightButton    ? mbRight
                              : me->button() == Qt::MiddleButton ? mbMiddle
                                                                 : mbLeft;
        Guard([&] {
            switch (event->type()) {
            case QEvent::MouseButtonPress:
                if (button == mbLeft)
                    mousePressed_ = true;
                MouseDown(button, shift, p.x(), p.y());
                // With automatic drag mode, a left press starts a pending drag. Its origin is
                // taken from the event rather than from QCursor::pos, which may already have moved
                // on.
                if (button == mbLeft && dragMode_ == dmAutomatic && !Drag().source) {
                    BeginDrag(false);
                    if (Drag().source == this)
                        Drag().origin = Drag().last = me->globalPosition().toPoint();
                }
                break;
            case QEvent::MouseButtonRelease: {
                // A pending drag that never started ends silently and falls through to the
                // ordinary click handling below. A started one gets a final DragTo at the release
                // point before dropping.
                if (button == mbLeft && Drag().source == this) {
                    bool wasDragging = Drag().started;
                    QPoint g = me->globalPosition().toPoint();
                    if (wasDragging)
                        DragTo({g.x(), g.y()});
                    EndDrag(true);
                    if (wasDragging) {
                        // A drop is not a click.
                        mousePressed_ = false;
                        MouseUp(button, shift, p.x(), p.y());
                        break;
                    }
                }
                // The release must land inside the widget for a click, so pressing, moving off and
                // releasing does not click. Click itself also requires clickOnMouseUp_.
                bool click =
                    button == mbLeft && mousePressed_ && widget_ && widget_->rect().contains(p);
                if (button == mbLeft)
                    mousePressed_ = false;
                MouseUp(button, shift, p.x(), p.y());
                if (click && clickOnMouseUp_)
                    Click();
                break;
            }
            // The double click is reported as a MouseDown carrying ssDouble, and left double
            // clicks also fire DblClick.
            case QEvent::MouseButtonDblClick:
                shift.Include(ssDouble);
                MouseDown(button, shift, p.x(), p.y());
                if (button == mbLeft)
                    DblClick();
                break;
            default:
                MouseMove(shift, p.x(), p.y());
                if (Drag().source == this) {
                    QPoint g = me->globalPosition().toPoint();
                    DragTo({g.x(), g.y()});
                }
                break;
            }
        });
        return false;
    }
    // The popup is placed at the event's global position when the event provides one, otherwise at
    // the cursor. Returning true keeps the widget's own context menu from appearing as well.
    case QEvent::ContextMenu:
        if (popupMenu_ && !Quiet()) {
            QPoint g = QCursor::pos();
            if (auto* ce = dynamic_cast<QContextMenuEvent*>(event))
                g = ce->globalPos();
            TPopupMenu* menu = popupMenu_;
            menu->SetPopupComponent(this);
            Guard([&] { menu->Popup(g.x(), g.y()); });
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Painting controls

class TPaintWidget : public QWidget {
public:
    // A widget whose paintEvent only hands a painter to the callback; the painter is valid just
    // for that call.
    explicit TPaintWidget(std::function<void(QPainter&)> paint) : paint_(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (paint_)
            paint_(p);
    }

private:
    std::function<void(QPainter&)> paint_;
};

STEWARD_REGISTER_CLASS(TGraphicControl, [](auto&) {});

// The canvas gets a painter only for the duration of Paint and loses it afterwards. The control's
// font is copied into the canvas before each paint.
TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner, new TPaintWidget([this](QPainter& p) {
                   canvas_.SetPainter(&p);
                   canvas_.Font()->Assign(Font());
                   Paint();
                   canvas_.SetPainter(nullptr);
               })) {}

// A caller-supplied widget gets no paint callback, so Paint is not called from this constructor's
// path.
TGraphicControl::TGraphicControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {}

STEWARD_REGISTER_CLASS(TCustomControl, [](auto&) {});

// Paints like TGraphicControl, and also takes keyboard focus by both tab and click.
TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner, new TPaintWidget([this](QPainter& p) {
                      canvas_.SetPainter(&p);
                      canvas_.Font()->Assign(Font());
                      Paint();
                      canvas_.SetPainter(nullptr);
                  })) {
    Widget()->setFocusPolicy(Qt::StrongFocus);
}

// ---------------------------------------------------------------------------------------
// TWinControl

namespace {
// Published for windowed controls in addition to the mouse and drag events of TControl.
template <class C> void DescribeWinEvents(TPropertyBuilder<C>& b) {
    b.Event("OnEnter", "TNotifyEvent", &C::OnEnter);
    b.Event("OnExit", "TNotifyEvent", &C::OnExit);
    b.Event("OnKeyDown", "TKeyEvent", &C::OnKeyDown);
    b.Event("OnKeyPress", "TKeyPressEvent", &C::OnKeyPress);
    b.Event("OnKeyUp", "TKeyEvent", &C::OnKeyUp);
}
} // namespace

STEWARD_REGISTER_CLASS(TWinControl, [](TPropertyBuilder<TWinControl>& b) {
    b.Int("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    b.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
    b.Str("ImeName", &TWinControl::ImeName, &TWinControl::SetImeName);
    DescribeWinEvents(b);
});

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
    InitWin();
}

TWinControl::TWinControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {
    InitWin();
}

// Every windowed control gets a handle at construction and stays findable by it until its
// destructor.
void TWinControl::InitWin() {
    handle_ = NextHandle();
    HandleMap()[handle_] = this;
}

// The handle is erased last, so messages sent while the children are freed can still find this
// control.
TWinControl::~TWinControl() {
    Destroying();
    // Told here, while this is still a windowed control the form can recognise; by the
    // time the control leaves its parent, only its TControl part is left.
    if (TCustomForm* form = GetParentForm(this); form && form != this)
        form->ControlRemoving(this);
    // Children go with their parent, whoever owns them.
    while (!controls_.empty()) {
        // Each child is detached first and freed afterwards, so its destructor finds no parent to
        // remove itself from. Children are freed back to front.
        TControl* c = controls_.back();
        RemoveControl(c);
        c->Free();
    }
    HandleMap().erase(handle_);
}

// The widget into which InsertControl parents child widgets; by default the control's own widget.
QWidget* TWinControl::ClientWidget() const {
    return Widget();
}

// Out-of-range indices throw EListError instead of reading past the list.
TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount())
        throw EListError("Control index out of bounds (" + std::to_string(index) + ")");
    return controls_[static_cast<size_t>(index)];
}

// Also true when control is this control itself, since the walk starts at control.
bool TWinControl::ContainsControl(const TControl* control) const {
    for (const TControl* c = control; c; c = c->Parent())
        if (c == this)
            return true;
    return false;
}

// Searches direct children only, comparing names with SameIdent.
TControl* TWinControl::FindChildControl(std::string_view name) const {
    for (TControl* c : controls_)
        if (SameIdent(c->Name(), name))
            return c;
    return nullptr;
}

// The control goes to the end of controls_, and of the tab list when it is windowed. The widget is
// reparented and then given its geometry and visibility explicitly, because Qt's setParent hides a
// widget. Inheriting from the parent waits for Loaded while the control is being streamed.
void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    control->parent_ = this;
    if (auto* w = dynamic_cast<TWinControl*>(control))
        tabList_.push_back(w);
    if (QWidget* cw = control->widget_) {
        cw->setParent(ClientWidget());
        control->ApplyGeometry();
        cw->setVisible(control->visible_);
    }
    if (!control->IsLoading())
        control->UpdateFromParent();
    if (control->align_ != alNone)
        AlignControls();
}

// The form hears first, while the control is still in the tree. The widget is hidden and
// unparented unless the control is being destroyed, in which case its destructor deletes it.
void TWinControl::RemoveControl(TControl* control) {
    if (TCustomForm* form = GetParentForm(this))
        form->ControlRemoving(control);
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), control), tabList_.end());
    control->parent_ = nullptr;
    if (!control->IsDestroying() && control->widget_) {
        control->widget_->hide();
        control->widget_->setParent(nullptr);
    }
    if (control->align_ != alNone && !IsDestroying())
        AlignControls();
}

// The position among the parent's windowed children in tab order; -1 without a parent.
int TWinControl::TabOrder() const {
    if (!Parent())
        return -1;
    auto& v = Parent()->tabList_;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// The order is clamped after the control is taken out: with three siblings, SetTabOrder(10) leaves
// two others, clamps to 2 and puts the control last.
void TWinControl::SetTabOrder(int order) {
    if (!Parent())
        return;
    auto& v = Parent()->tabList_;
    auto it = std::find(v.begin(), v.end(), this);
    if (it == v.end())
        return;
    v.erase(it);
    order = std::clamp(order, 0, static_cast<int>(v.size()));
    v.insert(v.begin() + order, this);
}

void TWinControl::SetTabStop(bool v) {
    tabStop_ = v;
    ApplyTabStop();
}

// A hook for subclasses; the base records tabStop_ and does nothing more.
void TWinControl::ApplyTabStop() {}

// Requires a parent form, every control from here up to the root visible and enabled, and a
// visible form widget.
bool TWinControl::CanFocus() const {
    TCustomForm* form = GetParentForm(this);
    if (!form)
        return false;
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return false;
    return form->Widget() && form->Widget()->isVisible();
}

// For a control inside a form, this is the form's own record of its active control, not Qt's
// focus. A form, or a control without one, asks Qt.
bool TWinControl::Focused() const {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this)
        return form->ActiveControl() == this;
    QWidget* fw = FocusWidget();
    return fw && fw->hasFocus();
}

// A control on a hidden form is only remembered; otherwise a control that cannot be focused throws
// EInvalidOperation.
void TWinControl::SetFocus() {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && !form->Visible()) {
        // Remembered; the form focuses it when shown.
        form->SetActiveControl(this);
        return;
    }
    if (!CanFocus())
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    QWidget* fw = FocusWidget();
    // Snapshot of the focus-change counter, compared below to learn whether Qt reported a move
    // during setFocus.
    const std::uint64_t seen = qtFocusChanges;
    QPointer<QWidget> alive = Widget(); // goes with the control
    if (fw)
        fw->setFocus(Qt::OtherFocusReason);
    if (!alive)
        return; // an exit or enter handler of the move freed this control
    if (!form || form == this)
        return;
    // Qt moves the focus only inside the active window; the form keeps its own account so
    // enter and exit follow the same order either way. When Qt did move it, the form heard
    // of it already, and an exit handler may have sent it elsewhere since: telling the form
    // again would run those exits a second time.
    const bool told = qtFocusChanges != seen &&
                      (QApplication::focusWidget() != fw || form->ActiveControl() == this);
    if (!told)
        form->SetFocusedControl(this);
}

// Depth first: each windowed child is followed by its own descendants before the next sibling.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    for (TWinControl* c : tabList_) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

// The search wraps around and gives up after one full cycle. When current is not in the list,
// forward starts so that index 0 is tried first and backward so that the last entry is.
// checkParent limits the result to direct children.
TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty())
        return nullptr;
    int count = static_cast<int>(list.size());
    auto found = std::find(list.begin(), list.end(), current);
    int start =
        found == list.end() ? (goForward ? count - 1 : 0) : static_cast<int>(found - list.begin());
    int i = start;
    do {
        if (goForward) {
            if (++i == count)
                i = 0;
        } else {
            if (i == 0)
                i = count;
            --i;
        }
        TWinControl* c = list[static_cast<size_t>(i)];
        if (c != current && c->CanFocus() && (!checkTabStop || c->TabStop()) &&
            (!checkParent || c->Parent() == this))
            return c;
    } while (i != start);
    return nullptr;
}

// Direct children are required exactly when tab stops are ignored. Nothing happens when no
// candidate is found.
void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop);
    if (next)
        next->SetFocus();
}

// Calls at zero are ignored, and the realignment happens only when the last disable is undone.
void TWinControl::EnableAlign() {
    if (alignDisabled_ > 0 && --alignDisabled_ == 0)
        AlignControls();
}

void TWinControl::AdjustClientRect(TRect&) const {}

// Passes run in the order top, bottom, left, right, client, each one carving its controls out of
// the remaining rectangle. In a client rect from (0,0) to (200,100), a top control of height 20
// gets (0,0,200,20), a bottom one of height 10 gets (0,90,200,10), a left one of width 50 gets
// (0,20,50,70), and the client control takes (50,20,150,70). aligning_ blocks the nested calls
// that the children's SetBounds make.
void TWinControl::AlignControls() {
    if (alignDisabled_ > 0 || aligning_ || IsLoading() || IsDestroying())
        return;
    aligning_ = true;
    TRect r = ClientRect();
    AdjustClientRect(r);
    auto pass = [&](TAlign a) {
        std::vector<TControl*> list;
        for (TControl* c : controls_)
            if (c->align_ == a && c->visible_)
                list.push_back(c);
        // Sort keys keep the current visual order: bottom and right controls sort by negated far
        // edge, so the one nearest the edge is placed first.
        auto key = [a](TControl* c) {
            switch (a) {
            case alTop:
                return c->top_;
            case alBottom:
                return -(c->top_ + c->height_);
            case alLeft:
                return c->left_;
            case alRight:
                return -(c->left_ + c->width_);
            default:
                return 0;
            }
        };
        std::stable_sort(list.begin(), list.end(),
                         [&](TControl* x, TControl* y) { return key(x) < key(y); });
        for (TControl* c : list) {
            switch (a) {
            case alTop:
                c->SetBounds(r.Left, r.Top, r.Width(), c->height_);
                r.Top += c->height_;
                break;
            case alBottom:
                c->SetBounds(r.Left, r.Bottom - c->height_, r.Width(), c->height_);
                r.Bottom -= c->height_;
                break;
            case alLeft:
                c->SetBounds(r.Left, r.Top, c->width_, r.Height());
                r.Left += c->width_;
                break;
            case alRight:
                c->SetBounds(r.Right - c->width_, r.Top, c->width_, r.Height());
                r.Right -= c->width_;
                break;
            case alClient:
                c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
                break;
            default:
                break;
            }
        }
    };
    // alNone, alCustom and invisible controls are left where they are.
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient})
        pass(a);
    aligning_ = false;
}

// Children are laid out before OnResize runs, so the handler sees their new bounds.
void TWinControl::Resized() {
    AlignControls();
    TControl::Resized();
}

// Each inheriting child's Assign fires that child's FontChanged, which passes the font further
// down. Children still loading are skipped until Loaded.
void TWinControl::FontChanged() {
    TControl::FontChanged();
    for (TControl* c : controls_)
        if (c->parentFont_ && !c->IsLoading()) {
            c->applyingParentFont_ = true;
            c->font_->Assign(Font());
            c->applyingParentFont_ = false;
        }
}

// Recursive through the children's own ApplyColor, so inherited colours reach the whole subtree.
void TWinControl::ApplyColor() {
    TControl::ApplyColor();
    for (TControl* c : controls_)
        if (c->parentColor_) {
            c->color_ = Color();
            c->ApplyColor();
        }
}

// A handler can consume the key by setting it to 0; the result tells whether a key remains.
bool TWinControl::DoKeyDown(WORD& key, TShiftState shift) {
    if (!Quiet() && OnKeyDown)
        OnKeyDown(this, key, shift);
    return key != 0;
}

bool TWinControl::DoKeyPress(char& key) {
    if (!Quiet() && OnKeyPress)
        OnKeyPress(this, key);
    return key != 0;
}

bool TWinControl::DoKeyUp(WORD& key, TShiftState shift) {
    if (!Quiet() && OnKeyUp)
        OnKeyUp(this, key, shift);
    return key != 0;
}

void TWinControl::DoEnter() {
    if (!Quiet() && OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit() {
    if (!Quiet() && OnExit)
        OnExit(this);
}

// Emulated key messages carry no shift state. The result holds the key left over after the
// handlers, so 0 means it was consumed. WM_SETFOCUS runs SetFocus and can throw like it.
void TWinControl::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_KEYDOWN: {
        WORD key = static_cast<WORD>(m.WParam);
        DoKeyDown(key, {});
        m.Result = key;
        return;
    }
    case WM_CHAR: {
        char key = static_cast<char>(m.WParam);
        DoKeyPress(key);
        m.Result = static_cast<unsigned char>(key);
        return;
    }
    case WM_KEYUP: {
        WORD key = static_cast<WORD>(m.WParam);
        DoKeyUp(key, {});
        m.Result = key;
        return;
    }
    case CM_ENTER:
        DoEnter();
        return;
    case CM_EXIT:
        DoExit();
        return;
    case WM_SETFOCUS:
        SetFocus();
        return;
    default:
        TControl::WndProc(m);
    }
}

// TControl::Loaded aligns this control within its parent; this also lays out its own children.
void TWinControl::Loaded() {
    TControl::Loaded();
    AlignControls();
}

// Climbs to the topmost ancestor, which is the control itself when it has no parent. Null when
// that root is not a form.
TCustomForm* GetParentForm(const TControl* control) {
    const TControl* c = control;
    while (c && c->Parent())
        c = c->Parent();
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

// ---------------------------------------------------------------------------------------
// ClickControl

void ClickControl(TControl* control) {
    // Sends a left down and up at (0,0) through Perform, so a replaced WindowProc sees them and
    // WndProc turns the pair into a Click. The enabled and visible state is not checked.
    if (!control)
        return;
    control->Perform(WM_LBUTTONDOWN, 0, MAKELPARAM(0, 0));
    control->Perform(WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
}

// ---------------------------------------------------------------------------------------
// TImageList

STEWARD_REGISTER_CLASS(TImageList, [](TPropertyBuilder<TImageList>& b) {
    // Count is published read-only, with no setter.
    b.Int("Width", &TImageList::Width, &TImageList::SetWidth);
    b.Int("Height", &TImageList::Height, &TImageList::SetHeight);
    b.Int("Count", &TImageList::Count, nullptr);
    b.Color("BkColor", &TImageList::BkColor, &TImageList::SetBkColor);
    b.Event("OnChange", "TNotifyEvent", &TImageList::OnChange);
});

TImageList::TImageList(TComponent* owner) : TComponent(owner) {}
TImageList::~TImageList() = default;

// Sizes below 1 become 1, so SetWidth(0) gives 1. Stored tiles have the old size, so a real change
// clears the list.
void TImageList::SetWidth(int w) {
    if (w == width_)
        return;
    width_ = std::max(1, w);
    Clear();
}

void TImageList::SetHeight(int h) {
    if (h == height_)
        return;
    height_ = std::max(1, h);
    Clear();
}

// Silent while loading or destroying, so bulk changes there do not notify listeners.
void TImageList::Changed() {
    if (!IsLoading() && !IsDestroying() && OnChange)
        OnChange(this);
}

// The bitmap is cut into width_-wide tiles, and only the top height_ rows are kept: a
// 64-pixel-wide strip with width_ 16 adds 4 images, while a strip narrower than width_ still adds
// 1. The return value is the index of the first added image, or -1 for an empty bitmap.
int TImageList::Add(TBitmap* image, TBitmap* mask) {
    if (!image || image->Empty())
        return -1;
    int first = Count();
    QImage src = image->Image().convertToFormat(QImage::Format_ARGB32);
    QImage m = mask && !mask->Empty() ? mask->Image() : QImage();
    int n = std::max(1, src.width() / width_);
    for (int i = 0; i < n; ++i) {
        QImage part = src.copy(i * width_, 0, width_, height_);
        if (!m.isNull())
            for (int y = 0; y < part.height(); ++y)
                for (int x = 0; x < part.width(); ++x) {
                    // The mask is read at the pixel's position in the whole strip, so each tile
                    // uses its own slice of the mask.
                    int mx = i * width_ + x;
                    // White mask pixels are transparent, black ones keep the image.
                    if (mx < m.width() && y < m.height() && qGray(m.pixel(mx, y)) > 127)
                        part.setPixel(x, y, 0);
                }
        images_.push_back(part);
    }
    Changed();
    return first;
}

// With clDefault, the bitmap's own transparent colour is the key. Alpha is ignored in the
// comparison, and each matching pixel becomes fully transparent.
int TImageList::AddMasked(TBitmap* image, TColor maskColor) {
    if (!image || image->Empty())
        return -1;
    TColor key = maskColor == clDefault ? image->TransparentColor() : maskColor;
    QRgb rgb = ColorToQColor(key).rgb() & 0xFFFFFF;
    int first = Count();
    QImage src = image->Image().convertToFormat(QImage::Format_ARGB32);
    int n = std::max(1, src.width() / width_);
    for (int i = 0; i < n; ++i) {
        QImage part = src.copy(i * width_, 0, width_, height_);
        for (int y = 0; y < part.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                if ((line[x] & 0xFFFFFF) == rgb)
                    line[x] = 0;
        }
        images_.push_back(part);
    }
    Changed();
    return first;
}

// Later images move down by one index, so indices held elsewhere for them become stale.
void TImageList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EListError("Image index out of bounds (" + std::to_string(index) + ")");
    images_.erase(images_.begin() + index);
    Changed();
}

// Clearing an already empty list does not fire OnChange.
void TImageList::Clear() {
    if (images_.empty())
        return;
    images_.clear();
    Changed();
}

// The tile is drawn over BkColor, or over clBtnFace when that is clNone, so transparent pixels
// take the background colour. A bad index or null bitmap leaves the target untouched.
void TImageList::GetBitmap(int index, TBitmap* image) const {
    if (!image || index < 0 || index >= Count())
        return;
    QImage out(width_, height_, QImage::Format_RGB32);
    out.fill(ColorToQColor(bkColor_ == clNone ? clBtnFace : bkColor_));
    QPainter p(&out);
    p.drawImage(0, 0, images_[static_cast<size_t>(index)]);
    p.end();
    image->SetImage(out);
}

// A bad index gives a null pixmap rather than throwing.
QPixmap TImageList::Pixmap(int index) const {
    if (index < 0 || index >= Count())
        return QPixmap();
    return QPixmap::fromImage(images_[static_cast<size_t>(index)]);
}

// Disabled images are drawn in grey. The tile is flattened onto a fuchsia fill and drawn through a
// bitmap with fuchsia as its transparent colour, which carries the tile's transparency onto the
// canvas.
void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) const {
    if (!canvas || index < 0 || index >= Count())
        return;
    TBitmap tmp;
    QImage img = images_[static_cast<size_t>(index)];
    if (!enabled)
        img = img.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32);
    // Keep transparency through the bitmap's transparent colour.
    QImage flat(img.size(), QImage::Format_RGB32);
    flat.fill(QColor(255, 0, 255));
    QPainter p(&flat);
    p.drawImage(0, 0, img);
    p.end();
    tmp.SetImage(flat);
    tmp.SetTransparentColor(clFuchsia);
    tmp.SetTransparent(true);
    canvas->Draw(x, y, &tmp);
}
