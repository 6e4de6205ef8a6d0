// List view: items with sub-items and images in four view styles, columns, selection,
// sorting and in-place editing.
// Included through ComCtrls.h.
#pragma once

#include "Controls.h"
#include "StdCtrls.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractItemView;
class QItemSelection;
class QListView;
class QModelIndex;
class QStackedWidget;
class QTreeView;

class TListView;
class TCustomListView;
class TListItems;
class TListColumns;
enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TSortType { stNone, stData, stText, stBoth };
enum TItemChange { ctText, ctImage, ctState };
enum TItemStateItem { isNone, isCut, isDropHilited, isFocused, isSelected, isActivating };
using TItemStates = TSet<TItemStateItem>;
enum TSearchDirection { sdLeft, sdRight, sdAbove, sdBelow, sdAll };
enum TListArrangement {
    arAlignBottom,
    arAlignLeft,
    arAlignRight,
    arAlignTop,
    arDefault,
    arSnapToGrid
};
enum TIconArrangement { iaTop, iaLeft };

// Column widths with a meaning: size to the widest text, or to the header and texts.
constexpr int ColumnTextWidth = -1;
constexpr int ColumnHeaderWidth = -2;

class TListColumn : public TCollectionItem {
    STEWARD_CLASS(TListColumn, TCollectionItem)
    explicit TListColumn(TCollection* collection);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& s);
    // The header section's real width; ColumnTextWidth / ColumnHeaderWidth size it.
    int Width() const;
    void SetWidth(int w);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    // The column takes the width the other columns leave.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    int MinWidth() const { return minWidth_; }
    void SetMinWidth(int v) { minWidth_ = v; }
    int MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int v) { maxWidth_ = v; }
    std::intptr_t Tag() const { return tag_; }
    void SetTag(std::intptr_t v) { tag_ = v; }
    void Assign(TPersistent* source) override;

private:
    friend class TCustomListView;
    TCustomListView* View() const;
    std::string caption_;
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = false;
    int minWidth_ = 0, maxWidth_ = 0;
    std::intptr_t tag_ = 0;
};

class TListColumns : public TCollection {
    STEWARD_CLASS(TListColumns, TCollection)
    explicit TListColumns(TCustomListView* owner);
    TListColumn* Add();
    TListColumn* Items(int index) const;
    TListColumn* operator[](int index) const { return Items(index); }
    TCustomListView* Owner() const { return owner_; }

protected:
    void Update(TCollectionItem* item) override;

private:
    TCustomListView* owner_;
};

class TListItem : public TPersistent {
    STEWARD_CLASS(TListItem, TPersistent)
    explicit TListItem(TListItems* owner);
    ~TListItem() override;

    TListItems* Owner() const { return owner_; }
    TCustomListView* ListView() const;
    int Index() const;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& s);
    // The texts of the columns after the first.
    TStrings* SubItems() const { return subItems_.get(); }
    void SetSubItems(TStrings* s) { subItems_->Assign(s); }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    bool Selected() const;
    void SetSelected(bool v);
    bool Focused() const;
    void SetFocused(bool v);
    bool Checked() const { return checked_; }
    void SetChecked(bool v) { checked_ = v; }
    void* Data() const { return data_; }
    void SetData(void* p);

    void Delete();
    void MakeVisible(bool partialOK = false);
    // Starts in-place editing of the caption (false when the view refuses).
    bool EditCaption();
    void CancelEdit();
    // The item's rectangle in the control's client coordinates (empty while not shown).
    TRect DisplayRect() const;
    void Update();
    void Assign(TPersistent* source) override;

private:
    friend class TListItems;
    friend class TCustomListView;
    friend class TListViewModel;
    void SubItemsChanged();
    TListItems* owner_;
    // Where the item was last seen in its list, -1 while it is in none; TListItems::Find
    // checks it before trusting it.
    int indexHint_ = -1;
    std::string caption_;
    std::unique_ptr<TStringList> subItems_;
    int imageIndex_ = -1;
    bool checked_ = false;
    void* data_ = nullptr;
};

class TListItems : public TPersistent {
    STEWARD_CLASS(TListItems, TPersistent)
    explicit TListItems(TCustomListView* owner);
    ~TListItems() override;

