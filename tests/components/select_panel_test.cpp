// The selection panel: styles and layout, range ordering, list operations, saved values,
// and use through the keyboard and mouse in a shown window.
#include "SelectPnl.h"
#include "TypInfo.h"
#include "components_test_support.h"
#include "locale_scope.h"
#include "select_list_rules.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <algorithm>
#include <functional>
#include <random>

namespace {
// Every panel starts at 353 by 45 before its style is set, which is the size the range style
// shows.
TSelectPanel* NewPanel(TForm* form, TSelectStyle style) {
    auto* sp = new TSelectPanel(form);
    sp->SetParent(form);
    sp->SetBounds(10, 10, 353, 45);
    sp->SetStyle(style);
    return sp;
}

// Joins each caption and its sub-items with "|", the same form TListRules::Joined gives, so panel
// and model compare directly.
std::vector<std::string> Rows(const TSelectPanel* sp) {
    std::vector<std::string> rows;
    for (int i = 0; i < sp->Items()->Count(); ++i) {
        const TListItem* item = sp->Items()->Item(i);
        std::string row = item->Caption();
        for (int k = 0; k < item->SubItems()->Count(); ++k)
            row += "|" + item->SubItems()->Get(k);
        rows.push_back(row);
    }
    return rows;
}
} // namespace

// Leaving the range style sizes the panel 200 by 105, and coming back restores 353 by 45. Each
// accepted change fires OnStyleChange once, and a refusal in OnStyleChanging leaves the style, the
// size and the event count untouched.
TEST(SelectPanel, StyleChangesSwapTheSizeOnlyAcrossTheRangeStyle) {
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_Range);
    std::vector<std::pair<TSelectStyle, TSelectStyle>> changes;
    sp->OnStyleChange = [&](TObject*, TSelectStyle o, TSelectStyle n) {
        changes.push_back({o, n});
    };
    struct Step {
        TSelectStyle style;
        int width, height;
        bool rangeVisible;
    };
    // Order matters: sp_UserChoice is reached from sp_Discrete, so it keeps 200 by 105 although it
    // shows the range panel.
    for (const Step& s : {Step{sp_Discrete, 200, 105, false}, Step{sp_UserChoice, 200, 105, true},
                          Step{sp_Range, 353, 45, true}}) {
        sp->SetStyle(s.style);
        EXPECT_EQ(sp->Width(), s.width) << s.style;
        EXPECT_EQ(sp->Height(), s.height) << s.style;
        EXPECT_EQ(sp->pnlRange->Visible(), s.rangeVisible);
        EXPECT_EQ(sp->pnlList->Visible(), !s.rangeVisible);
        EXPECT_EQ(sp->chkChoice->Visible(), s.style == sp_UserChoice);
    }
    EXPECT_EQ(changes.size(), 3u);
    sp->OnStyleChanging = [](TObject*, TSelectStyle, TSelectStyle&, bool& accept) {
        accept = false;
    };
    sp->SetStyle(sp_Discrete);
    EXPECT_EQ(sp->Style(), sp_Range);
    EXPECT_EQ(sp->Width(), 353);
    EXPECT_EQ(changes.size(), 3u);
}

// In the range style user choice cannot be turned off, and the vertical layout is refused in the
// user-choice style. Clicking the choice box switches to the list and fires OnTypeClick once.
// Setting the property by its text switches back without firing it.
TEST(SelectPanel, UserChoiceAndVerticalOnlyWhereAllowed) {
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_Range);
    sp->SetUserChoice(false);
    EXPECT_TRUE(sp->UserChoice());
    EXPECT_TRUE(sp->IsRangeMode());
    sp->SetStyle(sp_UserChoice);
    sp->SetUseVertical(true);
    EXPECT_FALSE(sp->UseVertical());
    // Two rows although UseVertical is off: edFinal sits below edBegin, same left.
    EXPECT_EQ(sp->edFinal->Left(), sp->edBegin->Left());
    EXPECT_GT(sp->edFinal->Top(), sp->edBegin->Top());
    int typeClicks = 0;
    sp->OnTypeClick = [&](TObject*) { ++typeClicks; };
    ClickControl(sp->chkChoice);
    EXPECT_FALSE(sp->UserChoice());
    EXPECT_FALSE(sp->IsRangeMode());
    EXPECT_TRUE(sp->pnlList->Visible());
    EXPECT_EQ(typeClicks, 1);
    SetPropText(sp, "UserChoice", "True");
    EXPECT_TRUE(sp->pnlRange->Visible());
    EXPECT_EQ(typeClicks, 1);
}

