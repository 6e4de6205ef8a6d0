/*
 * Builds a demo company database from fixed seed tables (programs, users, rights, departments,
 * settings, print texts and phrases) plus a generated four-level chart of subjects, expense codes
 * and a requested number of random expense entries. GenerateDemoCompany writes everything into a
 * ".part" file in one transaction, closes it and only then renames it to "<name>.db", so a failed
 * run leaves no half-built company. The insert steps share a Generated record and must run in
 * order: InsertSubjects collects the expense leaves that InsertExpenseCodes books codes to, and
 * InsertEntries draws from those codes. Every random choice comes from one DemoRandom seeded from
 * the options.
 */
#include "DemoCompany.h"

#include "CompanyDb.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// A simplified Chinese text with its English counterpart, so each seeded row gets both language
// columns.
struct TextPair {
    std::string_view chs;
    std::string_view eng;
};

// SplitMix64: tiny, fast and the same on every platform, so a seed always gives the same
// company (the standard distributions may differ between library versions).
class DemoRandom {
public:
    explicit DemoRandom(std::uint64_t seed) : state_(seed) {}
    // The state moves by a fixed increment on each call and the result is mixed from it, so the
    // value depends only on the seed and how many calls came before.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound).
    std::int64_t Below(std::int64_t bound) {
        // Every caller here passes a positive bound (a table size, a constant or the day span); a
        // zero bound would divide by zero.
        return static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(bound));
    }

private:
    std::uint64_t state_;
};

// Each category takes this many consecutive kLevel2 rows, so kLevel2 must hold 6 x 5 = 30 entries
// grouped by category.
constexpr int kSubjectsPerCategory = 5;
// Level-4 leaves under each level-3 subject; it also sizes kLeafUnits, whose names the leaves
// take.
constexpr int kDetailLeaves = 2;
// Entry dates cover this many whole calendar years starting on 1 January of firstYear.
constexpr int kYears = 3;
// One variant per region; it sizes both kRegions and kRegionOwner, which InsertExpenseCodes
// indexes with the same v.
constexpr int kCodeVariants = 5;
// About one entry in this many gets the opposite of its code's cost flag, since Below(10) == 0
// holds for one value in ten.
constexpr int kCostFlipOneIn = 10;

constexpr std::array<TextPair, 6> kCategories = {{{"资产类", "Assets"},
                                                  {"负债类", "Liabilities"},
                                                  {"共同类", "Common items"},
                                                  {"所有者权益类", "Owners' equity"},
                                                  {"成本类", "Costs"},
                                                  {"损益类", "Profit and loss"}}};

struct SubjectSeed {
    std::string_view code;
    TextPair name;
};
// Rows 0-4 belong to category 1, rows 5-9 to category 2 and so on; each code's first digit matches
// that category number, which InsertSubjects stores as the parent.
constexpr std::array<SubjectSeed, 30> kLevel2 = {{
    {"1001", {"库存现金", "Cash on hand"}},
    {"1002", {"银行存款", "Bank deposits"}},
    {"1122", {"应收账款", "Accounts receivable"}},
    {"1221", {"其他应收款", "Other receivables"}},
    {"1601", {"固定资产", "Fixed assets"}},
    {"2001", {"短期借款", "Short-term loans"}},
    {"2202", {"应付账款", "Accounts payable"}},
    {"2211", {"应付职工薪酬", "Payroll payable"}},
    {"2221", {"应交税费", "Taxes payable"}},
    {"2241", {"其他应付款", "Other payables"}},
    {"3001", {"清算资金往来", "Clearing funds"}},
    {"3002", {"货币兑换", "Currency exchange"}},
    {"3101", {"衍生工具", "Derivatives"}},
    {"3201", {"套期工具", "Hedging instruments"}},
    {"3202", {"被套期项目", "Hedged items"}},
    {"4001", {"实收资本", "Paid-in capital"}},
    {"4002", {"资本公积", "Capital reserve"}},
    {"4101", {"盈余公积", "Surplus reserve"}},
    {"4103", {"本年利润", "Current-year profit"}},
    {"4104", {"利润分配", "Profit distribution"}},
    {"5001", {"生产成本", "Production cost"}},
    {"5101", {"制造费用", "Manufacturing overhead"}},
    {"5201", {"劳务成本", "Service cost"}},
    {"5301", {"研发支出", "R&D expenditure"}},
    {"5401", {"工程施工", "Construction in progress"}},
    {"6001", {"主营业务收入", "Main business revenue"}},
    {"6401", {"主营业务成本", "Cost of main business"}},
    {"6601", {"销售费用", "Selling expenses"}},
    {"6602", {"管理费用", "Administrative expenses"}},
    {"6603", {"财务费用", "Financial expenses"}},
}};

