// The service object's windows, answered through the modal seam: the lookup window, the
// date picker and the phrase picker.
#include "ComCtrls.h"
#include "LookupDialog.h"
#include "PickerDialogs.h"
#include "StdCtrls.h"
#include "TypInfo.h"
#include "WorkCenter.h"
#include "company_test_support.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Registering at static initialisation makes gtest set up the demo company environment before any
// test runs.
[[maybe_unused]] const auto* company =
    ::testing::AddGlobalTestEnvironment(new companytest::DemoCompanyEnvironment);

class LookupWindowTest : public ::testing::Test {
protected:
    // Each test builds its own manager and takes its lookup window object from it.
    Variant manager_ = Variant(MakeDispatch<TWorkCenterManager>());
    Variant f2_ = manager_.Get("Com_F2Window");

    // The nineteen-element lookup array the report forms send.
    static Variant Request(const char* table, const char* code, bool multi, const char* text,
                           const std::string& scope = "", Variant keys = VarArrayOf({""})) {
        // Across the tests only the table, code, keys, multi-select flag, search text and scope
        // vary; every other element keeps these values.
        return VarArrayOf({table, code, std::move(keys), multi, text, "SDTest60", "SDTest60",
                           std::int32_t{0}, std::int32_t{1}, false, std::int32_t{3}, "", "", "",
                           scope, true, true, Variant(), "001"});
    }
    // The handler is installed for exactly one F2GetData call; it answers with the callback's
    // result when the shown form is a lookup window, and cancels any other form. Checking that
    // exactly one window was shown catches calls that answer without ever showing one.
    Variant Lookup(const Variant& request, std::function<TModalResult(TfrmF2Lookup&)> answer) {
        int shown = 0;
        TModalHandlerScope scope([&](TCustomForm& form) -> TModalResult {
            ++shown;
            auto* lookup = dynamic_cast<TfrmF2Lookup*>(&form);
            EXPECT_NE(lookup, nullptr);
            return lookup ? answer(*lookup) : mrCancel;
        });
        Variant result = f2_.Call("F2GetData", {request});
        EXPECT_EQ(shown, 1);
        return result;
    }
    // Reads the column caption from the grid's model rather than from the header widget.
    static std::string Header(TfrmF2Lookup& f, int column) {
        return f.Grid()
            ->View()
            ->model()
            ->headerData(column, Qt::Horizontal)
            .toString()
            .toStdString();
    }
};

TEST_F(LookupWindowTest, SinglePickAnswersOneRowOfTheQuery) {
    const Variant result = Lookup(Request("IPSMA", "01", false, ""), [](TfrmF2Lookup& f) {
        EXPECT_FALSE(f.MultiSelect());
        EXPECT_EQ(Header(f, 0), "费用编号");
        EXPECT_EQ(Header(f, 1), "费用名称");
        // The unfiltered table shows 200 rows, and row 2 is the third of them.
        EXPECT_EQ(f.Model()->rowCount(), 200);
        f.SelectRows({2});
        return mrOk;
    });
    ASSERT_TRUE(VarIsArray(result));
    // A single pick still comes back as an array, with high bound 0.
    EXPECT_EQ(VarArrayHighBound(result, 1), 0);
    EXPECT_EQ(result[0][0].AsString(), "F0103");
    EXPECT_EQ(result[0][1].AsString(), "差旅费-华南");
}

TEST_F(LookupWindowTest, TypingSearchesAndTheKeyboardPicks) {
    const Variant result = Lookup(Request("IPSMA", "01", false, "F01"), [](TfrmF2Lookup& f) {
        EXPECT_EQ(f.SearchEdit()->Text(), "F01");
        // The search text sent in the request filters the rows before any typing.
        EXPECT_EQ(f.Model()->rowCount(), 5); // F0101 to F0105
        QLineEdit* edit = f.SearchEdit()->LineEdit();
        edit->clear();
        QTest::keyClicks(edit, "courier"); // the English names are searched as well
        EXPECT_EQ(f.Model()->rowCount(), 5);
        for (int r = 0; r < f.Model()->rowCount(); ++r) {
            EXPECT_NE(f.Model()->Row(r)[1].find("快递"), std::string::npos);
        }
        QTest::keyClick(edit, Qt::Key_Down); // second row
        QTest::keyClick(edit, Qt::Key_Down); // third row
        QTest::keyClick(edit, Qt::Key_Up);   // back to the second
        // Return closes the window with mrOk on its own, so the handler answers mrNone to leave
        // that result in place.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(f.ModalResult(), mrOk);
        return mrNone;
    });
    ASSERT_TRUE(VarIsArray(result));
    EXPECT_EQ(result[0][0].AsString(), "F3102");
}