// The range panel is inset to a width of 353 - 2 - 1 - 2 = 348, and the edits are centred in its
// height. w is what remains of that width after both labels and the fixed spacing, split between
// the two edits.
TEST(SelectPanel, HorizontalAndListLayoutArithmetic) {
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_Range);
    TPanel* r = sp->pnlRange;
    EXPECT_EQ(r->Left(), 2);
    EXPECT_EQ(r->Width(), 353 - 2 - 1 - 2);
    int t = (r->Height() - 24) / 2;
    int w = (r->Width() - 2 - sp->lblBegin->Width() - 23 - sp->lblFinal->Width() - 23 - 8) / 2 - 1;
    EXPECT_EQ(sp->edBegin->BoundsRect(), Bounds(2 + sp->lblBegin->Width() + 1, t, w, 24));
    EXPECT_EQ(sp->btnBegin->Left(), sp->edBegin->Left() + w + 2);
    EXPECT_EQ(sp->btnFinal->Left(), sp->edFinal->Left() + w + 2);
    EXPECT_EQ(sp->edFinal->Width(), w);
    // Hiding the buttons pulls lblFinal up to 4 pixels after edBegin.
    sp->SetCanOpenWin(false);
    EXPECT_FALSE(sp->btnBegin->Visible());
    EXPECT_EQ(sp->lblFinal->Left(), sp->edBegin->Left() + sp->edBegin->Width() + 4);

    sp->SetStyle(sp_Discrete);
    // The list keeps the hidden btnOpenWin's room.
    EXPECT_EQ(sp->ListBox->Width(), sp->pnlList->Width() - 23 - 3);
    EXPECT_EQ(sp->btnDeleteOne->Top(), sp->btnOpenWin->Top() + 23);
    EXPECT_EQ(sp->btnDeleteAll->Top(), sp->btnDeleteOne->Top() + 23);
}

// A glyph index reaches every button. A new edit mask changes the empty mask text without firing
// OnChange on an edit that already holds text. Disabling the panel disables labels, edits and
// buttons alike.
TEST(SelectPanel, HintsGlyphsMaskAndEnabled) {
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_Range);
    EXPECT_EQ(sp->btnOpenWin->Hint(), "多选-信息开窗");
    // Entry 2 of the child hints is the one btnBegin shows.
    sp->ChildHints()->Put(2, "开窗");
    EXPECT_EQ(sp->btnBegin->Hint(), "开窗");
    sp->SetGlyphIndex(9);
    EXPECT_EQ(sp->btnFinal->GlyphIndex(), 9);
    EXPECT_EQ(sp->btnOpenWin->GlyphIndex(), 9);
    sp->edBegin->SetText("2004");
    int changes = 0;
    sp->edBegin->OnChange = [&](TObject*) { ++changes; };
    sp->SetEditMask("9999/99/99;1;_");
    EXPECT_EQ(sp->EmptyMaskText(), "    /  /  ");
    EXPECT_EQ(changes, 0);
    sp->SetEnabled(false);
    EXPECT_FALSE(sp->edFinal->Enabled());
    EXPECT_FALSE(sp->btnDeleteAll->Enabled());
    EXPECT_FALSE(sp->lblBegin->Enabled());
}

// OrderRange swaps the ends when the begin sorts after the end under the rule. Numbers compare by
// value, so "20" and "3" swap although "20" comes first as text, and "abc" reads as 0, staying
// before 5. The empty mask text and the discard value never move. "2004/03" reads as March 1, so
// it follows January 15, and text that is no date counts as earliest. With date ordering off
// nothing moves. Floats come back canonical ("1.50" becomes "1.5"), and vt_OtherMask is never
// reordered.
TEST(SelectPanel, RangeOrderingRules) {
    using R = TSelectPanel::TRangeRule;
    // By default a rule has no mask, no discard value, date ordering on, no date layout and "/" as
    // separator.
    auto rule = [](TValueType type, std::string emptyMask = "", bool useDiscard = false,
                   std::string discard = "", bool autoDate = true, TDateType dateType = dt_NoneCare,
                   std::string sign = "/") {
        return R{type,     std::move(emptyMask), useDiscard, std::move(discard), autoDate,
                 dateType, std::move(sign)};
    };
    R date = rule(vt_Date, "    /  /  ", false, "", true, dt_YYYYMMDD, "/");
    struct Case {
        const char* name;
        R rule;
        std::string begin, end, wantBegin, wantEnd;
    };
    const Case cases[] = {
        {"number", rule(vt_Number), "20", "3", "3", "20"},
        {"non-number reads 0", rule(vt_Number), "abc", "5", "abc", "5"},
        {"string bytes", rule(vt_String), "b", "a", "a", "b"},
        {"string mask exempt", rule(vt_String, "  -  "), "zz", "  -  ", "zz", "  -  "},
        {"discard exempt", rule(vt_String, "", true, "*"), "z", "*", "z", "*"},
        {"year-month is day 1", date, "2004/03", "2004/01/15", "2004/01/15", "2004/03"},
        {"mask literals only", date, "2004/03/01", "    /  /  ", "2004/03/01", "    /  /  "},
        {"no date is earliest", date, "2004/03/01", "junk", "junk", "2004/03/01"},
        {"minguo", rule(vt_Date, "", false, "", true, dt_YYYMMDD, "."), "093.05.01", "92.1.1",
         "92.1.1", "093.05.01"},
        {"dd/mm/yyyy", rule(vt_Date, "", false, "", true, dt_DDMMYYYY, "/"), "02/01/2004",
         "31/12/2003", "31/12/2003", "02/01/2004"},
        {"date order off", rule(vt_Date, "", false, "", false, dt_YYYYMMDD, "/"), "2005/01/01",
         "2004/01/01", "2005/01/01", "2004/01/01"},
        {"float canonical", rule(vt_Float), "1.50", "1e-1", "0.1", "1.5"},
        {"float not a number", rule(vt_Float), "x", "1", "x", "1"},
        {"other mask", rule(vt_OtherMask), "b", "a", "b", "a"},
    };
    for (const Case& c : cases) {
        std::string b = c.begin, e = c.end;
        TSelectPanel::OrderRange(b, e, c.rule);
        EXPECT_EQ(b, c.wantBegin) << c.name;
        EXPECT_EQ(e, c.wantEnd) << c.name;
    }
    // A date missing its day reads as day 1, and an impossible date reads as 0.
    EXPECT_EQ(TSelectPanel::ReadOrderingDate("02/2004", dt_MMDDYYYY, "/", ""),
              EncodeDate(2004, 2, 1));
    EXPECT_EQ(TSelectPanel::ReadOrderingDate("2004/02/30", dt_YYYYMMDD, "/", ""), 0);
}