// Level-3 names pick from here cyclically: detail d of kLevel2 row index takes entry (index * 3 +
// d) mod 12, so row 0 (1001) gets office and travel.
constexpr std::array<TextPair, 12> kDetails = {{{"办公费", "office"},
                                                {"差旅费", "travel"},
                                                {"薪酬", "pay"},
                                                {"折旧", "depreciation"},
                                                {"租赁", "leases"},
                                                {"维修", "repairs"},
                                                {"材料", "materials"},
                                                {"服务", "services"},
                                                {"利息", "interest"},
                                                {"税费", "taxes"},
                                                {"保险", "insurance"},
                                                {"其他", "other"}}};

constexpr std::array<TextPair, kDetailLeaves> kLeafUnits = {
    {{"总部", "head office"}, {"分支机构", "branches"}}};

// Each kind yields kCodeVariants codes: 40 x 5 = 200 expense codes.
constexpr std::array<TextPair, 40> kExpenseKinds = {{
    {"差旅费", "Travel"},
    {"交通费", "Local transport"},
    {"办公用品", "Office supplies"},
    {"通讯费", "Telephone"},
    {"业务招待费", "Business entertainment"},
    {"培训费", "Training"},
    {"水电费", "Water and power"},
    {"房租", "Rent"},
    {"维修费", "Repairs"},
    {"广告费", "Advertising"},
    {"会议费", "Meetings"},
    {"邮寄费", "Postage"},
    {"印刷费", "Printing"},
    {"保险费", "Insurance"},
    {"咨询费", "Consulting"},
    {"审计费", "Audit fees"},
    {"律师费", "Legal fees"},
    {"软件服务费", "Software services"},
    {"折旧费", "Depreciation"},
    {"物业管理费", "Property management"},
    {"车辆费用", "Vehicles"},
    {"燃油费", "Fuel"},
    {"过路过桥费", "Road tolls"},
    {"停车费", "Parking"},
    {"职工福利费", "Staff welfare"},
    {"工会经费", "Union dues"},
    {"职工教育经费", "Staff education"},
    {"劳保用品", "Protective equipment"},
    {"低值易耗品", "Low-value consumables"},
    {"书报费", "Books and newspapers"},
    {"快递费", "Courier"},
    {"网络费", "Internet"},
    {"清洁费", "Cleaning"},
    {"绿化费", "Landscaping"},
    {"安全生产费", "Work safety"},
    {"招聘费", "Recruitment"},
    {"样品费", "Samples"},
    {"展览费", "Exhibitions"},
    {"银行手续费", "Bank charges"},
    {"印花税", "Stamp duty"},
}};

constexpr std::array<TextPair, kCodeVariants> kRegions = {{{"总部", "HQ"},
                                                           {"华东", "East China"},
                                                           {"华南", "South China"},
                                                           {"华北", "North China"},
                                                           {"西部", "West"}}};

