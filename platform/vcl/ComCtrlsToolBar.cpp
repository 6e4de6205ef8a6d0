// Tool bar and tool buttons.
#include "ComCtrls.h"
#include "ComCtrlsShared.h"
#include "TypInfo.h"

#include <QFontMetrics>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

// =======================================================================================
// Tool bar

namespace {
// A tool button that draws separators and dividers as a gap with an etched line.
class TToolButtonWidget : public QToolButton {
public:
    explicit TToolButtonWidget(TToolButton* owner) : owner_(owner) {}

protected:
    // Separators and dividers paint only a centred vertical line pair: a shadow line with a
    // highlight line one pixel to its right, inset 2 pixels top and bottom. For example, the
    // default gap width of 8 puts the lines at x 3 and 4. Every other style keeps Qt's own button
    // painting.
    void paintEvent(QPaintEvent* e) override {
        TToolButtonStyle s = owner_->Style();
        if (s != tbsSeparator && s != tbsDivider) {
            QToolButton::paintEvent(e);
            return;
        }
        QPainter p(this);
        int x = width() / 2 - 1;
        p.setPen(ColorToQColor(clBtnShadow));
        p.drawLine(x, 2, x, height() - 3);
        p.setPen(ColorToQColor(clBtnHighlight));
        p.drawLine(x + 1, 2, x + 1, height() - 3);
    }

private:
    TToolButton* owner_;
};
} // namespace

