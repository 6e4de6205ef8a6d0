// The selection panel's rules without widgets: the row store against the full list rules,
// the saved-value text, and the ordering of a range.
#include "Classes.h"
#include "SelectRangeOrder.h"
#include "SelectRows.h"
#include "SelectSavedValue.h"
#include "locale_scope.h"
#include "select_list_rules.h"

#include <gtest/gtest.h>
#include <random>

namespace {
// The store's rows as the list shows them: sub-items padded, "|" between the texts.
std::vector<std::string> Joined(const TSelectRows& store) {
    std::vector<std::string> out;
    for (const auto& row : store.Rows()) {
        std::string s = row->texts[0];
        for (int k = 1; k <= store.SubItemCount(); ++k)
            s += "|" + (k < static_cast<int>(row->texts.size()) ? row->texts[k] : std::string());
        out.push_back(s);
    }
    return out;
}

// Stand-ins for the list items a panel gives its shown rows; never looked into.
TListItem* FakeItem(std::uintptr_t n) {
    return reinterpret_cast<TListItem*>(n * 16);
}
} // namespace

// ---- Row store ----------------------------------------------------------------------------

// Rows added one by one with sorting, header clicks, duplicate settings and clearing mixed
// in give what the full rules give, and the widest text of every column follows the rows
// that stay.
TEST(SelectRows, FollowsTheFullRulesThroughAnyMixOfChanges) {
    const char* pool[] = {"a", "A", "b", "B", "c", "é", "É", "中", "", "ab"};
    for (unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        TSelectRows store;
        TListRules rules;
        bool sorted = false;
        for (int step = 0; step < 1500; ++step) {
            int op = pick(100);
            if (op < 70) {
                std::vector<std::string> texts;
                for (int k = 0, n = 1 + pick(3); k < n; ++k)
                    texts.push_back(pool[pick(10)]);
                store.WidenSubItems(static_cast<int>(texts.size()) - 1);
                store.Add(texts, sorted);
                rules.Add(texts);
            } else if (op < 80) {
                int column = pick(3);
                store.ClickColumn(column);
                store.Sort();
                rules.Click(column);
            } else if (op < 88) {
                auto v = static_cast<TCheckDuplicate>(pick(3));
                store.SetDuplicates(v);
                if (v != cd_None) {
                    if (!sorted)
                        store.Sort();
                    sorted = true;
                    store.RemoveDuplicates();
                }
                rules.SetDuplicates(v);
            } else if (op < 96) {
                sorted = pick(2) == 0;
                if (sorted && !store.Sorted())
                    store.Sort();
                rules.SetSorted(sorted);
            } else {
                store.Clear();
                rules.Clear();
            }
            ASSERT_EQ(Joined(store), rules.Joined()) << "step " << step;
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(store.WidestBytes(k), rules.WidestBytes(k)) << "step " << step;
        }
    }
}

// Only pending rows wait for the list; a shown row the duplicate rule removes leaves its
// item to be taken out of the list.
TEST(SelectRows, HandsPendingRowsAndRemovedItemsToTheList) {
    TSelectRows store;
    store.WidenSubItems(1);
    store.SetDuplicates(cd_CaseInsensitive);
    store.ClickColumn(1); // by the second column: equal captions need not be neighbours
    store.Sort();
    for (auto texts : {std::vector<std::string>{"a", "2"}, {"c", "4"}})
        store.Add(texts, true);
    std::vector<int> places;
    store.ShowPending([&](const TSelectRows::TRow&, int place) {
        places.push_back(place);
        return FakeItem(places.size());
    });
    EXPECT_EQ(places, (std::vector<int>{0, 0}));
    EXPECT_FALSE(store.HasChanges());

    store.Add({"b", "3"}, true); // between the two shown rows
    store.Add({"A", "1"}, true); // sorts above "a": the shown "a" goes
    EXPECT_EQ(Joined(store), (std::vector<std::string>{"A|1", "b|3", "c|4"}));
    EXPECT_EQ(store.TakeDoomed(), std::vector<TListItem*>{FakeItem(1)});
    places.clear();
    store.ShowPending([&](const TSelectRows::TRow& row, int place) {
        places.push_back(place);
        return FakeItem(10 + static_cast<std::uintptr_t>(row.texts[1][0]));
    });
    // Both go in before the kept "c", once the removed item has left the list.
    EXPECT_EQ(places, (std::vector<int>{0, 0}));
    store.Add({"B", "3"}, true); // a pending duplicate simply goes
    EXPECT_FALSE(store.HasChanges());
}

TEST(SelectRows, ComparisonIgnoresCaseThenFallsBackToCaptionAndColumnOne) {
    TSelectRows store;
    using V = std::vector<std::string>;
    EXPECT_EQ(store.Compare(V{"abc"}, V{"ABD"}), -1);
    EXPECT_EQ(store.Compare(V{"É"}, V{"é"}), 0);
    EXPECT_EQ(store.Compare(V{"a", "2"}, V{"A", "1"}), 1); // tie on captions: column 1
    store.ClickColumn(1);
    EXPECT_EQ(store.Compare(V{"b", "x"}, V{"a", "X"}), 1); // tie on column 1: captions
    EXPECT_EQ(store.Compare(V{"a"}, V{"a", ""}), 0);       // a missing text reads as empty
    store.ClickColumn(1);
    EXPECT_EQ(store.Compare(V{"b", "x"}, V{"a", "X"}), -1);
}

// ---- Saved value --------------------------------------------------------------------------