// Departments go to CMSME and supply the random department of entries booked on head-office codes.
struct Department {
    std::string_view code;
    TextPair name;
};
constexpr std::array<Department, 10> kDepartments = {{
    {"D01", {"总经理室", "General management"}},
    {"D02", {"财务部", "Finance"}},
    {"D03", {"人力资源部", "Human resources"}},
    {"D04", {"销售一部", "Sales 1"}},
    {"D05", {"销售二部", "Sales 2"}},
    {"D06", {"研发部", "Research and development"}},
    {"D07", {"生产部", "Production"}},
    {"D08", {"采购部", "Purchasing"}},
    {"D09", {"仓储部", "Warehouse"}},
    {"D10", {"信息部", "Information technology"}},
}};
// The department owning the codes of each region; the head-office codes serve everyone.
constexpr std::array<std::string_view, kCodeVariants> kRegionOwner = {"", "D04", "D05", "D06",
                                                                      "D07"};

// Summary texts drawn at random into TB008 of each entry.
constexpr std::array<std::string_view, 12> kSummaries = {
    "出差上海拜访客户", "市内交通报销",   "购买打印纸和墨盒", "季度电话费",
    "客户午餐招待",     "新员工入职培训", "办公室电费",       "年度审计服务",
    "服务器托管费",     "展会场地费",     "快递寄送合同",     "车辆加油"};

// kUsers order matters: portal ids follow it and InsertEntries draws the entering user (TB009)
// from it.
struct User {
    std::string_view code, name, english, language, department, mobile, mail;
};
constexpr std::array<User, 6> kUsers = {{
    {"796", "系统管理员", "Administrator", "CHS", "D01", "13800000796", "admin@sdtest60.example"},
    {"001", "张伟", "Zhang Wei", "CHS", "D02", "13800000001", "zhang.wei@sdtest60.example"},
    {"002", "王芳", "Wang Fang", "CHS", "D04", "13800000002", "wang.fang@sdtest60.example"},
    {"003", "陳美玲", "Chen Meiling", "CHT", "D05", "0912000003", "chen.ml@sdtest60.example"},
    {"004", "Peter Brown", "Peter Brown", "ENG", "D06", "", "peter.brown@sdtest60.example"},
    {"005", "李娜", "Li Na", "CHS", "D03", "13800000005", "li.na@sdtest60.example"},
}};

// All rows are rights on QMER04 only; user 005 has none. A prefix "DEPT" with items "D04,D05"
// limits user 002 to those two departments, while empty prefix and items leave 796, 001 and 004
// unlimited.
struct Rights {
    std::string_view user, rights, scopePrefix, scopeItems;
};
// Field 4 letters 7 and 8 grant the lookup-window flags A and B.
constexpr std::array<Rights, 5> kRights = {{
    {"796", "Y,Y,Y,YYYYYYYY,Y,Y", "", ""},
    {"001", "Y,Y,Y,YYYYYYYY,Y,Y", "", ""},
    {"002", "Y,Y,N,YYYYYYYN,Y,N", "DEPT", "D04,D05"},
    {"003", "Y,N,N,YYYYYYNN,N,N", "DEPT", "D05"},
    {"004", "Y,Y,Y,YYYYYYYY,Y,Y", "", ""},
}};

// Programs for ADMMB; order sets the menu order 10, 20, 30, 40, and only ACTR02 has barred "Y".
struct Program {
    std::string_view code, name, english, traditional, system, kind, wantLog, library, barred;
    int order;
};
constexpr std::array<Program, 4> kPrograms = {{
    {"QMER04", "费用明细报表", "Expense detail report", "費用明細報表", "QME", "R", "Y", "Qmer04C",
     "N", 10},
    {"QMER01", "费用汇总报表", "Expense summary report", "費用彙總報表", "QME", "R", "N", "Qmer01C",
     "N", 20},
    {"ACTR02", "科目余额表", "Subject balance report", "科目餘額表", "ACT", "R", "N", "Actr02C",
     "Y", 30},
    {"ADMB01", "用户资料维护", "User maintenance", "使用者資料維護", "ADM", "B", "N", "Admb01C",
     "N", 40},
}};