    TCustomListView* Owner() const { return owner_; }
    int Count() const {
        Settle();
        return static_cast<int>(items_.size());
    }
    TListItem* Item(int index) const;
    TListItem* operator[](int index) const { return Item(index); }
    TListItem* Add();
    TListItem* Insert(int index);
    // Puts items made for this list (new TListItem(this), texts set, not listed yet) in
    // place in one step: items[k] goes before the item now at index at[k] (ascending, Count()
    // appends). The views hear of one insertion per place when the places are few, else of
    // one reset that keeps the selection and the focus on their items. OnInsert follows for
    // every new item, in list order.
    void InsertItems(const std::vector<int>& at, std::vector<std::unique_ptr<TListItem>> items);
    void Delete(int index);
    void Clear();
    int IndexOf(const TListItem* item) const;
    // Suspends sorting and painting until the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }
    void Assign(TPersistent* source) override;
    // Grows by one with every change of the items' number, order or texts made through the
    // list or its items (rows a list view holds back count once handed over).
    std::uint64_t Revision() const { return revision_; }

private:
    friend class TCustomListView;
    friend class TListItem;
    friend class TListViewModel;
    friend class TListViewSelection;
    // Rows held back by the list view are handed over before anything looks at the items.
    void Settle() const {
        if (held_)
            Release();
    }
    void Release() const;
    // IndexOf without the hand-over: safe inside the views' own calls.
    int Find(const TListItem* item) const;
    TListItem* At(int index) const { return items_[static_cast<size_t>(index)].get(); }
    int RawCount() const { return static_cast<int>(items_.size()); }
    // Structural change at index: the hints from there on are stale.
    void Shifted(int index) {
        hintsValid_ = std::min(hintsValid_, index);
        ++revision_;
    }
    TCustomListView* owner_;
    std::vector<std::unique_ptr<TListItem>> items_;
    int updateCount_ = 0;
    // items_[0, hintsValid_) hold their own index in indexHint_.
    mutable int hintsValid_ = 0;
    mutable bool held_ = false;
    std::uint64_t revision_ = 0;
};

// Icon layout options of the icon views.
class TIconOptions : public TPersistent {
    STEWARD_CLASS(TIconOptions, TPersistent)
    explicit TIconOptions(TCustomListView* owner) : owner_(owner) {}
    TIconArrangement Arrangement() const { return arrangement_; }
    void SetArrangement(TIconArrangement v);
    bool AutoArrange() const { return autoArrange_; }
    void SetAutoArrange(bool v);
    bool WrapText() const { return wrapText_; }
    void SetWrapText(bool v);
    void Assign(TPersistent* source) override;

private:
    TCustomListView* owner_;
    TIconArrangement arrangement_ = iaTop;
    bool autoArrange_ = false;
    bool wrapText_ = true;
};

using TLVChangeEvent = TEvent<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVChangingEvent =
    TEvent<void(TObject* Sender, TListItem* Item, TItemChange Change, bool& AllowChange)>;
using TLVSelectItemEvent = TEvent<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVEditingEvent = TEvent<void(TObject* Sender, TListItem* Item, bool& AllowEdit)>;
// S holds the new text; the handler may change it, or set it back to Item->Caption() to
// keep the old one.
using TLVEditedEvent = TEvent<void(TObject* Sender, TListItem* Item, std::string& S)>;
using TLVColumnClickEvent = TEvent<void(TObject* Sender, TListColumn* Column)>;
using TLVCompareEvent =
    TEvent<void(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare)>;
using TLVDeletedEvent = TEvent<void(TObject* Sender, TListItem* Item)>;
using TLVCustomSortProc = std::function<int(TListItem* Item1, TListItem* Item2, int Data)>;

class TListViewModel;
class TListViewSelection;

// The four view styles share one model and one selection: icon, small-icon and list styles
// show a QListView, the report style a QTreeView with a header.
class TCustomListView : public TWinControl {
    STEWARD_CLASS(TCustomListView, TWinControl)
    explicit TCustomListView(TComponent* owner);
    ~TCustomListView() override;

    TListColumns* Columns() const { return columns_.get(); }
    void SetColumns(TListColumns* c) { columns_->Assign(c); }
    TListColumn* Column(int index) const { return columns_->Items(index); }
    TListItems* Items() const { return items_.get(); }
    void SetItems(TListItems* i) { items_->Assign(i); }
    TIconOptions* IconOptions() const { return iconOptions_.get(); }
    void SetIconOptions(TIconOptions* o) { iconOptions_->Assign(o); }

