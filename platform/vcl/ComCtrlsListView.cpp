// The list view control: views, selection, sorting, editing and searching.
#include "ComCtrls.h"
#include "ComCtrlsListViewModel.h"
#include "ComCtrlsShared.h"
#include "TypInfo.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QStackedWidget>
#include <QTreeView>
#include <algorithm>

namespace {
// Captions compare as users read them: without regard to case, in the user's locale.
int CompareCaptions(const std::string& a, const std::string& b) {
    // Both captions are lowercased before the locale-aware comparison, and Qt's signed result is
    // folded to -1, 0 or 1 so sort callers get a fixed range.
    int r = QString::localeAwareCompare(Q(a).toLower(), Q(b).toLower());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}
// Only the two list-view view classes know whether an in-place editor is open; any other view
// counts as not editing.
bool ViewEditing(QAbstractItemView* v) {
    if (auto* iv = dynamic_cast<TListViewIconView*>(v))
        return iv->Editing();
    if (auto* rv = dynamic_cast<TListViewReportView*>(v))
        return rv->Editing();
    return false;
}
} // namespace

// =======================================================================================
// TCustomListView

STEWARD_REGISTER_CLASS(TCustomListView, [](TPropertyBuilder<TCustomListView>& b) {
    // The enum type objects are function statics handed to the builder to own, so they are built
    // once and reused by later registrations.
    static const TTypeInfo& viewStyle =
        b.Own(MakeEnumType("TViewStyle", {"vsIcon", "vsSmallIcon", "vsList", "vsReport"}));
    static const TTypeInfo& sortType =
        b.Own(MakeEnumType("TSortType", {"stNone", "stData", "stText", "stBoth"}));
    b.Object("Columns", &TCustomListView::Columns, &TCustomListView::SetColumns);
    b.Object("Items", &TCustomListView::Items, &TCustomListView::SetItems);
    b.Object("IconOptions", &TCustomListView::IconOptions, &TCustomListView::SetIconOptions);
    b.Ord("ViewStyle", viewStyle, &TCustomListView::ViewStyle, &TCustomListView::SetViewStyle);
    b.Bool("MultiSelect", &TCustomListView::MultiSelect, &TCustomListView::SetMultiSelect);
    b.Bool("RowSelect", &TCustomListView::RowSelect, &TCustomListView::SetRowSelect);
    b.Bool("ReadOnly", &TCustomListView::ReadOnly, &TCustomListView::SetReadOnly);
    b.Bool("ShowColumnHeaders", &TCustomListView::ShowColumnHeaders,
           &TCustomListView::SetShowColumnHeaders);
    b.Bool("HideSelection", &TCustomListView::HideSelection, &TCustomListView::SetHideSelection);
    b.Bool("ColumnClick", &TCustomListView::ColumnClick, &TCustomListView::SetColumnClick);
    b.Bool("GridLines", &TCustomListView::GridLines, &TCustomListView::SetGridLines);
    b.Ord("SortType", sortType, &TCustomListView::SortType, &TCustomListView::SetSortType);
    b.Ord("BorderStyle", TypeInfoBorderStyle(), &TCustomListView::BorderStyle,
          &TCustomListView::SetBorderStyle);
    b.Object("LargeImages", &TCustomListView::LargeImages, &TCustomListView::SetLargeImages);
    b.Object("SmallImages", &TCustomListView::SmallImages, &TCustomListView::SetSmallImages);
    b.Event("OnChange", "TLVChangeEvent", &TCustomListView::OnChange);
    b.Event("OnChanging", "TLVChangingEvent", &TCustomListView::OnChanging);
    b.Event("OnSelectItem", "TLVSelectItemEvent", &TCustomListView::OnSelectItem);
    b.Event("OnEditing", "TLVEditingEvent", &TCustomListView::OnEditing);
    b.Event("OnEdited", "TLVEditedEvent", &TCustomListView::OnEdited);
    b.Event("OnColumnClick", "TLVColumnClickEvent", &TCustomListView::OnColumnClick);
    b.Event("OnCompare", "TLVCompareEvent", &TCustomListView::OnCompare);
    b.Event("OnDeletion", "TLVDeletedEvent", &TCustomListView::OnDeletion);
    b.Event("OnInsert", "TLVDeletedEvent", &TCustomListView::OnInsert);
});
// TListView adds no properties of its own and publishes what TCustomListView registers.
STEWARD_REGISTER_CLASS(TListView, [](auto&) {});