// Zero-pads to two digits: 7 gives "07", 12 gives "12"; callers pass values from 1 to 40.
std::string Text2(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// Days since 1970-01-01 to a civil date "YYYYMMDD" (proleptic Gregorian).
std::string DateFromDays(std::int64_t days) {
    // The shifted count is split into 400-year eras of 146097 days; for negative counts the era is
    // rounded down so doe stays within 0..146096.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t year = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    // Months are counted from March (mp 0 is March), so January and February fall in the year
    // after the computed one, hence the increment. Example: days 0 gives era 4, doe 135080, yoe
    // 369, doy 306, mp 10, month 1, day 1, year 1969 raised to 1970, "19700101".
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2) {
        ++year;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", static_cast<int>(year),
                  static_cast<int>(month), static_cast<int>(day));
    return buffer;
}

// Inverse of DateFromDays: the year drops by one for January and February so day-of-year counts
// from March; (1970, 1, 1) gives doy 306, doe 135080, era 4 and returns 0.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yoe = year - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string Join(std::string_view a, std::string_view sep, std::string_view b) {
    std::string text(a);
    text += sep;
    text += b;
    return text;
}

// Passed between the insert steps: filled by InsertSubjects and InsertExpenseCodes, read by
// InsertEntries.
struct Generated {
    std::vector<std::string> expenseLeaves; // subject leaves that expense codes book to
    // One expense code as entries need it; an empty owner marks a head-office code that any
    // department may use.
    struct Code {
        std::string code, subject, owner, costFlag;
    };
    std::vector<Code> codes;
};

