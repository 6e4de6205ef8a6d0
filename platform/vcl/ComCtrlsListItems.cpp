// List view items and columns: the collections behind the list view's rows and header.
#include "ComCtrls.h"
#include "ComCtrlsListViewModel.h"
#include "ComCtrlsShared.h"
#include "TypInfo.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStackedWidget>
#include <QTreeView>
#include <algorithm>

// =======================================================================================
// TListColumn, TListColumns

STEWARD_REGISTER_CLASS(TListColumn, [](TPropertyBuilder<TListColumn>& b) {
    b.Str("Caption", &TListColumn::Caption, &TListColumn::SetCaption);
    b.Int("Width", &TListColumn::Width, &TListColumn::SetWidth);
    b.Ord("Alignment", TypeInfoAlignment(), &TListColumn::Alignment, &TListColumn::SetAlignment);
    b.Bool("AutoSize", &TListColumn::AutoSize, &TListColumn::SetAutoSize);
    b.Int("MinWidth", &TListColumn::MinWidth, &TListColumn::SetMinWidth);
    b.Int("MaxWidth", &TListColumn::MaxWidth, &TListColumn::SetMaxWidth);
});

TListColumn::TListColumn(TCollection* collection) : TCollectionItem(collection) {}

// Resolves the view through the owning collection; it is null when the column is not held by a
// TListColumns.
TCustomListView* TListColumn::View() const {
    auto* cols = dynamic_cast<TListColumns*>(Collection());
    return cols ? cols->Owner() : nullptr;
}

void TListColumn::SetCaption(const std::string& s) {
    if (s == caption_)
        return;
    caption_ = s;
    if (TCustomListView* lv = View())
        lv->ApplyColumn(Index());
}

// Prefers the live header section size, so a width the user dragged is reported. It falls back to
// width_ when there is no view, the index is out of range, or the section is hidden.
int TListColumn::Width() const {
    TCustomListView* lv = View();
    int i = Index();
    if (lv && i >= 0 && i < lv->treeView_->header()->count() &&
        !lv->treeView_->header()->isSectionHidden(i))
        return lv->treeView_->header()->sectionSize(i);
    return width_;
}

// A negative width asks for sizing to the content, at least 8 pixels; ColumnHeaderWidth also makes
// room for the header text. Without a matching model column it becomes 50. With no view at all, a
// negative width is stored as 0.
void TListColumn::SetWidth(int w) {
    TCustomListView* lv = View();
    if (w < 0 && lv) {
        // Sized to the texts (and the header), as the list shows them now.
        int i = Index();
        if (i >= 0 && i < lv->model_->columnCount()) {
            QTreeView* tv = lv->treeView_;
            int size = std::max(static_cast<QAbstractItemView*>(tv)->sizeHintForColumn(i), 8);
            if (w == ColumnHeaderWidth)
                size = std::max(size, tv->header()->sectionSizeHint(i));
            w = size;
        } else {
            w = 50;
        }
    }
    width_ = std::max(0, w);
    if (lv)
        lv->ApplyColumn(Index());
}

void TListColumn::SetAlignment(TAlignment a) {
    alignment_ = a;
    if (TCustomListView* lv = View())
        lv->ApplyColumn(Index());
}

void TListColumn::SetAutoSize(bool v) {
    autoSize_ = v;
    if (TCustomListView* lv = View())
        lv->ApplyColumn(Index());
}

// Width() is copied rather than width_, so a dragged width carries over. The fields are set
// directly and the view is updated once at the end.
void TListColumn::Assign(TPersistent* source) {
    if (auto* c = dyn<TListColumn>(source)) {
        caption_ = c->caption_;
        width_ = c->Width();
        alignment_ = c->alignment_;
        autoSize_ = c->autoSize_;
        minWidth_ = c->minWidth_;
        maxWidth_ = c->maxWidth_;
        tag_ = c->tag_;
        if (TCustomListView* lv = View())
            lv->ApplyColumn(Index());
        return;
    }
    TCollectionItem::Assign(source);
}

