// The report counter as a report form meets it: created by ProgID from ReportCounterS.so
// through the registry, called late-bound with the argument arrays the form builds.
#include "DateUtils.h"
#include "Dispatch.h"
#include "SysUtils.h"
#include "company_test_support.h"
#include "counter_test_support.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sqlite3.h>

namespace {

// Registering at static initialisation makes the demo company, its folder variable and the locale
// exist before any test here runs; GoogleTest takes ownership of the environment object, and the
// returned pointer is kept only so the call runs.
[[maybe_unused]] const auto* company =
    ::testing::AddGlobalTestEnvironment(new companytest::DemoCompanyEnvironment);

// ScopedRegistry loads this text so that CreateOleObject can resolve the ProgID used below to a
// library.
constexpr const char* kRegistry = "[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\n"
                                  "Library=ReportCounterS.dll\n";
// The separator placed between the fields of condition texts and rule strings in these tests.
const std::string kSep{"\x03"};

// A fresh server database per test, and the counter created as the form creates it.
class CounterOleTest : public ::testing::Test {
protected:
    // Members initialise in declaration order: the folder first, then the server database variable
    // that points into it, then the registry, and counter_ last. Moving counter_ up would create
    // it before either of those is in place.
    coretest::TempDir dir_;
    coretest::ScopedEnv db_{"STEWARD_SERVER_DB", (dir_.Path() / "server.db").string()};
    coretest::ScopedRegistry registry_{kRegistry};
    Variant counter_ = CreateOleObject("ReportCounterS.dmReportCounter");

