// The list rules of the selection panel applied in full after every change: append, pad,
// sort the whole list, delete from the bottom up each row whose caption equals the one
// above it. The incremental row store and the panel are checked against it.
#pragma once

#include "SelectRows.h"

#include <QString>
#include <algorithm>
#include <string>
#include <vector>

// Public fields let a test erase from rows directly to mirror a deletion made in the panel.
class TListRules {
public:
    std::vector<std::vector<std::string>> rows;
    int subItems = 0;
    int sortColumn = 0;
    bool ascending = true;
    bool sorted = false;
    TCheckDuplicate duplicates = cd_None;

    // Every row, not only the new one, is padded to the widest row so far: adding {"a"} then
    // {"b","x","y"} makes subItems 2 and the first row {"a","",""}. Sorting comes before deduping
    // because deduping only compares neighbours.
    void Add(std::vector<std::string> texts) {
        subItems = std::max(subItems, static_cast<int>(texts.size()) - 1);
        rows.push_back(std::move(texts));
        for (auto& row : rows)
            row.resize(static_cast<size_t>(subItems) + 1);
        if (sorted)
            Sort();
        if (duplicates != cd_None)
            Dedupe();
    }
    // Clicking the sort column again flips the order, while another column starts ascending. The
    // list is sorted even when sorted is off.
    void Click(int column) {
        ascending = column == sortColumn ? !ascending : true;
        sortColumn = column;
        Sort();
    }
    // Sorts only when sorting goes from off to on.
    void SetSorted(bool v) {
        if (v && !sorted) {
            sorted = true;
            Sort();
        }
        sorted = v;
    }
    // Any duplicate check other than none turns sorting on first.
    void SetDuplicates(TCheckDuplicate v) {
        duplicates = v;
        if (v == cd_None)
            return;
        SetSorted(true);
        Dedupe();
    }
    // subItems returns to 0, so padding after a clear follows only the rows added since. The sort
    // and duplicate settings stay.
    void Clear() {
        rows.clear();
        subItems = 0;
    }
    std::vector<std::string> Joined() const {
        std::vector<std::string> out;
        for (const auto& row : rows) {
            std::string s = row[0];
            for (size_t k = 1; k < row.size(); ++k)
                s += "|" + row[k];
            out.push_back(s);
        }
        return out;
    }
    int WidestBytes(int column) const {
        int widest = 0;
        for (const auto& row : rows)
            widest = std::max(widest, InterfaceByteLength(Cell(row, column)));
        return widest;
    }

private:
    static std::string Cell(const std::vector<std::string>& row, int k) {
        return k < static_cast<int>(row.size()) ? row[static_cast<size_t>(k)] : std::string();
    }
    static int NoCase(const std::string& a, const std::string& b) {
        int r = QString::compare(QString::fromStdString(a), QString::fromStdString(b),
                                 Qt::CaseInsensitive);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    // Ties fall back to the caption, then to the second column, each compared without case, and
    // descending just negates the result. Every row has at least one cell, so a[0] needs no Cell.
    int Compare(const std::vector<std::string>& a, const std::vector<std::string>& b) const {
        int r = NoCase(Cell(a, sortColumn), Cell(b, sortColumn));
        if (r == 0 && sortColumn != 0)
            r = NoCase(a[0], b[0]);
        if (r == 0 && sortColumn != 1)
            r = NoCase(Cell(a, 1), Cell(b, 1));
        return ascending ? r : -r;
    }
    void Sort() {
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const auto& a, const auto& b) { return Compare(a, b) < 0; });
    }
    bool Same(const std::string& a, const std::string& b) const {
        if (duplicates == cd_CheckCase)
            return a == b;
        return QString::fromStdString(a).toUpper() == QString::fromStdString(b).toUpper();
    }
    // Walking from the bottom, erasing row k leaves row k-1 to be compared with row k-2 next. Only
    // neighbouring captions are compared, so when the list is sorted by another column, two equal
    // captions that are apart both stay.
    void Dedupe() {
        for (size_t k = rows.size(); k-- > 1;)
            if (Same(rows[k][0], rows[k - 1][0]))
                rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(k));
    }
};