TEST(SelectSavedValue, WritesAndReadsEveryState) {
    struct Case {
        TSelectStyle style;
        bool range;
        std::string text;
    };
    const Case cases[] = {
        {sp_Range, true,
         "sp_Range\x03"
         "1\x03"
         "9"},
        {sp_Discrete, false,
         "sp_Discrete\x03"
         "A\x04"
         "B\x01x\x04"},
        {sp_Discrete, false, "sp_Discrete\x03"},
        {sp_UserChoice, true,
         "sp_UserChoice\x03True\x03"
         "1\x03"
         "9"},
        {sp_UserChoice, false,
         "sp_UserChoice\x03"
         "False\x03"
         "Z\x04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<TSelectSavedValue> value = TSelectSavedValue::Read(c.text);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->Style, c.style);
        EXPECT_EQ(value->RangeMode, c.range);
        EXPECT_EQ(value->Text(), c.text);
    }
    EXPECT_FALSE(TSelectSavedValue::Read("sp_Other\x03x"));
    EXPECT_FALSE(TSelectSavedValue::Read(""));
    // Missing fields read as empty; a choice other than "True" is list input.
    auto shortRange = TSelectSavedValue::Read("sp_Range");
    ASSERT_TRUE(shortRange);
    EXPECT_EQ(shortRange->Begin + shortRange->End, "");
    auto odd = TSelectSavedValue::Read("sp_UserChoice\x03true\x03"
                                       "L\x04");
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->RangeMode);
    EXPECT_EQ(odd->List, "L\x04");
}

TEST(SelectSavedValue, ListTextsSplitIntoRowsAndBack) {
    struct Case {
        std::string list;
        std::vector<std::vector<std::string>> rows;
        std::string written; // the rows written back
    };
    const Case cases[] = {
        {"", {}, ""},
        {"A\x04", {{"A"}}, "A\x04"},
        {"A\x01\x04"
         "B\x01x\x01y\x04",
         {{"A", ""}, {"B", "x", "y"}},
         "A\x01\x04"
         "B\x01x\x01y\x04"},
        // Empty pieces are skipped; the last row needs no end.
        {"\x04\x04"
         "C",
         {{"C"}},
         "C\x04"},
        // Only a sub-item: a row with an empty caption.
        {"\x01x\x04", {{"", "x"}}, "\x01x\x04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        std::vector<std::vector<std::string>> rows;
        EXPECT_TRUE(TSelectSavedValue::ForEachRow(c.list, [&](std::vector<std::string>&& texts) {
            rows.push_back(std::move(texts));
            return true;
        }));
        EXPECT_EQ(rows, c.rows);
        std::string written;
        for (const auto& row : rows) {
            TStringList sub;
            for (std::size_t k = 1; k < row.size(); ++k)
                sub.Add(row[k]);
            TSelectSavedValue::AppendRow(written, row[0], sub);
        }
        EXPECT_EQ(written, c.written);
    }
    // A row that cannot be added ends the reading.
    int calls = 0;
    EXPECT_FALSE(
        TSelectSavedValue::ForEachRow("a\x04"
                                      "b\x04"
                                      "c\x04",
                                      [&](std::vector<std::string>&&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

// ---- Range order --------------------------------------------------------------------------

// Years far outside the calendar, Minguo ones included, are no date (and never wrap
// around into one).
TEST(SelectRangeOrder, AbsurdYearsAreNoDate) {
    struct Case {
        const char* text;
        TDateType type;
        TDateTime want;
    };
    const Case cases[] = {
        {"2147483647.01.01", dt_YYYMMDD, 0},
        {"2147483647.01", dt_YYMMDD, 0},
        {"-2147483648.01.01", dt_YYYMMDD, 0},
        {"8089.01.01", dt_YYYMMDD, 0},
        {"-1911.01.01", dt_YYYMMDD, 0},
        {"8088.12.31", dt_YYYMMDD, EncodeDate(9999, 12, 31)},
        {"-1910.01.01", dt_YYMMDD, EncodeDate(1, 1, 1)},
        {"10000.01.01", dt_YYYYMMDD, 0},
        {"01.01.2147483647", dt_DDMMYYYY, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSelectRangeRule::ReadDate(c.text, c.type, ".", ""), c.want) << c.text;
    TSelectRangeRule minguo{vt_Date, "", false, "", true, dt_YYYMMDD, "."};
    std::string begin = "93.01.01", end = "2147483647.01.01";
    EXPECT_TRUE(minguo.Order(begin, end)); // no date is earlier than every date
    EXPECT_EQ(begin, "2147483647.01.01");
}

// Float ranges are written and compared the same whatever the process locale says about
// decimal commas.
TEST(SelectRangeOrder, FloatsIgnoreTheProcessLocale) {
    LocaleScope german("de_DE.UTF-8");
    if (!german.Ok())
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    TSelectRangeRule rule;
    rule.ValueType = vt_Float;
    struct Case {
        std::string begin, end, wantBegin, wantEnd;
    };
    const Case cases[] = {
        {"1.50", "1e-1", "0.1", "1.5"},     {"10", "9.5", "9.5", "10"},
        {"-2.25", "-2.5", "-2.5", "-2.25"}, {"0.000001", "-0", "0", "0.000001"},
        {"1,5", "1", "1,5", "1"}, // a decimal comma is no number here
    };
    for (const Case& c : cases) {
        std::string b = c.begin, e = c.end;
        rule.Order(b, e);
        EXPECT_EQ(b, c.wantBegin) << c.begin << " " << c.end;
        EXPECT_EQ(e, c.wantEnd) << c.begin << " " << c.end;
    }
}
