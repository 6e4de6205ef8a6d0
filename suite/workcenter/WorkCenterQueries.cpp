/*
 * Holds the fixed table of named queries, built once, and turns one query plus client values into
 * a parameterised SELECT. FindNamedQuery picks an entry by table and code. BuildNamedSelect
 * chooses either the plain columns and keys or the lookup ones, adds the fixed condition, the
 * keys, an optional department-scope filter and an optional contains-search, and returns the SQL
 * with its bind texts in placeholder order. ParseDataScope turns the report forms' scope text into
 * the TDataScope that this builder reads. ColumnHeaders and QueryColumns pick the same column set,
 * so that headers line up with the built SELECT.
 */
#include "WorkCenterQueries.h"

#include "NumText.h"
#include "TextUtil.h"

#include <cctype>

namespace {

constexpr char kFieldSeparator = '\3';
// Compared ignoring ASCII case, so "dept" limits as well.
constexpr std::string_view kDepartmentScope = "DEPT";

// Each entry fills TNamedQuery in field order: table, code, columns, keys, lookup columns, lookup
// keys, fixed condition, search columns, order and scope column. An empty lookup list means the
// plain one is used. If two entries shared a table and code, FindNamedQuery would return the
// first.
std::vector<TNamedQuery> MakeQueries() {
    std::vector<TNamedQuery> q;
    // Programs: "01" is the program row (name first, log flag at 4, English name at 7);
    // "11" tells whether direct query is barred (index 3).
    q.push_back({"ADMMB",
                 "01",
                 {{"MB002", "程序名称", "程式名稱", "Program name"},
                  {"MB001", "程序代号", "程式代號", "Program"},
                  {"MB003", "系统", "系統", "System"},
                  {"MB004", "类别", "類別", "Kind"},
                  {"MB005", "记录日志", "記錄日誌", "Log"},
                  {"MB006", "程序库", "程式庫", "Library"},
                  {"MB010", "顺序", "順序", "Order"},
                  {"MB008", "英文名称", "英文名稱", "English name"}},
                 {"MB001"},
                 {{"MB001", "程序代号", "程式代號", "Program"},
                  {"MB002", "程序名称", "程式名稱", "Program name"},
                  {"MB008", "英文名称", "英文名稱", "English name"}},
                 {},
                 {},
                 {"MB001", "MB002", "MB008"},
                 "MB010, MB001",
                 {}});
    // With no lookup columns, the lookup window shows these four columns.
    q.push_back({"ADMMB",
                 "11",
                 {{"MB001", "程序代号", "程式代號", "Program"},
                  {"MB002", "程序名称", "程式名稱", "Program name"},
                  {"MB004", "类别", "類別", "Kind"},
                  {"MB007", "禁止直接查询", "禁止直接查詢", "No direct query"}},
                 {"MB001"},
                 {},
                 {},
                 {},
                 {"MB001", "MB002"},
                 "MB001",
                 {}});
    // Expense codes, limited to the departments of a data scope (shared codes stay).
    q.push_back({"IPSMA",
                 "01",
                 {{"MA001", "费用编号", "費用編號", "Expense code"},
                  {"MA002", "费用名称", "費用名稱", "Expense name"},
                  {"MA004", "会计科目", "會計科目", "Subject"},
                  {"MA005", "成本归属", "成本歸屬", "Cost attribution"},
                  {"MA003", "英文名称", "英文名稱", "English name"},
                  {"MA006", "所属部门", "所屬部門", "Department"}},
                 {"MA001"},
                 {},
                 {},
                 "MA007 = 'Y'",
                 {"MA001", "MA002", "MA003"},
                 "MA001",
                 "MA006"});
    // Subject tree.
    q.push_back({"ACTMA",
                 "01",
                 {{"MA001", "科目编号", "科目編號", "Subject"},
                  {"MA002", "科目名称", "科目名稱", "Subject name"},
                  {"MA004", "上级科目", "上級科目", "Parent"},
                  {"MA005", "级次", "級次", "Level"},
                  {"MA006", "明细", "明細", "Leaf"},
                  {"MA003", "英文名称", "英文名稱", "English name"}},
                 {"MA001"},
                 {},
                 {"MA004"},
                 {},
                 {"MA001", "MA002", "MA003"},
                 "MA001",
                 {}});
    // Users: "01" one user; "04" the notice receivers (code, name, mobile, mail).
    q.push_back({"KTWMA",
                 "01",
                 {{"MA001", "用户代号", "使用者代號", "User"},
                  {"MA002", "用户名称", "使用者名稱", "Name"},
                  {"MA003", "手机", "手機", "Mobile"},
                  {"MA004", "电子邮件", "電子郵件", "Mail"},
                  {"MA005", "语言", "語言", "Language"},
                  {"MA006", "部门", "部門", "Department"}},
                 {"MA001"},
                 {},
                 {},
                 {},
                 {"MA001", "MA002", "MA007"},
                 "MA001",
                 {}});
    // Search columns need not appear in the row: MA007 is searched but never returned.
    q.push_back({"KTWMA",
                 "04",
                 {{"MA001", "用户代号", "使用者代號", "User"},
                  {"MA002", "用户名称", "使用者名稱", "Name"},
                  {"MA003", "手机", "手機", "Mobile"},
                  {"MA004", "电子邮件", "電子郵件", "Mail"}},
                 {"MA001"},
                 {},
                 {},
                 {},
                 {"MA001", "MA002", "MA007"},
                 "MA001",
                 {}});
    // Footers and sign-offs: a key check answers [number, three lines]; the lookup window
    // lists [number, title, three lines] of one kind.
    q.push_back({"CMSMS",
                 "01",
                 {{"MS002", "编号", "編號", "Number"},
                  {"MS004", "第一行", "第一行", "Line 1"},
                  {"MS005", "第二行", "第二行", "Line 2"},
                  {"MS006", "第三行", "第三行", "Line 3"}},
                 {"MS001", "MS002"},
                 {{"MS002", "编号", "編號", "Number"},
                  {"MS003", "说明", "說明", "Title"},
                  {"MS004", "第一行", "第一行", "Line 1"},
                  {"MS005", "第二行", "第二行", "Line 2"},
                  {"MS006", "第三行", "第三行", "Line 3"}},
                 {"MS001"},
                 {},
                 {"MS002", "MS003", "MS004"},
                 "MS001, MS002",
                 {}});
    q.push_back({"CMSMT",
                 "01",
                 {{"MT002", "表尾编号", "表尾編號", "Footer"},
                  {"MT003", "表尾可改", "表尾可改", "Footer editable"},
                  {"MT004", "打印表尾", "列印表尾", "Footer printed"},
                  {"MT005", "表尾一", "表尾一", "Footer 1"},
                  {"MT006", "表尾二", "表尾二", "Footer 2"},
                  {"MT007", "表尾三", "表尾三", "Footer 3"},
                  {"MT008", "签核编号", "簽核編號", "Sign-off"},
                  {"MT009", "签核可改", "簽核可改", "Sign-off editable"},
                  {"MT010", "打印签核", "列印簽核", "Sign-off printed"},
                  {"MT011", "签核一", "簽核一", "Sign-off 1"},
                  {"MT012", "签核二", "簽核二", "Sign-off 2"},
                  {"MT013", "签核三", "簽核三", "Sign-off 3"}},
                 {"MT001"},
                 {},
                 {},
                 {},
                 {"MT001"},
                 "MT001",
                 {}});
    // Web report site: one fixed setting; its key array is not used.
    q.push_back({"CMSMA",
                 "02",
                 {{"MA003", "网址", "網址", "Address"}, {"MA001", "设置", "設定", "Setting"}},
                 {},
                 {},
                 {},
                 "MA001 = 'WebReportSite'",
                 {"MA003"},
                 "MA001",
                 {}});
    q.push_back({"KTWINTMA",
                 "01",
                 {{"MA003", "设置值", "設定值", "Value"}, {"MA002", "说明", "說明", "Description"}},
                 {"MA001"},
                 {},
                 {},
                 {},
                 {"MA001", "MA002"},
                 "MA001",
                 {}});
    // The scope column is the key itself, so under a DEPT scope the department list shows only the
    // scope's departments, plus any row with an empty ME001.
    q.push_back({"CMSME",
                 "01",
                 {{"ME001", "部门编号", "部門編號", "Department"},
                  {"ME002", "部门名称", "部門名稱", "Department name"},
                  {"ME003", "英文名称", "英文名稱", "English name"}},
                 {"ME001"},
                 {},
                 {},
                 {},
                 {"ME001", "ME002", "ME003"},
                 "ME001",
                 "ME001"});
    q.push_back({"KTWPU",
                 "01",
                 {{"PU001", "门户用户", "入口網站使用者", "Portal user"},
                  {"PU002", "名称", "名稱", "Name"},
                  {"PU003", "电子邮件", "電子郵件", "Mail"}},
                 {"PU001"},
                 {},
                 {},
                 {},
                 {"PU001", "PU002"},
                 "PU001",
                 {}});
    // Expense entries (keys: expense code, subject, department, date); amounts in yuan.
    q.push_back({"IPSTB",
                 "01",
                 {{"TB002", "日期", "日期", "Date"},
                  {"TB003", "费用编号", "費用編號", "Expense code"},
                  {"TB004", "会计科目", "會計科目", "Subject"},
                  {"TB005", "部门", "部門", "Department"},
                  {"printf('%.2f', TB006 / 100.0)", "金额", "金額", "Amount", true},
                  {"TB007", "成本归属", "成本歸屬", "Cost attribution"},
                  {"TB008", "摘要", "摘要", "Summary"},
                  {"TB001", "序号", "序號", "Entry"}},
                 {"TB003", "TB004", "TB005", "TB002"},
                 {},
                 {},
                 {},
                 {"TB003", "TB004", "TB008", "TB002"},
                 "TB001",
                 "TB005"});
    return q;
}

// Wraps the text in % for a contains match and backslash-escapes %, _ and backslash to match
// ESCAPE '\' in the built SQL. For example, 5%_a becomes %5\%\_a%.
std::string EscapeLike(std::string_view text) {
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

} // namespace

// Limits() guarantees a non-empty item list, so the built IN list is never empty.
bool TDataScope::Limits() const {
    return SameTextAscii(prefix, kDepartmentScope) && !items.empty();
}

// Field 0 is the prefix, field 1 the count and later fields the items. Only as many items as the
// count are taken, so DEPT, 2, A, B, C joined by char 3 gives items A and B. A count that
// TextToInt64 cannot read, or one that is zero or negative, gives no items. A trailing separator
// adds no empty field, because the loop stops at the end of the text. Two separators in a row give
// an empty field. Empty text gives an empty scope.
TDataScope ParseDataScope(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(kFieldSeparator, start);
        if (end == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            break;
        }
        fields.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    TDataScope scope;
    if (fields.empty()) {
        return scope;
    }
    scope.prefix = fields[0];
    const auto count = fields.size() > 1 ? TextToInt64(fields[1]) : std::nullopt;
    const std::size_t wanted = count && *count > 0 ? static_cast<std::size_t>(*count) : 0;
    for (std::size_t i = 2; i < fields.size() && scope.items.size() < wanted; ++i) {
        scope.items.push_back(fields[i]);
    }
    return scope;
}

const std::vector<TNamedQuery>& NamedQueries() {
    // Built once on first use; because the vector lives for the whole program, pointers from
    // FindNamedQuery never dangle.
    static const std::vector<TNamedQuery> queries = MakeQueries();
    return queries;
}

// Linear scan: the table is matched ignoring ASCII case, but the code must match exactly, so "1"
// does not find "01".
const TNamedQuery* FindNamedQuery(std::string_view table, std::string_view code) {
    for (const TNamedQuery& query : NamedQueries()) {
        if (SameTextAscii(query.table, table) && query.code == code) {
            return &query;
        }
    }
    return nullptr;
}

// Conditions go in a fixed order: the fixed condition, then keys, scope and search, and binds are
// pushed in the same order as their placeholders. For IPSTB with key values E1, empty, D2 and
// SkipEmpty, the result is WHERE TB003 = ? AND TB005 = ? with binds E1 and D2. The missing fourth
// value is skipped too. Under Exact, all four keys are bound, with empty texts for TB004 and
// TB002.
TBuiltQuery BuildNamedSelect(const TNamedQuery& query, bool lookup,
                             const std::vector<std::string>& keyValues, TKeyMatch match,
                             const TDataScope& scope, std::string_view search, std::int64_t limit) {
    const auto& columns =
        lookup && !query.lookupColumns.empty() ? query.lookupColumns : query.columns;
    const auto& keys = lookup && !query.lookupKeys.empty() ? query.lookupKeys : query.keys;
    TBuiltQuery built;
    built.sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        built.sql += i ? ", " : "";
        built.sql += columns[i].sql;
    }
    built.sql += " FROM ";
    built.sql += query.table;
    std::vector<std::string> conditions;
    if (!query.fixedWhere.empty()) {
        conditions.emplace_back(query.fixedWhere);
    }
    // Key values beyond the key count are ignored; missing ones bind as empty text.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string value = i < keyValues.size() ? keyValues[i] : std::string();
        if (match == TKeyMatch::SkipEmpty && value.empty()) {
            continue;
        }
        conditions.push_back(std::string(keys[i]) + " = ?");
        built.binds.push_back(value);
    }
    // Rows whose scope column is empty always pass, and only the department texts are bound; the
    // column name comes from the table.
    if (!query.scopeColumn.empty() && scope.Limits()) {
        std::string in = "(" + std::string(query.scopeColumn) + " = '' OR " +
                         std::string(query.scopeColumn) + " IN (";
        for (std::size_t i = 0; i < scope.items.size(); ++i) {
            in += i ? ", ?" : "?";
            built.binds.push_back(scope.items[i]);
        }
        conditions.push_back(in + "))");
    }
    // The same escaped pattern is bound once per search column. Search text is ignored for a query
    // without search columns.
    if (!search.empty() && !query.searchColumns.empty()) {
        std::string any = "(";
        for (std::size_t i = 0; i < query.searchColumns.size(); ++i) {
            any += i ? " OR " : "";
            any += std::string(query.searchColumns[i]) + " LIKE ? ESCAPE '\\'";
            built.binds.push_back(EscapeLike(search));
        }
        conditions.push_back(any + ")");
    }
    // The first condition opens WHERE and the rest join with AND; with no conditions, no WHERE is
    // written.
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        built.sql += i ? " AND " : " WHERE ";
        built.sql += conditions[i];
    }
    if (!query.orderBy.empty()) {
        built.sql += " ORDER BY ";
        built.sql += query.orderBy;
    }
    // The limit is written into the text through IntToText rather than bound; zero or less writes
    // no LIMIT.
    if (limit > 0) {
        built.sql += " LIMIT " + IntToText(limit);
    }
    return built;
}

// Uses the same choice as BuildNamedSelect, so the columns match the built SELECT.
const std::vector<TQueryColumn>& QueryColumns(const TNamedQuery& query, bool lookup) {
    return lookup && !query.lookupColumns.empty() ? query.lookupColumns : query.columns;
}

// The language must match "CHS" or "CHT" exactly; any other value, including lower case, gives the
// English header.
std::vector<std::string> ColumnHeaders(const TNamedQuery& query, bool lookup,
                                       std::string_view language) {
    const auto& columns = QueryColumns(query, lookup);
    std::vector<std::string> headers;
    for (const TQueryColumn& column : columns) {
        headers.emplace_back(language == "CHS"   ? column.chs
                             : language == "CHT" ? column.cht
                                                 : column.eng);
    }
    return headers;
}