// The control's widget is a stack holding an icon view and a report view over one model and one
// selection model, so switching ViewStyle keeps rows, selection and current item without copying.
TCustomListView::TCustomListView(TComponent* owner) : TWinControl(owner, new QStackedWidget) {
    columns_ = std::make_unique<TListColumns>(this);
    items_ = std::make_unique<TListItems>(this);
    iconOptions_ = std::make_unique<TIconOptions>(this);
    model_ = new TListViewModel(this);
    // Parenting the model to the control's widget puts its lifetime under Qt's object tree.
    model_->setParent(Widget());
    selection_ = new TListViewSelection(model_, this);
    // The model's starting column count is remembered so later column syncs know how many columns
    // the model already has.
    appliedColumns_ = model_->columnCount();

    auto* iconView = new TListViewIconView(this);
    auto* reportView = new TListViewReportView(this);
    listView_ = iconView;
    treeView_ = reportView;
    // Editing starts only by clicking an already selected item or pressing the edit key. Both
    // views and their viewports are watched so WidgetEvent sees their input and paint events.
    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(listView_), static_cast<QAbstractItemView*>(treeView_)}) {
        v->setModel(model_);
        v->setSelectionModel(selection_);
        v->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        v->setTextElideMode(Qt::ElideRight);
        Container()->addWidget(v);
        WatchWidget(v);
        WatchWidget(v->viewport());
    }
    // The report view is used as a flat table: no root decoration, no expanding, and fixed row
    // height.
    treeView_->setRootIsDecorated(false);
    treeView_->setItemsExpandable(false);
    treeView_->setUniformRowHeights(true);
    treeView_->setAllColumnsShowFocus(false);
    treeView_->header()->setStretchLastSection(false);
    treeView_->header()->setSectionsMovable(false);
    treeView_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Header clicks map a section number to the column of the same index. Sections beyond the
    // column list are ignored, as are clicks while the control is quiet.
    QObject::connect(treeView_->header(), &QHeaderView::sectionClicked, Widget(), [this](int s) {
        if (s >= 0 && s < columns_->Count() && !Quiet())
            Guard([&] { ColClick(Column(s)); });
    });
    listView_->setUniformItemSizes(false);
    clickOnMouseUp_ = true;
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    SetBounds(0, 0, 250, 150);
    // These run after both views exist, because each of them reaches into listView_ or treeView_.
    ColumnsChanged();
    ApplyViewStyle();
    ApplySelectionLook();
    SetMultiSelect(false);
    SetRowSelect(false);
    SetColumnClick(true);
}

// Free notifications are withdrawn first so a still-living image list cannot call back into this
// half-destroyed control.
TCustomListView::~TCustomListView() {
    Destroying();
    if (largeImages_)
        largeImages_->RemoveFreeNotification(this);
    if (smallImages_)
        smallImages_->RemoveFreeNotification(this);
    // Nothing may reach the items once they start going.
    selection_->suppress_ = true;
    // Items are dropped before columns, while the model and selection model still exist.
    items_->items_.clear();
    columns_.reset();
}

QStackedWidget* TCustomListView::Container() const {
    return static_cast<QStackedWidget*>(Widget());
}

// Any rows held back are settled before a view is handed out for queries; ShownView returns the
// same view without settling.
QAbstractItemView* TCustomListView::ActiveView() const {
    items_->Settle();
    return ShownView();
}

QAbstractItemView* TCustomListView::ShownView() const {
    if (viewStyle_ == vsReport)
        return treeView_;
    return listView_;
}

QWidget* TCustomListView::FocusWidget() const {
    return ShownView();
}

// Only the first call while rows are held queues a settle on the event loop. Later calls return
// early, so many changes in one pass cost one settle.
void TCustomListView::HoldRows() {
    if (items_->held_)
        return;
    items_->held_ = true;
    QMetaObject::invokeMethod(
        Widget(), [this] { Guard([&] { items_->Settle(); }); }, Qt::QueuedConnection);
}

