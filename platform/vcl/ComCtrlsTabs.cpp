// Tab controls: the tab row and its client frame, page control and tab sheets, tab
// control, tab set.
#include "ComCtrls.h"
#include "ComCtrlsShared.h"
#include "TypInfo.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionTab>
#include <QTabBar>
#include <algorithm>

// =======================================================================================
// Tab controls

// The tab row: fixed tab sizes when asked, owner drawing, and the user's picks handed to
// the control (which may refuse them).
class TTabBarWidget : public QTabBar {
public:
    // Tabs keep their natural width instead of stretching across the row. Scroll buttons appear
    // when the tabs overflow, and the row takes focus only by keyboard.
    explicit TTabBarWidget(TCustomTabControl* owner) : owner_(owner) {
        setDrawBase(true);
        setExpanding(false);
        setUsesScrollButtons(true);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // A TabWidth or TabHeight of 0 keeps the style's size for that dimension, and a positive value
    // replaces it. The minimum hint returns the same size, so Qt never shrinks a fixed-size tab.
    QSize tabSizeHint(int index) const override {
        QSize s = QTabBar::tabSizeHint(index);
        if (owner_->tabWidth_ > 0)
            s.setWidth(owner_->tabWidth_);
        if (owner_->tabHeight_ > 0)
            s.setHeight(owner_->tabHeight_);
        return s;
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    // Owner drawing takes two passes: style-drawn tab shapes stripped of text and icon, then
    // DrawTab for each tab. The painter is moved into the control's own coordinates so that the
    // rects passed to DrawTab match TabRect. Per tab, the canvas font, brush and pen are reset and
    // clipping is set, so one tab's drawing cannot spill into the next. The +1 turns QRect's
    // inclusive right and bottom into exclusive ones: QRect(0,0,80,24) becomes Rect(0,0,80,24).
    void paintEvent(QPaintEvent* e) override {
        if (!owner_->ownerDraw_) {
            QTabBar::paintEvent(e);
            return;
        }
        QPainter p(this);
        // The tab shapes come from the style; what is inside them is the owner's.
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab opt;
            initStyleOption(&opt, i);
            opt.text.clear();
            opt.icon = QIcon();
            style()->drawControl(QStyle::CE_TabBarTabShape, &opt, &p, this);
        }
        QPoint at = mapTo(owner_->Widget(), QPoint(0, 0));
        p.translate(-at);
        TCanvas* c = owner_->Canvas();
        c->SetPainter(&p);
        for (int i = 0; i < count(); ++i) {
            QRect r = tabRect(i).translated(at);
            c->Font()->Assign(owner_->Font());
            c->Brush()->SetColor(clBtnFace);
            c->Brush()->SetStyle(bsSolid);
            c->Pen()->SetColor(clBlack);
            p.save();
            p.setClipRect(r);
            owner_->Guard([&] {
                owner_->DrawTab(i, Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1),
                                i == currentIndex());
            });
            p.restore();
        }
        // The canvas is detached before the local painter goes out of scope.
        c->SetPainter(nullptr);
    }

private:
    TCustomTabControl* owner_;
};

namespace {
// The client area of a tab control: the tab row above, a frame around the pages.
class TTabFrameWidget : public QWidget {
public:
    explicit TTabFrameWidget(TCustomTabControl* owner) : owner_(owner) {}

protected:
    // The frame starts where the tab row ends, less the style's overlap. With a client height of
    // 193, a row 24 high and an overlap of 2, the top frame runs from y 22 with height 171. With
    // tabs at the bottom it runs from 0 with the same height.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOptionTabWidgetFrame opt;
        opt.initFrom(this);
        TRect r = owner_->ClientRect();
        QTabBar* bar = owner_->TabBar();
        int barH = bar->isVisible() || !bar->isHidden() ? bar->height() : 0;
        int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
        if (owner_->TabPosition() == tpBottom)
            opt.rect = QRect(0, 0, r.Width(), std::max(0, r.Height() - barH + overlap));
        else
            opt.rect = QRect(0, std::max(0, barH - overlap), r.Width(),
                             std::max(0, r.Height() - barH + overlap));
        opt.shape =
            owner_->TabPosition() == tpBottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth;
        opt.tabBarSize = bar->size();
        opt.lineWidth = 1;
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, this);
    }