// A Minguo range loaded with a year at the top of int: leaving it reads that side as no
// date (the earliest), without the year wrapping around.
TEST(SelectPanel, LeavingAMinguoRangeWithAnAbsurdYear) {
    ShownForm f;
    struct Case {
        std::string begin, end, wantBegin, wantEnd;
    };
    // The largest int as a Minguo year. In each case the absurd side is read as no date and ends
    // as the begin, with the readable date as the end.
    const std::string absurd = "2147483647/01/01";
    const Case cases[] = {
        {absurd, "93/01/01", absurd, "93/01/01"},
        {"93/01/01", absurd, absurd, "93/01/01"},
        {"8089/01", "93/01/01", "8089/01", "93/01/01"}, // year 10000
    };
    for (const Case& c : cases) {
        auto* sp = NewPanel(f.form, sp_Range);
        sp->SetValueType(vt_Date);
        sp->SetDateType(dt_YYYMMDD);
        // Loads the style name and both ends as a saved value, then DoExit orders them as leaving
        // the panel does.
        sp->LoadSaveValue("sp_Range\x03" + c.begin + "\x03" + c.end);
        sp->DoExit();
        EXPECT_EQ(sp->edBegin->Text(), c.wantBegin) << c.begin;
        EXPECT_EQ(sp->edFinal->Text(), c.wantEnd) << c.begin;
    }
}

// A float range is written and ordered the same under a decimal-comma locale, for the C
// library and for Qt.
TEST(SelectPanel, LeavingAFloatRangeIgnoresTheProcessLocale) {
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_Range);
    sp->SetValueType(vt_Float);
    LocaleScope german("de_DE.UTF-8");
    if (!german.Ok())
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    // The Qt default is kept so that RestoreQtLocale can put it back when the test's scope ends,
    // and German does not outlive the test.
    const QLocale qtLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct RestoreQtLocale {
        QLocale old;
        ~RestoreQtLocale() { QLocale::setDefault(old); }
    } restore{qtLocale};
    // "10" and "9.50" swap as numbers and come back written with a point, not a comma.
    sp->edBegin->SetText("10");
    sp->edFinal->SetText("9.50");
    sp->DoExit();
    EXPECT_EQ(sp->edBegin->Text(), "9.5");
    EXPECT_EQ(sp->edFinal->Text(), "10");
    std::string b = "1.50", e = "1e-1";
    TSelectPanel::OrderRange(
        b, e, TSelectPanel::TRangeRule{vt_Float, "", false, "", true, dt_NoneCare, "/"});
    EXPECT_EQ(b + " " + e, "0.1 1.5");
}

// AddRow makes as many columns, captioned Data1, Data2 and so on, as the widest row needs. It pads
// shorter rows with empty sub-items and refuses a row with no texts. A column is 'W' wide times
// the byte length of its longest text, caption included: "Data1" has 5 bytes and "中文" has 4, then
// "中文中文中文" needs 12.
TEST(SelectPanel, AddRowCreatesColumnsPadsAndSizesByBytes) {
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_Discrete);
    EXPECT_TRUE(sp->AddRow({"A"}));
    EXPECT_TRUE(sp->AddRow({"中文", "x", "y"}));
    EXPECT_EQ(sp->ColumnCaptions()->Text(), "Data1\nData2\nData3\n");
    EXPECT_EQ(Rows(sp), (std::vector<std::string>{"A||", "中文|x|y"}));
    int w = QFontMetrics(sp->ListBox->Font()->ToQFont()).horizontalAdvance('W');
    EXPECT_EQ(sp->Columns()->Items(0)->Width(), w * 5); // "Data1" beats "中文" (4 bytes)
    sp->AddRow({"中文中文中文"});
    EXPECT_EQ(sp->Columns()->Items(0)->Width(), w * 12);
    EXPECT_FALSE(sp->AddRow({}));
}