// While rows are held, any event that paints or takes user input settles them first, so the view
// never draws or acts on stale rows. The event is then passed on unchanged.
bool TCustomListView::WidgetEvent(QObject* watched, QEvent* event) {
    if (items_->held_ && !IsDestroying()) {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::Show:
        case QEvent::FocusIn:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            Guard([&] { items_->Settle(); });
            break;
        default:
            break;
        }
    }
    return TWinControl::WidgetEvent(watched, event);
}

int TCustomListView::ColorRole() const {
    return QPalette::Base;
}

// An item not in the list has row -1 and yields an invalid index.
QModelIndex TCustomListView::IndexOf(const TListItem* item, int column) const {
    int row = items_->IndexOf(item);
    return row < 0 ? QModelIndex() : model_->index(row, column);
}

// The bounds check uses the raw row count, and rows outside it map to no item.
TListItem* TCustomListView::ItemAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= items_->RawCount())
        return nullptr;
    return items_->At(index.row());
}

// Changes to items the list no longer holds are dropped. Otherwise the row is redrawn, OnChange
// fires, and the list may re-sort.
void TCustomListView::ItemChanged(TListItem* item, TItemChange change) {
    int row = items_->Find(item);
    if (row < 0)
        return;
    model_->RowChanged(row);
    Change(item, change);
    SortIfNeeded(change);
}

void TCustomListView::ItemRemoving(TListItem* item) {
    if (!Quiet() && OnDeletion)
        Guard([&] { OnDeletion(this, item); });
}

// Returns while either the columns or the model is absent, as after the destructor has reset the
// columns.
void TCustomListView::ColumnsChanged() {
    if (!columns_ || !model_)
        return;
    model_->SyncColumns(appliedColumns_);
    for (int i = 0; i < columns_->Count(); ++i)
        ApplyColumn(i);
    // Without columns a report shows nothing, as the system list does.
    treeView_->setColumnHidden(0, columns_->Count() == 0);
}

// Indices outside either the column list or the model's columns are skipped. AutoSize columns
// stretch; others take their stored width and stay resizable by the user.
void TCustomListView::ApplyColumn(int index) {
    if (index < 0 || index >= columns_->Count() || index >= model_->columnCount())
        return;
    TListColumn* c = Column(index);
    QHeaderView* h = treeView_->header();
    if (c->autoSize_) {
        h->setSectionResizeMode(index, QHeaderView::Stretch);
    } else {
        h->setSectionResizeMode(index, QHeaderView::Interactive);
        h->resizeSection(index, c->width_);
    }
    emit model_->headerDataChanged(Qt::Horizontal, index, index);
    model_->AllChanged();
}

// Focus follows the change: if the old view had it, the newly shown view takes it.
void TCustomListView::SetViewStyle(TViewStyle v) {
    if (v == viewStyle_)
        return;
    bool hadFocus = ShownView()->hasFocus();
    viewStyle_ = v;
    ApplyViewStyle();
    if (hadFocus)
        ShownView()->setFocus();
}

// Returns until the views exist. Icon cells are as wide as the icon plus 40, at least 76: a
// 32-pixel icon gives 76 and a 48-pixel icon gives 88. Cell height is icon plus two text lines
// plus 12; with a 16-pixel font and 32-pixel icon that is 76.
void TCustomListView::ApplyViewStyle() {
    if (!listView_)
        return;
    Container()->setCurrentWidget(viewStyle_ == vsReport ? static_cast<QWidget*>(treeView_)
                                                         : static_cast<QWidget*>(listView_));
    QFontMetrics fm(Widget()->font());
    // Without an image list, a square of the fallback size is used.
    auto size = [](TImageList* l, int fallback) {
        return l ? QSize(l->Width(), l->Height()) : QSize(fallback, fallback);
    };
    switch (viewStyle_) {
    case vsIcon: {
        listView_->setViewMode(QListView::IconMode);
        listView_->setMovement(QListView::Static);
        // Left arrangement fills column by column; otherwise row by row.
        listView_->setFlow(iconOptions_->Arrangement() == iaLeft ? QListView::TopToBottom
                                                                 : QListView::LeftToRight);
        listView_->setWrapping(true);
        listView_->setWordWrap(iconOptions_->WrapText());
        QSize icon = size(largeImages_, 32);
        listView_->setIconSize(icon);
        int cell = std::max(icon.width() + 40, 76);
        listView_->setGridSize(QSize(cell, icon.height() + 2 * fm.height() + 12));
        listView_->setSpacing(0);
        break;
    }
    case vsSmallIcon:
    case vsList:
        listView_->setViewMode(QListView::ListMode);
        listView_->setMovement(QListView::Static);
        // vsList fills columns top to bottom; vsSmallIcon fills rows left to right.
        listView_->setFlow(viewStyle_ == vsList ? QListView::TopToBottom : QListView::LeftToRight);
        listView_->setWrapping(true);
        listView_->setWordWrap(false);
        listView_->setIconSize(size(smallImages_, 16));
        // An empty size turns the fixed icon grid off, so items take their own size.
        listView_->setGridSize(QSize());
        listView_->setSpacing(2);
        break;
    case vsReport:
        treeView_->setIconSize(size(smallImages_, 16));
        break;
    }
    // Adjust makes the list view lay items out again whenever it is resized.
    listView_->setResizeMode(QListView::Adjust);
    model_->AllChanged(); // large or small images
}