private:
    TCustomTabControl* owner_;
};

// Each enum type is built on first use and then kept by the function static.
const TTypeInfo& TabPositionType() {
    static const TTypeInfo t =
        MakeEnumType("TTabPosition", {"tpTop", "tpBottom", "tpLeft", "tpRight"});
    return t;
}
const TTypeInfo& TabStyleType() {
    static const TTypeInfo t = MakeEnumType("TTabStyle", {"tsTabs", "tsButtons", "tsFlatButtons"});
    return t;
}
} // namespace

STEWARD_REGISTER_CLASS(TCustomTabControl, [](TPropertyBuilder<TCustomTabControl>& b) {
    b.Bool("OwnerDraw", &TCustomTabControl::OwnerDraw, &TCustomTabControl::SetOwnerDraw);
    b.Object("Images", &TCustomTabControl::Images, &TCustomTabControl::SetImages);
    b.Int("TabHeight", &TCustomTabControl::TabHeight, &TCustomTabControl::SetTabHeight);
    b.Int("TabWidth", &TCustomTabControl::TabWidth, &TCustomTabControl::SetTabWidth);
    b.Bool("HotTrack", &TCustomTabControl::HotTrack, &TCustomTabControl::SetHotTrack);
    b.Bool("MultiLine", &TCustomTabControl::MultiLine, &TCustomTabControl::SetMultiLine);
    b.Ord("TabPosition", TabPositionType(), &TCustomTabControl::TabPosition,
          &TCustomTabControl::SetTabPosition);
    b.Ord("Style", TabStyleType(), &TCustomTabControl::Style, &TCustomTabControl::SetStyle);
    b.Event("OnChange", "TNotifyEvent", &TCustomTabControl::OnChange);
    b.Event("OnChanging", "TTabChangingEvent", &TCustomTabControl::OnChanging);
    b.Event("OnDrawTab", "TDrawTabEvent", &TCustomTabControl::OnDrawTab);
});

// The frame widget is the control's own widget, and the tab row is its child. Every change of the
// row's current tab, whether by the user or by code, reaches UserPicked, which filters out the
// changes made by code.
TCustomTabControl::TCustomTabControl(TComponent* owner)
    : TWinControl(owner, new TTabFrameWidget(this)) {
    bar_ = new TTabBarWidget(this);
    bar_->setParent(Widget());
    WatchWidget(bar_);
    QObject::connect(bar_, &QTabBar::currentChanged, Widget(), [this](int i) { UserPicked(i); });
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
    LayoutTabs();
}

TCustomTabControl::~TCustomTabControl() {
    Destroying();
    if (images_)
        images_->RemoveFreeNotification(this);
}

QTabBar* TCustomTabControl::TabBar() const {
    return bar_;
}

int TCustomTabControl::TabIndex() const {
    return current_;
}

// -1 is accepted and clears the selection without touching the row; other indexes outside the row
// are ignored. settingTabs_ keeps the row's own signal from reaching UserPicked. OnChanging and
// OnChange are not fired here, but TabSelected is.
void TCustomTabControl::SetTabIndex(int index) {
    if (index < -1 || index >= bar_->count() || index == current_)
        return;
    settingTabs_ = true;
    if (index >= 0)
        bar_->setCurrentIndex(index);
    settingTabs_ = false;
    current_ = index;
    TabSelected(index);
    bar_->update();
}

int TCustomTabControl::TabCount() const {
    return bar_->count();
}