STEWARD_REGISTER_CLASS(TListColumns, [](auto&) {});

TListColumns::TListColumns(TCustomListView* owner)
    : TCollection([](TCollection* c) { return new TListColumn(c); }), owner_(owner) {}

TListColumn* TListColumns::Add() {
    return static_cast<TListColumn*>(TCollection::Add());
}

TListColumn* TListColumns::Items(int index) const {
    return static_cast<TListColumn*>(TCollection::Items(index));
}

// Any item change is forwarded to the list view as a whole; a null owner is ignored.
void TListColumns::Update(TCollectionItem*) {
    if (owner_)
        owner_->ColumnsChanged();
}

// =======================================================================================
// TListItem, TListItems

STEWARD_REGISTER_CLASS(TListItem, [](TPropertyBuilder<TListItem>& b) {
    b.Str("Caption", &TListItem::Caption, &TListItem::SetCaption);
    b.Int("ImageIndex", &TListItem::ImageIndex, &TListItem::SetImageIndex);
    b.Object("SubItems", &TListItem::SubItems, &TListItem::SetSubItems);
    b.Bool("Selected", &TListItem::Selected, &TListItem::SetSelected);
    b.Bool("Focused", &TListItem::Focused, &TListItem::SetFocused);
    b.Bool("Checked", &TListItem::Checked, &TListItem::SetChecked);
    b.Int("Index", &TListItem::Index, nullptr);
});

TListItem::TListItem(TListItems* owner)
    : owner_(owner), subItems_(std::make_unique<TStringList>()) {
    // Any edit to the sub-item strings refreshes this row in the model.
    subItems_->OnChange = [this](TObject*) { SubItemsChanged(); };
}

TListItem::~TListItem() = default;

TCustomListView* TListItem::ListView() const {
    return owner_ ? owner_->Owner() : nullptr;
}

int TListItem::Index() const {
    return owner_ ? owner_->IndexOf(this) : -1;
}

// The veto and the notification apply only to attached items; a detached item takes the caption
// silently. Only text changes bump the revision, unlike image changes.
void TListItem::SetCaption(const std::string& s) {
    if (s == caption_)
        return;
    TCustomListView* lv = ListView();
    if (lv && Index() >= 0 && !lv->CanChange(this, ctText))
        return;
    caption_ = s;
    if (lv && Index() >= 0) {
        ++owner_->revision_;
        lv->ItemChanged(this, ctText);
    }
}

void TListItem::SetImageIndex(int v) {
    if (v == imageIndex_)
        return;
    TCustomListView* lv = ListView();
    if (lv && Index() >= 0 && !lv->CanChange(this, ctImage))
        return;
    imageIndex_ = v;
    if (lv && Index() >= 0)
        lv->ItemChanged(this, ctImage);
}

void TListItem::SetData(void* p) {
    data_ = p;
    if (TCustomListView* lv = ListView(); lv && Index() >= 0)
        lv->SortIfNeeded(ctImage); // the data is a sort key for stData / stBoth
}

void TListItem::SubItemsChanged() {
    TCustomListView* lv = ListView();
    int row = Index();
    if (lv && row >= 0) {
        ++owner_->revision_;
        lv->model_->RowChanged(row);
    }
}

bool TListItem::Selected() const {
    TCustomListView* lv = ListView();
    QModelIndex i = lv ? lv->IndexOf(this) : QModelIndex();
    return i.isValid() && lv->selection_->isSelected(i);
}