// A duplicate check turns sorting on. Adding b, A, a, B and c keeps the first of each caption: a
// and B are dropped as equal to A and b, which leaves A, b, c. Case-sensitive checking then lets
// "a" in beside "A".
TEST(SelectPanel, DuplicatesAndSorting) {
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_Discrete);
    sp->SetCheckDuplicate(cd_CaseInsensitive);
    EXPECT_TRUE(sp->SortListBox());
    for (const char* s : {"b", "A", "a", "B", "c"})
        sp->AddRow({s});
    EXPECT_EQ(Rows(sp), (std::vector<std::string>{"A", "b", "c"}));
    sp->SetCheckDuplicate(cd_CheckCase);
    sp->AddRow({"a"});
    EXPECT_EQ(Rows(sp).size(), 4u);

    sp->ClearRows();
    sp->SetCheckDuplicate(cd_None);
    for (auto [a, b] : {std::pair{"2", "x"}, std::pair{"1", "z"}, std::pair{"3", "y"}})
        sp->AddRow({a, b});
    // Clicking the second column sorts by it ascending (x, y, z). The same column again reverses
    // the order, and a third click makes it ascending once more.
    sp->ClickColumnHeader(1);
    EXPECT_EQ(Rows(sp), (std::vector<std::string>{"2|x", "3|y", "1|z"}));
    sp->ClickColumnHeader(1);
    EXPECT_EQ(Rows(sp), (std::vector<std::string>{"1|z", "3|y", "2|x"}));
    sp->ClickColumnHeader(1);
    EXPECT_FALSE(sp->SortAscending() == false);
    EXPECT_EQ(Rows(sp).front(), "2|x");
}

// The incremental AddRow must give what the designed rule gives: append, sort the whole
// list, then delete each row whose caption equals the one above it, from the bottom up.
TEST(SelectPanel, IncrementalAddRowMatchesTheFullRule) {
    // Sorting by the second column parts captions that are equal but have different second cells,
    // so only neighbours get dropped. After every add the model repeats the full rule: a stable
    // sort by second cell then caption, both without case, then a bottom-up pass. The fixed seed
    // gives the same 300 rows on every run.
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_Discrete);
    sp->SetCheckDuplicate(cd_CaseInsensitive);
    sp->ClickColumnHeader(1); // sort by the second column: equal captions need not be adjacent
    std::mt19937 rng(7);
    const char* letters[] = {"a", "B", "b", "c", "C"};
    std::vector<std::vector<std::string>> model;
    auto upper = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), ::toupper);
        return s;
    };
    auto cmpNoCase = [&](const std::string& a, const std::string& b) {
        std::string ua = upper(a), ub = upper(b);
        return ua < ub ? -1 : ua > ub ? 1 : 0;
    };
    for (int i = 0; i < 300; ++i) {
        std::vector<std::string> row{letters[rng() % 5], letters[rng() % 5]};
        ASSERT_TRUE(sp->AddRow(row));
        model.push_back(row);
        std::stable_sort(model.begin(), model.end(), [&](const auto& x, const auto& y) {
            int r = cmpNoCase(x[1], y[1]);
            if (r == 0)
                r = cmpNoCase(x[0], y[0]);
            return r < 0;
        });
        for (int k = static_cast<int>(model.size()) - 1; k >= 1; --k)
            if (upper(model[k][0]) == upper(model[k - 1][0]))
                model.erase(model.begin() + k);
        std::vector<std::string> want;
        for (const auto& m : model)
            want.push_back(m[0] + "|" + m[1]);
        ASSERT_EQ(Rows(sp), want) << "after row " << i;
    }
}