// The result is in control coordinates with exclusive right and bottom edges, and is empty for an
// index with no tab.
TRect TCustomTabControl::TabRect(int index) const {
    if (index < 0 || index >= bar_->count())
        return {};
    QRect r = bar_->tabRect(index).translated(bar_->mapTo(Widget(), QPoint(0, 0)));
    return Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

// Returns -1 when the point is not over a tab.
int TCustomTabControl::IndexOfTabAt(int x, int y) const {
    return bar_->tabAt(bar_->mapFrom(Widget(), QPoint(x, y)));
}

void TCustomTabControl::SetOwnerDraw(bool v) {
    ownerDraw_ = v;
    bar_->update();
}

// The free notification moves from the old list to the new one, so a list that is freed clears
// images_ through Notification. Icons are rebuilt from icons_, where a tab with no recorded image
// index gets an empty icon.
void TCustomTabControl::SetImages(TImageList* v) {
    if (v == images_)
        return;
    if (images_)
        images_->RemoveFreeNotification(this);
    images_ = v;
    if (v) {
        v->FreeNotification(this);
        bar_->setIconSize(QSize(v->Width(), v->Height()));
    }
    for (int i = 0; i < bar_->count(); ++i)
        bar_->setTabIcon(i, ImageIcon(images_, icons_.size() > size_t(i) ? icons_[size_t(i)] : -1));
    LayoutTabs();
}

// Only the shown icons are cleared; icons_ keeps the image indexes, so setting a new list restores
// them.
void TCustomTabControl::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == images_) {
        images_ = nullptr;
        if (!IsDestroying())
            for (int i = 0; i < bar_->count(); ++i)
                bar_->setTabIcon(i, QIcon());
    }
}

// A negative size is stored as 0, which means the style's size.
void TCustomTabControl::SetTabHeight(int v) {
    tabHeight_ = std::max(0, v);
    LayoutTabs();
}

void TCustomTabControl::SetTabWidth(int v) {
    tabWidth_ = std::max(0, v);
    LayoutTabs();
}

