/*
 * Lists the companies found in the database folder, and reads one company's programs, its users
 * and a user's rights for a program. Each of these calls opens its own read-only TCompanyDb, which
 * closes when the call returns. A user's rights can also be flattened into separator-joined text
 * or into a nested Variant array.
 */
#include "CompanyDirectory.h"

#include "CompanyDb.h"
#include "NumText.h"
#include "TextUtil.h"
#include "Variant.h"

#include <algorithm>
#include <cctype>

namespace {

// Ends every field that DataScopeText writes, including the last one.
constexpr char kFieldSeparator = '\3';

// Splits on commas and drops empty pieces. For example, a,,b, gives a and b, and an empty text
// gives no items.
std::vector<std::string> SplitItems(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        if (end > start) {
            items.push_back(text.substr(start, end - start));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
}

} // namespace

std::vector<std::string> ListCompanies() {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads mean a missing or unreadable folder gives a shorter or empty list
    // instead of an exception.
    for (std::filesystem::directory_iterator it(CompanyDataFolder(), error), end;
         !error && it != end; it.increment(error)) {
        // Only regular files ending in .db count; the company name is the file name without that
        // suffix.
        if (it->path().extension() == ".db" && it->is_regular_file(error)) {
            names.push_back(it->path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<TCompanyProgram> ListCompanyPrograms(const std::filesystem::path& dbFile) {
    TCompanyDb db(dbFile, TCompanyDb::Mode::ReadOnly);
    // Columns are read by position, so each Text or Int index must follow this select list, not
    // the field order of TCompanyProgram.
    auto read = db.Prepare("SELECT MB001, MB002, MB008, MB009, MB003, MB004, MB006, MB005, "
                           "MB007, MB010 FROM ADMMB ORDER BY MB010, MB001");
    std::vector<TCompanyProgram> programs;
    while (read.Step()) {
        TCompanyProgram p;
        p.code = read.Text(0);
        p.name = read.Text(1);
        p.nameEnglish = read.Text(2);
        p.nameTraditional = read.Text(3);
        p.system = read.Text(4);
        p.kind = read.Text(5);
        p.library = read.Text(6);
        // Only the exact text Y counts as true; NULL or any other value gives false.
        p.wantLog = read.Text(7) == "Y";
        p.directQueryBarred = read.Text(8) == "Y";
        p.order = static_cast<int>(read.Int(9));
        programs.push_back(std::move(p));
    }
    return programs;
}

std::vector<TCompanyUser> ListCompanyUsers(const std::filesystem::path& dbFile) {
    TCompanyDb db(dbFile, TCompanyDb::Mode::ReadOnly);
    auto read = db.Prepare(
        "SELECT MA001, MA002, MA007, MA005, MA006, MA003, MA004 FROM KTWMA ORDER BY MA001");
    std::vector<TCompanyUser> users;
    while (read.Step()) {
        // The braces fill TCompanyUser's members in declaration order, so they must stay matched
        // with the column order of the select.
        users.push_back({read.Text(0), read.Text(1), read.Text(2), read.Text(3), read.Text(4),
                         read.Text(5), read.Text(6)});
    }
    return users;
}

TUserRights ReadUserRights(const std::filesystem::path& dbFile, std::string_view user,
                           std::string_view program) {
    TCompanyDb db(dbFile, TCompanyDb::Mode::ReadOnly);
    auto read = db.Prepare("SELECT RT003, RT004, RT005, RT006, RT007 FROM ADMRT "
                           "WHERE RT001 = ? AND RT002 = ?");
    // The program code is matched upper-cased (ASCII letters only), while the user name is matched
    // as given.
    read.Bind(1, user).Bind(2, AsciiUpperCase(program));
    TUserRights rights;
    // Only the first matching row is used. With no match, found stays false and the other fields
    // keep their defaults.
    if (!read.Step()) {
        return rights;
    }
    rights.found = true;
    rights.rights = read.Text(0);
    rights.text2 = read.Text(1);
    rights.text3 = read.Text(2);
    rights.scopePrefix = read.Text(3);
    rights.scopeItems = SplitItems(read.Text(4));
    return rights;
}

// Writes the prefix, then the item count as text, then each item, each of them followed by the
// separator. For example, prefix P with items a and b gives P, 2, a and b, with four separators in
// all.
std::string DataScopeText(const TUserRights& rights) {
    std::string text = rights.scopePrefix;
    text += kFieldSeparator;
    text += IntToText(static_cast<std::int64_t>(rights.scopeItems.size()));
    text += kFieldSeparator;
    for (const std::string& item : rights.scopeItems) {
        text += item;
        text += kFieldSeparator;
    }
    return text;
}

// Returns six elements: the user, the three rights texts, the prefix, and a nested array. The
// nested array starts with the item count as a 32-bit integer, followed by the items.
Variant RightsRecord(std::string_view user, const TUserRights& rights) {
    std::vector<Variant> counted{Variant(static_cast<std::int32_t>(rights.scopeItems.size()))};
    for (const std::string& item : rights.scopeItems) {
        counted.emplace_back(item);
    }
    return VarArrayOf({Variant(user), Variant(rights.rights), Variant(rights.text2),
                       Variant(rights.text3), Variant(rights.scopePrefix),
                       VarArrayOf(std::move(counted))});
}