// The arrangement argument is ignored; the list view simply lays its items out again.
void TCustomListView::Arrange(TListArrangement) {
    listView_->doItemsLayout();
}

bool TCustomListView::IsEditing() const {
    return ViewEditing(ShownView());
}

// The scan checks column 0 of each row in order, so the lowest-numbered selected row wins,
// whatever the current item is.
TListItem* TCustomListView::Selected() const {
    for (int r = 0; r < items_->Count(); ++r)
        if (selection_->isSelected(model_->index(r, 0)))
            return items_->Item(r);
    return nullptr;
}

void TCustomListView::SetSelected(TListItem* item) {
    if (!item)
        ClearSelection();
    else
        item->SetSelected(true);
}

TListItem* TCustomListView::ItemFocused() const {
    items_->Settle();
    return ItemAt(selection_->currentIndex());
}

// A null item clears the current index without touching the selection.
void TCustomListView::SetItemFocused(TListItem* item) {
    if (item)
        item->SetFocused(true);
    else
        selection_->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

// Reports the first selected item's index, not the focused one, or -1 when nothing is selected.
int TCustomListView::ItemIndex() const {
    TListItem* s = Selected();
    return s ? s->Index() : -1;
}

// Any index outside the list clears the selection; a valid one both selects and focuses that item.
void TCustomListView::SetItemIndex(int index) {
    if (index < 0 || index >= items_->Count()) {
        ClearSelection();
        return;
    }
    TListItem* item = items_->Item(index);
    item->SetSelected(true);
    item->SetFocused(true);
}

// A row counts as selected when its column-0 cell is, so rows selected across every column count
// once.
int TCustomListView::SelCount() const {
    int n = 0;
    for (int r = 0; r < items_->Count(); ++r)
        if (selection_->isSelected(model_->index(r, 0)))
            ++n;
    return n;
}

void TCustomListView::ClearSelection() {
    selection_->select(QItemSelection(), QItemSelectionModel::Clear);
}

// Does nothing in single-select mode or on an empty list. The range spans every column when
// RowSelect is on, otherwise column 0 only.
void TCustomListView::SelectAll() {
    if (!multiSelect_ || items_->Count() == 0)
        return;
    QItemSelection all(
        model_->index(0, 0),
        model_->index(items_->Count() - 1, rowSelect_ ? model_->columnCount() - 1 : 0));
    selection_->select(all, QItemSelectionModel::Select);
}

// Turning multi-select off with several rows selected keeps only the first selected item.
void TCustomListView::SetMultiSelect(bool v) {
    multiSelect_ = v;
    auto mode = v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    listView_->setSelectionMode(mode);
    treeView_->setSelectionMode(mode);
    if (!v && SelCount() > 1) {
        TListItem* keep = Selected();
        ClearSelection();
        if (keep)
            keep->SetSelected(true);
    }
}

// Each selected row is re-selected across all columns or just column 0. The base class select is
// called directly, bypassing the selection subclass's own select, with suppress_ raised only for
// that call.
void TCustomListView::SetRowSelect(bool v) {
    rowSelect_ = v;
    treeView_->setSelectionBehavior(v ? QAbstractItemView::SelectRows
                                      : QAbstractItemView::SelectItems);
    treeView_->setAllColumnsShowFocus(v);
    // Re-state the selection in the new shape.
    QItemSelection sel;
    for (int r = 0; r < items_->Count(); ++r)
        if (selection_->isSelected(model_->index(r, 0)))
            sel.select(model_->index(r, 0), model_->index(r, v ? model_->columnCount() - 1 : 0));
    selection_->suppress_ = true;
    selection_->QItemSelectionModel::select(sel, QItemSelectionModel::ClearAndSelect);
    selection_->suppress_ = false;
}

// ReadOnly feeds the model's editable flags, so every cell is refreshed.
void TCustomListView::SetReadOnly(bool v) {
    readOnly_ = v;
    model_->AllChanged(); // editable flags
}

void TCustomListView::SetShowColumnHeaders(bool v) {
    showColumnHeaders_ = v;
    treeView_->header()->setVisible(v);
}

void TCustomListView::SetHideSelection(bool v) {
    hideSelection_ = v;
    ApplySelectionLook();
}

// With HideSelection the inactive highlight takes the background and text colours, so selection
// vanishes when unfocused; otherwise unfocused selection shows in button-face grey.
void TCustomListView::ApplySelectionLook() {
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(listView_), static_cast<QAbstractItemView*>(treeView_)}) {
        QPalette pal = view->palette();
        if (hideSelection_) {
            pal.setColor(QPalette::Inactive, QPalette::Highlight,
                         pal.color(QPalette::Inactive, QPalette::Base));
            pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         pal.color(QPalette::Inactive, QPalette::Text));
        } else {
            pal.setColor(QPalette::Inactive, QPalette::Highlight, ColorToQColor(clBtnFace));
            pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         ColorToQColor(clWindowText));
        }
        view->setPalette(pal);
    }
}