void TCustomTabControl::SetTabPosition(TTabPosition v) {
    tabPosition_ = v;
    // Only tpBottom moves the row below the frame; tpLeft and tpRight lay out like tpTop.
    bar_->setShape(v == tpBottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
    LayoutTabs();
}

// The base line under the row is drawn only for tsTabs.
void TCustomTabControl::SetStyle(TTabStyle v) {
    style_ = v;
    bar_->setDrawBase(v == tsTabs);
    bar_->update();
}

// Existing tabs are reused and surplus ones are removed from the end. icons_ is rebuilt to stay
// parallel to the tabs. settingTabs_ covers the whole rebuild, because adding and removing tabs
// can move the row's current index and fire currentChanged. current_ keeps the requested index
// only when it is below the new tab count; otherwise it becomes -1.
void TCustomTabControl::SetTabs(const std::vector<TabInfo>& tabs, int current) {
    settingTabs_ = true;
    while (bar_->count() > int(tabs.size()))
        bar_->removeTab(bar_->count() - 1);
    icons_.clear();
    for (size_t i = 0; i < tabs.size(); ++i) {
        int idx = int(i);
        if (idx >= bar_->count())
            bar_->addTab(Q(tabs[i].Caption));
        else
            bar_->setTabText(idx, Q(tabs[i].Caption));
        bar_->setTabIcon(idx, ImageIcon(images_, tabs[i].ImageIndex));
        icons_.push_back(tabs[i].ImageIndex);
    }
    if (current >= 0 && current < bar_->count())
        bar_->setCurrentIndex(current);
    current_ = current < bar_->count() ? current : -1;
    settingTabs_ = false;
    bar_->update();
    LayoutTabs();
}

// Picks made while tabs are being set, repeat picks of the current tab and picks during
// destruction are dropped.
void TCustomTabControl::UserPicked(int index) {
    if (settingTabs_ || index == current_ || IsDestroying())
        return;
    // A handler that raises (Abort included) refuses: the tab row goes back to the tab the
    // control still shows.
    bool allow = false;
    Guard([&] { allow = CanChange(); });
    if (!allow) {
        settingTabs_ = true;
        if (current_ >= 0)
            bar_->setCurrentIndex(current_);
        settingTabs_ = false;
        return;
    }
    // current_ changes before TabSelected, so a page control that reads TabIndex while switching
    // sees the new tab; OnChange follows last.
    Guard([&] {
        current_ = index;
        TabSelected(index);
        Change();
    });
}

// The change is allowed unless an OnChanging handler clears allow. Quiet suppresses the handler.
bool TCustomTabControl::CanChange() {
    bool allow = true;
    if (!Quiet() && OnChanging)
        OnChanging(this, allow);
    return allow;
}

void TCustomTabControl::Change() {
    if (!Quiet() && OnChange)
        OnChange(this);
}

void TCustomTabControl::TabSelected(int) {}

// With no OnDrawTab handler, the icon, a 4 px gap and the caption (accelerator marks removed) are
// centred as one block. For a rect from 0 with width 100, text 40 wide and 16 px images, x starts
// at 30 and moves to 40; the icon goes at 20 and the text at 40, so the block spans 20 to 80.
void TCustomTabControl::DrawTab(int tabIndex, const TRect& rect, bool active) {
    if (OnDrawTab) {
        OnDrawTab(this, tabIndex, rect, active);
        return;
    }
    TCanvas* c = Canvas();
    std::string plain = StripAccel(S(bar_->tabText(tabIndex)));
    TPoint ext = c->TextExtent(plain);
    int x = rect.Left + (rect.Width() - ext.X) / 2;
    int iconIndex = size_t(tabIndex) < icons_.size() ? icons_[size_t(tabIndex)] : -1;
    if (images_ && iconIndex >= 0) {
        x += (images_->Width() + 4) / 2;
        images_->Draw(c, x - images_->Width() - 4,
                      rect.Top + (rect.Height() - images_->Height()) / 2, iconIndex);
    }
    c->Brush()->SetStyle(bsClear);
    c->TextOut(x, rect.Top + (rect.Height() - ext.Y) / 2, plain);
}

// Pages get a 4 px margin on three sides and sit 2 px clear of the row. On a 289 by 193 client
// area with a 24 px row on top, that gives the rect 4, 30, 285, 189.
void TCustomTabControl::AdjustClientRect(TRect& rect) const {
    int barH = bar_->height();
    if (tabPosition_ == tpBottom)
        rect = Rect(rect.Left + 4, rect.Top + 4, rect.Right - 4, rect.Bottom - barH - 2);
    else
        rect = Rect(rect.Left + 4, rect.Top + barH + 2, rect.Right - 4, rect.Bottom - 4);
}

// An empty row still takes the font height plus 8, so the frame leaves room for tabs to come. The
// row is inset 2 px on each side.
void TCustomTabControl::LayoutTabs() {
    int h = bar_->sizeHint().height();
    if (bar_->count() == 0)
        h = std::max(h, QFontMetrics(bar_->font()).height() + 8);
    int w = std::max(0, Width() - 4);
    if (tabPosition_ == tpBottom)
        bar_->setGeometry(2, std::max(0, Height() - h), w, h);
    else
        bar_->setGeometry(2, 0, w, h);
    Widget()->update();
}

// The row is laid out again before base handling of the resize.
void TCustomTabControl::Resized() {
    LayoutTabs();
    TWinControl::Resized();
}

// The row's height is recomputed after the base class has handled the font change.
void TCustomTabControl::FontChanged() {
    TWinControl::FontChanged();
    LayoutTabs();
}

// ---------------------------------------------------------------------------------------
// TTabSheet

STEWARD_REGISTER_CLASS(TTabSheet, [](TPropertyBuilder<TTabSheet>& b) {
    b.Str("Caption", &TControl::Caption, &TControl::SetCaption);
    b.Int("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex);
    b.Bool("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible);
    b.Int("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex);
    b.Bool("Highlighted", &TTabSheet::Highlighted, &TTabSheet::SetHighlighted);
    b.Event("OnShow", "TNotifyEvent", &TTabSheet::OnShow);
    b.Event("OnHide", "TNotifyEvent", &TTabSheet::OnHide);
});

// Each sheet fills its own background, so the active sheet covers the ones behind it.
TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
    Widget()->setAutoFillBackground(true);
    SetBounds(0, 0, 281, 165);
}

TTabSheet::~TTabSheet() {
    Destroying();
    if (pageControl_)
        SetParent(nullptr);
}

void TTabSheet::SetPageControl(TPageControl* pc) {
    SetParent(pc);
}

// This is the sheet's position in pages_, counting hidden tabs, or -1 when it is not in a page
// control.
int TTabSheet::PageIndex() const {
    if (!pageControl_)
        return -1;
    auto& v = pageControl_->pages_;
    return int(std::find(v.begin(), v.end(), this) - v.begin());
}

// The index is clamped, so with 3 pages a request for 7 moves the sheet to 2. The tabs are then
// rebuilt in the new order.
void TTabSheet::SetPageIndex(int index) {
    if (!pageControl_)
        return;
    auto& v = pageControl_->pages_;
    index = std::clamp(index, 0, int(v.size()) - 1);
    v.erase(std::find(v.begin(), v.end(), this));
    v.insert(v.begin() + index, this);
    pageControl_->UpdateTabs();
}

// This counts the visible tabs before the sheet, which is why tab indexes and page indexes can
// differ.
int TTabSheet::TabIndex() const {
    if (!pageControl_ || !tabVisible_)
        return -1;
    int t = 0;
    for (TTabSheet* p : pageControl_->pages_) {
        if (p == this)
            return t;
        if (p->tabVisible_)
            ++t;
    }
    return -1;
}

// oldTab is read before the flag changes, while the sheet still has a tab. Hiding the active B
// among tabs A, B, C gives oldTab 1, which leaves 2 tabs, and min(1, 1) activates C. Hiding the
// active C gives min(2, 1), which activates B.
void TTabSheet::SetTabVisible(bool v) {
    if (v == tabVisible_)
        return;
    int oldTab = TabIndex();
    tabVisible_ = v;
    TPageControl* pc = pageControl_;
    if (!pc)
        return;
    if (!v && pc->activePage_ == this) {
        // The tab at the same place takes over (or the last one; none when no tab is left).
        pc->UpdateTabs();
        int n = pc->TabCount();
        pc->ChangeActivePage(n == 0 ? nullptr : pc->PageForTab(std::min(oldTab, n - 1)));
    }
    pc->UpdateTabs();
}

void TTabSheet::SetImageIndex(int v) {
    imageIndex_ = v;
    if (pageControl_)
        pageControl_->UpdateTabs();
}

// A caption change only needs the tab texts rebuilt.
void TTabSheet::TextChanged() {
    if (pageControl_)
        pageControl_->UpdateTabs();
}

// ---------------------------------------------------------------------------------------
// TPageControl

STEWARD_REGISTER_CLASS(TPageControl, [](TPropertyBuilder<TPageControl>& b) {
    b.Object("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
});

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {}

// The sheets' back pointers are cleared so that no sheet keeps referring to this control once it
// is gone.
TPageControl::~TPageControl() {
    Destroying();
    for (TTabSheet* p : pages_)
        p->pageControl_ = nullptr;
    pages_.clear();
    activePage_ = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
    if (index < 0 || index >= PageCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return pages_[size_t(index)];
}

// Only TTabSheet controls become pages. A new page is added last, sized to the page area and
// hidden. The first inserted sheet whose tab is visible becomes active when no page is active.
void TPageControl::InsertControl(TControl* control) {
    TCustomTabControl::InsertControl(control);
    auto* sheet = dyn<TTabSheet>(control);
    if (!sheet)
        return;
    pages_.push_back(sheet);
    sheet->pageControl_ = this;
    TRect r = ClientRect();
    AdjustClientRect(r);
    sheet->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    sheet->SetVisible(false);
    UpdateTabs();
    if (!activePage_ && sheet->TabVisible())
        ChangeActivePage(sheet);
}

// oldTab is read before the sheet leaves pages_. If the removed sheet was active, the tab now at
// the same place takes over, or the last tab when it was last. No takeover or tab rebuild happens
// while this control is being destroyed.
void TPageControl::RemoveControl(TControl* control) {
    auto* sheet = dyn<TTabSheet>(control);
    if (sheet && sheet->pageControl_ == this) {
        int oldTab = sheet->TabIndex();
        pages_.erase(std::find(pages_.begin(), pages_.end(), sheet));
        sheet->pageControl_ = nullptr;
        if (activePage_ == sheet) {
            activePage_ = nullptr;
            if (!IsDestroying()) {
                UpdateTabs();
                int n = TabCount();
                if (n > 0)
                    ChangeActivePage(PageForTab(std::clamp(oldTab, 0, n - 1)));
            }
        }
        if (!IsDestroying())
            UpdateTabs();
    }
    TCustomTabControl::RemoveControl(control);
}

// Returns the tabIndex-th sheet whose tab is visible, or null when there is none.
TTabSheet* TPageControl::PageForTab(int tabIndex) const {
    if (tabIndex < 0)
        return nullptr;
    for (TTabSheet* p : pages_)
        if (p->tabVisible_ && tabIndex-- == 0)
            return p;
    return nullptr;
}

// Sheets with hidden tabs get no tab, so the active tab is looked up through the sheet's TabIndex
// and not its PageIndex.
void TPageControl::UpdateTabs() {
    std::vector<TabInfo> tabs;
    for (TTabSheet* p : pages_)
        if (p->tabVisible_)
            tabs.push_back({p->Caption(), p->ImageIndex()});
    SetTabs(tabs, activePage_ ? activePage_->TabIndex() : -1);
}

// Every sheet, hidden or not, gets the page area, so switching pages needs no resize.
void TPageControl::LayoutTabs() {
    TCustomTabControl::LayoutTabs();
    TRect r = ClientRect();
    AdjustClientRect(r);
    for (TTabSheet* p : pages_)
        p->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
}

// The new page is raised and shown before the old one is hidden, so the area never shows empty.
// OnHide fires before OnShow. OnChanging and OnChange are left to the callers.
void TPageControl::ChangeActivePage(TTabSheet* page) {
    if (page == activePage_)
        return;
    TTabSheet* old = activePage_;
    activePage_ = page;
    if (page) {
        page->BringToFront();
        page->SetVisible(true);
    }
    if (old)
        old->SetVisible(false);
    UpdateTabs();
    if (!Quiet()) {
        if (old && old->OnHide)
            Guard([&] { old->OnHide(old); });
        if (page && page->OnShow)
            Guard([&] { page->OnShow(page); });
    }
}

// A sheet from another page control is ignored; null leaves no page active.
void TPageControl::SetActivePage(TTabSheet* page) {
    if (page && page->pageControl_ != this)
        return;
    ChangeActivePage(page);
}

int TPageControl::ActivePageIndex() const {
    return activePage_ ? activePage_->PageIndex() : -1;
}

// An out-of-range index deactivates every page, the same as passing null.
void TPageControl::SetActivePageIndex(int index) {
    SetActivePage(index >= 0 && index < PageCount() ? pages_[size_t(index)] : nullptr);
}

// The tab row reports a tab index, and the sheet behind it becomes the active page.
void TPageControl::TabSelected(int index) {
    ChangeActivePage(PageForTab(index));
}

// The search wraps in either direction: with 3 pages, forward from page 2 gives page 0. An unknown
// current page starts forward at page 0 and backward at the last page. The n steps end at the
// starting page, so when no other page qualifies the current page itself can come back.
TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward,
                                      bool checkTabVisible) const {
    int n = PageCount();
    if (n == 0)
        return nullptr;
    auto it = std::find(pages_.begin(), pages_.end(), current);
    int start = it == pages_.end() ? (goForward ? n - 1 : 0) : int(it - pages_.begin());
    int i = start;
    for (int k = 0; k < n; ++k) {
        i = goForward ? (i + 1) % n : (i + n - 1) % n;
        if (!checkTabVisible || pages_[size_t(i)]->tabVisible_)
            return pages_[size_t(i)];
    }
    return nullptr;
}

// A result equal to the active page means there is nothing to switch to. Unlike a user's pick,
// this path does not run OnChanging or OnChange through Guard.
void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible) {
    TTabSheet* page = FindNextPage(activePage_, goForward, checkTabVisible);
    if (!page || page == activePage_ || !CanChange())
        return;
    ChangeActivePage(page);
    Change();
}

// ---------------------------------------------------------------------------------------
// TTabControl

STEWARD_REGISTER_CLASS(TTabControl, [](TPropertyBuilder<TTabControl>& b) {
    b.Object("Tabs", &TTabControl::Tabs, &TTabControl::SetTabsProp);
    b.Int("TabIndex", &TCustomTabControl::TabIndex, &TCustomTabControl::SetTabIndex);
});

// Every change to the string list rebuilds the tab row.
TTabControl::TTabControl(TComponent* owner) : TCustomTabControl(owner) {
    tabs_ = std::make_unique<TStringList>();
    tabs_->OnChange = [this](TObject*) { TabsChanged(); };
}

TTabControl::~TTabControl() = default;

// Each tab's image index is its position in the list. The current tab is kept and clamped to the
// new count: index 4 with 3 strings becomes 2, and an empty list gives -1.
void TTabControl::TabsChanged() {
    std::vector<TabInfo> tabs;
    for (int i = 0; i < tabs_->Count(); ++i)
        tabs.push_back({tabs_->Get(i), i});
    int current = TabIndex();
    if (current < 0 && !tabs.empty())
        current = 0;
    SetTabs(tabs, std::min(current, int(tabs.size()) - 1));
}

// Picking a tab switches no pages here; OnChange is the only effect.
void TTabControl::TabSelected(int) {}

// ---------------------------------------------------------------------------------------
// TTabSet

STEWARD_REGISTER_CLASS(TTabSet, [](TPropertyBuilder<TTabSet>& b) {
    b.Object("Tabs", &TTabSet::Tabs, &TTabSet::SetTabsProp);
    b.Int("TabIndex", &TTabSet::TabIndex, &TTabSet::SetTabIndex);
    b.Event("OnChange", "TTabChangeEvent", &TTabSet::OnChange);
});

// The control's widget is the tab row itself, with tabs drawn bottom-rounded. programmatic_ keeps
// changes made by code out of UserPicked.
TTabSet::TTabSet(TComponent* owner) : TWinControl(owner, new QTabBar) {
    tabs_ = std::make_unique<TStringList>();
    tabs_->OnChange = [this](TObject*) { TabsChanged(); };
    TabBar()->setShape(QTabBar::RoundedSouth);
    TabBar()->setExpanding(false);
    TabBar()->setDrawBase(true);
    QObject::connect(TabBar(), &QTabBar::currentChanged, Widget(), [this](int i) {
        if (!programmatic_)
            UserPicked(i);
    });
    clickOnMouseUp_ = false;
    SetBounds(0, 0, 185, 21);
}

TTabSet::~TTabSet() {
    Destroying();
}

QTabBar* TTabSet::TabBar() const {
    return static_cast<QTabBar*>(Widget());
}

int TTabSet::TabIndex() const {
    return current_;
}

// After the rebuild the current index is clamped to the tab count, and set to 0 when tabs exist
// but none was current. With tabs A, B, C current at 2, removing C moves it to 1.
void TTabSet::TabsChanged() {
    programmatic_ = true;
    QTabBar* bar = TabBar();
    while (bar->count() > tabs_->Count())
        bar->removeTab(bar->count() - 1);
    for (int i = 0; i < tabs_->Count(); ++i) {
        if (i < bar->count())
            bar->setTabText(i, Q(tabs_->Get(i)));
        else
            bar->addTab(Q(tabs_->Get(i)));
    }
    if (current_ >= bar->count())
        current_ = bar->count() - 1;
    if (current_ < 0 && bar->count() > 0)
        current_ = 0;
    if (current_ >= 0)
        bar->setCurrentIndex(current_);
    programmatic_ = false;
}

// OnChange sees the proposed index before current_ changes, and clearing allow refuses it. User
// picks come through here too, so they face the same check.
void TTabSet::SetTabIndex(int index) {
    if (index < -1 || index >= tabs_->Count() || index == current_)
        return;
    bool allow = true;
    if (!Quiet() && OnChange)
        OnChange(this, index, allow);
    if (!allow)
        return;
    current_ = index;
    programmatic_ = true;
    if (index >= 0)
        TabBar()->setCurrentIndex(index);
    programmatic_ = false;
}

// SetTabIndex's result is read from current_: unchanged means refused or raised. Click fires only
// after a pick has been accepted.
void TTabSet::UserPicked(int index) {
    if (index == current_)
        return;
    // Refused, or a handler raised: the tab row goes back to the current tab.
    Guard([&] { SetTabIndex(index); });
    if (current_ != index) {
        programmatic_ = true;
        if (current_ >= 0)
            TabBar()->setCurrentIndex(current_);
        programmatic_ = false;
        return;
    }
    Guard([&] { Click(); });
}
