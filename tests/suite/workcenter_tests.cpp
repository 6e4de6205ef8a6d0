// The host service object's answers from the company database: system data, messages,
// checks and queries, read-only SQL, help and file versions.
#include "CompanyDb.h"
#include "WorkCenter.h"
#include "company_test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace {

[[maybe_unused]] const auto* company =
    ::testing::AddGlobalTestEnvironment(new companytest::DemoCompanyEnvironment);

// Google Test builds a new fixture for every test, so a fresh manager is made each time and
// property changes such as Language or ProductID on the validator never carry into another test.
class WorkCenterTest : public ::testing::Test {
protected:
    Variant manager_ = Variant(MakeDispatch<TWorkCenterManager>());
    // The counter and validator are taken from the manager once, so every call in a test goes
    // through the same two sub-objects and sees the properties set on them earlier in that test.
    Variant counter_ = manager_.Get("Com_Counter");
    Variant validator_ = manager_.Get("Com_Validator");

    // Several calls take this two-element array for the company; it repeats the demo database
    // name.
    Variant Company() const { return VarArrayOf({"SDTest60", "SDTest60"}); }
    // An empty column name asks for every selected column; a named one narrows each row to that
    // column.
    Variant SimpleSql(const std::string& sql, const std::string& column = "") const {
        return counter_.Call("GetCounter", {"SIMPLESQL", VarArrayOf({sql, column}), Company()});
    }
    // The out row goes by reference so the service can overwrite it; the call's own result is the
    // found flag.
    bool Check(const char* method, const char* table, const char* code, Variant keys,
               Variant& out) const {
        return validator_
            .Call(method, {table, code, "SDTest60", std::move(keys), Variant::ByRef(out)})
            .AsBoolean();
    }
    // Reads the whole demo database file so a later comparison can show that refused statements
    // left every byte unchanged.
    static std::string FileBytes() {
        std::ifstream in(companytest::DemoCompanyEnvironment::File(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(WorkCenterTest, SystemInfoListsTheCompanyParametersAsNameAndValueRows) {
    // The answer is two-dimensional: the first dimension holds name and value, which is why its
    // high bound is 1, and the second runs over the parameters.
    const Variant info = counter_.Call("GetSysInfo", {"SDTest60"});
    ASSERT_EQ(VarArrayDimCount(info), 2);
    EXPECT_EQ(VarArrayHighBound(info, 1), 1);
    std::map<std::string, std::string> params;
    for (int i = 0; i <= VarArrayHighBound(info, 2); ++i) {
        params[info.At(0, i).AsString()] = info.At(1, i).AsString();
    }
    EXPECT_EQ(params["Sys001"], "1");
    EXPECT_EQ(params["Sys002"], "/");
    EXPECT_EQ(params["KTW002"], "SDTest60 演示公司");
    // Only presence is checked here; keys are used with the exact case the service returns.
    EXPECT_EQ(params.count("SYS010"), 1u);
    // An unknown company yields an empty value rather than an error.
    EXPECT_TRUE(VarIsEmpty(counter_.Call("GetSysInfo", {"NoSuchCompany"})));
    EXPECT_EQ(manager_.Get("ProductID").AsInteger(), 3);
    EXPECT_EQ(manager_.Get("VersionType").AsInteger(), 1);
}

TEST_F(WorkCenterTest, MessagesComeInTheUsersLanguage) {
    struct Case {
        const char* user;
        const char* language;
        const char* expected;
    };
    // Keeping the case with an explicit language last means no earlier case runs with a language
    // set by hand.
    const Case cases[] = {
        {"001", nullptr, "传入的参数不足, 程序无法启动!"},
        {"003", nullptr, "傳入的參數不足, 程式無法啟動!"},
        {"004", nullptr, "Too few start parameters were passed; the program cannot start."},
        {"003", "ENG", "Too few start parameters were passed; the program cannot start."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        manager_.Put("UserID", c.user);
        if (c.language) {
            manager_.Put("Language", c.language);
        }
        EXPECT_EQ(manager_.Call("GetMessage", {"E", "000038"}).AsString(), c.expected);
    }
    // The host names the user before the company: the user's language still comes from it.
    {
        // Pointing the environment at a missing company leaves the new service no database to read
        // user 003's language from until DbName is set.
        coretest::ScopedEnv elsewhere("STEWARD_COMPANY", "NoSuchCompany");
        Variant service = Variant(MakeDispatch<TWorkCenterManager>());
        service.Put("UserID", "003");
        EXPECT_EQ(service.Get("Language").AsString(), "CHS"); // from the locale
        service.Put("DbName", "SDTest60");
        EXPECT_EQ(service.Get("Language").AsString(), "CHT");
        // A database name containing a path step is refused outright.
        EXPECT_THROW(service.Put("DbName", "../SDTest60"), EOleError);
    }
    manager_.Put("Language", "ENG");
    EXPECT_EQ(manager_.Call("GetMessage", {"I", "000004"}).AsString(),
              "The job was submitted as job number %s.");
    // A lower-case kind and a minus sign before the number still find the same message.
    EXPECT_EQ(manager_.Call("GetMessage", {"i", "-000004"}).AsString(),
              "The job was submitted as job number %s.");
    // An unknown message is answered with text built from its kind and number, not with an error.
    EXPECT_EQ(manager_.Call("GetMessage", {"E", "424242"}).AsString(),
              "Undefined message E;424242");
}

TEST_F(WorkCenterTest, ChecksAnswerTheRowShapesTheFormsRead) {
    Variant row;
    ASSERT_TRUE(Check("CheckValue", "ADMMB", "01", VarArrayOf({"QMER04"}), row));
    EXPECT_EQ(row[0].AsString(), "费用明细报表");
    EXPECT_EQ(row[4].AsString(), "Y");
    EXPECT_EQ(row[7].AsString(), "Expense detail report");
    // The table name matches regardless of case.
    ASSERT_TRUE(Check("CheckValue", "admmb", "11", VarArrayOf({"ACTR02"}), row));
    EXPECT_EQ(row[3].AsString(), "Y");
    ASSERT_TRUE(Check("CheckValue", "CMSMS", "01", VarArrayOf({"2", "01"}), row));
    EXPECT_EQ(row, VarArrayOf({"01", "经办:", "主管:", "经理:"}));
    ASSERT_TRUE(Check("CheckValue", "CMSMT", "01", VarArrayOf({"QMER04"}), row));
    // A high bound of 11 means twelve columns in this table's row.
    EXPECT_EQ(VarArrayHighBound(row, 1), 11);
    EXPECT_EQ(row[1].AsString(), "Y");
    EXPECT_EQ(row[9].AsString(), "经办:");
    // An empty key still finds this table's row.
    ASSERT_TRUE(Check("CheckValue", "CMSMA", "02", VarArrayOf({""}), row));
    EXPECT_EQ(row[0].AsString(), "http://127.0.0.1:8180");

    // Misses answer false with an empty row; quotes in keys are data, not SQL.
    for (const char* key : {"F9999", "", "x' OR '1'='1", "F0101' --"}) {
        SCOPED_TRACE(key);
        // Setting a value first shows that a miss clears the out row rather than leaving it
        // untouched.
        row = "stale";
        EXPECT_FALSE(Check("CheckValue", "IPSMA", "01", VarArrayOf({key}), row));
        EXPECT_TRUE(VarIsEmpty(row));
    }
}

TEST_F(WorkCenterTest, QueriesReturnAllRowsWithinTheDataScope) {
    Variant rows;
    ASSERT_TRUE(Check("QueryData", "IPSMA", "01", VarArrayOf({""}), rows));
    EXPECT_EQ(VarArrayHighBound(rows, 1) + 1, 200);
    EXPECT_EQ(rows[0][0].AsString(), "F0101");

    // ProductID and BaseLimited stay on the validator object, so the queries below run under the
    // narrowed scope.
    validator_.Put("ProductID", 5);
    // An octal escape takes at most three digits, so \0031 is the \003 character followed by the
    // digit 1.
    validator_.Put("BaseLimited", "DEPT\0031\003D04\003");
    EXPECT_EQ(validator_.Get("ProductID").AsInteger(), 5);
    ASSERT_TRUE(Check("QueryData", "IPSMA", "01", VarArrayOf({""}), rows));
    EXPECT_EQ(VarArrayHighBound(rows, 1) + 1, 80); // 40 shared codes and 40 of D04
    for (int i = 0; i <= VarArrayHighBound(rows, 1); ++i) {
        const std::string department = rows[i][5].AsString();
        // Rows with no department are shared codes and stay visible under the scope.
        EXPECT_TRUE(department.empty() || department == "D04") << department;
    }
    Variant row;
    EXPECT_FALSE(Check("CheckValue", "IPSMA", "01", VarArrayOf({"F0103"}), row)) << "D05 code";
    EXPECT_TRUE(Check("CheckValue", "IPSMA", "01", VarArrayOf({"F0102"}), row));

    // A scope of another kind, or one without items, limits nothing.
    validator_.Put("BaseLimited", "AREA\0031\003D04\003");
    // An empty Variant as the keys is accepted for QueryData.
    ASSERT_TRUE(Check("QueryData", "IPSMA", "01", Variant(), rows));
    EXPECT_EQ(VarArrayHighBound(rows, 1) + 1, 200);
}

TEST_F(WorkCenterTest, UnknownTablesQueriesAndRequestsRaise) {
    Variant out;
    // Each of these asks for something unknown: a table, a code under a known table, a table name
    // carrying more SQL, and a request name.
    EXPECT_THROW(Check("CheckValue", "NOSUCH", "01", VarArrayOf({"x"}), out), EOleError);
    EXPECT_THROW(Check("QueryData", "IPSMA", "99", VarArrayOf({"x"}), out), EOleError);
    EXPECT_THROW(Check("CheckValue", "IPSMA; DROP TABLE IPSMA", "01", VarArrayOf({"x"}), out),
                 EOleError);
    EXPECT_THROW(counter_.Call("GetCounter", {"NOSUCH", VarArrayOf({""}), Company()}), EOleError);
    // A database name that would leave the company folder is refused.
    EXPECT_THROW(validator_.Call("CheckValue", {"IPSMA", "01", "../x", VarArrayOf({"F0101"}),
                                                Variant::ByRef(out)}),
                 EOleError);
}

TEST_F(WorkCenterTest, SimpleSqlAnswersRowsOfOneSelect) {
    const Variant portal =
        SimpleSql("SELECT MA003 FROM KTWINTMA WHERE MA001='StartupPortal' ", "MA003");
    ASSERT_TRUE(VarIsArray(portal));
    EXPECT_EQ(portal[0][0].AsString(), "N");
    // The column name matches regardless of case, and the row keeps only that column, although two
    // were selected.
    EXPECT_EQ(SimpleSql("SELECT MA001, MA003 FROM KTWINTMA WHERE MA001='Portal WS';", "ma003")[0],
              VarArrayOf({"http://127.0.0.1:8190/portal/ws"}));
    EXPECT_EQ(SimpleSql("SELECT MA001, MA002 FROM KTWMA WHERE MA001 = '796'")[0],
              VarArrayOf({"796", "系统管理员"}));
    // A select that finds nothing yields an empty value, not an empty array.
    EXPECT_TRUE(VarIsEmpty(SimpleSql("SELECT MA003 FROM KTWINTMA WHERE MA001='none'", "MA003")));
    // A column name absent from the result raises instead of being ignored.
    EXPECT_THROW(SimpleSql("SELECT MA001 FROM KTWMA", "NoColumn"), EOleError);
    EXPECT_THROW(SimpleSql("SELECT * FROM NoSuchTable"), EOleError);
}

TEST_F(WorkCenterTest, SimpleSqlRefusesEverythingButOneReadOnlySelect) {
    const std::string before = FileBytes();
    const char* refused[] = {
        "UPDATE KTWMA SET MA002 = 'x'",
        "DELETE FROM IPSTB",
        "INSERT INTO KTWPH (PH001, PH002, PH003) VALUES ('', 99, 'x')",
        "DROP TABLE IPSMA",
        "CREATE TABLE T (A)",
        "CREATE TEMP TABLE T (A)",
        "ATTACH DATABASE '/tmp/steward-attack.db' AS other",
        "DETACH DATABASE main",
        "PRAGMA table_info(KTWMA)",
        "PRAGMA journal_mode=DELETE",
        "SELECT 1; DELETE FROM KTWMA",
        "SELECT 1; SELECT 2",
        "WITH x AS (SELECT 1) DELETE FROM KTWMA",
        "BEGIN",
        "VACUUM INTO '/tmp/steward-copy.db'",
        "SELECT load_extension('/tmp/none.so')",
        "",
        "  ;  ",
    };
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        try {
            SimpleSql(sql);
            ADD_FAILURE() << "ran";
        } catch (const EOleError& e) {
            // Every refusal must carry the same message, so the check also fails if a statement is
            // refused by some other error.
            EXPECT_NE(e.Message().find("only a single read-only SELECT"), std::string::npos)
                << e.Message();
        }
    }
    EXPECT_EQ(FileBytes(), before);
    struct stat info {};
    // A failing stat shows that the VACUUM INTO target file was never created.
    EXPECT_NE(stat("/tmp/steward-copy.db", &info), 0);
    // A query that never ends is stopped instead of hanging the host.
    EXPECT_THROW(SimpleSql("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                           "SELECT n FROM r"),
                 EOleError);
    // The aggregate returns no row until the recursion ends, so this case needs the query stopped
    // while it is still running, not after rows pile up.
    EXPECT_THROW(SimpleSql("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                           "SELECT COUNT(*) FROM r"),
                 EOleError);
}

TEST_F(WorkCenterTest, NamedRequestsListProgramsAndUsers) {
    // Request names match regardless of case, and an empty Variant stands for no parameters.
    const Variant programs = counter_.Call("GetCounter", {"programs", Variant(), Company()});
    ASSERT_TRUE(VarIsArray(programs));
    EXPECT_EQ(programs[0],
              VarArrayOf({"QMER04", "费用明细报表", "Expense detail report", "Qmer04C"}));
    const Variant users = counter_.Call("GetCounter", {"USERS", Variant(), Company()});
    EXPECT_EQ(users[0], VarArrayOf({"001", "张伟", "CHS"}));
}

TEST_F(WorkCenterTest, HelpOpensTheProgramsPageThroughTheViewer) {
    coretest::TempDir help;
    help.Write("index.html", "<p>index</p>");
    const std::string page = help.Write("qme/12040000.html", "<p>QMER04</p>");
    coretest::ScopedEnv env("STEWARD_HELP_DIR", help.Path().string());
    std::vector<std::string> opened;
    // The previous viewer is put back at the end; the checks before that point are EXPECT-style
    // and never leave the test early, so the restore always runs.
    const THelpViewer previous =
        SetHelpViewer([&](const std::string& url) { opened.push_back(url); });
    // The code maps to a page in the folder named by the lower-cased first key.
    manager_.Call("CallHelp", {VarArrayOf({"QME", "12040000"})});
    // A page that does not exist falls back to index.html, and so does a folder key that climbs
    // out of the help directory.
    manager_.Call("CallHelp", {VarArrayOf({"QME", "19990000"})});
    manager_.Call("CallHelp", {VarArrayOf({"../..", "x"})});
    SetHelpViewer(previous);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], "file://" + page);
    EXPECT_EQ(opened[1], "file://" + (help.Path() / "index.html").string());
    EXPECT_EQ(opened[2], opened[1]);
}

TEST_F(WorkCenterTest, FileListNamesTheNewestCopyInThePackageStore) {
    coretest::TempDir store;
    const std::string older = store.Write("v1/qmer04s.so", "old");
    // The name match ignores case and also finds a copy stored with a .zip suffix, while the
    // reported path uses the requested name inside that copy's folder.
    const std::string newer = store.Write("v2/Qmer04S.so.zip", "new");
    store.Write("v3/other.so", "unrelated");
    const std::time_t base = 1767225600; // 2026-01-01 00:00:00 UTC
    auto touch = [](const std::string& file, std::time_t when) {
        const std::string command = "touch -d @" + std::to_string(when) + " '" + file + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    };
    touch(older, base);
    // 3661 seconds is one hour, one minute and one second later, which gives the 010101 ending of
    // the stamp below.
    touch(newer, base + 3661);
    coretest::ScopedEnv env("STEWARD_PACKAGE_DIR", store.Path().string());
    EXPECT_EQ(manager_.Call("GetFileList", {VarArrayOf({"qmer04s.so"})}).AsString(),
              "<Modify>20260101010101</Modify><Path>" +
                  (store.Path() / "v2" / "qmer04s.so").string() + "</Path>");
    // Moving the older copy to two hours later makes it the newest, so it wins and the stamp ends
    // in 020000.
    touch(older, base + 7200);
    EXPECT_EQ(manager_.Call("GetFileList", {VarArrayOf({"qmer04s.so"})}).AsString(),
              "<Modify>20260101020000</Modify><Path>" + older + "</Path>");
    EXPECT_EQ(manager_.Call("GetFileList", {VarArrayOf({"missing.so"})}).AsString(), "");
    // A name that climbs out of the store finds nothing and yields an empty string.
    EXPECT_EQ(manager_.Call("GetFileList", {VarArrayOf({"../v1/qmer04s.so"})}).AsString(), "");
}

} // namespace