// Rows added one by one with the list read only now and then, mixed with sorting, duplicate
// settings, deletions through the list, clearing and saved-value round trips, always give
// what the full rules give; the column widths follow the rows that stay.
TEST(SelectPanel, ListFollowsTheFullRulesThroughAnyMixOfChanges) {
    // The letter width is taken once, from a throwaway panel with the same font as the panels
    // under test.
    ShownForm f;
    int letter = QFontMetrics(NewPanel(f.form, sp_Discrete)->ListBox->Font()->ToQFont())
                     .horizontalAdvance('W');
    // Case pairs, accented and Chinese letters, an empty text and a two-letter text exercise
    // padding, case folding and byte widths together.
    const char* pool[] = {"a", "A", "b", "B", "c", "é", "É", "中", "", "ab"};
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto* sp = NewPanel(f.form, sp_Discrete);
        TListRules rules;
        for (int step = 0; step < 1200; ++step) {
            // Out of 100 picks: 60 add a row, 12 compare the whole list, 6 click a column, 6
            // change the duplicate check, 5 switch sorting, 6 delete a row, 2 clear and 3
            // round-trip the saved value.
            int op = pick(100);
            if (op < 60) {
                std::vector<std::string> texts;
                for (int k = 0, n = 1 + pick(3); k < n; ++k)
                    texts.push_back(pool[pick(10)]);
                ASSERT_TRUE(sp->AddRow(texts));
                rules.Add(texts);
                // Widths are checked right after AddRow, without reading the rows, so they must
                // already count rows not yet handed to the list. Each width is the letter width
                // times the larger of the widest cell and the caption, in bytes.
                if (pick(4) == 0) // the widths are set at once, rows or no rows handed over
                    for (int k = 0; k < sp->Columns()->Count(); ++k) {
                        TListColumn* column = sp->Columns()->Items(k);
                        int bytes =
                            std::max(rules.WidestBytes(k), InterfaceByteLength(column->Caption()));
                        ASSERT_EQ(column->Width(), letter * bytes) << "step " << step;
                    }
            } else if (op < 72) {
                ASSERT_EQ(Rows(sp), rules.Joined()) << "step " << step;
            } else if (op < 78) {
                int column = pick(3);
                sp->ClickColumnHeader(column);
                rules.Click(column);
            } else if (op < 84) {
                auto v = static_cast<TCheckDuplicate>(pick(3));
                sp->SetCheckDuplicate(v);
                rules.SetDuplicates(v);
            } else if (op < 89) {
                bool v = pick(2) == 0;
                sp->SetSortListBox(v);
                rules.SetSorted(v);
            } else if (op < 95) {
                if (sp->Items()->Count() > 0) {
                    int at = pick(sp->Items()->Count());
                    sp->Items()->Delete(at);
                    // The model drops the same index, which matches only while panel and model
                    // keep the same order.
                    rules.rows.erase(rules.rows.begin() + at);
                }
            } else if (op < 97) {
                sp->ClearRows();
                rules.Clear();
            } else {
                // Reloading the panel's own saved value is mirrored by adding the kept rows again.
                // The model then re-sorts and re-dedupes, and it recomputes the padding from the
                // rows that stay.
                sp->LoadSaveValue(sp->SaveValue());
                auto kept = rules.rows;
                rules.Clear();
                for (auto& row : kept)
                    rules.Add(row);
            }
        }
        ASSERT_EQ(Rows(sp), rules.Joined());
    }
}

// Rows AddRow has not handed to the list view yet are there for every reader of the list.
TEST(SelectPanel, RowsAddedAreThereForEveryReader) {
    // Each case reads the list its own way right after the adds, and all must see the same three
    // rows. The case-insensitive check turns sorting on, so c|3, a|1, b and A|2 become a|1, b|,
    // c|3, with "A" dropped as equal to "a".
    struct Case {
        const char* name;
        std::function<void(TSelectPanel*, QAbstractItemView*)> read;
    };
    const Case cases[] = {
        {"Items", [](TSelectPanel* sp, QAbstractItemView*) { sp->Items()->Count(); }},
        {"saved value",
         [](TSelectPanel* sp, QAbstractItemView*) {
             EXPECT_EQ(sp->SaveValue(), "sp_Discrete\x03"
                                        "a\x01"
                                        "1\x04"
                                        "b\x01\x04"
                                        "c\x01"
                                        "3\x04");
         }},
        {"selection", [](TSelectPanel* sp, QAbstractItemView*) { sp->ListBox->SelCount(); }},
        {"event loop", [](TSelectPanel*, QAbstractItemView*) { QApplication::processEvents(); }},
        {"keyboard",
         [](TSelectPanel* sp, QAbstractItemView* view) {
             // End moves the focus to the last of the three rows.
             sp->ListBox->SetFocus();
             QTest::keyClick(view, Qt::Key_End);
             EXPECT_EQ(sp->ListBox->ItemFocused(), sp->Items()->Item(2));
         }},
    };
    ShownForm f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* sp = NewPanel(f.form, sp_Discrete);
        sp->SetCheckDuplicate(cd_CaseInsensitive);
        // The view exists and events are processed before the adds, so the added rows are still
        // pending when each reader runs.
        QAbstractItemView* view = sp->ListBox->ActiveView();
        QApplication::processEvents();
        for (auto row : {std::vector<std::string>{"c", "3"}, {"a", "1"}, {"b"}, {"A", "2"}})
            sp->AddRow(row);
        c.read(sp, view);
        EXPECT_EQ(view->model()->rowCount(), 3);
        EXPECT_EQ(view->model()->index(2, 1).data().toString().toStdString(), "3");
    }
    // A panel that goes with rows not handed over yet takes them along.
    auto* sp = NewPanel(f.form, sp_Discrete);
    // This row is still pending when the panel is freed.
    sp->AddRow({"x"});
    sp->Free();
}

// Rows handed over at many places at once leave the user's selection on its row, quietly.
TEST(SelectPanel, SelectionStaysOnItsRowWhenRowsArriveAround) {
    // Twenty sorted rows r100, r102 up to r138 are added, and index 7 is r114. The odd rows then
    // put fourteen rows, r100 to r113, before r114, so it moves to index 14. It stays the only
    // selection, and no OnItemSelect fires until row 15 is selected.
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_Discrete);
    sp->SetSortListBox(true);
    for (int i = 0; i < 40; i += 2)
        sp->AddRow({"r" + std::to_string(100 + i)});
    TListItem* chosen = sp->Items()->Item(7);
    chosen->SetSelected(true);
    std::vector<int> events;
    sp->OnItemSelect = [&](TObject*, TListItem*, int index, bool) { events.push_back(index); };
    for (int i = 1; i < 40; i += 2)
        sp->AddRow({"r" + std::to_string(100 + i)});
    ASSERT_EQ(sp->Items()->Count(), 40);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(sp->ListBox->SelCount(), 1);
    EXPECT_EQ(sp->ListBox->Selected(), chosen);
    EXPECT_EQ(chosen->Index(), 14);
    EXPECT_EQ(chosen->Caption(), "r114");
    sp->Items()->Item(15)->SetSelected(true);
    EXPECT_EQ(events, std::vector<int>{15});
}

