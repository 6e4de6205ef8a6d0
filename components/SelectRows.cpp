/*
 * Keeps a selection panel's rows in a std::set of owned TRow records whose ordering rule reads the
 * store's own state. While sorted_ is set, rows order by CompareColumns and then by seq; otherwise
 * they order by seq alone. ClickColumn, Sort and KeepInsertionOrder renumber seq so the set stays
 * ordered whenever that state changes. Add inserts a pending row with no list item and drops
 * duplicate captions next to it or in a full pass. Erase queues a shown row's item in doomed_ for
 * TakeDoomed, while ShowPending hands pending rows to the list. NoteWidths keeps per-column
 * histograms of byte lengths, from which WidestBytes reads the widest text.
 */
#include "SelectRows.h"

#include "LibStrs.h"
#include "TextUtil.h"

#include <QString>
#include <algorithm>
#include <iterator>

namespace {
// Shared by every store in the process; it is set only through SetSelectPanelCodePage, so the unit
// cache is dropped along with it.
int g_codePage = CodePageGB;
// Bytes of each UTF-16 unit in g_codePage, -1 until asked; empty until first needed.
std::vector<signed char> g_unitBytes;

// True for an empty text; ASCII texts take the byte-count and upper-casing shortcuts because each
// byte is one character.
bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Non-ASCII texts go through Qt's Unicode upper-casing, whose result may differ in length from the
// input.
std::string UpperText(std::string_view s) {
    if (IsAscii(s)) {
        return AsciiUpperCase(s);
    }
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUpper().toStdString();
}

// A column the row lacks reads as empty, so rows with fewer sub-items compare as if padded with
// empty texts.
std::string_view Column(const std::vector<std::string>& texts, int k) {
    return k < static_cast<int>(texts.size()) ? std::string_view(texts[static_cast<std::size_t>(k)])
                                              : std::string_view();
}
} // namespace

// Lengths cached for the old code page no longer hold. Texts already counted in lengthCounts_ keep
// their old lengths until a removal finds a mismatch and marks the widths stale.
void SetSelectPanelCodePage(int codePage) {
    g_codePage = codePage;
    g_unitBytes.clear();
}

int SelectPanelCodePage() {
    return g_codePage;
}

int InterfaceByteLength(const std::string& text) {
    if (IsAscii(text))
        return static_cast<int>(text.size());
    // The interface code pages are stateless, so a text is as long as its characters
    // together; a character's length is looked up once.
    if (g_unitBytes.empty())
        g_unitBytes.assign(0x10000, -1);
    // Measured per UTF-16 unit; each cache slot holds -1 until that unit has been converted alone
    // once.
    QString q = QString::fromStdString(text);
    const char16_t* units = reinterpret_cast<const char16_t*>(q.utf16());
    const auto n = static_cast<std::size_t>(q.size());
    int bytes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t unit = units[i];
        if (unit < 0x80) {
            ++bytes;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < n &&
                   QChar::isLowSurrogate(units[i + 1])) {
            // A surrogate pair is converted as one character and never cached, since the cache has
            // one slot per single unit; a lone surrogate falls to the cached branch.
            bytes += static_cast<int>(WideToCodePage({units + i, 2}, g_codePage).size());
            ++i;
        } else {
            // Example: a CJK unit seen for the first time converts to two bytes in 936 and stores
            // 2; later occurrences add 2 without converting.
            signed char& known = g_unitBytes[unit];
            if (known < 0)
                known = static_cast<signed char>(WideToCodePage({units + i, 1}, g_codePage).size());
            bytes += known;
        }
    }
    return bytes;
}

// ---- Order --------------------------------------------------------------------------------

bool TSelectRows::TOrder::Before(const std::vector<std::string>& a, std::uint64_t aSeq,
                                 const std::vector<std::string>& b, std::uint64_t bSeq) const {
    // sorted_ is read at every comparison, so the set's order follows the store's state; anything
    // that flips it or the sort column first makes seq alone agree with the present order.
    if (rows->sorted_) {
        int r = rows->Compare(a, b);
        if (r != 0)
            return r < 0;
    }
    // Equal rows, or all rows while unsorted, order by seq, which is unique among stored rows, so
    // no two rows tie.
    return aSeq < bSeq;
}

// A probe sorts after every row it ties with.
constexpr std::uint64_t kProbeSeq = ~std::uint64_t(0);

bool TSelectRows::TOrder::operator()(const std::unique_ptr<TRow>& a,
                                     const std::unique_ptr<TRow>& b) const {
    return Before(a->texts, a->seq, b->texts, b->seq);
}

// The probe's seq is the largest possible, so upper_bound places it after every row that compares
// equal to its texts; while unsorted, it places it at the end.
bool TSelectRows::TOrder::operator()(const TProbe& a, const std::unique_ptr<TRow>& b) const {
    return Before(*a.texts, kProbeSeq, b->texts, b->seq);
}

bool TSelectRows::TOrder::operator()(const std::unique_ptr<TRow>& a, const TProbe& b) const {
    return Before(a->texts, a->seq, *b.texts, kProbeSeq);
}

