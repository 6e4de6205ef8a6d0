#include "CompanySchema.h"

#include "CompanyDb.h"
#include "TextUtil.h"

#include <array>
#include <cctype>

namespace {

// Table names follow the suite's five-letter convention (system code + table letters);
// columns are numbered within each table. Money is stored in fen (1/100 yuan) as integers.
constexpr std::array<std::string_view, 20> kSchema = {
    "CREATE TABLE SchemaVersion (Version INTEGER NOT NULL)",
    // System parameters per company (Sys001 date format, Sys002 separator, KTW002 title...).
    "CREATE TABLE KTWSP (SP001 TEXT NOT NULL, SP002 TEXT NOT NULL, SP003 TEXT NOT NULL "
    "DEFAULT '', PRIMARY KEY (SP001, SP002))",
    // Programs: code, name, system, kind, wants log, library, direct query barred, English
    // name, traditional name, order.
    "CREATE TABLE ADMMB (MB001 TEXT PRIMARY KEY, MB002 TEXT NOT NULL, MB003 TEXT NOT NULL "
    "DEFAULT '', MB004 TEXT NOT NULL DEFAULT 'R', MB005 TEXT NOT NULL DEFAULT 'N', MB006 TEXT "
    "NOT NULL DEFAULT '', MB007 TEXT NOT NULL DEFAULT 'N', MB008 TEXT NOT NULL DEFAULT '', "
    "MB009 TEXT NOT NULL DEFAULT '', MB010 INTEGER NOT NULL DEFAULT 0)",
    // Users: code, name, mobile, mail, interface language, department, English name.
    "CREATE TABLE KTWMA (MA001 TEXT PRIMARY KEY, MA002 TEXT NOT NULL, MA003 TEXT NOT NULL "
    "DEFAULT '', MA004 TEXT NOT NULL DEFAULT '', MA005 TEXT NOT NULL DEFAULT 'CHS', MA006 TEXT "
    "NOT NULL DEFAULT '', MA007 TEXT NOT NULL DEFAULT '')",
    // Rights of a user on a program: the six-field rights text, two further texts, the
    // data-scope prefix and its items (comma-separated).
    "CREATE TABLE ADMRT (RT001 TEXT NOT NULL, RT002 TEXT NOT NULL, RT003 TEXT NOT NULL, RT004 "
    "TEXT NOT NULL DEFAULT '', RT005 TEXT NOT NULL DEFAULT '', RT006 TEXT NOT NULL DEFAULT '', "
    "RT007 TEXT NOT NULL DEFAULT '', PRIMARY KEY (RT001, RT002))",
    // Portal users: id, name, mail.
    "CREATE TABLE KTWPU (PU001 TEXT PRIMARY KEY, PU002 TEXT NOT NULL, PU003 TEXT NOT NULL "
    "DEFAULT '')",
    // Departments: code, name, English name.
    "CREATE TABLE CMSME (ME001 TEXT PRIMARY KEY, ME002 TEXT NOT NULL, ME003 TEXT NOT NULL "
    "DEFAULT '')",
    // Accounting subjects: code, name, English name, parent, level 1-4, leaf flag.
    "CREATE TABLE ACTMA (MA001 TEXT PRIMARY KEY, MA002 TEXT NOT NULL, MA003 TEXT NOT NULL "
    "DEFAULT '', MA004 TEXT NOT NULL DEFAULT '', MA005 INTEGER NOT NULL, MA006 TEXT NOT NULL "
    "DEFAULT 'Y')",
    "CREATE INDEX ACTMA_PARENT ON ACTMA (MA004)",
    // Expense codes: code, name, English name, subject, default cost attribution, owning
    // department ('' = every department), valid flag.
    "CREATE TABLE IPSMA (MA001 TEXT PRIMARY KEY, MA002 TEXT NOT NULL, MA003 TEXT NOT NULL "
    "DEFAULT '', MA004 TEXT NOT NULL DEFAULT '', MA005 TEXT NOT NULL DEFAULT 'Y', MA006 TEXT "
    "NOT NULL DEFAULT '', MA007 TEXT NOT NULL DEFAULT 'Y')",
    // Expense entries: id, date YYYYMMDD, expense code, subject, department, amount in fen,
    // cost attribution Y/N, summary, entered by.
    "CREATE TABLE IPSTB (TB001 INTEGER PRIMARY KEY, TB002 TEXT NOT NULL, TB003 TEXT NOT NULL, "
    "TB004 TEXT NOT NULL, TB005 TEXT NOT NULL DEFAULT '', TB006 INTEGER NOT NULL, TB007 TEXT "
    "NOT NULL DEFAULT 'Y', TB008 TEXT NOT NULL DEFAULT '', TB009 TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX IPSTB_DATE ON IPSTB (TB002)",
    "CREATE INDEX IPSTB_CODE ON IPSTB (TB003, TB002)",
    "CREATE INDEX IPSTB_SUBJECT ON IPSTB (TB004, TB002)",
    // Footer (kind 1) and sign-off (kind 2) texts: kind, number, title, three lines.
    "CREATE TABLE CMSMS (MS001 TEXT NOT NULL, MS002 TEXT NOT NULL, MS003 TEXT NOT NULL DEFAULT "
    "'', MS004 TEXT NOT NULL DEFAULT '', MS005 TEXT NOT NULL DEFAULT '', MS006 TEXT NOT NULL "
    "DEFAULT '', PRIMARY KEY (MS001, MS002))",
    // Print defaults per program: footer number, may change, print, three lines; the same
    // six for the sign-off.
    "CREATE TABLE CMSMT (MT001 TEXT PRIMARY KEY, MT002 TEXT NOT NULL DEFAULT '', MT003 TEXT NOT "
    "NULL DEFAULT 'N', MT004 TEXT NOT NULL DEFAULT 'N', MT005 TEXT NOT NULL DEFAULT '', MT006 "
    "TEXT NOT NULL DEFAULT '', MT007 TEXT NOT NULL DEFAULT '', MT008 TEXT NOT NULL DEFAULT '', "
    "MT009 TEXT NOT NULL DEFAULT 'N', MT010 TEXT NOT NULL DEFAULT 'N', MT011 TEXT NOT NULL "
    "DEFAULT '', MT012 TEXT NOT NULL DEFAULT '', MT013 TEXT NOT NULL DEFAULT '')",
    // Suite settings (web report site ...): key, description, value.
    "CREATE TABLE CMSMA (MA001 TEXT PRIMARY KEY, MA002 TEXT NOT NULL DEFAULT '', MA003 TEXT NOT "
    "NULL DEFAULT '')",
    // Integration settings (portal): key, description, value.
    "CREATE TABLE KTWINTMA (MA001 TEXT PRIMARY KEY, MA002 TEXT NOT NULL DEFAULT '', MA003 TEXT "
    "NOT NULL DEFAULT '')",
    // Phrases: owner ('' = everyone), order, text.
    "CREATE TABLE KTWPH (PH001 TEXT NOT NULL DEFAULT '', PH002 INTEGER NOT NULL, PH003 TEXT NOT "
    "NULL, PRIMARY KEY (PH001, PH002))",
    // The message catalogue: type, number, simplified, traditional, English.
    "CREATE TABLE KTWMSG (MS001 TEXT NOT NULL, MS002 TEXT NOT NULL, MS003 TEXT NOT NULL, MS004 "
    "TEXT NOT NULL, MS005 TEXT NOT NULL, PRIMARY KEY (MS001, MS002))",
};

constexpr std::array<TCatalogueMessage, 25> kMessages = {{
    {"E", "000001", "%s不存在!", "%s不存在!", "%s does not exist."},
    {"E", "000005", "日期格式错误, 请重新输入! %s", "日期格式錯誤, 請重新輸入! %s",
     "The date is not valid; please enter it again. %s"},
    {"E", "000006", "无法连接应用服务器, 请检查服务器设置!",
     "無法連線應用伺服器, 請檢查伺服器設定!",
     "Cannot connect to the application server; please check the server settings."},
    {"E", "000013", "服务器拒绝了此请求: %s", "伺服器拒絕了此請求: %s",
     "The server refused the request: %s"},
    {"E", "000015", "找不到配置文件夹!", "找不到設定檔資料夾!",
     "The configuration folder is missing."},
    {"E", "000016", "找不到配置文件!", "找不到設定檔!", "The configuration file is missing."},
    {"E", "000030", "无法放入打印条件: %s", "無法放入列印條件: %s",
     "The print condition cannot be stored: %s"},
    {"E", "000036", "窗体与程序代号不符, 程序无法启动!", "視窗與程式代號不符, 程式無法啟動!",
     "The window does not belong to this program; it cannot start."},
    {"E", "000037", "必须输入的条件尚未输入!", "必須輸入的條件尚未輸入!",
     "A required condition has not been entered."},
    {"E", "000038", "传入的参数不足, 程序无法启动!", "傳入的參數不足, 程式無法啟動!",
     "Too few start parameters were passed; the program cannot start."},
    {"E", "100082", "%s的结束日期不可早于%s!", "%s的結束日期不可早於%s!",
     "The end date of %s may not be earlier than %s."},
    {"I", "000003", "没有需要设置的条件! %s", "沒有需要設定的條件! %s",
     "There are no conditions to set. %s"},
    {"I", "000004", "作业已送出, 作业编号: %s", "作業已送出, 作業編號: %s",
     "The job was submitted as job number %s."},
    {"I", "000005", "请至少选择一种报表输出方式! %s", "請至少選擇一種報表輸出方式! %s",
     "Choose at least one report output. %s"},
    {"I", "000008", "输入的资料", "輸入的資料", "The value entered"},
    {"I", "000009", "生成日期", "產生日期", "generation date"},
    {"I", "000010", "生成时间", "產生時間", "generation time"},
    {"I", "000011", "制表日期", "製表日期", "print date"},
    {"W", "000002", "%s的项数不符: 应为%s项, 实际上限为%s!",
     "%s的項數不符: 應為%s項, 實際上限為%s!",
     "%s has the wrong size: %s entries expected, upper bound %s."},
    {"W", "000003", "%s共%s项, 第%s项未填写!", "%s共%s項, 第%s項未填寫!",
     "%s: %s entries expected, entry %s is empty."},
    {"W", "000004", "%s不存在, 请确认!", "%s不存在, 請確認!", "%s was not found; please check it."},
    {"W", "000014", "主程序传入的控件不存在或无法接收数值!",
     "主程式傳入的元件不存在或無法接收數值!",
     "The host named a control that does not exist or cannot hold a value."},
    {"R", "100235", "表尾编号", "表尾編號", "Footer number"},
    {"R", "100236", "签核编号", "簽核編號", "Sign-off number"},
    {"R", "200235", "方案无法还原到画面上!", "方案無法還原到畫面上!",
     "The saved scheme cannot be put back into the window."},
}};

} // namespace