// A text is as long as its characters together in the interface code page, and the length
// follows a change of the code page.
TEST(SelectPanel, InterfaceLengthsMatchTheCodePage) {
    // Includes an emoji, a text with a lone 0xff byte, and mixed ASCII and Chinese.
    const std::string texts[] = {"abc",
                                 "中文",
                                 "中a文",
                                 "é",
                                 "€",
                                 "😀",
                                 "a\xff"
                                 "b",
                                 "名称12"};
    // GB comes last again, so that switching back to a code page already used is checked too.
    for (int codePage : {CodePageGB, CodePageEnglish, CodePageBig5, CodePageGB}) {
        SetSelectPanelCodePage(codePage);
        for (const std::string& t : texts) {
            std::u16string wide = QString::fromStdString(t).toStdU16String();
            EXPECT_EQ(InterfaceByteLength(t),
                      static_cast<int>(WideToCodePage(wide, codePage).size()))
                << t << " in " << codePage;
        }
    }
    SetSelectPanelCodePage(CodePageGB);
    // In GB each Chinese character takes 2 bytes and "x" takes 1: 2 + 2 + 1 = 5.
    EXPECT_EQ(InterfaceByteLength("中文x"), 5);
}

// An empty list saves only its style name and separator. Two saved rows loaded into a second panel
// give the same rows, and loading an empty list clears them.
TEST(SelectPanel, SaveValueRoundTrips) {
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_Discrete);
    EXPECT_EQ(sp->SaveValue(), "sp_Discrete\x03");
    sp->AddRow({"A"});
    sp->AddRow({"B", "x"});
    std::string saved = sp->SaveValue();
    EXPECT_EQ(saved, std::string("sp_Discrete\x03"
                                 "A\x01\x04"
                                 "B\x01x\x04"));
    auto* copy = NewPanel(f.form, sp_Discrete);
    copy->LoadSaveValue(saved);
    EXPECT_EQ(Rows(copy), Rows(sp));
    copy->LoadSaveValue("sp_Discrete\x03");
    EXPECT_TRUE(Rows(copy).empty());

    // In the user-choice style the saved value carries the choice: "False" loads list rows, and
    // "True" loads the two range ends, which save back unchanged.
    auto* choice = NewPanel(f.form, sp_UserChoice);
    choice->LoadSaveValue("sp_UserChoice\x03"
                          "False\x03"
                          "Z\x04");
    EXPECT_FALSE(choice->UserChoice());
    EXPECT_EQ(Rows(choice), std::vector<std::string>{"Z"});
    choice->LoadSaveValue("sp_UserChoice\x03True\x03"
                          "1\x03"
                          "9");
    EXPECT_EQ(choice->SaveValue(), "sp_UserChoice\x03True\x03"
                                   "1\x03"
                                   "9");

    // With TSaveValueDates the bare "20040301" goes through the mask to "2004/03/01", and that
    // masked form is what gets saved. An unknown style name loads nothing, so the range stays as
    // it was.
    auto* range = NewPanel(f.form, sp_Range);
    TSaveValueDates dates{"9999/99/99;1;_", dt_YYYYMMDD, "/"};
    range->LoadSaveValue("sp_Range\x03"
                         "20040301\x03"
                         "20040315",
                         &dates);
    EXPECT_EQ(range->edBegin->Text(), "2004/03/01");
    EXPECT_EQ(range->SaveValue(), "sp_Range\x03"
                                  "2004/03/01\x03"
                                  "2004/03/15");
    range->LoadSaveValue("sp_Other\x03x\x03y");
    EXPECT_EQ(range->edFinal->Text(), "2004/03/15");
}

// Malformed values must load without throwing: an empty value, a value with no separator, a
// cut-off row, stray marks and control bytes, and a missing range end. The last inputs are 10000
// rows, whole and then cut at half, which leaves more than 4000 rows.
TEST(SelectPanel, BadSavedValuesAreReadWithoutHarm) {
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_Discrete);
    std::string big = "sp_Discrete\x03";
    for (int i = 0; i < 10000; ++i)
        big += "r" + std::to_string(i) +
               "\x01"
               "v\x04";
    const std::string inputs[] = {
        "",
        "sp_Discrete",
        "sp_Discrete\x03"
        "A\x01",
        "sp_Discrete\x03\x04\x04\x01\x04",
        std::string("sp_Discrete\x03"
                    "a\x02\x00"
                    "b\x05\x04",
                    14),
        "sp_UserChoice\x03True",
        "sp_UserChoice\x03"
        "False",
        "sp_Range\x03",
        big,
        big.substr(0, big.size() / 2 + 3),
    };
    for (const std::string& in : inputs)
        EXPECT_NO_THROW(sp->LoadSaveValue(in)) << in.size();
    EXPECT_GT(sp->Items()->Count(), 4000);
    sp->LoadSaveValue(big);
    EXPECT_EQ(sp->Items()->Count(), 10000);
    // A piece with only a sub-item mark is a row with an empty caption.
    sp->LoadSaveValue("sp_Discrete\x03\x01x\x04");
    EXPECT_EQ(Rows(sp), std::vector<std::string>{"|x"});
}