void TCustomListView::SetColumnClick(bool v) {
    columnClick_ = v;
    treeView_->header()->setSectionsClickable(v);
    // Clicking a header never highlights that section.
    treeView_->header()->setHighlightSections(false);
}

void TCustomListView::SetGridLines(bool v) {
    gridLines_ = v;
    // Grid lines are drawn as right and bottom cell borders by a style sheet; an empty sheet
    // removes them.
    treeView_->setStyleSheet(v ? "QTreeView::item { border-right: 1px solid #d0d0d0; "
                                 "border-bottom: 1px solid #d0d0d0; }"
                               : QString());
}

void TCustomListView::SetBorderStyle(TBorderStyle v) {
    borderStyle_ = v;
    // Any border style other than bsNone gets the styled frame.
    auto shape = v == bsNone ? QFrame::NoFrame : QFrame::StyledPanel;
    listView_->setFrameShape(shape);
    treeView_->setFrameShape(shape);
}

// Re-registering on the new list lets Notification clear the pointer if that list is freed.
// Assigning the same list again does nothing.
void TCustomListView::SetLargeImages(TImageList* v) {
    if (v == largeImages_)
        return;
    if (largeImages_)
        largeImages_->RemoveFreeNotification(this);
    largeImages_ = v;
    if (v)
        v->FreeNotification(this);
    ApplyViewStyle();
}

void TCustomListView::SetSmallImages(TImageList* v) {
    if (v == smallImages_)
        return;
    if (smallImages_)
        smallImages_->RemoveFreeNotification(this);
    smallImages_ = v;
    if (v)
        v->FreeNotification(this);
    ApplyViewStyle();
}

// When a watched image list is removed, its pointer is dropped. Relayout is skipped while this
// control is itself being destroyed.
void TCustomListView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == largeImages_) {
        largeImages_ = nullptr;
        if (!IsDestroying())
            ApplyViewStyle();
    }
    if (component == smallImages_) {
        smallImages_ = nullptr;
        if (!IsDestroying())
            ApplyViewStyle();
    }
}

// Setting a sort type sorts at once unless the form is loading; Loaded performs that deferred
// sort.
void TCustomListView::SetSortType(TSortType v) {
    sortType_ = v;
    if (v != stNone && !IsLoading())
        SortNow();
}