std::span<const std::string_view> CompanySchemaStatements() {
    return kSchema;
}

std::span<const TCatalogueMessage> BuiltInMessages() {
    return kMessages;
}

void SeedMessageCatalogue(TCompanyDb& db) {
    auto insert = db.Prepare("INSERT OR REPLACE INTO KTWMSG (MS001, MS002, MS003, MS004, MS005) "
                             "VALUES (?, ?, ?, ?, ?)");
    for (const TCatalogueMessage& m : kMessages) {
        insert.Bind(1, m.type).Bind(2, m.number).Bind(3, m.chs).Bind(4, m.cht).Bind(5, m.eng);
        insert.Run();
    }
}

std::string NormalizeLanguage(std::string_view code) {
    const std::string upper = AsciiUpperCase(TrimWhiteSpace(code));
    if (upper == "CHS" || upper == "936") {
        return "CHS";
    }
    if (upper == "CHT" || upper == "950") {
        return "CHT";
    }
    return "ENG";
}

std::string NormalizeMessageNumber(std::string_view number) {
    std::string_view digits = TrimWhiteSpace(number);
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > 6) {
        return std::string(TrimWhiteSpace(number));
    }
    for (const char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::string(TrimWhiteSpace(number));
        }
    }
    return std::string(6 - digits.size(), '0') + std::string(digits);
}

std::string LookupMessage(TCompanyDb& db, std::string_view type, std::string_view number,
                          std::string_view language) {
    const std::string lang = NormalizeLanguage(language);
    const char* sql = lang == "CHS"   ? "SELECT MS003 FROM KTWMSG WHERE MS001 = ? AND MS002 = ?"
                      : lang == "CHT" ? "SELECT MS004 FROM KTWMSG WHERE MS001 = ? AND MS002 = ?"
                                      : "SELECT MS005 FROM KTWMSG WHERE MS001 = ? AND MS002 = ?";
    auto read = db.Prepare(sql);
    read.Bind(1, AsciiUpperCase(TrimWhiteSpace(type))).Bind(2, NormalizeMessageNumber(number));
    return read.Step() ? read.Text(0) : std::string();
}