// Every KTWSP parameter is stored under the company name in SP001, and the two titles are built
// from that name.
void InsertSettings(TCompanyDb& db, const TDemoOptions& o) {
    auto param = db.Prepare("INSERT INTO KTWSP (SP001, SP002, SP003) VALUES (?, ?, ?)");
    const std::array<std::pair<std::string_view, std::string>, 12> params = {{
        {"Sys001", "1"},
        {"Sys002", "/"},
        {"KTW002", o.name + " 演示公司"},
        {"KTW003", o.name + " Demo Company"},
        {"SYS007", "按品牌"},
        {"SYS008", "按系列"},
        {"SYS009", "按用途"},
        {"SYS010", ""},
        {"SYS026", "1"},
        {"SYS181", "Y"},
        {"ProductID", "3"},
        {"VersionType", "1"},
    }};
    for (const auto& [name, value] : params) {
        param.Bind(1, o.name).Bind(2, name).Bind(3, value);
        param.Run();
    }
    // Values follow this column list, not the table's order: MB008 (English) and MB009
    // (traditional) take positions 3 and 4.
    auto program = db.Prepare("INSERT INTO ADMMB (MB001, MB002, MB008, MB009, MB003, MB004, "
                              "MB005, MB006, MB007, MB010) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const Program& p : kPrograms) {
        program.Bind(1, p.code).Bind(2, p.name).Bind(3, p.english).Bind(4, p.traditional);
        program.Bind(5, p.system).Bind(6, p.kind).Bind(7, p.wantLog).Bind(8, p.library);
        program.Bind(9, p.barred).Bind(10, std::int64_t{p.order});
        program.Run();
    }
    // Likewise English name goes to MA007, language to MA005, department to MA006, mobile to MA003
    // and mail to MA004.
    auto user = db.Prepare("INSERT INTO KTWMA (MA001, MA002, MA007, MA005, MA006, MA003, MA004) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const User& u : kUsers) {
        user.Bind(1, u.code).Bind(2, u.name).Bind(3, u.english).Bind(4, u.language);
        user.Bind(5, u.department).Bind(6, u.mobile).Bind(7, u.mail);
        user.Run();
    }
    // RT004 and RT005 stay empty; the rights text goes to RT003, the scope prefix to RT006 and its
    // items to RT007.
    auto rights = db.Prepare("INSERT INTO ADMRT (RT001, RT002, RT003, RT004, RT005, RT006, "
                             "RT007) VALUES (?, 'QMER04', ?, '', '', ?, ?)");
    for (const Rights& r : kRights) {
        rights.Bind(1, r.user).Bind(2, r.rights).Bind(3, r.scopePrefix).Bind(4, r.scopeItems);
        rights.Run();
    }
    auto dept = db.Prepare("INSERT INTO CMSME (ME001, ME002, ME003) VALUES (?, ?, ?)");
    for (const Department& d : kDepartments) {
        dept.Bind(1, d.code).Bind(2, d.name.chs).Bind(3, d.name.eng);
        dept.Run();
    }
    auto portal = db.Prepare("INSERT INTO KTWPU (PU001, PU002, PU003) VALUES (?, ?, ?)");
    // Portal ids follow kUsers positions: the first user gets "P01", the sixth "P06".
    for (int i = 0; i < static_cast<int>(kUsers.size()); ++i) {
        portal.Bind(1, "P" + Text2(i + 1)).Bind(2, kUsers[i].name).Bind(3, kUsers[i].mail);
        portal.Run();
    }
    db.Exec("INSERT INTO CMSMS (MS001, MS002, MS003, MS004, MS005, MS006) VALUES "
            "('1', '01', '标准表尾', '制表人:', '审核人:', '核准人:'), "
            "('1', '02', '财务表尾', '会计:', '财务主管:', '财务经理:'), "
            "('1', '03', '简要表尾', '本报表仅供内部使用', '', ''), "
            "('2', '01', '部门签核', '经办:', '主管:', '经理:'), "
            "('2', '02', '财务签核', '出纳:', '会计:', '财务长:'), "
            "('2', '03', '总经理签核', '总经理:', '', '')");
    // Print defaults exist for QMER04 only: footer 01 and sign-off 01, their three lines copied
    // from CMSMS and both flags set to Y.
    db.Exec("INSERT INTO CMSMT (MT001, MT002, MT003, MT004, MT005, MT006, MT007, MT008, MT009, "
            "MT010, MT011, MT012, MT013) VALUES ('QMER04', '01', 'Y', 'Y', '制表人:', "
            "'审核人:', '核准人:', '01', 'Y', 'Y', '经办:', '主管:', '经理:')");
    db.Exec("INSERT INTO CMSMA (MA001, MA002, MA003) VALUES "
            "('WebReportSite', '网页报表站点', 'http://127.0.0.1:8180')");
    db.Exec("INSERT INTO KTWINTMA (MA001, MA002, MA003) VALUES "
            "('StartupPortal', '启用门户', 'N'), "
            "('Portal WS', '门户服务地址', 'http://127.0.0.1:8190/portal/ws')");
    // Phrases with owner '' are shared by all users; the two owned by '796' belong to that user.
    db.Exec("INSERT INTO KTWPH (PH001, PH002, PH003) VALUES "
            "('', 1, '费用已核对无误'), ('', 2, '请于月底前完成报销'), "
            "('', 3, '本期费用超出预算'), ('', 4, '附件齐全'), ('', 5, '仅统计纳入成本的费用'), "
            "('', 6, '按部门汇总'), ('796', 1, '系统管理员备注'), "
            "('796', 2, '年度结账前检查')");
}

