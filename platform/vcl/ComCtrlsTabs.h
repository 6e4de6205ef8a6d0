// Tab controls: page control with tab sheets, tab control, tab set.
// Included through ComCtrls.h.
#pragma once

#include "Controls.h"

#include <memory>
#include <string>
#include <vector>

class QTabBar;

class TCustomTabControl;
class TPageControl;
enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };

using TTabChangingEvent = TEvent<void(TObject* Sender, bool& AllowChange)>;
// Rect is in the tab control's client coordinates; TabIndex counts shown tabs only.
using TDrawTabEvent =
    TEvent<void(TCustomTabControl* Control, int TabIndex, const TRect& Rect, bool Active)>;

class TTabBarWidget;

// A row of tabs above a client area. Subclasses say which tabs there are (SetTabs); the
// tab the user picks is offered to CanChange (OnChanging) and then to Change (OnChange).
class TCustomTabControl : public TWinControl {
    STEWARD_CLASS(TCustomTabControl, TWinControl)
    explicit TCustomTabControl(TComponent* owner);
    ~TCustomTabControl() override;

    // The current tab among the shown ones (-1: none). Setting it raises no events.
    int TabIndex() const;
    void SetTabIndex(int index);
    int TabCount() const;
    // The rectangle of a shown tab in client coordinates.
    TRect TabRect(int index) const;
    // The shown tab at a client position, or -1.
    int IndexOfTabAt(int x, int y) const;

    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool v);
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* v);
    int TabHeight() const { return tabHeight_; }
    void SetTabHeight(int v);
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int v);
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool v) { hotTrack_ = v; }
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool v) { multiLine_ = v; }
    TTabPosition TabPosition() const { return tabPosition_; }
    void SetTabPosition(TTabPosition v);
    TTabStyle Style() const { return style_; }
    void SetStyle(TTabStyle v);
    // Lent to OnDrawTab / DrawTab while a tab is drawn.
    TCanvas* Canvas() { return &canvas_; }

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;
    TDrawTabEvent OnDrawTab;

    QTabBar* TabBar() const;

protected:
    // Asks OnChanging; false keeps the current tab.
    virtual bool CanChange();
    virtual void Change();
    // Draws one owner-drawn tab on Canvas: OnDrawTab when assigned, else the caption.
    virtual void DrawTab(int tabIndex, const TRect& rect, bool active);
    // The tab a shown tab draws: its caption and image.
    struct TabInfo {
        std::string Caption;
        int ImageIndex = -1;
    };
    void SetTabs(const std::vector<TabInfo>& tabs, int current);
    // The user picked shown tab index (after CanChange agreed).
    virtual void TabSelected(int index);
    void AdjustClientRect(TRect& rect) const override;
    void Resized() override;
    void FontChanged() override;
    void Notification(TComponent* component, TOperation operation) override;
    virtual void LayoutTabs();

private:
    friend class TTabBarWidget;
    void UserPicked(int index);
    TTabBarWidget* bar_ = nullptr;
    TCanvas canvas_;
    bool ownerDraw_ = false;
    TImageList* images_ = nullptr;
    int tabHeight_ = 0, tabWidth_ = 0;
    bool hotTrack_ = false, multiLine_ = false;
    TTabPosition tabPosition_ = tpTop;
    TTabStyle style_ = tsTabs;
    std::vector<int> icons_;
    bool settingTabs_ = false;
    int current_ = -1;
};

class TTabSheet : public TWinControl {
    STEWARD_CLASS(TTabSheet, TWinControl)
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* pc);
    // Position among all pages of the page control.
    int PageIndex() const;
    void SetPageIndex(int index);
    // Position among the shown tabs; -1 when the tab is hidden.
    int TabIndex() const;
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool v);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    bool Highlighted() const { return highlighted_; }
    void SetHighlighted(bool v) { highlighted_ = v; }

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

protected:
    void TextChanged() override;

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
    int imageIndex_ = -1;
    bool highlighted_ = false;
};

class TPageControl : public TCustomTabControl {
    STEWARD_CLASS(TPageControl, TCustomTabControl)
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int index) const;
    // Setting shows the page (even one whose tab is hidden) and raises no events.
    TTabSheet* ActivePage() const { return activePage_; }
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    // The page the shown tab index stands for (hidden tabs skipped), or null.
    TTabSheet* PageForTab(int tabIndex) const;
    // The next (or previous) page with a shown tab, as a user's Ctrl+Tab: asks OnChanging,
    // raises OnChange.
    void SelectNextPage(bool goForward, bool checkTabVisible = true);
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;

protected:
    void InsertControl(TControl* control) override;
    void RemoveControl(TControl* control) override;
    void TabSelected(int index) override;
    void LayoutTabs() override;

private:
    friend class TTabSheet;
    void UpdateTabs();
    void ChangeActivePage(TTabSheet* page);
    std::vector<TTabSheet*> pages_;
    TTabSheet* activePage_ = nullptr;
};

// Tabs without pages: the client area stays the same, the tab index changes.
class TTabControl : public TCustomTabControl {
    STEWARD_CLASS(TTabControl, TCustomTabControl)
    explicit TTabControl(TComponent* owner);
    ~TTabControl() override;
    TStrings* Tabs() const { return tabs_.get(); }
    void SetTabsProp(TStrings* s) { tabs_->Assign(s); }

protected:
    void TabSelected(int index) override;

private:
    void TabsChanged();
    std::unique_ptr<TStringList> tabs_;
};

using TTabChangeEvent = TEvent<void(TObject* Sender, int NewTab, bool& AllowChange)>;

// A row of tabs along the bottom of a window (a set of sheets drawn by the caller).
class TTabSet : public TWinControl {
    STEWARD_CLASS(TTabSet, TWinControl)
    explicit TTabSet(TComponent* owner);
    ~TTabSet() override;
    TStrings* Tabs() const { return tabs_.get(); }
    void SetTabsProp(TStrings* s) { tabs_->Assign(s); }
    int TabIndex() const;
    // Asks OnChange (which may refuse), as a user's pick does.
    void SetTabIndex(int index);
    int FirstIndex() const { return 0; }

    TTabChangeEvent OnChange;

    QTabBar* TabBar() const;

private:
    void TabsChanged();
    void UserPicked(int index);
    std::unique_ptr<TStringList> tabs_;
    bool programmatic_ = false;
    int current_ = -1;
};