// Typing " 20 " and then "3", then leaving for another control, orders the ends as numbers with
// the spaces dropped. Clicking btnFinal records one open-window request for edFinal, passes that
// end to OnOpenWinClick and focuses it. Keys typed in a part reach OnKeyDown with the part as
// sender. Focus moving inside the panel is no exit, and leaving the panel fires OnExit once.
TEST(SelectPanel, TypingLookupAndLeavingInAShownWindow) {
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_Range);
    sp->SetValueType(vt_Number);
    auto* other = new TEdit(f.form);
    other->SetParent(f.form);
    other->SetBounds(10, 100, 80, 21);
    std::vector<TObject*> opened;
    sp->OnOpenWinClick = [&](TObject* panel, TObject* part) {
        EXPECT_EQ(panel, sp);
        opened.push_back(part);
    };
    int exits = 0;
    sp->OnExit = [&](TObject* s) {
        EXPECT_EQ(s, sp);
        ++exits;
    };
    std::vector<TObject*> keySenders;
    sp->OnKeyDown = [&](TObject* s, WORD&, TShiftState) { keySenders.push_back(s); };

    sp->edBegin->SetFocus();
    QTest::keyClicks(sp->edBegin->LineEdit(), " 20 ");
    ClickControl(sp->btnFinal);
    ASSERT_EQ(f->Requests.size(), 1u);
    EXPECT_EQ(f->Requests[0], sp->edFinal);
    EXPECT_EQ(opened, std::vector<TObject*>{sp->edFinal});
    EXPECT_TRUE(sp->edFinal->Focused());
    QTest::keyClicks(sp->edFinal->LineEdit(), "3");
    EXPECT_FALSE(keySenders.empty());
    EXPECT_EQ(keySenders.back(), sp->edFinal);
    EXPECT_EQ(exits, 0);
    other->SetFocus();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(sp->edBegin->Text(), "3");
    EXPECT_EQ(sp->edFinal->Text(), "20");
}

// Focusing the panel focuses its list, and Home then Shift+Down selects the first two rows.
// OnDeleteClick refuses the first delete and accepts the second, which removes both selected rows.
// btnOpenWin asks for a window for the list. btnDeleteAll fires OnClearClick with the button as
// sender and empties the list.
TEST(SelectPanel, ListWorksWithKeyboardAndButtons) {
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_Discrete);
    for (const char* s : {"a", "b", "c", "d"})
        sp->AddRow({s});
    std::vector<int> selected;
    sp->OnItemSelect = [&](TObject*, TListItem*, int index, bool on) {
        if (on)
            selected.push_back(index);
    };
    sp->SetFocus();
    EXPECT_TRUE(sp->ListBox->Focused());
    QWidget* view = sp->ListBox->ActiveView();
    QTest::keyClick(view, Qt::Key_Home);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(sp->ListBox->SelCount(), 2);
    EXPECT_FALSE(selected.empty());
    bool asked = false;
    sp->OnDeleteClick = [&](TObject* s, bool& accept) {
        EXPECT_EQ(s, sp->btnDeleteOne);
        accept = asked;
        asked = true;
    };
    ClickControl(sp->btnDeleteOne); // refused the first time
    EXPECT_EQ(Rows(sp).size(), 4u);
    ClickControl(sp->btnDeleteOne);
    EXPECT_EQ(Rows(sp), (std::vector<std::string>{"c", "d"}));
    ClickControl(sp->btnOpenWin);
    ASSERT_EQ(f->Requests.size(), 1u);
    EXPECT_EQ(f->Requests[0], sp->ListBox);
    int cleared = 0;
    sp->OnClearClick = [&](TObject* s) {
        EXPECT_EQ(s, sp->btnDeleteAll);
        ++cleared;
    };
    ClickControl(sp->btnDeleteAll);
    EXPECT_TRUE(Rows(sp).empty());
    EXPECT_EQ(cleared, 1);
}