// Builds the chart of subjects level by level; count grows by one per row: 6 categories, 30
// level-2, 90 level-3 and 180 leaves make 306.
void InsertSubjects(TCompanyDb& db, Generated& out, std::int64_t& count) {
    auto insert = db.Prepare("INSERT INTO ACTMA (MA001, MA002, MA003, MA004, MA005, MA006) "
                             "VALUES (?, ?, ?, ?, ?, ?)");
    auto add = [&](const std::string& code, std::string_view chs, std::string_view eng,
                   std::string_view parent, int level, bool leaf) {
        insert.Bind(1, code).Bind(2, chs).Bind(3, eng).Bind(4, parent);
        insert.Bind(5, std::int64_t{level}).Bind(6, leaf ? "Y" : "N");
        insert.Run();
        ++count;
    };
    for (int c = 0; c < static_cast<int>(kCategories.size()); ++c) {
        const std::string categoryCode = std::to_string(c + 1);
        add(categoryCode, kCategories[c].chs, kCategories[c].eng, "", 1, false);
        for (int s = 0; s < kSubjectsPerCategory; ++s) {
            const int index = c * kSubjectsPerCategory + s;
            const SubjectSeed& l2 = kLevel2[index];
            const std::string l2Code(l2.code);
            add(l2Code, l2.name.chs, l2.name.eng, categoryCode, 2, false);
            // Gives 2, 3, 4 details in turn, so each three rows add 9 and the 30 rows add 90
            // level-3 subjects.
            const int details = 2 + index % 3;
            for (int d = 0; d < details; ++d) {
                const TextPair& detail = kDetails[(index * 3 + d) % kDetails.size()];
                // Codes grow by two digits per level: 1001, detail 1 gives 100101, leaf 1 gives
                // 10010101.
                const std::string l3Code = l2Code + Text2(d + 1);
                const std::string l3Chs = Join(l2.name.chs, "-", detail.chs);
                const std::string l3Eng = Join(l2.name.eng, ", ", detail.eng);
                add(l3Code, l3Chs, l3Eng, l2Code, 3, false);
                for (int u = 0; u < kDetailLeaves; ++u) {
                    const std::string leaf = l3Code + Text2(u + 1);
                    add(leaf, Join(l3Chs, "-", kLeafUnits[u].chs),
                        Join(l3Eng, ", ", kLeafUnits[u].eng), l3Code, 4, true);
                    // Only leaves under 5101 and 6601-6603 count: their 2 + 2 + 3 + 4 = 11 level-3
                    // subjects give 22 expense leaves, with 5101's first.
                    if (l2Code.starts_with("66") || l2Code == "5101") {
                        out.expenseLeaves.push_back(leaf);
                    }
                }
            }
        }
    }
}

// Needs expenseLeaves filled by InsertSubjects; the subject index is taken modulo its size, which
// must not be zero.
void InsertExpenseCodes(TCompanyDb& db, Generated& out) {
    auto insert = db.Prepare("INSERT INTO IPSMA (MA001, MA002, MA003, MA004, MA005, MA006, "
                             "MA007) VALUES (?, ?, ?, ?, ?, ?, 'Y')");
    for (int k = 0; k < static_cast<int>(kExpenseKinds.size()); ++k) {
        for (int v = 0; v < kCodeVariants; ++v) {
            Generated::Code code;
            // Kind k and variant v give "F" + two digits + "0" + one digit: k 0, v 0 is "F0101"; k
            // 39, v 4 is "F4005".
            code.code = "F" + Text2(k + 1) + "0" + std::to_string(v + 1);
            // Leaves are shared round-robin: F0504 (k 4, v 3) takes position 23 mod 22 = 1.
            code.subject = out.expenseLeaves[(k * kCodeVariants + v) % out.expenseLeaves.size()];
            // Variant 0 is the head office with owner '', so its codes serve every department; the
            // other four belong to D04-D07.
            code.owner = std::string(kRegionOwner[v]);
            // Financing and tax items stay out of cost attribution by default.
            code.costFlag = k % 4 == 3 ? "N" : "Y";
            // Kinds with k mod 4 == 3 (k = 3, 7, ..., 39) got "N" above: ten kinds, 50 of the 200
            // codes. Names pair kind and region, e.g. "Travel, East China".
            insert.Bind(1, code.code)
                .Bind(2, Join(kExpenseKinds[k].chs, "-", kRegions[v].chs))
                .Bind(3, Join(kExpenseKinds[k].eng, ", ", kRegions[v].eng))
                .Bind(4, code.subject)
                .Bind(5, code.costFlag)
                .Bind(6, code.owner);
            insert.Run();
            out.codes.push_back(std::move(code));
        }
    }
}