// The comparator holds a pointer to this store, which is why the store cannot be copied.
TSelectRows::TSelectRows() : rows_(TOrder{this}) {}

int TSelectRows::CompareNoCase(std::string_view a, std::string_view b) {
    // Up to the first non-ASCII byte both texts are the same characters in both encodings,
    // and Qt folds ASCII letters to lower case: a difference found there decides.
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if ((ca | cb) & 0x80) {
            QString qa = QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
            QString qb = QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
            int r = QString::compare(qa, qb, Qt::CaseInsensitive);
            // Once a non-ASCII byte appears, Qt compares the whole texts, prefix included, and the
            // result is reduced to -1, 0 or 1.
            return r < 0 ? -1 : r > 0 ? 1 : 0;
        }
        if (ca != cb) {
            ca = static_cast<unsigned char>(AsciiToLower(static_cast<char>(ca)));
            cb = static_cast<unsigned char>(AsciiToLower(static_cast<char>(cb)));
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
    }
    // The texts are equal up to the shorter length, so the shorter one comes first, e.g. "ab"
    // before "ABC".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int TSelectRows::Compare(const std::vector<std::string>& a,
                         const std::vector<std::string>& b) const {
    return CompareColumns([&a](int k) { return Column(a, k); },
                          [&b](int k) { return Column(b, k); });
}

void TSelectRows::ClickColumn(int column) {
    KeepInsertionOrder(); // the stored order must not depend on the column while it changes
    // Example: with column 0 ascending, a click on column 2 gives column 2 ascending, and a second
    // click on column 2 gives column 2 descending.
    if (column == sortColumn_) {
        sortAscending_ = !sortAscending_;
    } else {
        sortColumn_ = column;
        sortAscending_ = true;
    }
}

void TSelectRows::SetDuplicates(TCheckDuplicate v) {
    // Case-insensitive rows are free of exact duplicates too; the other way round they
    // need not be.
    if (v != duplicates_ && !(duplicates_ == cd_CaseInsensitive && v == cd_CheckCase))
        deduplicated_ = false;
    // Switching to cd_None also clears deduplicated_, since Add then keeps duplicates.
    duplicates_ = v;
}

bool TSelectRows::SameCaption(const std::string& a, const std::string& b) const {
    if (duplicates_ != cd_CaseInsensitive)
        return a == b;
    // Upper-casing keeps the length of ASCII texts, so different sizes already mean different
    // captions; non-ASCII texts can change length when upper-cased.
    if (a.size() != b.size() && IsAscii(a) && IsAscii(b))
        return false;
    return UpperText(a) == UpperText(b);
}

// ---- Rows ---------------------------------------------------------------------------------

void TSelectRows::WidenSubItems(int subItems) {
    subItemCount_ = std::max(subItemCount_, subItems);
}

TSelectRows::TPos TSelectRows::Insert(std::vector<std::string>&& texts, bool sorted) {
    // A sorted placement is only used while sorted_ is set, which Add ensures. The new seq is the
    // largest so far, so it agrees with a place after equal rows or at the end.
    TPos place = sorted ? rows_.upper_bound(TProbe{&texts}) : rows_.end();
    auto row = std::make_unique<TRow>();
    row->texts = std::move(texts);
    row->seq = ++nextSeq_;
    TPos pos = rows_.emplace_hint(place, std::move(row));
    // The new row has no item, so it counts as pending until ShowPending gives it one.
    ++pending_;
    NoteWidths((*pos)->texts, +1);
    return pos;
}

void TSelectRows::Erase(TPos pos) {
    const TRow& row = **pos;
    NoteWidths(row.texts, -1);
    // A shown row's item is kept for the panel to remove from the list; a pending row only lowers
    // the pending count.
    if (row.item)
        doomed_.push_back(row.item);
    else
        --pending_;
    // The row is read before this erase, because the erase destroys it.
    rows_.erase(pos);
}

bool TSelectRows::Same(TPos a, TPos b) const {
    return SameCaption((*a)->texts[0], (*b)->texts[0]);
}

void TSelectRows::RemoveAround(TPos pos) {
    // The rows around pos hold no adjacent duplicates, so at most one neighbour can match
    // it; the bottom-up pass of the rule deletes the lower row of the matching pair.
    TPos next = std::next(pos);
    if (next != rows_.end() && Same(next, pos)) {
        Erase(next);
        return;
    }
    if (pos != rows_.begin() && Same(pos, std::prev(pos)))
        Erase(pos);
}

void TSelectRows::RemoveDuplicates() {
    if (duplicates_ == cd_None)
        return;
    if (!rows_.empty()) {
        // Walking upward handles runs. Under cd_CaseInsensitive, with captions A, a, A, the last
        // is erased against the middle, then the middle against the first, leaving one row.
        for (TPos it = std::prev(rows_.end()); it != rows_.begin();) {
            // above is taken before it may be erased; erasing from a set leaves iterators to other
            // rows valid.
            TPos above = std::prev(it);
            if (Same(it, above))
                Erase(it);
            it = above;
        }
    }
    deduplicated_ = true;
}