    TViewStyle ViewStyle() const { return viewStyle_; }
    void SetViewStyle(TViewStyle v);
    // The first selected item (null when none); setting selects it (null: clears).
    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    TListItem* ItemFocused() const;
    void SetItemFocused(TListItem* item);
    int ItemIndex() const;
    void SetItemIndex(int index);
    int SelCount() const;
    void ClearSelection();
    void SelectAll();

    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool v);
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool v);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    bool ShowColumnHeaders() const { return showColumnHeaders_; }
    void SetShowColumnHeaders(bool v);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v);
    bool ColumnClick() const { return columnClick_; }
    void SetColumnClick(bool v);
    bool GridLines() const { return gridLines_; }
    void SetGridLines(bool v);
    TSortType SortType() const { return sortType_; }
    // Any sort type but stNone sorts at once and keeps the items sorted.
    void SetSortType(TSortType v);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle v);

    TImageList* LargeImages() const { return largeImages_; }
    void SetLargeImages(TImageList* v);
    TImageList* SmallImages() const { return smallImages_; }
    void SetSmallImages(TImageList* v);

    // Sorts by OnCompare when assigned, else by caption without regard to case.
    bool AlphaSort();
    // Sorts by proc (null: as AlphaSort, with data handed to OnCompare). Stable.
    bool CustomSort(const TLVCustomSortProc& proc, int data);
    void Arrange(TListArrangement code);
    bool IsEditing() const;
    TListItem* GetItemAt(int x, int y) const;
    TListItem* TopItem() const;
    TListItem* GetNextItem(TListItem* start, TSearchDirection direction, TItemStates states) const;
    TListItem* FindCaption(int startIndex, const std::string& value, bool partial, bool inclusive,
                           bool wrap) const;
    TListItem* FindData(int startIndex, void* value, bool inclusive, bool wrap) const;
    void Clear() { items_->Clear(); }

    TLVChangeEvent OnChange;
    TLVChangingEvent OnChanging;
    TLVSelectItemEvent OnSelectItem;
    TLVEditingEvent OnEditing;
    TLVEditedEvent OnEdited;
    TLVColumnClickEvent OnColumnClick;
    TLVCompareEvent OnCompare;
    TLVDeletedEvent OnDeletion;
    TLVDeletedEvent OnInsert;

    QStackedWidget* Container() const;
    QListView* IconView() const {
        items_->Settle();
        return listView_;
    }
    QTreeView* ReportView() const {
        items_->Settle();
        return treeView_;
    }
    // The view the current style shows.
    QAbstractItemView* ActiveView() const;

    void Loaded() override;
    bool WidgetEvent(QObject* watched, QEvent* event) override;

protected:
    int ColorRole() const override;
    QWidget* FocusWidget() const override;
    void Notification(TComponent* component, TOperation operation) override;
    // Raise the events; Change and Changing are called for caption, image and selection
    // changes made by the user and by code.
    virtual bool CanChange(TListItem* item, TItemChange change);
    virtual void Change(TListItem* item, TItemChange change);
    virtual bool CanEdit(TListItem* item);
    virtual void Edit(TListItem* item, const std::string& text);
    virtual void ColClick(TListColumn* column);
    virtual void DoSelectItem(TListItem* item, bool selected);
    virtual int CompareItems(TListItem* a, TListItem* b, int data);
    // For a list that gathers rows elsewhere and adds them in bulk: after HoldRows,
    // ReleaseHeldRows is called once, before the items are next read or changed, before the
    // views next paint or take input, or when the event loop next runs, whichever is first.
    void HoldRows();
    virtual void ReleaseHeldRows() {}

private:
    friend class TListItem;
    friend class TListItems;
    friend class TListColumn;
    friend class TListColumns;
    friend class TIconOptions;
    friend class TListViewModel;
    friend class TListViewSelection;
    template <class> friend class TListViewViewT;
    QModelIndex IndexOf(const TListItem* item, int column = 0) const;
    TListItem* ItemAt(const QModelIndex& index) const;
    QAbstractItemView* ShownView() const;
    void ItemChanged(TListItem* item, TItemChange change);
    void ColumnsChanged();
    void ApplyColumn(int index);
    void ApplyViewStyle();
    void ApplyImages();
    void ApplySelectionLook();
    void SortNow();
    void SortIfNeeded(TItemChange change);
    void SortWith(const std::function<int(TListItem*, TListItem*)>& cmp);
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void ItemRemoving(TListItem* item);

    std::unique_ptr<TListColumns> columns_;
    std::unique_ptr<TListItems> items_;
    std::unique_ptr<TIconOptions> iconOptions_;
    TListViewModel* model_ = nullptr;
    TListViewSelection* selection_ = nullptr;
    QListView* listView_ = nullptr;
    QTreeView* treeView_ = nullptr;
    TViewStyle viewStyle_ = vsIcon;
    bool multiSelect_ = false;
    bool rowSelect_ = false;
    bool readOnly_ = false;
    bool showColumnHeaders_ = true;
    bool hideSelection_ = true;
    bool columnClick_ = true;
    bool gridLines_ = false;
    TSortType sortType_ = stNone;
    TBorderStyle borderStyle_ = bsSingle;
    TImageList* largeImages_ = nullptr;
    TImageList* smallImages_ = nullptr;
    int appliedColumns_ = 0;
    bool sorting_ = false;
};

class TListView : public TCustomListView {
    STEWARD_CLASS(TListView, TCustomListView)
    explicit TListView(TComponent* owner) : TCustomListView(owner) {}
};