// Each entry consumes a run of Below calls; adding, dropping or moving one changes every later
// entry for the same seed.
void InsertEntries(TCompanyDb& db, const Generated& data, const TDemoOptions& o) {
    DemoRandom random(o.seed);
    const std::int64_t first = DaysFromCivil(o.firstYear, 1, 1);
    // Three years from 1 January: 1095 days, or 1096 when one of them is a leap year; dates are
    // drawn in [first, first + span).
    const std::int64_t span = DaysFromCivil(o.firstYear + kYears, 1, 1) - first;
    auto insert = db.Prepare("INSERT INTO IPSTB (TB001, TB002, TB003, TB004, TB005, TB006, "
                             "TB007, TB008, TB009) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (std::int64_t id = 1; id <= o.entries; ++id) {
        const auto& code = data.codes[static_cast<std::size_t>(
            random.Below(static_cast<std::int64_t>(data.codes.size())))];
        // Head-office codes get a random department out of ten; regional codes always book to
        // their owner.
        const std::string department =
            code.owner.empty()
                ? std::string(
                      kDepartments[static_cast<std::size_t>(random.Below(kDepartments.size()))]
                          .code)
                : code.owner;
        // Base 100..9999 fen times 1..50, so amounts run from 100 fen to 9999 x 50 = 499950 fen.
        const std::int64_t amount = (100 + random.Below(9900)) * (1 + random.Below(50));
        std::string flag = code.costFlag;
        if (random.Below(kCostFlipOneIn) == 0) {
            flag = flag == "Y" ? "N" : "Y";
        }
        // ids run from 1 to entries and become TB001, the primary key.
        insert.Bind(1, id)
            .Bind(2, DateFromDays(first + random.Below(span)))
            .Bind(3, code.code)
            .Bind(4, code.subject)
            .Bind(5, department)
            .Bind(6, amount)
            .Bind(7, flag)
            .Bind(8, kSummaries[static_cast<std::size_t>(random.Below(kSummaries.size()))])
            .Bind(9, kUsers[static_cast<std::size_t>(random.Below(kUsers.size()))].code);
        insert.Run();
    }
}

} // namespace

TDemoSummary GenerateDemoCompany(const std::filesystem::path& folder, const TDemoOptions& options) {
    // Zero is allowed and writes a company with no entries.
    if (options.entries < 0) {
        throw ECompanyDbError("the number of entries cannot be negative");
    }
    CompanyDbPath(options.name); // refuses names that would leave the folder
    std::filesystem::create_directories(folder);
    TDemoSummary summary;
    summary.file = folder / (options.name + ".db");
    // The work goes to "<name>.db.part"; any file left there by an earlier run is removed so the
    // build starts from a fresh file.
    const std::filesystem::path temporary = summary.file.string() + ".part";
    std::filesystem::remove(temporary);
    try {
        TCompanyDb db(temporary, TCompanyDb::Mode::Create);
        // The demo is written once in one transaction; durability is not needed until the
        // file is renamed into place.
        db.Exec("PRAGMA journal_mode=OFF");
        db.Exec("PRAGMA synchronous=OFF");
        // One transaction holds every insert, so the commit below is the only point at which the
        // data is complete.
        db.Exec("BEGIN");
        Generated data;
        InsertSettings(db, options);
        InsertSubjects(db, data, summary.subjects);
        InsertExpenseCodes(db, data);
        InsertEntries(db, data, options);
        db.Exec("COMMIT");
        // Set after the commit so the finished file opens in WAL mode; SQLite keeps this journal
        // mode in the database file.
        db.Exec("PRAGMA journal_mode=WAL");
        summary.expenseCodes = static_cast<std::int64_t>(data.codes.size());
        summary.entries = options.entries;
        summary.users = static_cast<std::int64_t>(kUsers.size());
    } catch (...) {
        std::filesystem::remove(temporary);
        throw;
    }
    // db was closed at the end of the try block; sidecar files left by an earlier database of this
    // name are removed so SQLite does not read them against the new file.
    std::filesystem::remove(summary.file.string() + "-wal");
    std::filesystem::remove(summary.file.string() + "-shm");
    // Replaces an existing company file of the same name.
    std::filesystem::rename(temporary, summary.file);
    return summary;
}