TEST_F(LookupWindowTest, MultiPickAnswersRowsInTableOrderAndCancelAnswersNothing) {
    const Variant rows = Lookup(Request("IPSMA", "01", true, "差旅"), [](TfrmF2Lookup& f) {
        EXPECT_TRUE(f.MultiSelect());
        // Rows picked out of order come back in table order.
        f.SelectRows({3, 0});
        return mrOk;
    });
    ASSERT_TRUE(VarIsArray(rows));
    ASSERT_EQ(VarArrayHighBound(rows, 1), 1);
    EXPECT_EQ(rows[0][0].AsString(), "F0101");
    EXPECT_EQ(rows[1][0].AsString(), "F0104");
    // A high bound of 5 means all six columns of the row are returned.
    EXPECT_EQ(VarArrayHighBound(rows[0], 1), 5); // every column of the row

    // Cancel answers nothing even with rows selected, and so does OK when no row matches the
    // search text.
    EXPECT_TRUE(VarIsEmpty(Lookup(Request("IPSMA", "01", true, ""), [](TfrmF2Lookup& f) {
        f.SelectRows({1, 2});
        return mrCancel;
    })));
    EXPECT_TRUE(VarIsEmpty(
        Lookup(Request("IPSMA", "01", false, "no such text"), [](TfrmF2Lookup&) { return mrOk; })));
}

TEST_F(LookupWindowTest, LargeTablesAreFetchedPageByPageWithinTheScope) {
    const std::string scope = "DEPT\0031\003D05\003";
    const Variant rows =
        Lookup(Request("IPSTB", "01", false, "", scope, VarArrayOf({})), [](TfrmF2Lookup& f) {
            // Only the first page has been read when the window opens.
            EXPECT_EQ(f.Model()->FetchedRows(), TLookupModel::kPageRows);
            EXPECT_FALSE(f.Model()->AllFetched());
            for (int r = 0; r < f.Model()->FetchedRows(); ++r) {
                EXPECT_EQ(f.Model()->Row(r)[3], "D05");
            }
            // Selecting a row past the fetched ones reads the next page.
            f.SelectRows({TLookupModel::kPageRows + 10}); // scrolls on into the next page
            EXPECT_EQ(f.Model()->FetchedRows(), 2 * TLookupModel::kPageRows);
            return mrOk;
        });
    ASSERT_TRUE(VarIsArray(rows));
    EXPECT_EQ(rows[0][3].AsString(), "D05");
}

TEST_F(LookupWindowTest, AFailedReadEndsTheRowsAndIsShown) {
    const Variant rows =
        Lookup(Request("IPSTB", "01", false, "", "", VarArrayOf({})), [](TfrmF2Lookup& f) {
            // Interrupting the connection makes the next page read fail: the model stops fetching,
            // keeps the page it already has and shows its error in the status label.
            sqlite3_interrupt(f.Model()->Connection());
            f.Model()->fetchMore(QModelIndex());
            EXPECT_TRUE(f.Model()->AllFetched());
            EXPECT_EQ(f.Model()->FetchedRows(), TLookupModel::kPageRows);
            EXPECT_FALSE(f.Model()->Error().empty());
            EXPECT_EQ(f.StatusLabel()->Caption(), f.Model()->Error());
            f.SelectRows({1});
            return mrOk;
        });
    ASSERT_TRUE(VarIsArray(rows)); // the rows read before still serve
    EXPECT_EQ(rows[0][7].AsString(), "2");
}

