// Menus: main menus, pop-up menus and their items, backed by Qt actions.
#pragma once

#include "Controls.h"

#include <vector>

// Declares the menu model as a tree of TMenuItem nodes linked through parent_ and items_, with
// each node also holding the QAction and, when it has children, the QMenu that show it on the Qt
// side. A TMenu owns the tree through its root item and reports through Container the widget its
// top-level items appear in. TMainMenu pairs that with a menu bar and TPopupMenu with a pop-up
// QMenu. Shortcuts are plain ints in which modifier flags sit above the key code.
class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TMenu;

using TShortCut = int;
// The three modifier flags are distinct single bits (0x2000, 0x4000, 0x8000), so they never
// overlap one another; scNone, zero, is the value an item's shortcut starts with.
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
TShortCut ShortCut(WORD key, TShiftState shift);

using TMenuDrawItemEvent =
    TEvent<void(TObject* Sender, TCanvas* ACanvas, TRect ARect, bool Selected)>;

// A node of the menu tree: children sit in items_ in the index order that Items, IndexOf and
// MenuIndex use, and parent_ is null on a root.
class TMenuItem : public TComponent {
    STEWARD_CLASS(TMenuItem, TComponent)
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& s);
    // Only a caption of exactly "-" counts as a separator line; "--" or " -" are ordinary
    // captions.
    bool IsLine() const { return caption_ == "-"; }
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool v);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v) { groupIndex_ = v; }
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool v) { autoCheck_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    TShortCut ShortCutValue() const { return shortCut_; }
    void SetShortCut(TShortCut v);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& h) { hint_ = h; }

    // The size of items_ narrowed to int; zero means the item has no children.
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const;
    TMenuItem* Parent() const { return parent_; }
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    void Delete(int index);
    void Clear();
    int IndexOf(const TMenuItem* item) const;
    // Asks the parent's IndexOf for this item's position, so the third child of a parent gives 2;
    // an item without a parent gives -1.
    int MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }
    TMenu* GetParentMenu() const;
    TMenuItem* Find(std::string_view caption) const;

    virtual void Click();

    // Set by the owner of the item; empty until assigned.
    TNotifyEvent OnClick;
    TMenuDrawItemEvent OnDrawItem;

    // Qt side: the item's action; a submenu when it has items.
    QAction* Action() const { return action_; }
    QMenu* SubMenu() const { return subMenu_; }
    void RebuildActions();

private:
    friend class TMenu;
    void UpdateAction();
    void ChildrenChanged();
    std::string caption_;
    bool checked_ = false, radioItem_ = false, autoCheck_ = false;
    bool enabled_ = true, visible_ = true;
    int groupIndex_ = 0;
    TShortCut shortCut_ = 0;
    // Starts at -1, outside any zero-based image index.
    int imageIndex_ = -1;
    std::string hint_;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr; // set on the root item
    std::vector<TMenuItem*> items_;
    QAction* action_ = nullptr;
    QMenu* subMenu_ = nullptr;
};

class TMenu : public TComponent {
    STEWARD_CLASS(TMenu, TComponent)
    explicit TMenu(TComponent* owner);
    ~TMenu() override;
    TMenuItem* Items() const { return items_; }
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* images);
    // Kept for callers that switch it on; Qt draws the items either way.
    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool v) { ownerDraw_ = v; }
    // The widget the top-level items are shown in.
    virtual QWidget* Container() const = 0;
    void Rebuild();

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    // Has no default initializer here, unlike images_, so the constructor is what gives it a
    // value.
    TMenuItem* items_;
    TImageList* images_ = nullptr;
    bool ownerDraw_ = false;
};

class TMainMenu : public TMenu {
    STEWARD_CLASS(TMainMenu, TMenu)
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;
    QMenuBar* MenuBar() const { return bar_; }
    QWidget* Container() const override;

private:
    // Has no default initializer, so the constructor must set it before MenuBar or Container are
    // used.
    QMenuBar* bar_;
};

class TPopupMenu : public TMenu {
    STEWARD_CLASS(TPopupMenu, TMenu)
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;
    // Shows the menu at a screen position (returns at once).
    void Popup(int x, int y);
    TComponent* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* c) { popupComponent_ = c; }
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool v) { autoPopup_ = v; }
    QMenu* Menu() const { return menu_; }
    QWidget* Container() const override;

    TNotifyEvent OnPopup;

private:
    // Has no default initializer, so the constructor must set it before Menu or Container are
    // used.
    QMenu* menu_;
    TComponent* popupComponent_ = nullptr;
    // Defaults to true; the accessors here only store and return it.
    bool autoPopup_ = true;
};
