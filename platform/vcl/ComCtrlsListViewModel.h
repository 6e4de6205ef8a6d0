// Internal: the list view's model, selection model and views, shared by the files of the
// list view. Not part of the ComCtrls.h interface.
#pragma once

#include "ComCtrls.h"
#include "ComCtrlsShared.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QTreeView>
#include <algorithm>

// =======================================================================================
// List view: model, selection and views

class TListViewModel : public QAbstractTableModel {
public:
    // Keeps a back-pointer to the list view and reads its items, columns and style on every query,
    // so the model holds no row data of its own.
    explicit TListViewModel(TCustomListView* lv) : lv_(lv) {}

    // Uses RawCount rather than Count so a view asking for rows does not trigger the hand-over of
    // held rows from inside its own call. Any valid parent has no rows, which keeps the model a
    // flat table.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : lv_->items_->RawCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        // At least one column, so the icon, small-icon and list styles still show captions when
        // the columns collection is empty: zero columns gives one model column.
        return parent.isValid() ? 0 : std::max(1, lv_->columns_->Count());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        TListItem* item = lv_->ItemAt(index);
        if (!item)
            return {};
        int col = index.column();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // Column 0 shows the caption and column k shows sub-item k-1. For example, column 3 of
            // an item with two sub-items gets an empty string.
            if (col == 0)
                return Q(item->caption_);
            if (col - 1 < item->subItems_->Count())
                return Q(item->subItems_->Get(col - 1));
            return QString();
        case Qt::DecorationRole:
            // Only the first column carries an image: the large images in the icon style, and the
            // small images in every other style.
            if (col == 0)
                return ImageIcon(lv_->viewStyle_ == vsIcon ? lv_->largeImages_ : lv_->smallImages_,
                                 item->imageIndex_);
            return {};
        case Qt::TextAlignmentRole:
            // In the report style a column's own alignment applies. The icon style centres the
            // text under the icon, and the other styles leave alignment to the view.
            if (lv_->viewStyle_ == vsReport && col < lv_->columns_->Count())
                return static_cast<int>(QtAlignment(lv_->Column(col)->Alignment()));
            if (lv_->viewStyle_ == vsIcon)
                return static_cast<int>(Qt::AlignHCenter | Qt::AlignTop);
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        // Only horizontal sections backed by a real column have a header. The single fallback
        // column of an empty collection stays blank.
        if (o != Qt::Horizontal || section >= lv_->columns_->Count())
            return {};
        if (role == Qt::DisplayRole)
            return Q(lv_->Column(section)->Caption());
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>(QtAlignment(lv_->Column(section)->Alignment()));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        // Only the caption column can be edited in place, and only while the view is not
        // read-only.
        if (index.column() == 0 && !lv_->readOnly_)
            f |= Qt::ItemIsEditable;
        return f;
    }
    // The in-place editor finished: the list view decides what the caption becomes.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        // Edit receives the editor's text and settles the caption. This returns true once the text
        // has been handed over, whatever caption Edit keeps.
        TListItem* item = lv_->ItemAt(index);
        if (!item || role != Qt::EditRole || index.column() != 0)
            return false;
        lv_->Guard([&] { lv_->Edit(item, S(value.toString())); });
        return true;
    }

    // Announces rows row through row+count-1, so count must be at least 1.
    void BeginInsert(int row, int count = 1) { beginInsertRows({}, row, row + count - 1); }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(int row) { beginRemoveRows({}, row, row); }
    void EndRemove() { endRemoveRows(); }
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }
    void AllChanged() {
        // Skipped when there are no rows, since index(-1, …) would not be a valid range.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
    // Keeps the column count in step with the columns collection.
    void SyncColumns(int& applied) {
        // applied holds the column count the views were last told of. For example, applied 3 with
        // want 1 removes columns 1..2. Headers and all cells are refreshed even when the count is
        // unchanged, since captions or alignments may differ.
        int want = columnCount();
        if (want > applied) {
            beginInsertColumns({}, applied, want - 1);
            applied = want;
            endInsertColumns();
        } else if (want < applied) {
            beginRemoveColumns({}, want, applied - 1);
            applied = want;
            endRemoveColumns();
        }
        emit headerDataChanged(Qt::Horizontal, 0, want - 1);
        AllChanged();
    }
    // Sorting moves rows without a reset. Each persistent index (selection, current item, open
    // editor) is recorded by its item, sort runs, and the index is remapped to that item's new row
    // in the same column.
    void Reorder(const std::function<void()>& sort) {
        emit layoutAboutToBeChanged();
        QModelIndexList before = persistentIndexList();
        std::vector<TListItem*> held;
        held.reserve(static_cast<size_t>(before.size()));
        for (const QModelIndex& i : before)
            held.push_back(lv_->ItemAt(i));
        sort();
        QModelIndexList after;
        for (qsizetype k = 0; k < before.size(); ++k) {
            TListItem* it = held[static_cast<size_t>(k)];
            // Find rather than IndexOf, so no held rows are handed over mid-layout. A row that is
            // no longer found maps to an invalid index.
            int row = it ? lv_->items_->Find(it) : -1;
            after << (row >= 0 ? index(row, before[k].column()) : QModelIndex());
        }
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }

private:
    TCustomListView* lv_;
};

