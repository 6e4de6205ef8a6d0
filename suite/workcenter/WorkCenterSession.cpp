/*
 * Resolves which company database a session reads, keeps one read-only connection per database
 * file while the session lives, tracks the user and the language they see, and converts query
 * results to texts and Variants and key Variants to texts. Names resolve in CompanyFile: the given
 * name, else the current one, else the default. Company opens through CompanyFile and caches by
 * resolved path, and both raise EOleError for whatever the database layer refuses. SetUser reads
 * the language from whichever company Company("") resolves to, which is why SetCurrentDbName
 * repeats it after a change.
 */
#include "WorkCenterSession.h"

#include "CompanySchema.h"
#include "Variant.h"

#include <cstdlib>

namespace {

constexpr std::string_view kDemoCompany = "SDTest60";

std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::string DefaultCompanyName() {
    const std::string named = EnvText("STEWARD_COMPANY");
    return named.empty() ? std::string(kDemoCompany) : named;
}

// The first non-empty of LC_ALL, LC_MESSAGES and LANG wins, and only its first five characters are
// compared. "zh_HK.UTF-8" gives "zh_HK", so CHT. "C", or no variable at all, gives a shorter
// string that matches neither list, so ENG.
std::string LanguageFromLocale() {
    std::string locale = EnvText("LC_ALL");
    if (locale.empty()) {
        locale = EnvText("LC_MESSAGES");
    }
    if (locale.empty()) {
        locale = EnvText("LANG");
    }
    const std::string region = locale.substr(0, 5);
    if (region == "zh_CN" || region == "zh_SG") {
        return "CHS";
    }
    if (region == "zh_TW" || region == "zh_HK" || region == "zh_MO") {
        return "CHT";
    }
    return "ENG";
}

TWorkCenterSession::TWorkCenterSession() : language_(LanguageFromLocale()) {}

// Leaves current_ alone. Database-layer errors keep their message but leave as EOleError.
std::filesystem::path TWorkCenterSession::CompanyFile(std::string_view dbName) {
    const std::string name = !dbName.empty()
                                 ? std::string(dbName)
                                 : (!current_.empty() ? current_ : DefaultCompanyName());
    try {
        return CompanyDbPath(name);
    } catch (const ECompanyDbError& e) {
        throw EOleError(e.Message());
    }
}

// The path is built and dropped only so that a refused name throws before current_ changes.
void TWorkCenterSession::SetCurrentDbName(std::string_view dbName) {
    CompanyFile(dbName); // refuses unsafe names at once
    current_ = std::string(dbName);
    // The user may have been named before the company: take the language from this one.
    if (!user_.empty()) {
        SetUser(user_);
    }
}

// Connections are keyed by the resolved path text, so two names that reach one file share a
// connection, opened once and read-only. std::map does not move its nodes on insertion, so the
// returned reference stays valid as other databases are opened.
TCompanyDb& TWorkCenterSession::Company(std::string_view dbName) {
    const std::filesystem::path file = CompanyFile(dbName);
    const std::string key = file.string();
    auto found = open_.find(key);
    if (found == open_.end()) {
        try {
            auto db = std::make_unique<TCompanyDb>(file, TCompanyDb::Mode::ReadOnly);
            found = open_.emplace(key, std::move(db)).first;
        } catch (const ECompanyDbError& e) {
            throw EOleError(e.Message());
        }
    }
    // Reached only after a successful open. Given no name and nothing current, the resolved file's
    // stem becomes current.
    if (!dbName.empty()) {
        current_ = std::string(dbName);
    } else if (current_.empty()) {
        current_ = file.stem().string();
    }
    return *found->second;
}

void TWorkCenterSession::SetLanguage(std::string_view code) {
    language_ = NormalizeLanguage(code);
}

void TWorkCenterSession::SetUser(std::string_view user) {
    user_ = std::string(user);
    try {
        auto read = Company("").Prepare("SELECT MA005 FROM KTWMA WHERE MA001 = ?");
        read.Bind(1, user);
        // Only the first matching row counts. No row leaves the language as it was.
        if (read.Step()) {
            language_ = NormalizeLanguage(read.Text(0));
        }
    } catch (const Exception&) {
        // Without a readable company the user keeps the current language.
    }
}

// binds[i] goes to parameter i + 1, and every cell is read as text.
std::vector<std::vector<std::string>> TWorkCenterSession::Rows(std::string_view dbName,
                                                               const TBuiltQuery& q) {
    try {
        auto statement = Company(dbName).Prepare(q.sql);
        for (std::size_t i = 0; i < q.binds.size(); ++i) {
            statement.Bind(static_cast<int>(i + 1), q.binds[i]);
        }
        std::vector<std::vector<std::string>> rows;
        const int columns = statement.ColumnCount();
        while (statement.Step()) {
            std::vector<std::string> row;
            for (int c = 0; c < columns; ++c) {
                row.push_back(statement.Text(c));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    } catch (const ECompanyDbError& e) {
        throw EOleError(e.Message());
    }
}

std::vector<std::string> KeyTexts(const Variant& keys) {
    const Variant& value = keys.Deref();
    std::vector<std::string> texts;
    if (VarIsEmpty(value) || VarIsNull(value)) {
        return texts;
    }
    if (!VarIsArray(value)) {
        texts.push_back(VarToStr(value));
        return texts;
    }
    if (VarArrayDimCount(value) != 1) {
        throw EOleError("a key array must have one dimension");
    }
    // Both bounds are inclusive and need not start at 0: bounds 1 to 3 give three texts, in index
    // order.
    for (int i = VarArrayLowBound(value, 1); i <= VarArrayHighBound(value, 1); ++i) {
        const Variant& item = value[i].Deref();
        if (VarIsArray(item)) {
            throw EOleError("a key must be a single value");
        }
        texts.push_back(VarToStr(item));
    }
    return texts;
}

Variant RowVariant(const std::vector<std::string>& row) {
    std::vector<Variant> cells;
    cells.reserve(row.size());
    for (const std::string& cell : row) {
        cells.emplace_back(cell);
    }
    return VarArrayOf(std::move(cells));
}

Variant RowsVariant(const std::vector<std::vector<std::string>>& rows) {
    // An empty Variant, not an array with no elements.
    if (rows.empty()) {
        return Variant();
    }
    std::vector<Variant> items;
    items.reserve(rows.size());
    for (const auto& row : rows) {
        items.push_back(RowVariant(row));
    }
    return VarArrayOf(std::move(items));
}