// Nothing happens for a detached item or an unchanged state. Single selection uses ClearAndSelect,
// so selecting one item deselects the rest. Row select widens the selection to the whole row.
void TListItem::SetSelected(bool v) {
    TCustomListView* lv = ListView();
    QModelIndex i = lv ? lv->IndexOf(this) : QModelIndex();
    if (!i.isValid() || v == Selected())
        return;
    QItemSelectionModel::SelectionFlags f =
        !v ? QItemSelectionModel::Deselect
           : (lv->multiSelect_ ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
    if (lv->rowSelect_)
        f |= QItemSelectionModel::Rows;
    lv->selection_->select(i, f);
}

bool TListItem::Focused() const {
    TCustomListView* lv = ListView();
    QModelIndex i = lv ? lv->IndexOf(this) : QModelIndex();
    // Rows are compared, not indexes, because the current index may sit in any column.
    return i.isValid() && lv->selection_->currentIndex().row() == i.row();
}

// NoUpdate moves the focus without touching the selection. Clearing happens only when this item
// holds the focus.
void TListItem::SetFocused(bool v) {
    TCustomListView* lv = ListView();
    QModelIndex i = lv ? lv->IndexOf(this) : QModelIndex();
    if (!i.isValid())
        return;
    if (v)
        lv->selection_->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    else if (Focused())
        lv->selection_->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

void TListItem::Delete() {
    if (owner_)
        owner_->Delete(Index());
}

// The flag is ignored; the item is always scrolled into view.
void TListItem::MakeVisible(bool) {
    if (TCustomListView* lv = ListView())
        lv->ActiveView()->scrollTo(lv->IndexOf(this));
}

// Returns false for a detached item or a read-only list; otherwise it reports whether an editor
// actually opened.
bool TListItem::EditCaption() {
    TCustomListView* lv = ListView();
    QModelIndex i = lv ? lv->IndexOf(this) : QModelIndex();
    if (!i.isValid() || lv->readOnly_)
        return false;
    QAbstractItemView* view = lv->ActiveView();
    view->scrollTo(i);
    view->edit(i);
    return lv->IsEditing();
}

void TListItem::CancelEdit() {
    TCustomListView* lv = ListView();
    if (!lv)
        return;
    if (auto* iv = dynamic_cast<TListViewIconView*>(lv->ActiveView()))
        iv->CancelEditing();
    else if (auto* rv = dynamic_cast<TListViewReportView*>(lv->ActiveView()))
        rv->CancelEditing();
}

// In report style the first and last cells are united to cover the whole row. The rectangle is
// then mapped from viewport to control coordinates.
TRect TListItem::DisplayRect() const {
    TCustomListView* lv = ListView();
    QModelIndex i = lv ? lv->IndexOf(this) : QModelIndex();
    if (!i.isValid())
        return {};
    QAbstractItemView* view = lv->ActiveView();
    QRect r = view->visualRect(i);
    if (lv->viewStyle_ == vsReport)
        r = r.united(view->visualRect(i.siblingAtColumn(lv->model_->columnCount() - 1)));
    QPoint tl = view->viewport()->mapTo(lv->Widget(), r.topLeft());
    return Bounds(tl.x(), tl.y(), r.width(), r.height());
}

void TListItem::Update() {
    SubItemsChanged();
}

// Caption and image go through the setters, so the veto and notifications apply. Data and the
// check state are copied without notification.
void TListItem::Assign(TPersistent* source) {
    if (auto* other = dyn<TListItem>(source)) {
        SetCaption(other->caption_);
        SetImageIndex(other->imageIndex_);
        subItems_->Assign(other->subItems_.get());
        data_ = other->data_;
        checked_ = other->checked_;
        return;
    }
    TPersistent::Assign(source);
}

STEWARD_REGISTER_CLASS(TListItems, [](TPropertyBuilder<TListItems>& b) {
    b.Int("Count", &TListItems::Count, nullptr);
});

TListItems::TListItems(TCustomListView* owner) : owner_(owner) {}

TListItems::~TListItems() = default;

TListItem* TListItems::Item(int index) const {
    Settle();
    // Throws EListError for any index outside the list, including any index on an empty list.
    if (index < 0 || index >= RawCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)].get();
}

TListItem* TListItems::Add() {
    return Insert(Count());
}

// An index equal to Count appends. The model brackets the vector change so views never see a
// half-inserted row. The known-hint prefix grows only when it ended exactly at the insertion
// point.
TListItem* TListItems::Insert(int index) {
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    auto item = std::make_unique<TListItem>(this);
    TListItem* p = item.get();
    owner_->model_->BeginInsert(index);
    items_.insert(items_.begin() + index, std::move(item));
    p->indexHint_ = index;
    Shifted(index);
    if (hintsValid_ == index)
        hintsValid_ = index + 1;
    owner_->model_->EndInsert();
    // OnInsert runs after the model has finished, so the handler sees the new row in place.
    if (!owner_->Quiet() && owner_->OnInsert)
        owner_->Guard([&] { owner_->OnInsert(owner_, p); });
    return p;
}

void TListItems::Delete(int index) {
    TListItem* p = Item(index);
    // The removal hook runs first, and a handler may move or delete the item; it is therefore
    // found again, and deletion is abandoned if it is gone.
    owner_->ItemRemoving(p);
    index = IndexOf(p); // a handler may have moved it
    if (index < 0)
        return;
    owner_->selection_->suppress_ = true;
    owner_->model_->BeginRemove(index);
    // The item lives on in gone until after EndRemove, so it is destroyed only once the views have
    // dropped the row.
    std::unique_ptr<TListItem> gone = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    gone->indexHint_ = -1;
    Shifted(index);
    owner_->model_->EndRemove();
    owner_->selection_->suppress_ = false;
}

// Every place refers to the list before insertion, lies in 0..n, and must not decrease. Each item
// must be new to this list. All checks run before any change, so a throw leaves the list
// untouched.
void TListItems::InsertItems(const std::vector<int>& at,
                             std::vector<std::unique_ptr<TListItem>> items) {
    Settle();
    const int n = RawCount();
    const int k = static_cast<int>(items.size());
    if (static_cast<int>(at.size()) != k)
        throw EListError("InsertItems: one place per item");
    for (int j = 0; j < k; ++j) {
        if (at[static_cast<size_t>(j)] < 0 || at[static_cast<size_t>(j)] > n ||
            (j > 0 && at[static_cast<size_t>(j)] < at[static_cast<size_t>(j - 1)]))
            throw EListError("List index out of bounds (" +
                             std::to_string(at[static_cast<size_t>(j)]) + ")");
        const TListItem* item = items[static_cast<size_t>(j)].get();
        if (!item || item->owner_ != this || item->indexHint_ >= 0)
            throw EListError("InsertItems: an item that is not a new item of this list");
    }
    if (k == 0)
        return;
    std::vector<TListItem*> added;
    added.reserve(static_cast<size_t>(k));
    for (auto& i : items)
        added.push_back(i.get());

    // Runs of items that go to the same place.
    std::vector<std::pair<int, int>> runs; // (place, first item)
    // Items sharing a place form one run. For example, at {0, 0, 3} gives runs (0, item 0) and (3,
    // item 2).
    for (int j = 0; j < k; ++j)
        if (j == 0 || at[static_cast<size_t>(j)] != at[static_cast<size_t>(j - 1)])
            runs.emplace_back(at[static_cast<size_t>(j)], j);
    // A handful of places costs a handful of shifts; beyond that one pass and a reset is
    // cheaper, for the list and for the views.
    constexpr size_t kFewPlaces = 8;
    TListViewModel* model = owner_->model_;
    // With the runs from the example, item 2 goes in at 3 first, then items 0 and 1 at 0. Going
    // front to back would push old row 3 to row 5 before its turn.
    if (runs.size() <= kFewPlaces) {
        // From the last place back, so that the places ahead stay where they were.
        for (size_t r = runs.size(); r-- > 0;) {
            int place = runs[r].first, first = runs[r].second;
            int last = r + 1 < runs.size() ? runs[r + 1].second : k;
            model->BeginInsert(place, last - first);
            items_.insert(items_.begin() + place, std::make_move_iterator(items.begin() + first),
                          std::make_move_iterator(items.begin() + last));
            for (int j = first; j < last; ++j)
                added[static_cast<size_t>(j)]->indexHint_ = place + (j - first);
            // Everything from the place onward has shifted, so the known prefix is cut back to it.
            hintsValid_ = std::min(hintsValid_, place);
            model->EndInsert();
        }
        ++revision_;
    } else {
        // The selection and the focus belong to items, not rows: carry them over the reset.
        TListViewSelection* selection = owner_->selection_;
        std::vector<TListItem*> selected;
        // Only ranges starting at column 0 are read, and rows are capped to the old count.
        for (const QItemSelectionRange& range : selection->selection())
            if (range.left() == 0)
                for (int row = range.top(); row <= range.bottom(); ++row)
                    if (row >= 0 && row < n)
                        selected.push_back(At(row));
        TListItem* current = owner_->ItemAt(selection->currentIndex());

        selection->suppress_ = true;
        model->BeginReset();
        std::vector<std::unique_ptr<TListItem>> merged;
        merged.reserve(static_cast<size_t>(n + k));
        int j = 0;
        // For each old row, the new items meant for its place go first, then the old item; i == n
        // takes the appended ones. For example, n = 2 and at {1, 1, 2} gives old0, new0, new1,
        // old1, new2.
        for (int i = 0; i <= n; ++i) {
            for (; j < k && at[static_cast<size_t>(j)] == i; ++j)
                merged.push_back(std::move(items[static_cast<size_t>(j)]));
            if (i < n)
                merged.push_back(std::move(items_[static_cast<size_t>(i)]));
        }
        items_.swap(merged);
        // Every item is renumbered, so the whole list is known and the prefix covers it.
        for (int i = 0; i < n + k; ++i)
            items_[static_cast<size_t>(i)]->indexHint_ = i;
        hintsValid_ = n + k;
        ++revision_;
        model->EndReset();

        std::vector<int> rows;
        rows.reserve(selected.size());
        for (TListItem* item : selected)
            rows.push_back(item->indexHint_);
        std::sort(rows.begin(), rows.end());
        // Consecutive rows are rebuilt as ranges. For example, rows {2, 3, 4, 7} give [2..4] and
        // [7], spanning to the last column with row select.
        int lastColumn = owner_->rowSelect_ ? model->columnCount() - 1 : 0;
        QItemSelection keep;
        for (size_t a = 0; a < rows.size();) {
            size_t b = a + 1;
            while (b < rows.size() && rows[b] == rows[b - 1] + 1)
                ++b;
            keep.select(model->index(rows[a], 0), model->index(rows[b - 1], lastColumn));
            a = b;
        }
        if (!keep.isEmpty())
            selection->QItemSelectionModel::select(keep, QItemSelectionModel::Select);
        if (current)
            selection->setCurrentIndex(model->index(current->indexHint_, 0),
                                       QItemSelectionModel::NoUpdate);
        selection->suppress_ = false;
    }

    // OnInsert fires per item in argument order, after all are in place. A set sort type then
    // reorders, so final rows may differ from the requested places.
    if (!owner_->Quiet() && owner_->OnInsert)
        for (TListItem* p : added)
            owner_->Guard([&] { owner_->OnInsert(owner_, p); });
    if (owner_->sortType_ != stNone)
        owner_->SortNow();
}

// Every item passes through the removal hook before the reset. The items are destroyed only when
// gone leaves scope, after EndReset.
void TListItems::Clear() {
    if (Count() == 0)
        return;
    BeginUpdate();
    for (auto& i : items_)
        owner_->ItemRemoving(i.get());
    owner_->model_->BeginReset();
    std::vector<std::unique_ptr<TListItem>> gone;
    gone.swap(items_);
    for (auto& i : gone)
        i->indexHint_ = -1;
    Shifted(0);
    owner_->model_->EndReset();
    EndUpdate();
}

int TListItems::IndexOf(const TListItem* item) const {
    Settle();
    return Find(item);
}

// Items below hintsValid_ always carry correct hints, so a matching hint returns at once.
// Otherwise the scan renumbers from the prefix end. For example, with hintsValid_ 5 and the item
// at 7, it renumbers rows 5 to 7, returns 7 and leaves hintsValid_ at 8. A detached or unknown
// item gives -1.
int TListItems::Find(const TListItem* item) const {
    if (!item || item->owner_ != this || item->indexHint_ < 0)
        return -1;
    int hint = item->indexHint_;
    if (hint < RawCount() && items_[static_cast<size_t>(hint)].get() == item)
        return hint;
    // Renumber from the end of the known prefix up to the item; what is renumbered stays
    // known until the next insertion or deletion in front of it.
    for (int i = hintsValid_; i < RawCount(); ++i) {
        TListItem* p = items_[static_cast<size_t>(i)].get();
        p->indexHint_ = i;
        hintsValid_ = i + 1;
        if (p == item)
            return i;
    }
    return -1;
}

// Skips releasing held rows while the list view is being destroyed.
void TListItems::Release() const {
    held_ = false;
    if (!owner_->IsDestroying())
        owner_->ReleaseHeldRows();
}

// Calls nest; only the outermost pair turns repainting of the container off and on.
void TListItems::BeginUpdate() {
    if (updateCount_++ == 0)
        owner_->Container()->setUpdatesEnabled(false);
}

// An unmatched EndUpdate is ignored. The last one re-enables repainting and sorts once if a sort
// type is set.
void TListItems::EndUpdate() {
    if (updateCount_ == 0)
        return;
    if (--updateCount_ == 0) {
        owner_->Container()->setUpdatesEnabled(true);
        if (owner_->sortType_ != stNone)
            owner_->SortNow();
    }
}

// The source is settled before its items_ are read directly. Clear and the copies sit inside one
// update, so sorting happens once at the end.
void TListItems::Assign(TPersistent* source) {
    if (auto* other = dyn<TListItems>(source)) {
        other->Settle();
        BeginUpdate();
        Clear();
        for (auto& i : other->items_)
            Add()->Assign(i.get());
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

// =======================================================================================
// TIconOptions

STEWARD_REGISTER_CLASS(TIconOptions, [](TPropertyBuilder<TIconOptions>& b) {
    static const TTypeInfo& arrangement =
        b.Own(MakeEnumType("TIconArrangement", {"iaTop", "iaLeft"}));
    b.Ord("Arrangement", arrangement, &TIconOptions::Arrangement, &TIconOptions::SetArrangement);
    b.Bool("AutoArrange", &TIconOptions::AutoArrange, &TIconOptions::SetAutoArrange);
    b.Bool("WrapText", &TIconOptions::WrapText, &TIconOptions::SetWrapText);
});

// Each option change re-applies the view style at once; owner_ must be set.
void TIconOptions::SetArrangement(TIconArrangement v) {
    arrangement_ = v;
    owner_->ApplyViewStyle();
}

void TIconOptions::SetAutoArrange(bool v) {
    autoArrange_ = v;
    owner_->ApplyViewStyle();
}

void TIconOptions::SetWrapText(bool v) {
    wrapText_ = v;
    owner_->ApplyViewStyle();
}

// All three options are copied before the view style is re-applied once.
void TIconOptions::Assign(TPersistent* source) {
    if (auto* o = dyn<TIconOptions>(source)) {
        arrangement_ = o->arrangement_;
        autoArrange_ = o->autoArrange_;
        wrapText_ = o->wrapText_;
        owner_->ApplyViewStyle();
        return;
    }
    TPersistent::Assign(source);
}