// Selection by rows. Changes pass OnChanging (ctState) row by row; a refused row keeps its
// state. The events for what really changed follow, deselections first.
class TListViewSelection : public QItemSelectionModel {
public:
    TListViewSelection(TListViewModel* model, TCustomListView* lv)
        : QItemSelectionModel(model), lv_(lv) {
        // Selection changes made by the base class on its own reach the list view. Those made
        // inside select, or while suppress_ is set, do not pass through here.
        connect(this, &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& sel, const QItemSelection& desel) {
                    if (!inSelect_ && !suppress_)
                        lv_->SelectionChanged(sel, desel);
                });
    }
    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, SelectionFlags command) override {
        // Calls made during our own select, including the corrections below, go straight to the
        // base class.
        if (inSelect_) {
            QItemSelectionModel::select(selection, command);
            return;
        }
        // Without row select only column 0 is selected. The Rows flag is dropped so the base class
        // does not widen ranges back to the full row.
        QItemSelection sel = lv_->rowSelect_ ? selection : FirstColumn(selection);
        if (!lv_->rowSelect_)
            command &= ~QItemSelectionModel::Rows;
        // Per-row selected flags before and after the base change. Every check and event below is
        // computed from their difference.
        std::vector<char> before = Rows();
        inSelect_ = true;
        QItemSelectionModel::select(sel, command);
        std::vector<char> after = Rows();
        // Deselections are asked first, as they happen first. A single-select list keeps
        // its one selected row: one refusal refuses the whole change.
        std::vector<size_t> refused;
        // Pass 0 asks about rows that were selected (deselections), pass 1 about rows that became
        // selected. Unchanged rows are never asked.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t r = 0; r < after.size(); ++r) {
                if (after[r] == before[r] || bool(before[r]) != (pass == 0))
                    continue;
                bool allowed = true;
                lv_->Guard([&] { allowed = lv_->CanChange(lv_->items_->At(int(r)), ctState); });
                if (!allowed)
                    refused.push_back(r);
            }
        // Example: single-select, row 0 selected, the user clicks row 2. If either row is refused,
        // both rows are put back, so row 0 stays selected and no event follows.
        if (!refused.empty() && !lv_->multiSelect_) {
            refused.clear();
            for (size_t r = 0; r < after.size(); ++r)
                if (after[r] != before[r])
                    refused.push_back(r);
        }
        QItemSelection reselect, undo;
        for (size_t r : refused) {
            // A refused row returns to its earlier state, across the full row when row select is
            // on.
            QItemSelection& target = before[r] ? reselect : undo;
            target.select(model()->index(int(r), 0), model()->index(int(r), LastColumn()));
            after[r] = before[r];
        }
        if (!reselect.isEmpty())
            QItemSelectionModel::select(reselect, Select);
        if (!undo.isEmpty())
            QItemSelectionModel::select(undo, Deselect);
        // Cleared only after the corrections, so their selectionChanged signals were ignored by
        // the connected handler.
        inSelect_ = false;
        QItemSelection on, off;
        // One column-0 range per row whose state really changed. An all-refused change raises no
        // event.
        for (size_t r = 0; r < after.size(); ++r) {
            if (after[r] == before[r])
                continue;
            (after[r] ? on : off).select(model()->index(int(r), 0), model()->index(int(r), 0));
        }
        if (!on.isEmpty() || !off.isEmpty())
            lv_->SelectionChanged(on, off);
    }
    // Rows going away are not deselected by anyone: no events for them.
    bool suppress_ = false;

private:
    // One flag per model row, set where a selection range covers column 0. Row-select ranges also
    // start at column 0, so both modes count the same way.
    std::vector<char> Rows() const {
        std::vector<char> v(static_cast<size_t>(model()->rowCount()), 0);
        for (const QItemSelectionRange& r : selection())
            for (int row = r.top(); row <= r.bottom(); ++row)
                if (r.left() == 0 && row >= 0 && row < int(v.size()))
                    v[size_t(row)] = 1;
        return v;
    }
    int LastColumn() const { return lv_->rowSelect_ ? model()->columnCount() - 1 : 0; }
    // Narrows every range to column 0 and keeps its rows.
    QItemSelection FirstColumn(const QItemSelection& s) const {
        QItemSelection out;
        for (const QItemSelectionRange& r : s)
            out.select(model()->index(r.top(), 0), model()->index(r.bottom(), 0));
        return out;
    }
    TCustomListView* lv_;
    bool inSelect_ = false;
};

// The editing hooks both views share: OnEditing before an editor opens, access to the
// protected editing state.
template <class Base> class TListViewViewT : public Base {
public:
    explicit TListViewViewT(TCustomListView* lv) : lv_(lv) {}
    bool Editing() const { return this->state() == QAbstractItemView::EditingState; }
    // editIndex_ is persistent, so it still finds the editor after a sort has moved its row. The
    // edit is reverted, not committed.
    void CancelEditing() {
        if (!Editing())
            return;
        if (QWidget* ed = this->indexWidget(editIndex_))
            this->closeEditor(ed, QAbstractItemDelegate::RevertModelCache);
    }

protected:
    bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger,
              QEvent* event) override {
        // Asks CanEdit only when this call would open an editor: a valid editable index, no editor
        // already open, and an enabled trigger other than SelectedClicked.
        bool opens =
            index.isValid() && !Editing() && (index.flags() & Qt::ItemIsEditable) &&
            trigger != QAbstractItemView::SelectedClicked &&
            (trigger == QAbstractItemView::AllEditTriggers || (trigger & this->editTriggers()));
        if (opens) {
            bool allow = true;
            lv_->Guard([&] { allow = lv_->CanEdit(lv_->ItemAt(index)); });
            if (!allow)
                return false;
            // Remembered so CancelEditing can find the editor later.
            editIndex_ = index;
        }
        return Base::edit(index, trigger, event);
    }

private:
    TCustomListView* lv_;
    QPersistentModelIndex editIndex_;
};

// Shown for the icon, small-icon and list styles.
class TListViewIconView : public TListViewViewT<QListView> {
public:
    using TListViewViewT::TListViewViewT;
};
// Shown for the report style, with a header.
class TListViewReportView : public TListViewViewT<QTreeView> {
public:
    using TListViewViewT::TListViewViewT;
};