// The enumeration names are listed in the same order as the TToolButtonStyle values, so the
// streamed Style reads back as the same value.
STEWARD_REGISTER_CLASS(TToolButton, [](TPropertyBuilder<TToolButton>& b) {
    static const TTypeInfo& style =
        b.Own(MakeEnumType("TToolButtonStyle",
                           {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"}));
    b.Str("Caption", &TControl::Caption, &TControl::SetCaption);
    b.Ord("Style", style, &TToolButton::Style, &TToolButton::SetStyle);
    b.Int("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex);
    b.Object("DropdownMenu", &TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu);
    b.Bool("Down", &TToolButton::Down, &TToolButton::SetDown);
    b.Bool("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped);
    b.Bool("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp);
    b.Bool("Indeterminate", &TToolButton::Indeterminate, &TToolButton::SetIndeterminate);
});

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner, new TToolButtonWidget(this)) {
    clickOnMouseUp_ = false;
    // The button does not take keyboard focus when clicked.
    Button()->setFocusPolicy(Qt::NoFocus);
    // Changes made through SetDown raise setting_, so this handler ignores any click they cause.
    // Checking a grouped check button releases every other grouped check button on the same bar.
    // Unchecking one while AllowAllUp is false pushes it back down, so one member of the group
    // stays down. Click runs only after the group has settled.
    QObject::connect(Button(), &QToolButton::clicked, Widget(), [this] {
        if (setting_)
            return;
        Guard([&] {
            if (style_ == tbsCheck && grouped_ && Button()->isChecked())
                if (TToolBar* bar = ToolBar())
                    for (TToolButton* b : bar->buttons_)
                        if (b != this && b->style_ == tbsCheck && b->grouped_)
                            b->SetDown(false);
            if (style_ == tbsCheck && grouped_ && !allowAllUp_ && !Button()->isChecked())
                SetDown(true);
            Click();
        });
    });
    // 23 by 22 matches the tool bar's default ButtonWidth and ButtonHeight.
    SetBounds(0, 0, 23, 22);
    UpdateButton();
}

TToolButton::~TToolButton() {
    Destroying();
    // The button stops receiving the menu's free notification before it goes away.
    if (dropdownMenu_)
        dropdownMenu_->RemoveFreeNotification(this);
}

QToolButton* TToolButton::Button() const {
    return static_cast<QToolButton*>(Widget());
}

// Null when the parent is not a TToolBar.
TToolBar* TToolButton::ToolBar() const {
    return dyn<TToolBar>(Parent());
}

// -1 when the button has no bar or is not in the bar's list.
int TToolButton::Index() const {
    TToolBar* bar = ToolBar();
    if (!bar)
        return -1;
    auto it = std::find(bar->buttons_.begin(), bar->buttons_.end(), this);
    return it == bar->buttons_.end() ? -1 : int(it - bar->buttons_.begin());
}

void TToolButton::SetStyle(TToolButtonStyle v) {
    if (v == style_)
        return;
    // Only a change from a button style into a gap style resets the width, to 8. Changing between
    // separator and divider keeps the current width. Leaving a gap style keeps it too until
    // ArrangeButtons gives the common button width.
    bool wasGap = style_ == tbsSeparator || style_ == tbsDivider;
    style_ = v;
    bool gap = v == tbsSeparator || v == tbsDivider;
    if (gap && !wasGap)
        SetWidth(8);
    UpdateButton();
    if (TToolBar* bar = ToolBar())
        bar->ArrangeButtons();
}

void TToolButton::SetImageIndex(int v) {
    imageIndex_ = v;
    UpdateButton();
}

void TToolButton::SetDropdownMenu(TPopupMenu* m) {
    if (m == dropdownMenu_)
        return;
    // The free-notification registration moves from the old menu to the new one, so Notification
    // can clear the pointer when the menu is destroyed.
    if (dropdownMenu_)
        dropdownMenu_->RemoveFreeNotification(this);
    dropdownMenu_ = m;
    if (m)
        m->FreeNotification(this);
    UpdateButton();
    if (TToolBar* bar = ToolBar())
        bar->ArrangeButtons();
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    // Drops the pointer to a menu being destroyed. The Qt button is only rebuilt if this button is
    // not itself being destroyed.
    if (operation == opRemove && component == dropdownMenu_) {
        dropdownMenu_ = nullptr;
        if (!IsDestroying())
            UpdateButton();
    }
}

// A check button reports its checked state; any other style reports whether it is held pressed,
// for instance through SetDown.
bool TToolButton::Down() const {
    return Button()->isChecked() || Button()->isDown();
}

void TToolButton::SetDown(bool v) {
    // setting_ stays raised across the change, so the clicked handler returns at once if the
    // change reaches it.
    setting_ = true;
    if (Button()->isCheckable())
        Button()->setChecked(v);
    else
        Button()->setDown(v);
    setting_ = false;
}

void TToolButton::SetIndeterminate(bool v) {
    indeterminate_ = v;
    // The Qt button is disabled while indeterminate, and enabled again only if the control itself
    // is Enabled.
    Button()->setEnabled(Enabled() && !v);
}

void TToolButton::SetText(const std::string& s) {
    TGraphicControl::SetText(s);
    // The caption can change the bar's common button size when ShowCaptions is on, so the bar lays
    // out again.
    UpdateButton();
    if (TToolBar* bar = ToolBar())
        bar->ArrangeButtons();
}

// Rebuilds the Qt button from the style and from the bar's Flat, Images, ShowCaptions and List
// settings. The bar calls it for every button whenever one of these changes. A button with no bar
// looks flat and gets no images.
void TToolButton::UpdateButton() {
    QToolButton* b = Button();
    TToolBar* bar = ToolBar();
    bool gap = style_ == tbsSeparator || style_ == tbsDivider;
    b->setCheckable(style_ == tbsCheck);
    b->setAutoRaise(!bar || bar->flat_);
    // Gaps show nothing, carry no menu and are disabled, so they cannot be clicked.
    if (gap) {
        b->setText({});
        b->setIcon({});
        b->setMenu(nullptr);
        b->setEnabled(false);
        return;
    }
    b->setEnabled(Enabled() && !indeterminate_);
    b->setText(Q(Caption()));
    TImageList* images = bar ? bar->images_ : nullptr;
    b->setIcon(ImageIcon(images, imageIndex_));
    if (images)
        b->setIconSize(QSize(images->Width(), images->Height()));
    // Without captions, the button shows the icon when the bar has images, else the text. With
    // captions and no images it shows text only. With both, List puts the text beside the icon,
    // else under it.
    bool captions = bar && bar->showCaptions_;
    if (!captions)
        b->setToolButtonStyle(images ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
    else if (!images)
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    else
        b->setToolButtonStyle(bar->list_ ? Qt::ToolButtonTextBesideIcon
                                         : Qt::ToolButtonTextUnderIcon);
    b->setMenu(dropdownMenu_ ? dropdownMenu_->Menu() : nullptr);
    // A drop-down button clicks on its face and drops the menu from its arrow; a plain
    // button with a menu drops it on any press.
    b->setPopupMode(style_ == tbsDropDown ? QToolButton::MenuButtonPopup
                                          : QToolButton::InstantPopup);
}

// The menu pops up at the button's bottom-left corner in screen coordinates, with this button
// recorded as its popup component.
bool TToolButton::CheckMenuDropdown() {
    if (!dropdownMenu_)
        return false;
    QPoint g = Button()->mapToGlobal(QPoint(0, Button()->height()));
    dropdownMenu_->SetPopupComponent(this);
    dropdownMenu_->Popup(g.x(), g.y());
    return true;
}

void TToolButton::Click() {
    TGraphicControl::Click();
}

void TToolButton::WndProc(TMessage& m) {
    // Mouse messages press the real button, so checking and grouping behave as for a user.
    if (m.Msg == WM_LBUTTONUP && Button()->isEnabled()) {
        Button()->click();
        return;
    }
    // The press is dropped so the base control does not also handle it; the release alone produces
    // the click.
    if (m.Msg == WM_LBUTTONDOWN)
        return;
    TGraphicControl::WndProc(m);
}

STEWARD_REGISTER_CLASS(TToolBar, [](TPropertyBuilder<TToolBar>& b) {
    b.Str("Caption", &TControl::Caption, &TControl::SetCaption);
    b.Object("Images", &TToolBar::Images, &TToolBar::SetImages);
    b.Bool("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions);
    b.Bool("Flat", &TToolBar::Flat, &TToolBar::SetFlat);
    b.Bool("List", &TToolBar::List, &TToolBar::SetList);
    b.Int("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth);
    b.Int("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight);
    b.Int("Indent", &TToolBar::Indent, &TToolBar::SetIndent);
    b.Bool("AutoSize", &TToolBar::AutoSize, &TToolBar::SetAutoSize);
});

// A new bar is 150 by 29 pixels and aligned to the top of its parent.
TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
    Widget()->setAutoFillBackground(true);
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

TToolBar::~TToolBar() {
    Destroying();
    if (images_)
        images_->RemoveFreeNotification(this);
    // buttons_ holds plain pointers, so clearing it deletes no button.
    buttons_.clear();
}

TToolButton* TToolBar::Buttons(int index) const {
    // Throws EListError for an index outside 0 to ButtonCount - 1.
    if (index < 0 || index >= ButtonCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return buttons_[size_t(index)];
}

void TToolBar::InsertControl(TControl* control) {
    TWinControl::InsertControl(control);
    // Only tool buttons join buttons_. They are appended in insertion order, which is their
    // left-to-right order. The button is rebuilt after the base insertion, so the bar's settings
    // reach it.
    if (auto* b = dyn<TToolButton>(control)) {
        buttons_.push_back(b);
        b->UpdateButton();
        ArrangeButtons();
    }
}

void TToolBar::RemoveControl(TControl* control) {
    // The button leaves the list before the base removal. The bar skips the relayout while it is
    // itself being destroyed.
    if (auto* b = dyn<TToolButton>(control)) {
        buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), b), buttons_.end());
        if (!IsDestroying())
            ArrangeButtons();
    }
    TWinControl::RemoveControl(control);
}

void TToolBar::SetImages(TImageList* v) {
    if (v == images_)
        return;
    if (images_)
        images_->RemoveFreeNotification(this);
    images_ = v;
    if (v)
        v->FreeNotification(this);
    for (TToolButton* b : buttons_)
        b->UpdateButton();
    ArrangeButtons();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == images_) {
        images_ = nullptr;
        if (!IsDestroying()) {
            for (TToolButton* b : buttons_)
                b->UpdateButton();
            ArrangeButtons();
        }
    }
}

void TToolBar::SetShowCaptions(bool v) {
    showCaptions_ = v;
    for (TToolButton* b : buttons_)
        b->UpdateButton();
    ArrangeButtons();
}

// Flat only changes the auto-raise look, which ArrangeButtons does not read, so no relayout is
// needed.
void TToolBar::SetFlat(bool v) {
    flat_ = v;
    for (TToolButton* b : buttons_)
        b->UpdateButton();
}

void TToolBar::SetList(bool v) {
    list_ = v;
    for (TToolButton* b : buttons_)
        b->UpdateButton();
    ArrangeButtons();
}

void TToolBar::SetButtonWidth(int v) {
    buttonWidth_ = v;
    ArrangeButtons();
}

void TToolBar::SetButtonHeight(int v) {
    buttonHeight_ = v;
    ArrangeButtons();
}

void TToolBar::SetIndent(int v) {
    indent_ = v;
    ArrangeButtons();
}

void TToolBar::SetAutoSize(bool v) {
    autoSize_ = v;
    ArrangeButtons();
}

// ArrangeButtons does nothing while loading. Once streaming ends, every button is rebuilt and the
// bar is laid out once.
void TToolBar::Loaded() {
    TWinControl::Loaded();
    for (TToolButton* b : buttons_)
        b->UpdateButton();
    ArrangeButtons();
}

void TToolBar::Resized() {
    TWinControl::Resized();
    ArrangeButtons();
}

void TToolBar::FontChanged() {
    TWinControl::FontChanged();
    ArrangeButtons();
}

void TToolBar::ArrangeButtons() {
    // arranging_ stops re-entry through the resizes that SetBounds and SetHeight below can cause.
    if (arranging_ || IsLoading() || IsDestroying())
        return;
    arranging_ = true;
    // Every button of a bar is as large as the largest needs; separators keep their width.
    QFontMetrics fm(Font()->ToQFont());
    // The common size starts at ButtonWidth by ButtonHeight and only grows. With 16x16 images and
    // a 40-pixel caption 15 pixels high, captions under icons give 50 by 40. List gives 16+40+4+12
    // = 72 by max(16,15)+8 = 24. No captions give max(23,16+7) = 23 by max(22,16+6) = 22.
    int iw = images_ ? images_->Width() : 0, ih = images_ ? images_->Height() : 0;
    int w = buttonWidth_, h = buttonHeight_;
    for (TToolButton* b : buttons_) {
        if (b->style_ == tbsSeparator || b->style_ == tbsDivider || !b->Visible())
            continue;
        int tw = 0, th = 0;
        if (showCaptions_ && !b->Caption().empty()) {
            tw = fm.horizontalAdvance(Q(StripAccel(b->Caption())));
            th = fm.height();
        }
        if (!showCaptions_ || tw == 0) {
            w = std::max(w, iw + 7);
            h = std::max(h, ih + 6);
        } else if (list_ || !images_) {
            w = std::max(w, iw + tw + (images_ ? 4 : 0) + 12);
            h = std::max(h, std::max(ih, th) + 8);
        } else {
            w = std::max(w, std::max(iw, tw) + 10);
            h = std::max(h, ih + th + 9);
        }
    }
    // Buttons run left to right from Indent, 2 pixels from the top, and hidden ones take no room.
    // Gaps keep their own width, and a drop-down button gets 14 extra pixels for its arrow. For
    // example, with Indent 0 and w 23, a button, an 8-wide separator and a drop-down sit at x 0,
    // 23 and 31.
    int x = indent_, y = 2;
    for (TToolButton* b : buttons_) {
        if (!b->Visible())
            continue;
        int bw = w;
        if (b->style_ == tbsSeparator || b->style_ == tbsDivider)
            bw = b->Width();
        else if (b->style_ == tbsDropDown)
            bw = w + 14;
        b->SetBounds(x, y, bw, h);
        x += bw;
    }
    // AutoSize makes the bar h + 4 tall. Otherwise the bar only grows, to h + 7, when it is
    // shorter than h + 4. For h = 22 that gives 26 and 29, the default height.
    if (autoSize_ || Height() < h + 4)
        SetHeight(h + 4 + (autoSize_ ? 0 : 3));
    arranging_ = false;
}
