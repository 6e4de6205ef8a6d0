// TSelectRows: the rows of a selection panel's list as the panel keeps them, without any
// widget. Rows stay in list order, sorted by a column when asked, and free of adjacent
// duplicate captions by the panel's duplicate rule; a per-column count of text lengths keeps
// the widest text known for sizing the columns.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

enum TCheckDuplicate { cd_None, cd_CheckCase, cd_CaseInsensitive };

// The list view's item that shows a row. The store only carries it for the panel.
class TListItem;

// The code page whose byte lengths size the list's columns ("936", "950" or "437").
void SetSelectPanelCodePage(int codePage);
int SelectPanelCodePage();
// Length of text in bytes of that code page (a CJK character counts two in 936 and 950).
int InterfaceByteLength(const std::string& text);

class TSelectRows {
public:
    struct TRow {
        std::vector<std::string> texts; // caption, then sub-items; missing ones read as empty
        std::uint64_t seq = 0;          // arrival order among rows that compare equal
        TListItem* item = nullptr;      // null while the row is pending (not shown yet)
    };

private:
    // A row looked up by its texts: after every stored row it does not sort before.
    struct TProbe {
        const std::vector<std::string>* texts;
    };
    struct TOrder {
        const TSelectRows* rows;
        using is_transparent = void;
        bool Before(const std::vector<std::string>& a, std::uint64_t aSeq,
                    const std::vector<std::string>& b, std::uint64_t bSeq) const;
        bool operator()(const std::unique_ptr<TRow>& a, const std::unique_ptr<TRow>& b) const;
        bool operator()(const TProbe& a, const std::unique_ptr<TRow>& b) const;
        bool operator()(const std::unique_ptr<TRow>& a, const TProbe& b) const;
    };

public:
    using TRows = std::set<std::unique_ptr<TRow>, TOrder>;
    using TPos = TRows::iterator;

    TSelectRows();
    TSelectRows(const TSelectRows&) = delete;
    TSelectRows& operator=(const TSelectRows&) = delete;

    // ---- Comparison and duplicates ----
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }
    // A click on a column header: that column ascending, or the other direction when it
    // already was the sort column. The rows keep their places until the next Sort.
    void ClickColumn(int column);
    // Compares two rows given as column readers (k -> text of column k, "" when missing):
    // the sort column without regard to case, then the captions, then column 1.
    template <class A, class B> int CompareColumns(A a, B b) const;
    int Compare(const std::vector<std::string>& a, const std::vector<std::string>& b) const;
    // Case-insensitive comparison in the user's sense of letters (ASCII fast path).
    static int CompareNoCase(std::string_view a, std::string_view b);

    TCheckDuplicate Duplicates() const { return duplicates_; }
    void SetDuplicates(TCheckDuplicate v);
    bool SameCaption(const std::string& a, const std::string& b) const;

    // ---- Rows ----
    const TRows& Rows() const { return rows_; }
    int Count() const { return static_cast<int>(rows_.size()); }
    // The rows are in the order of the comparison (else in arrival order).
    bool Sorted() const { return sorted_; }
    // No row has a duplicate caption right above it.
    bool Deduplicated() const { return deduplicated_; }
    // The number of sub-items every shown row has been padded to.
    int SubItemCount() const { return subItemCount_; }
    void WidenSubItems(int subItems);

    // Adds one pending row by the list rule: with keepSorted the rows are sorted first when
    // they are not, and the row goes after the rows that sort equal to it (what a stable
    // sort of the appended row gives); without, it goes last. Then duplicates go.
    void Add(std::vector<std::string> texts, bool keepSorted);
    // Sorts all rows by the comparison, rows that compare equal keeping their order.
    void Sort();
    // From the last row up to the second, a row whose caption equals the one above it goes
    // (nothing with cd_None).
    void RemoveDuplicates();
    // Forgets the sort order: the rows as they stand are the arrival order from now on.
    void KeepInsertionOrder();

    // No rows: sorted and free of duplicates.
    void Clear();
    // Starts over from a list whose rows are taken as they are (order unknown).
    void Reset();
    void AppendShown(TListItem* item, std::vector<std::string> texts);

    // ---- Hand-over to the list ----
    int Pending() const { return pending_; }
    // Shown rows removed since the last hand-over: their items must leave the list.
    bool HasChanges() const { return pending_ > 0 || !doomed_.empty(); }
    std::vector<TListItem*> TakeDoomed();
    // Calls show(row, place) for every pending row in list order, place being the number of
    // rows before it that were already shown; the row is shown with the item returned.
    template <class F> void ShowPending(F show);

    // ---- Column widths ----
    // Length in interface bytes of the longest text of the column among all rows.
    int WidestBytes(int column);

private:
    TPos Insert(std::vector<std::string>&& texts, bool sorted);
    void Erase(TPos pos);
    bool Same(TPos a, TPos b) const;
    void RemoveAround(TPos pos);
    void NoteWidths(const std::vector<std::string>& texts, int delta);
    void RecountWidths();

    TRows rows_;
    std::uint64_t nextSeq_ = 0;
    int pending_ = 0;
    std::vector<TListItem*> doomed_;
    bool sorted_ = true;
    bool deduplicated_ = true;
    int subItemCount_ = 0;
    int sortColumn_ = 0;
    bool sortAscending_ = true;
    TCheckDuplicate duplicates_ = cd_None;
    // Per text index, how many texts have each length in interface bytes: the widest text
    // stays known when rows go one at a time.
    std::vector<std::vector<int>> lengthCounts_;
    bool widthsStale_ = false;
};

template <class A, class B> int TSelectRows::CompareColumns(A a, B b) const {
    int r = CompareNoCase(a(sortColumn_), b(sortColumn_));
    if (r == 0 && sortColumn_ != 0)
        r = CompareNoCase(a(0), b(0));
    if (r == 0 && sortColumn_ != 1)
        r = CompareNoCase(a(1), b(1));
    return sortAscending_ ? r : -r;
}

template <class F> void TSelectRows::ShowPending(F show) {
    if (pending_ == 0)
        return;
    int place = 0;
    for (const auto& row : rows_) {
        if (row->item) {
            ++place;
            continue;
        }
        row->item = show(static_cast<const TRow&>(*row), place);
    }
    pending_ = 0;
}