TEST_F(LookupWindowTest, ExtraKeysNarrowTheRows) {
    // Sign-offs only (kind 2): number, title and three lines.
    const Variant rows =
        Lookup(Request("CMSMS", "01", false, "", "", VarArrayOf({"2"})), [](TfrmF2Lookup& f) {
            // The extra key narrows the table to three rows.
            EXPECT_EQ(f.Model()->rowCount(), 3);
            f.SelectRows({0});
            return mrOk;
        });
    EXPECT_EQ(rows[0], VarArrayOf({"01", "部门签核", "经办:", "主管:", "经理:"}));
}

TEST_F(LookupWindowTest, UnknownLookupsRaiseWithoutAWindow) {
    // Any window shown during these calls fails the test.
    TModalHandlerScope none([](TCustomForm&) -> TModalResult {
        ADD_FAILURE() << "no window expected";
        return mrCancel;
    });
    EXPECT_THROW(f2_.Call("F2GetData", {Request("NOSUCH", "01", false, "")}), EOleError);
    EXPECT_THROW(f2_.Call("F2GetData", {Request("IPSMA", "77", false, "")}), EOleError);
    // A bare string in place of the request array raises as well.
    EXPECT_THROW(f2_.Call("F2GetData", {"IPSMA"}), EOleError);
}

TEST(DatePickerTest, AnswersThePickedDayOrNothing) {
    Variant f2 = Variant(MakeDispatch<TWorkCenterManager>()).Get("Com_F2Window");
    struct Case {
        bool roc;
        const char* start;
        // Zero leaves the picker on the start day.
        int year, month, day; // 0: keep the start day
        TModalResult answer;
        const char* expected;
    };
    const std::string today = QDate::currentDate().toString("yyyyMMdd").toStdString();
    const Case cases[] = {
        {false, "20250310", 2025, 2, 28, mrOk, "20250228"},
        {true, "20250310", 0, 0, 0, mrOk, "20250310"},
        {false, "20250310", 2024, 1, 1, mrCancel, ""},
        {false, "2025031", 0, 0, 0, mrOk, today.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        TModalHandlerScope answer([&](TCustomForm& form) -> TModalResult {
            auto& picker = dynamic_cast<TfrmInputDay&>(form);
            EXPECT_EQ(picker.YearLabel()->Visible(), c.roc);
            if (c.roc) {
                // The ROC year is the Gregorian year minus 1911: 2025 gives 114.
                EXPECT_EQ(picker.YearLabel()->Caption(), "民国 114 年");
            }
            if (c.year) {
                EXPECT_TRUE(picker.SetDate(c.year, c.month, c.day));
            }
            return c.answer;
        });
        EXPECT_EQ(f2.Call("ShowInputDay", {VarArrayOf({c.roc, c.start, "SDTest60"})}).AsString(),
                  c.expected);
    }
}

TEST(PhrasePickerTest, OffersTheUsersPhrasesFirstAndFilters) {
    Variant f2 = Variant(MakeDispatch<TWorkCenterManager>()).Get("Com_F2Window");
    TModalHandlerScope answer([](TCustomForm& form) -> TModalResult {
        auto& picker = dynamic_cast<TfrmPhrase&>(form);
        // The picker offers eight phrases to user 796, with that user's own phrase first; the
        // filter then leaves one.
        EXPECT_EQ(picker.List()->Items()->Count(), 8);
        EXPECT_EQ(picker.List()->Items()->Get(0), "系统管理员备注");
        picker.FilterEdit()->SetText("预算");
        EXPECT_EQ(picker.List()->Items()->Count(), 1);
        return mrOk;
    });
    EXPECT_EQ(f2.Call("GetPhrase", {"796", "SDTest60", std::int32_t{0}}).AsString(),
              "本期费用超出预算");
    TModalHandlerScope cancel([](TCustomForm& form) -> TModalResult {
        // User 001 is offered six phrases, and Cancel answers an empty string.
        EXPECT_EQ(dynamic_cast<TfrmPhrase&>(form).List()->Items()->Count(), 6);
        return mrCancel;
    });
    EXPECT_EQ(f2.Call("GetPhrase", {"001", "SDTest60", std::int32_t{0}}).AsString(), "");
}

} // namespace
