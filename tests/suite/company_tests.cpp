// The company database: schema, demo generator, message catalogue and the directory API
// the host shell reads.
#include "CompanyDb.h"
#include "CompanyDirectory.h"
#include "CompanySchema.h"
#include "DemoCompany.h"
#include "Variant.h"
#include "core_test_support.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// Fewer entries than the shared environment's 3000, so this suite builds and checks a separate,
// smaller company of its own.
constexpr std::int64_t kSmallEntries = 2000;

// Every test in the suite reads the one database file generated in SetUpTestSuite, so none of them
// may write to it; tests that need another file generate it in a TempDir of their own.
class CompanyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new coretest::TempDir;
        TDemoOptions options;
        options.entries = kSmallEntries;
        summary_ = GenerateDemoCompany(dir_->Path(), options);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Runs a query and returns column 0 of its first row, or -1 when there is no row, so a missing
    // row can never pass for a count of 0.
    static std::int64_t Count(TCompanyDb& db, const char* sql) {
        auto s = db.Prepare(sql);
        return s.Step() ? s.Int(0) : -1;
    }

    static inline coretest::TempDir* dir_ = nullptr;
    static inline TDemoSummary summary_;
};

// The file keeps the default name SDTest60 because options.name is left as it is; test 185 sets a
// name of its own to get a second file.
TEST_F(CompanyTest, DemoCompanyHasTheExpectedShape) {
    EXPECT_EQ(summary_.file.filename(), "SDTest60.db");
    TCompanyDb db(summary_.file, TCompanyDb::Mode::ReadOnly);
    EXPECT_EQ(db.SchemaVersion(), kCompanySchemaVersion);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM IPSTB"), kSmallEntries);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM IPSMA"), 200);
    EXPECT_EQ(Count(db, "SELECT COUNT(DISTINCT MA005) FROM ACTMA"), 4);
    // No exact count is fixed here, only a lower bound, since the expected counts checked in this
    // test are 2000 entries, 200 IPSMA rows and 4 distinct MA005 values.
    EXPECT_GE(Count(db, "SELECT COUNT(*) FROM ACTMA"), 280);
    // Referential shape: every parent, subject, code and department exists.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM ACTMA c WHERE c.MA005 > 1 AND NOT EXISTS "
                        "(SELECT 1 FROM ACTMA p WHERE p.MA001 = c.MA004 AND p.MA005 = "
                        "c.MA005 - 1)"),
              0);
    // Each IPSMA row's MA004 must name an ACTMA row whose MA006 is 'Y', not just any ACTMA row.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM IPSMA WHERE MA004 NOT IN (SELECT MA001 FROM "
                        "ACTMA WHERE MA006 = 'Y')"),
              0);
    // One query covers three rules, so a single stray row fails the whole count: TB003 must be in
    // IPSMA, TB005 must be in CMSME, and TB007 must be 'Y' or 'N'.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM IPSTB WHERE TB003 NOT IN (SELECT MA001 FROM IPSMA) "
                        "OR TB005 NOT IN (SELECT ME001 FROM CMSME) OR TB007 NOT IN ('Y','N')"),
              0);
    // TB002 is fixed-width YYYYMMDD text, so comparing strings orders it like dates; the length
    // test catches what the range misses, e.g. '202401011' sorts between '20240101' and '20261231'
    // but has 9 characters.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM IPSTB WHERE TB002 < '20240101' OR TB002 > "
                        "'20261231' OR LENGTH(TB002) <> 8"),
              0);
    // Besides staying within range, the dates must reach into 2026.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM IPSTB WHERE TB002 LIKE '2026%'") > 0, true);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM IPSMA WHERE MA003 = '' OR MA002 = ''"), 0);
}

TEST_F(CompanyTest, SameSeedGivesTheSameCompanyAndAnotherSeedDoesNot) {
    auto readAll = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    coretest::TempDir again;
    TDemoOptions options;
    options.entries = kSmallEntries;
    // Same options in another folder must give an identical file byte for byte, so generation
    // depends only on the options.
    EXPECT_EQ(readAll(GenerateDemoCompany(again.Path(), options).file), readAll(summary_.file));
    options.seed += 1;
    // A new name writes a second file beside the first in the same folder rather than overwriting
    // it.
    options.name = "Other";
    const auto other = GenerateDemoCompany(again.Path(), options);
    TCompanyDb a(summary_.file, TCompanyDb::Mode::ReadOnly);
    TCompanyDb b(other.file, TCompanyDb::Mode::ReadOnly);
    EXPECT_NE(Count(a, "SELECT SUM(TB006) FROM IPSTB"), Count(b, "SELECT SUM(TB006) FROM IPSTB"));
}