void TCustomListView::Loaded() {
    TWinControl::Loaded();
    if (sortType_ != stNone)
        SortNow();
}

// OnCompare overrides every built-in rule, and its result starts at 0, meaning equal. Data
// pointers compare by address. stBoth compares captions and falls back to data on a tie; stText
// and stNone compare captions only.
int TCustomListView::CompareItems(TListItem* a, TListItem* b, int data) {
    if (OnCompare) {
        int result = 0;
        OnCompare(this, a, b, data, result);
        return result;
    }
    auto byData = [](TListItem* x, TListItem* y) {
        auto px = reinterpret_cast<std::uintptr_t>(x->Data());
        auto py = reinterpret_cast<std::uintptr_t>(y->Data());
        return px < py ? -1 : px > py ? 1 : 0;
    };
    if (sortType_ == stData)
        return byData(a, b);
    int r = CompareCaptions(a->Caption(), b->Caption());
    if (r == 0 && sortType_ == stBoth)
        r = byData(a, b);
    return r;
}

// Re-entry during a sort and lists of fewer than two items return at once. The stable sort keeps
// equal items in their prior order, and sorting_ is cleared even if a comparer throws.
void TCustomListView::SortWith(const std::function<int(TListItem*, TListItem*)>& cmp) {
    if (sorting_ || items_->Count() < 2)
        return;
    sorting_ = true;
    try {
        model_->Reorder([&] {
            auto& v = items_->items_;
            std::stable_sort(
                v.begin(), v.end(),
                [&](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
                    return cmp(a.get(), b.get()) < 0;
                });
            // Positions from the first item onward have moved, so the items are told from index 0.
            items_->Shifted(0);
        });
    } catch (...) {
        sorting_ = false;
        throw;
    }
    sorting_ = false;
}

// Sorts by the current SortType rules or OnCompare, and always reports success.
bool TCustomListView::AlphaSort() {
    SortWith([this](TListItem* a, TListItem* b) { return CompareItems(a, b, 0); });
    return true;
}

// Without a procedure, the built-in comparison is used and given data.
bool TCustomListView::CustomSort(const TLVCustomSortProc& proc, int data) {
    if (proc)
        SortWith([&](TListItem* a, TListItem* b) { return proc(a, b, data); });
    else
        SortWith([&](TListItem* a, TListItem* b) { return CompareItems(a, b, data); });
    return true;
}

// Sorting waits while items are being updated in bulk or the form is loading.
void TCustomListView::SortNow() {
    if (items_->Updating() || IsLoading())
        return;
    AlphaSort();
}

void TCustomListView::SortIfNeeded(TItemChange change) {
    // sorting_ keeps changes raised by a sort from starting another.
    if (sortType_ == stNone || sorting_)
        return;
    bool byText = sortType_ == stText || sortType_ == stBoth;
    bool byData = sortType_ == stData || sortType_ == stBoth;
    // A handler that compares may look at anything; with OnCompare every change counts.
    if ((change == ctText && byText) || (change == ctImage && byData) || OnCompare)
        SortNow();
}

// The handler may veto by clearing allow. It is not wrapped in Guard, so an exception from it
// leaves this call.
bool TCustomListView::CanChange(TListItem* item, TItemChange change) {
    bool allow = true;
    if (!Quiet() && OnChanging)
        OnChanging(this, item, change, allow);
    return allow;
}

void TCustomListView::Change(TListItem* item, TItemChange change) {
    if (!Quiet() && OnChange)
        Guard([&] { OnChange(this, item, change); });
}

// ReadOnly refuses editing before OnEditing is asked; the handler can only refuse further.
bool TCustomListView::CanEdit(TListItem* item) {
    bool allow = !readOnly_;
    if (allow && !Quiet() && OnEditing)
        OnEditing(this, item, allow);
    return allow;
}

// The handler gets a copy it may rewrite. The item is looked up again afterwards because the
// handler may have removed it.
void TCustomListView::Edit(TListItem* item, const std::string& text) {
    std::string s = text;
    if (!Quiet() && OnEdited)
        OnEdited(this, item, s); // an error keeps the old caption
    if (items_->Find(item) >= 0)
        item->SetCaption(s);
}