void TSelectRows::Add(std::vector<std::string> texts, bool keepSorted) {
    // The insertion mode decides the set's order, so it is switched before the row goes in.
    if (keepSorted && !sorted_)
        Sort();
    if (!keepSorted && sorted_)
        KeepInsertionOrder();
    TPos pos = Insert(std::move(texts), keepSorted);
    // With cd_None duplicates stay, so the flag can no longer be promised. With rows already
    // deduplicated, only the new row's neighbours can form a pair; otherwise a full pass runs.
    if (duplicates_ == cd_None)
        deduplicated_ = false;
    else if (deduplicated_)
        RemoveAround(pos);
    else
        RemoveDuplicates();
}

void TSelectRows::Sort() {
    std::vector<TRows::node_type> nodes;
    nodes.reserve(rows_.size());
    // Extracting nodes moves rows out without copying them, so the ordering rule can change while
    // the set is empty.
    while (!rows_.empty())
        nodes.push_back(rows_.extract(rows_.begin()));
    std::stable_sort(nodes.begin(), nodes.end(), [this](const auto& a, const auto& b) {
        return Compare(a.value()->texts, b.value()->texts) < 0;
    });
    // Numbered in their new order, the rows are ordered by comparison and number alike.
    sorted_ = true;
    // Sorting can bring equal captions next to each other, so deduplication must run again.
    deduplicated_ = false;
    nextSeq_ = 0;
    for (auto& node : nodes) {
        node.value()->seq = ++nextSeq_;
        // Each row goes at the end with a larger seq in nondecreasing comparison order, so the end
        // hint always fits.
        rows_.insert(rows_.end(), std::move(node));
    }
}

void TSelectRows::KeepInsertionOrder() {
    // Numbering the rows in their present order keeps the set ordered once seq alone counts.
    std::uint64_t seq = 0;
    for (auto& row : rows_)
        row->seq = ++seq;
    nextSeq_ = seq;
    sorted_ = false;
}

void TSelectRows::Reset() {
    rows_.clear();
    doomed_.clear();
    pending_ = 0;
    // The rows appended afterwards through AppendShown come in an order not known to match the
    // comparison.
    sorted_ = false;
    deduplicated_ = false;
    subItemCount_ = 0;
    lengthCounts_.clear();
    widthsStale_ = false;
}

void TSelectRows::Clear() {
    Reset();
    // An empty set is trivially sorted and free of duplicates.
    sorted_ = true;
    deduplicated_ = true;
}

void TSelectRows::AppendShown(TListItem* item, std::vector<std::string> texts) {
    auto row = std::make_unique<TRow>();
    row->texts = std::move(texts);
    row->item = item;
    row->seq = ++nextSeq_;
    // The texts other than the caption are the row's sub-items; SubItemCount only grows.
    subItemCount_ = std::max(subItemCount_, static_cast<int>(row->texts.size()) - 1);
    NoteWidths(row->texts, +1);
    // Appended at the end with the largest seq, which matches the set's order while sorted_ is
    // unset.
    rows_.emplace_hint(rows_.end(), std::move(row));
}

std::vector<TListItem*> TSelectRows::TakeDoomed() {
    std::vector<TListItem*> doomed;
    // Swapping hands the items over and leaves doomed_ empty, so HasChanges then depends on
    // pending rows alone.
    doomed.swap(doomed_);
    return doomed;
}

// ---- Column widths ------------------------------------------------------------------------

void TSelectRows::NoteWidths(const std::vector<std::string>& texts, int delta) {
    // Columns beyond any seen so far get an empty histogram; histograms never shrink.
    if (lengthCounts_.size() < texts.size())
        lengthCounts_.resize(texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // Empty texts never decide a width.
        auto len = static_cast<std::size_t>(InterfaceByteLength(texts[k]));
        if (len == 0)
            continue;
        auto& counts = lengthCounts_[k];
        if (delta > 0) {
            if (counts.size() <= len)
                counts.resize(len + 1, 0);
            ++counts[len];
        } else if (len < counts.size() && counts[len] > 0) {
            --counts[len];
        } else {
            // A removed length that was never counted, as when the code page changed after the row
            // was added, leaves the histogram untrustworthy, so WidestBytes rebuilds it.
            widthsStale_ = true;
        }
    }
}

void TSelectRows::RecountWidths() {
    widthsStale_ = false;
    lengthCounts_.clear();
    for (const auto& row : rows_)
        NoteWidths(row->texts, +1);
}

int TSelectRows::WidestBytes(int column) {
    if (widthsStale_)
        RecountWidths();
    if (column < 0 || column >= static_cast<int>(lengthCounts_.size()))
        return 0;
    const auto& counts = lengthCounts_[static_cast<std::size_t>(column)];
    // Scans down from the largest length ever counted to the first one still held. For example,
    // lengths 3 and 5 with the 5 removed give 3. Index 0 is never reached, since empty texts are
    // not counted.
    for (auto len = counts.size(); len-- > 1;)
        if (counts[len] > 0)
            return static_cast<int>(len);
    return 0;
}