    // Builds the seven-element record the form sends: name, user, date, program, control list,
    // values and the replace flag; name and values go as OleStr variants.
    Variant Insert(const std::string& name, const std::string& values, bool replace,
                   const std::string& user = "796") {
        return counter_.Call("InsertConTable", {VarArrayOf({Variant::OleStr(name), user, "20040305",
                                                            "QMER04", "sp01.style;cbo03.itemindex;",
                                                            Variant::OleStr(values), replace})});
    }
    // The rows the provider delivers after LoadTable, as [name, VCONDITION] texts.
    std::vector<std::pair<std::string, std::string>> Rows(const Variant& server,
                                                          const std::string& user = "796") {
        // LoadTable selects one user's rows for QMER04, and AS_GetRecords on pvdConSave then
        // returns field names in element 0 and the rows in element 1, which is empty when nothing
        // matches.
        server.Call("LoadTable", {VarArrayOf({user, "QMER04"})});
        const Variant records = server.Call("AS_GetRecords", {"pvdConSave"});
        EXPECT_EQ(records[0][0].AsString(), "NCONDITION");
        EXPECT_EQ(records[0][5].AsString(), "VCONDITION");
        std::vector<std::pair<std::string, std::string>> rows;
        if (VarIsEmpty(records[1])) {
            return rows;
        }
        for (int i = 0; i <= VarArrayHighBound(records[1], 1); ++i) {
            // Every row returned must belong to the user passed to LoadTable.
            EXPECT_EQ(records[1][i][1].AsString(), user);
            rows.emplace_back(records[1][i][0].AsString(), records[1][i][5].AsString());
        }
        return rows;
    }
    // The last error text kept by this counter instance.
    std::string Error() { return counter_.Get("ErrorDescript").AsString(); }
    // Counts jobs by opening the server database directly, not through the counter, and returns -1
    // if the query yields no row.
    int StoredJobs() {
        sqlite3* db = nullptr;
        sqlite3_open((dir_.Path() / "server.db").c_str(), &db);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM jobs", -1, &count, nullptr);
        const int jobs = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
        sqlite3_finalize(count);
        sqlite3_close(db);
        return jobs;
    }
};

using RowList = std::vector<std::pair<std::string, std::string>>;

TEST_F(CounterOleTest, SchemesAreStoredReplacedOnlyWhenAskedAndListedPerUser) {
    const std::string first = "sp_Range" + kSep + "A" + kSep + "B\r\n2\r\n";
    EXPECT_EQ(Insert("月报", first, false).AsString(), "");
    EXPECT_EQ(Insert("Other user's", "x\r\n", false, "002").AsString(), "");

    // Same name without the replace flag: refused with a reason, the stored text kept.
    const std::string refused = Insert("月报", "changed\r\n", false).AsString();
    EXPECT_NE(refused.find("already exists"), std::string::npos) << refused;
    // After the refusal the first text must still be the only row.
    EXPECT_EQ(Rows(counter_), (RowList{{"月报", first}}));

    // The same name with the replace flag set overwrites the stored text.
    EXPECT_EQ(Insert("月报", "changed\r\n", true).AsString(), "");
    EXPECT_EQ(Rows(counter_), (RowList{{"月报", "changed\r\n"}}));
    EXPECT_EQ(Rows(counter_, "002"), (RowList{{"Other user's", "x\r\n"}}));

    // Malformed records are refused with their reason; nothing is stored.
    struct Case {
        Variant record;
        const char* reason;
    };
    // Each record breaks one rule: an empty name, a name of 21 characters, month 13 in the date,
    // only six elements with no replace flag, and a value that is not an array.
    const Case cases[] = {
        {VarArrayOf({"", "796", "20040305", "QMER04", "", "", false}), "empty"},
        {VarArrayOf({"abcdefghijklmnopqrstu", "796", "20040305", "QMER04", "", "", false}),
         "longer than 20"},
        {VarArrayOf({"x", "796", "20041305", "QMER04", "", "", false}), "YYYYMMDD"},
        {VarArrayOf({"x", "796", "20040305", "QMER04", "", ""}), "replace flag"},
        {Variant("not an array"), "lacks"},
    };
    for (const Case& c : cases) {
        const std::string reply = counter_.Call("InsertConTable", {c.record}).AsString();
        EXPECT_NE(reply.find(c.reason), std::string::npos) << reply;
        // The reply and ErrorDescript must carry the same text.
        EXPECT_EQ(Error(), reply);
    }
    // Only the one row from the first insert remains, so none of the refused records was stored.
    EXPECT_EQ(Rows(counter_).size(), 1u);
}

TEST_F(CounterOleTest, RenameAndDeleteKeepOtherSchemesAndTheClientDataSetPostSucceeds) {
    ASSERT_EQ(Insert("A", "a\r\n", false).AsString(), "");
    ASSERT_EQ(Insert("B", "b\r\n", false).AsString(), "");
    const auto key = [](const char* name) {
        return VarArrayOf({Variant::OleStr(name), "796", "QMER04"});
    };

    // Renaming onto an existing name is refused, and renaming a name that does not exist gives a
    // non-empty reply too.
    const std::string taken = counter_.Call("ChangeConName", {key("A"), key("B")}).AsString();
    EXPECT_NE(taken.find("already exists"), std::string::npos) << taken;
    EXPECT_NE(counter_.Call("ChangeConName", {key("Z"), key("Y")}).AsString(), "");
    EXPECT_EQ(counter_.Call("ChangeConName", {key("A"), key("C")}).AsString(), "");

    // The form then posts the renamed row through the provider: old row -> new row.
    const Variant oldRow =
        VarArrayOf({"A", "796", "QMER04", "20040305", "sp01.style;cbo03.itemindex;", "a\r\n"});
    const Variant newRow =
        VarArrayOf({"C", "796", "QMER04", "20040305", "sp01.style;cbo03.itemindex;", "a\r\n"});
    // Runs LoadTable so that pvdConSave is filtered to user 796 before the post.
    Rows(counter_);
    // Each update is an [old, new] pair; the post must succeed even though ChangeConName has
    // already stored the row as C.
    EXPECT_EQ(
        counter_.Call("AS_ApplyUpdates", {"pvdConSave", VarArrayOf({VarArrayOf({oldRow, newRow})})})
            .AsString(),
        "");
    EXPECT_EQ(Rows(counter_), (RowList{{"B", "b\r\n"}, {"C", "a\r\n"}}));

    // Another user's rows cannot be changed through this filter.
    const Variant foreign = VarArrayOf({"B", "002", "QMER04", "20040305", "", ""});
    // A row of user 002 cannot pass through the filter loaded for 796.
    EXPECT_NE(
        counter_
            .Call("AS_ApplyUpdates", {"pvdConSave", VarArrayOf({VarArrayOf({foreign, foreign})})})
            .AsString(),
        "");
    // Only pvdConSave is known; any other provider name throws.
    EXPECT_THROW(counter_.Call("AS_GetRecords", {"pvdOther"}), EOleError);

    // A no longer exists after the rename, so deleting it is refused, while deleting B succeeds.
    EXPECT_NE(counter_.Call("DeleteConTable", {key("A")}).AsString(), "");
    EXPECT_EQ(counter_.Call("DeleteConTable", {key("B")}).AsString(), "");
    EXPECT_EQ(Rows(counter_), (RowList{{"C", "a\r\n"}}));
}

TEST_F(CounterOleTest, RequestStoresTheWholeArrayUnderATimeSortedUniqueNumber) {
    std::set<std::string> numbers;
    std::string previous;
    for (int i = 0; i < 5; ++i) {
        const std::string number = counter_.Call("Request", {countertest::PlainJob()}).AsString();
        // Every number has exactly 18 digits, so string order matches numeric order and "previous"
        // starting empty is below any of them.
        ASSERT_TRUE(std::regex_match(number, std::regex("[0-9]{18}"))) << number << Error();
        EXPECT_GT(number, previous);
        previous = number;
        numbers.insert(number);
    }
    // Five distinct entries in the set show that no number was given twice.
    EXPECT_EQ(numbers.size(), 5u);
    EXPECT_EQ(Error(), "");

    // A repeating job is accepted when its schedule and rules are whole.
    const Variant monthly = countertest::RepeatingJob(VarArrayOf({2, VarArrayOf({0, "1", "31"})}),
                                                      VarArrayOf({"20040415", 1, "12"}));
    EXPECT_NE(counter_.Call("Request", {monthly}).AsString(), "ERROR") << Error();

    // Request1 records a job produced in the client; its status comes with UpdateStatus1.
    Variant number = counter_.Call("Request1", {countertest::PlainJob(), "pc-17"});
    ASSERT_NE(number.AsString(), "ERROR") << Error();
    // The copy is passed by reference, so the check below sees whatever UpdateStatus1 writes back
    // into it.
    Variant byRef = number;
    counter_.Call("UpdateStatus1",
                  {Variant::ByRef(byRef), "Report done; ", Variant::FromDate(Now())});
    EXPECT_EQ(byRef.AsString(), number.AsString());
    // A job number that is not a number throws rather than returning an error text.
    EXPECT_THROW(counter_.Call("UpdateStatus1", {"nope", "x", Variant()}), EOleError);
}

// Arrays a broken client could send: each is refused whole, with a reason naming the fault.
TEST_F(CounterOleTest, MalformedJobArraysAreRefusedWithAReasonAndNothingStored) {
    using namespace countertest;
    // Returns PlainJob with one environment field replaced.
    const auto withEnv = [](int index, Variant value) {
        Variant job = PlainJob();
        job[0][index] = std::move(value);
        return job;
    };
    // Builds a five-section job of environment, descriptions, values, schedule and rules, then
    // replaces one section.
    const auto withSection = [](int index, Variant value) {
        Variant job = VarArrayOf({Environment(2, EncodeDate(2004, 3, 5)), Descriptions(), Values(),
                                  ScheduleRecord(VarArrayOf({0, "1"}), VarArrayOf({"20040301", 0})),
                                  RuleList()});
        job[index] = std::move(value);
        return job;
    };
    const std::string s = kSep;
    struct Case {
        const char* name;
        Variant job;
        const char* reason;
    };
    const Case cases[] = {
        {"not an array", Variant("x"), "must be an array"},
        {"four sections", VarArrayOf({Environment(0, 0), Descriptions(), Values(), Variant()}),
         "4 sections"},
        {"environment count disagrees", withEnv(2, 12), "count says"},
        {"condition count disagrees", withEnv(3, 3), "description section"},
        {"no user", withEnv(5, Variant::OleStr("")), "user"},
        {"mode out of range", withEnv(10, 7), "generation mode"},
        {"run moment not a date", withEnv(11, "soon"), "run moment"},
        {"description not a pair",
         [] {
             Variant j = PlainJob();
             j[1][1] = "x";
             return j;
         }(),
         "Description entry 1"},
        {"values with other bounds",
         [] {
             Variant j = PlainJob();
             j[2] = VarArrayOf({"a", "b"});
             return j;
         }(),
         "value section"},
        {"repeating without set time",
         [&] {
             Variant j = withSection(0, Environment(0, 0));
             return j;
         }(),
         "mode 2"},
        {"bad run time",
         withSection(3, ScheduleRecord(VarArrayOf({0, "1"}), VarArrayOf({"20040301", 0}), "25:00")),
         "run time"},
        {"weekday out of range",
         withSection(
             3, ScheduleRecord(VarArrayOf({1, VarArrayOf({"1", 7})}), VarArrayOf({"20040301", 0}))),
         "weekday"},
        {"end before start",
         withSection(3,
                     ScheduleRecord(VarArrayOf({0, "1"}), VarArrayOf({"20040301", 2, "20040201"}))),
         "before the start"},
        {"rule count disagrees", withSection(4, VarArrayOf({2, Variant::OleStr(RangeRule())})),
         "says 2 rules"},
        {"rule position outside",
         withSection(4, RuleList(RangeRule().substr(0, RangeRule().size() - 1) + "9")),
         "outside 1..2"},
        {"range rule on a single value",
         withSection(4, RuleList(RangeRule().substr(0, RangeRule().size() - 1) + "2")),
         "no begin and end"},
        {"rule with a bad unit",
         withSection(4, RuleList("1" + s + "edX" + s + "Y" + s + "1" + s + "7" + s + "0" + s + "0" +
                                 s + "D" + s + "2")),
         "outside its values"},
    };
    // Every case must give "ERROR" and leave a message in ErrorDescript that contains its reason.
    for (const Case& c : cases) {
        EXPECT_EQ(counter_.Call("Request", {c.job}).AsString(), "ERROR") << c.name;
        EXPECT_NE(Error().find(c.reason), std::string::npos) << c.name << ": " << Error();
    }
    // None of them left a job behind.
    const Variant other = CreateOleObject("ReportCounterS.dmReportCounter");
    const std::string number = other.Call("Request", {PlainJob()}).AsString();
    EXPECT_NE(number, "ERROR");
    EXPECT_EQ(StoredJobs(), 1);
    // The error belongs to the instance that met it.
    EXPECT_EQ(other.Get("ErrorDescript").AsString(), "");
    EXPECT_NE(Error(), "");
}

TEST_F(CounterOleTest, RightsComeFromTheCompanyAndSqlTypeNamesTheEngine) {
    const Variant limited =
        counter_.Call("GetPower", {VarArrayOf({"SDTest60", "002", "QMER04", ""})});
    // The rights record has six elements; element 5 starts with an item count, so its upper bound
    // equals that count.
    ASSERT_EQ(VarArrayHighBound(limited, 1), 5);
    EXPECT_EQ(limited[0].AsString(), "Y");
    EXPECT_EQ(limited[4].AsString(), "DEPT");
    ASSERT_GE(limited[5][0].AsInteger(), 1);
    EXPECT_EQ(VarArrayHighBound(limited[5], 1), limited[5][0].AsInteger());

    const Variant none =
        counter_.Call("GetPower", {VarArrayOf({"SDTest60", "nobody", "QMER04", ""})});
    // A user without rights gets "N" and a count of 0 rather than an exception.
    EXPECT_EQ(none[0].AsString(), "N");
    EXPECT_EQ(none[5][0].AsInteger(), 0);
    // An unknown company and a name that leaves the company folder both throw.
    EXPECT_THROW(counter_.Call("GetPower", {VarArrayOf({"NoSuchCompany", "002", "QMER04", ""})}),
                 EOleError);
    EXPECT_THROW(counter_.Call("GetPower", {VarArrayOf({"../etc", "002", "QMER04", ""})}),
                 EOleError);
    EXPECT_EQ(counter_.Get("SQLType").AsInteger(), 1);
}

} // namespace