// Quiet is not checked here; the header-click handler checks it before calling.
void TCustomListView::ColClick(TListColumn* column) {
    if (OnColumnClick)
        OnColumnClick(this, column);
}

void TCustomListView::DoSelectItem(TListItem* item, bool selected) {
    if (!Quiet() && OnSelectItem)
        Guard([&] { OnSelectItem(this, item, selected); });
}

// Only ranges starting at column 0 count, so with RowSelect a row spanning columns 0 to 3 is
// reported once. Rows 2 to 4 give items 2, 3 and 4. Deselections are announced before selections.
void TCustomListView::SelectionChanged(const QItemSelection& selected,
                                       const QItemSelection& deselected) {
    auto rows = [&](const QItemSelection& s) {
        std::vector<int> v;
        for (const QItemSelectionRange& r : s)
            for (int row = r.top(); row <= r.bottom(); ++row)
                if (r.left() == 0 && row >= 0 && row < items_->RawCount())
                    v.push_back(row);
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    };
    std::vector<TListItem*> off, on;
    for (int r : rows(deselected))
        off.push_back(items_->At(r));
    for (int r : rows(selected))
        on.push_back(items_->At(r));
    for (TListItem* i : off) {
        Change(i, ctState);
        DoSelectItem(i, false);
    }
    for (TListItem* i : on) {
        Change(i, ctState);
        DoSelectItem(i, true);
    }
}

// The point is taken in the control's widget coordinates and mapped into the shown view's viewport
// before hit testing.
TListItem* TCustomListView::GetItemAt(int x, int y) const {
    QAbstractItemView* v = ActiveView();
    QPoint p = v->viewport()->mapFrom(Widget(), QPoint(x, y));
    return ItemAt(v->indexAt(p));
}

// Only the report view has a top item; it is the row under viewport point (1,1), and other styles
// return null.
TListItem* TCustomListView::TopItem() const {
    items_->Settle();
    if (viewStyle_ != vsReport)
        return nullptr;
    return ItemAt(treeView_->indexAt(QPoint(1, 1)));
}

// The direction is ignored: the search always runs forward from the item after start. A start not
// in the list begins at item 0. An empty state set returns the next item.
TListItem* TCustomListView::GetNextItem(TListItem* start, TSearchDirection,
                                        TItemStates states) const {
    int from = start ? items_->IndexOf(start) + 1 : 0;
    for (int r = from; r < items_->Count(); ++r) {
        TListItem* i = items_->Item(r);
        if (states.Contains(isSelected) && !i->Selected())
            continue;
        if (states.Contains(isFocused) && !i->Focused())
            continue;
        return i;
    }
    return nullptr;
}

// The start is clamped to 0..n, and with wrap each item is tried at most once. With five items,
// start 3 and inclusive off, rows 4, 0, 1, 2, 3 are tried; without wrap only row 4. Matching
// ignores case, and partial means prefix.
TListItem* TCustomListView::FindCaption(int startIndex, const std::string& value, bool partial,
                                        bool inclusive, bool wrap) const {
    int n = items_->Count();
    if (n == 0)
        return nullptr;
    int first = std::clamp(startIndex + (inclusive ? 0 : 1), 0, n);
    QString want = Q(value);
    for (int k = 0; k < n; ++k) {
        int r = first + k;
        if (r >= n) {
            if (!wrap)
                break;
            r -= n;
        }
        QString c = Q(items_->Item(r)->Caption());
        if (partial ? c.startsWith(want, Qt::CaseInsensitive)
                    : c.compare(want, Qt::CaseInsensitive) == 0)
            return items_->Item(r);
    }
    return nullptr;
}

// Items match when their Data pointer equals value. Start and wrap behave as in FindCaption, and
// an empty list returns null without looping.
TListItem* TCustomListView::FindData(int startIndex, void* value, bool inclusive, bool wrap) const {
    int n = items_->Count();
    int first = std::clamp(startIndex + (inclusive ? 0 : 1), 0, n);
    for (int k = 0; k < n; ++k) {
        int r = first + k;
        if (r >= n) {
            if (!wrap)
                break;
            r -= n;
        }
        if (items_->Item(r)->Data() == value)
            return items_->Item(r);
    }
    return nullptr;
}