TEST_F(CompanyTest, ProgramsUsersAndRightsAreReadable) {
    const auto programs = ListCompanyPrograms(summary_.file);
    ASSERT_FALSE(programs.empty());
    // The test expects QMER04 to be listed first.
    EXPECT_EQ(programs.front().code, "QMER04");
    EXPECT_EQ(programs.front().library, "Qmer04C");
    EXPECT_TRUE(programs.front().wantLog);
    EXPECT_EQ(programs.front().nameEnglish, "Expense detail report");
    // Programs must come in non-decreasing order; equal order values are allowed.
    for (std::size_t i = 1; i < programs.size(); ++i) {
        EXPECT_LE(programs[i - 1].order, programs[i].order);
    }

    const auto users = ListCompanyUsers(summary_.file);
    EXPECT_GE(users.size(), 4u);
    EXPECT_TRUE(std::any_of(users.begin(), users.end(), [](const TCompanyUser& u) {
        return u.code == "796" && u.language == "CHS";
    }));

    // The program code is passed in lowercase here and still found, while the listing above
    // returns it as "QMER04".
    const TUserRights limited = ReadUserRights(summary_.file, "002", "qmer04");
    ASSERT_TRUE(limited.found);
    EXPECT_EQ(limited.scopePrefix, "DEPT");
    EXPECT_EQ(limited.scopeItems, (std::vector<std::string>{"D04", "D05"}));
    // The octal escape "\0032" stops after three digits, so it is the separator followed by '2';
    // the text reads prefix, separator, item count 2, then each item, each followed by the
    // separator.
    EXPECT_EQ(DataScopeText(limited), "DEPT\0032\003D04\003D05\003");
    const Variant record = RightsRecord("002", limited);
    EXPECT_EQ(record[1].AsString(), "Y,Y,N,YYYYYYYN,Y,N");
    EXPECT_EQ(record[4].AsString(), "DEPT");
    // Element 5 holds the item count as a 32-bit integer ahead of the items.
    EXPECT_EQ(record[5], VarArrayOf({std::int32_t{2}, "D04", "D05"}));
    // User 005 has no rights row for QMER04, and an unknown program is likewise not found.
    EXPECT_FALSE(ReadUserRights(summary_.file, "005", "QMER04").found);
    EXPECT_FALSE(ReadUserRights(summary_.file, "796", "NOPE01").found);
}

TEST_F(CompanyTest, CatalogueAnswersEveryMessageInEachLanguage) {
    TCompanyDb db(summary_.file, TCompanyDb::Mode::ReadOnly);
    // Counts non-overlapping "%s" by resuming two characters past each match, so "%s%s" gives 2.
    auto placeholders = [](std::string_view text) {
        int n = 0;
        for (std::size_t p = text.find("%s"); p != std::string_view::npos;
             p = text.find("%s", p + 2)) {
            ++n;
        }
        return n;
    };
    const char* codes[] = {"E;000001", "E;000005", "E;000006", "E;000013", "E;000015",
                           "E;000016", "E;000030", "E;000036", "E;000037", "E;000038",
                           "E;100082", "I;000003", "I;000004", "I;000005", "I;000008",
                           "I;000009", "I;000010", "I;000011", "W;000002", "W;000003",
                           "W;000004", "W;000014", "R;100235", "R;100236", "R;200235"};
    // Each C string is copied into a std::string so that substr can split it; a code such as
    // "E;000005" gives type "E" and number "000005".
    for (const std::string code : codes) {
        SCOPED_TRACE(code);
        const std::string type = code.substr(0, 1);
        const std::string number = code.substr(2);
        const std::string chs = LookupMessage(db, type, number, "CHS");
        const std::string cht = LookupMessage(db, type, number, "950");
        const std::string eng = LookupMessage(db, type, number, "eng");
        EXPECT_FALSE(chs.empty());
        EXPECT_FALSE(cht.empty());
        EXPECT_FALSE(eng.empty());
        EXPECT_NE(chs, eng);
        // Matching placeholder counts across languages let one set of arguments fill any
        // translation.
        EXPECT_EQ(placeholders(chs), placeholders(eng));
        EXPECT_EQ(placeholders(cht), placeholders(eng));
    }
    // A lowercase type and the number "-4" must find the same message as "I" with "000004".
    EXPECT_EQ(LookupMessage(db, "i", "-4", "ENG"), LookupMessage(db, "I", "000004", "ENG"));
    // An unknown message gives an empty string, not an exception.
    EXPECT_EQ(LookupMessage(db, "E", "999999", "ENG"), "");
}

TEST(CompanyDbPathTest, NamesThatLeaveTheFolderAreRefused) {
    coretest::TempDir dir;
    coretest::ScopedEnv env("STEWARD_COMPANY_DIR", dir.Path().string());
    EXPECT_EQ(CompanyDbPath("SDTest60"), dir.Path() / "SDTest60.db");
    dir.Write("Beta.db", "");
    dir.Write("Alpha.db", "");
    dir.Write("notes.txt", "");
    // Only .db files are listed, sorted and without their extension; notes.txt is skipped.
    EXPECT_EQ(ListCompanies(), (std::vector<std::string>{"Alpha", "Beta"}));
    for (const char* bad : {"", "../x", "a/b", ".hidden", "a\\b", "c:d", "tab\tname"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CompanyDbPath(bad), ECompanyDbError);
    }
}

TEST(CompanyDbOpenTest, OtherFilesAreNotTakenForCompanies) {
    coretest::TempDir dir;
    const std::string plain = dir.Write("plain.db", "");
    // An empty file is refused even though it has a .db name, and ReadOnly mode does not create a
    // missing file.
    EXPECT_THROW(TCompanyDb(plain, TCompanyDb::Mode::ReadOnly), ECompanyDbError);
    EXPECT_THROW(TCompanyDb(dir.Path() / "missing.db", TCompanyDb::Mode::ReadOnly),
                 ECompanyDbError);
    // Creating twice keeps the first schema and catalogue.
    const auto file = dir.Path() / "new.db";
    { TCompanyDb first(file, TCompanyDb::Mode::Create); }
    // Create on an existing company must leave its schema version and catalogue in place.
    TCompanyDb second(file, TCompanyDb::Mode::Create);
    EXPECT_EQ(second.SchemaVersion(), kCompanySchemaVersion);
    EXPECT_EQ(LookupMessage(second, "E", "000038", "CHS"), "传入的参数不足, 程序无法启动!");
}

} // namespace