namespace {
// The panel acts as one control for drag and drop: a drop on its list reaches the panel's
// own events with the panel as sender, in the panel's coordinates.
TEST(SelectPanel, DropOnThePartsReachesThePanelsEvents) {
    ShownForm f;
    TSelectPanel* sp = NewPanel(f.form, sp_Discrete);
    auto* source = new TEdit(f.form);
    source->SetName("edSource");
    source->SetParent(f.form);
    source->SetBounds(10, 80, 100, 21);
    QApplication::processEvents();

    // Starts as the panel, so seeing nullptr later proves that OnEndDrag ran and was given no
    // target.
    TObject* endTarget = sp; // anything but what is expected
    source->OnEndDrag = [&](TObject*, TObject* target, int, int) { endTarget = target; };
    auto dropOnList = [&] {
        source->BeginDrag(true);
        // The drop lands at 4, 6 in the list's client area, and OnDragDrop must receive that point
        // in panel coordinates.
        TControl::DragTo(sp->ListBox->ClientToScreen({4, 6}));
        source->EndDrag(true);
    };

    // Without an OnDragOver on the panel its parts refuse the drop.
    std::vector<std::string> log;
    sp->OnDragDrop = [&](TObject* s, TObject* src, int x, int y) {
        TPoint expected = sp->ScreenToClient(sp->ListBox->ClientToScreen({4, 6}));
        EXPECT_EQ(x, expected.X);
        EXPECT_EQ(y, expected.Y);
        log.push_back("drop:" + std::string(s == sp ? "panel" : "other") + "<-" +
                      dynamic_cast<TComponent*>(src)->Name());
    };
    dropOnList();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(endTarget, nullptr);

    sp->OnDragOver = [&](TObject* s, TObject*, int, int, TDragState st, bool& accept) {
        if (st == dsDragEnter)
            log.push_back(std::string("over:") + (s == sp ? "panel" : "other"));
        accept = true;
    };
    // With OnDragOver accepting, the entry is heard once, as the panel. The drop arrives as the
    // panel, from edSource, and the source sees the list itself as the target.
    dropOnList();
    EXPECT_EQ(log, (std::vector<std::string>{"over:panel", "drop:panel<-edSource"}));
    EXPECT_EQ(endTarget, sp->ListBox);
}
} // namespace

// The parts' mouse, drag and dock events reach the panel's own: frame parts, the choice box
// and the buttons speak as the panel in panel coordinates, the value parts as themselves
// where they are; drag and dock always as the panel.
TEST(SelectPanel, PartsEventsReachThePanelsEvents) {
    ShownForm f;
    auto* sp = NewPanel(f.form, sp_UserChoice);
    std::vector<std::string> heard;
    TObject* sender = nullptr;
    TPoint at;
    auto hear = [&](const char* event, TObject* s, int x, int y) {
        heard.push_back(event);
        sender = s;
        at = {x, y};
    };
    sp->OnMouseDown = [&](TObject* s, TMouseButton, TShiftState, int x, int y) {
        hear("down", s, x, y);
    };
    sp->OnMouseMove = [&](TObject* s, TShiftState, int x, int y) { hear("move", s, x, y); };
    sp->OnEndDrag = [&](TObject* s, TObject*, int x, int y) { hear("end drag", s, x, y); };
    sp->OnEndDock = [&](TObject* s, TObject*, int x, int y) { hear("end dock", s, x, y); };
    sp->OnStartDock = [&](TObject* s, TObject*&) { hear("start dock", s, 0, 0); };
    struct Case {
        TControl* part;
        bool mouseAsPanel, drags;
    };
    // Frame parts, the choice box and the buttons send mouse events as the panel. The edit and the
    // list send them as themselves, at (3, 4). Buttons pass on only mouse down and move. The other
    // parts also pass on end drag, start dock and end dock, always as the panel.
    const Case cases[] = {
        {sp->pnlRange, true, true},      {sp->lblFinal, true, true}, {sp->chkChoice, true, true},
        {sp->edBegin, false, true},      {sp->ListBox, false, true}, {sp->btnFinal, true, false},
        {sp->btnDeleteAll, true, false},
    };
    for (const Case& c : cases) {
        TControl* part = c.part;
        SCOPED_TRACE(part->Name());
        // The part's point (3, 4), carried through screen coordinates into the panel's.
        const TPoint inPanel = sp->ScreenToClient(part->ClientToScreen({3, 4}));
        heard.clear();
        // The part's handlers are called directly, so the forwarding is checked without real
        // input.
        part->OnMouseDown(part, mbLeft, TShiftState(), 3, 4);
        EXPECT_EQ(sender, c.mouseAsPanel ? static_cast<TObject*>(sp) : part);
        EXPECT_EQ(at, (c.mouseAsPanel ? inPanel : TPoint{3, 4}));
        part->OnMouseMove(part, TShiftState(), 3, 4);
        part->OnEndDrag(part, nullptr, 3, 4);
        TObject* dragObject = nullptr;
        part->OnStartDock(part, dragObject);
        part->OnEndDock(part, nullptr, 3, 4);
        if (!c.drags) {
            EXPECT_EQ(heard, (std::vector<std::string>{"down", "move"}));
            continue;
        }
        EXPECT_EQ(heard,
                  (std::vector<std::string>{"down", "move", "end drag", "start dock", "end dock"}));
        EXPECT_EQ(sender, sp);
        EXPECT_EQ(at, inPanel);
    }
    // Without a handler on the panel a part's event does nothing.
    sp->OnMouseDown = nullptr;
    heard.clear();
    sp->pnlList->OnMouseDown(sp->pnlList, mbLeft, TShiftState(), 1, 1);
    EXPECT_TRUE(heard.empty());
}
