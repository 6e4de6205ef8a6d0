/*
 * Implements the automation objects of the work-center service: a manager for session settings,
 * messages, help and package lookup, plus a counter and a validator that read company data. The
 * manager creates one TWorkCenterSession and passes the same pointer to the counter, validator and
 * F2 window, so DbName, UserID and Language set on the manager are shared with them. Each object
 * registers named properties and methods with fixed argument counts in its constructor and
 * dereferences incoming Variants before use. Help pages and packages come from folders named by
 * environment variables, otherwise under the user's data directory.
 */
#include "WorkCenter.h"

#include "CompanySchema.h"
#include "NumText.h"
#include "SimpleSql.h"
#include "TextUtil.h"

#include <QDesktopServices>
#include <QUrl>
#include <cctype>
#include <ctime>
#include <sys/stat.h>

namespace {

// Directories at this depth are listed but not entered: store/a/b/c/name is found,
// store/a/b/c/d/name is not.
constexpr int kPackageSearchDepth = 3;
// The manager answers with these when its system parameter is missing or is not a whole number.
constexpr std::int32_t kDefaultProductId = 3;
constexpr std::int32_t kDefaultVersionType = 1;

// A function-local static, created on first use with a viewer that opens the URL through
// QDesktopServices; SetHelpViewer replaces it for the whole process.
THelpViewer& HelpViewer() {
    static THelpViewer viewer = [](const std::string& url) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
    return viewer;
}

// Tries XDG_DATA_HOME, then HOME/.local/share, then the system temp directory; an empty variable
// counts as unset.
std::filesystem::path DataHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return data;
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return std::filesystem::temp_directory_path();
}

// With STEWARD_HELP_DIR unset and HOME=/home/u, HelpFolder gives
// /home/u/.local/share/steward/help.
std::filesystem::path FolderFromEnv(const char* variable, std::string_view below) {
    if (const char* dir = std::getenv(variable); dir && *dir) {
        return dir;
    }
    return DataHome() / "steward" / below;
}

// Element i of an argument array, or the argument itself when it is no array and i is 0.
Variant Element(const Variant& request, int i) {
    const Variant& value = request.Deref();
    if (!VarIsArray(value)) {
        return i == 0 ? value : Variant();
    }
    // The index counts from the array's own lower bound: for bounds 1..2, i = 1 reads value[2],
    // and i = 2 gives an empty Variant.
    const int low = VarArrayLowBound(value, 1);
    return low + i <= VarArrayHighBound(value, 1) ? value[low + i].Deref() : Variant();
}

// Rejects empty names, "." and "..", and anything with a slash or backslash, so a name joined onto
// a folder stays directly inside it.
bool PlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

std::string UndefinedMessage(std::string_view language, std::string_view code) {
    const std::string_view prefix = language == "CHS"   ? "未定义的讯息 "
                                    : language == "CHT" ? "未定義的訊息 "
                                                        : "Undefined message ";
    return std::string(prefix) + std::string(code);
}

} // namespace

// The old viewer is moved out before the new one goes in, and it is returned so a caller can
// restore it; an empty viewer makes CallHelp do nothing.
THelpViewer SetHelpViewer(THelpViewer viewer) {
    THelpViewer previous = std::move(HelpViewer());
    HelpViewer() = std::move(viewer);
    return previous;
}

std::filesystem::path HelpFolder() {
    return FolderFromEnv("STEWARD_HELP_DIR", "help");
}

std::filesystem::path PackageFolder() {
    return FolderFromEnv("STEWARD_PACKAGE_DIR", "packages");
}

// Finds the newest regular file named fileName or fileName + ".zip", compared in ASCII lower case.
// It answers "<Modify>stamp</Modify><Path>…</Path>", or an empty string when the name is not plain
// or nothing matches.
std::string NewestFileVersion(const std::filesystem::path& store, std::string_view fileName) {
    const std::string wanted = AsciiLowerCase(fileName);
    if (!PlainFileName(wanted)) {
        return {};
    }
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(
        store, std::filesystem::directory_options::skip_permission_denied, error);
    std::filesystem::path newest;
    std::time_t newestTime = 0;
    // The first iteration or file-type error ends the scan, and the newest match found before it
    // is still reported.
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it.depth() >= kPackageSearchDepth) {
            it.disable_recursion_pending();
        }
        const std::string name = AsciiLowerCase(it->path().filename().string());
        if ((name != wanted && name != wanted + ".zip") || !it->is_regular_file(error)) {
            continue;
        }
        struct stat info {};
        if (stat(it->path().c_str(), &info) != 0) {
            continue;
        }
        // Only a strictly newer file replaces the current one, so among equal modification times
        // the first visited stays.
        if (newest.empty() || info.st_mtime > newestTime) {
            newest = it->path();
            newestTime = info.st_mtime;
        }
    }
    if (newest.empty()) {
        return {};
    }
    // The stamp is UTC, formatted as fourteen digits: year, month, day, hour, minute, second.
    std::tm utc{};
    gmtime_r(&newestTime, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &utc);
    // The path joins the match's folder with the lower-cased requested name and drops ".zip":
    // store/App/v2/Report.dll.zip, asked for as "Report.DLL", answers store/App/v2/report.dll.
    return "<Modify>" + std::string(stamp) + "</Modify><Path>" +
           (newest.parent_path() / wanted).string() + "</Path>";
}

// ---------------------------------------------------------------------------------------
// System data

TComCounter::TComCounter(std::shared_ptr<TWorkCenterSession> session)
    : TAutoObject("TavrinWorkCenter.Counter"), session_(std::move(session)) {
    AddMethod("GetSysInfo", 1, [this](std::span<Variant> args) { return GetSysInfo(args[0]); });
    AddMethod("GetCounter", 3, [this](std::span<Variant> args) {
        return GetCounter(VarToStr(args[0].Deref()), args[1], args[2]);
    });
}

Variant TComCounter::GetSysInfo(const Variant& companyId) {
    const std::string company = VarToStr(companyId.Deref());
    // A company whose own database exists answers from it; otherwise the current one.
    std::string dbName;
    try {
        // CompanyDbPath may throw ECompanyDbError for a name it rejects; that, like a missing
        // file, leaves dbName empty so the current company answers.
        if (!company.empty() && std::filesystem::exists(CompanyDbPath(company))) {
            dbName = company;
        }
    } catch (const ECompanyDbError&) {
    }
    // Rows are chosen by SP001 equal to the requested company even when the current database
    // answers, and ordered by SP002.
    auto read = session_->Company(dbName).Prepare(
        "SELECT SP002, SP003 FROM KTWSP WHERE SP001 = ? ORDER BY SP002");
    read.Bind(1, company);
    std::vector<std::pair<std::string, std::string>> params;
    while (read.Step()) {
        params.emplace_back(read.Text(0), read.Text(1));
    }
    if (params.empty()) {
        return Variant();
    }
    // A 2 × n array: row 0 holds SP002, row 1 holds SP003. Three parameters give bounds
    // [0..1][0..2].
    VarArrayData data({{0, 1}, {0, static_cast<int>(params.size()) - 1}}, varVariant);
    for (int i = 0; i < static_cast<int>(params.size()); ++i) {
        data.Element({0, i}) = Variant(params[static_cast<std::size_t>(i)].first);
        data.Element({1, i}) = Variant(params[static_cast<std::size_t>(i)].second);
    }
    return Variant(std::move(data));
}

Variant TComCounter::GetCounter(const std::string& request, const Variant& keys,
                                const Variant& company) {
    // The database name is the second element of the company argument, not the first.
    const std::string dbName = VarToStr(Element(company, 1));
    // Request names compare case-insensitively, so "simplesql" and "SimpleSQL" both take this
    // branch.
    const std::string name = AsciiUpperCase(request);
    if (name == "SIMPLESQL") {
        // Element 0 of keys is the SQL text; element 1 is an optional column name that narrows the
        // answer to that column.
        const std::string sql = VarToStr(Element(keys, 0));
        const std::string column = VarToStr(Element(keys, 1));
        session_->Company(dbName); // a company database, not any file
        const TSqlRows answer = RunSimpleSql(session_->CompanyFile(dbName), sql);
        if (column.empty()) {
            return RowsVariant(answer.rows);
        }
        // columns.size() stands for "not found"; the first case-insensitive match wins.
        std::size_t index = answer.columns.size();
        for (std::size_t c = 0; c < answer.columns.size(); ++c) {
            if (AsciiUpperCase(answer.columns[c]) == AsciiUpperCase(column)) {
                index = c;
                break;
            }
        }
        if (index == answer.columns.size()) {
            throw EOleError("SimpleSQL: the answer has no column " + column);
        }
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : answer.rows) {
            // Every row has one entry per column, so index is in range.
            rows.push_back({row[index]});
        }
        return RowsVariant(rows);
    }
    if (name == "PROGRAMS") {
        return RowsVariant(session_->Rows(
            dbName, {"SELECT MB001, MB002, MB008, MB006 FROM ADMMB ORDER BY MB010, MB001", {}}));
    }
    if (name == "USERS") {
        return RowsVariant(
            session_->Rows(dbName, {"SELECT MA001, MA002, MA005 FROM KTWMA ORDER BY MA001", {}}));
    }
    // Any other request name is an error, not an empty answer.
    throw EOleError("GetCounter: unknown request \"" + request + "\"");
}

// ---------------------------------------------------------------------------------------
// Validation

TComValidator::TComValidator(std::shared_ptr<TWorkCenterSession> session)
    : TAutoObject("TavrinWorkCenter.Validator"), session_(std::move(session)) {
    // ProductID keeps the dereferenced value and only gives it back. BaseLimited is kept as text
    // and parsed into a data scope on each Answer call.
    AddProperty(
        "ProductID", [this] { return productId_; },
        [this](const Variant& value) { productId_ = value.Deref(); });
    AddProperty(
        "BaseLimited", [this] { return Variant(baseLimited_); },
        [this](const Variant& value) { baseLimited_ = VarToStr(value.Deref()); });
    // CheckValue and QueryData share Answer. Their five arguments are table, query code, database
    // name, keys, and an out parameter for the result.
    AddMethod("CheckValue", 5,
              [this](std::span<Variant> args) { return Variant(Answer(args, false)); });
    AddMethod("QueryData", 5,
              [this](std::span<Variant> args) { return Variant(Answer(args, true)); });
}

bool TComValidator::Answer(std::span<Variant> args, bool allRows) {
    const std::string table = VarToStr(args[0].Deref());
    const std::string code = VarToStr(args[1].Deref());
    const TNamedQuery* query = FindNamedQuery(table, code);
    if (!query) {
        throw EOleError("no query \"" + code + "\" on table \"" + table + "\"");
    }
    // CheckValue builds with TKeyMatch::Exact and 1 as the last argument, and answers with the
    // first row alone; QueryData uses TKeyMatch::SkipEmpty and 0, and answers with every row.
    const TBuiltQuery built = BuildNamedSelect(*query, false, KeyTexts(args[3]),
                                               allRows ? TKeyMatch::SkipEmpty : TKeyMatch::Exact,
                                               ParseDataScope(baseLimited_), "", allRows ? 0 : 1);
    const auto rows = session_->Rows(VarToStr(args[2].Deref()), built);
    // With no match the out parameter is set to an empty Variant, so it holds nothing from before,
    // and false is returned.
    if (rows.empty()) {
        SetOut(args[4], Variant());
        return false;
    }
    SetOut(args[4], allRows ? RowsVariant(rows) : RowVariant(rows.front()));
    return true;
}

// ---------------------------------------------------------------------------------------
// The service object

TWorkCenterManager::TWorkCenterManager()
    : TAutoObject(kWorkCenterProgId), session_(std::make_shared<TWorkCenterSession>()),
      counter_(MakeDispatch<TComCounter>(session_)),
      validator_(MakeDispatch<TComValidator>(session_)),
      f2window_(MakeDispatch<TComF2Window>(session_)) {
    // The three sub-objects are exposed read-only, always the same objects made in the
    // constructor.
    AddProperty("Com_Counter", [this] { return counter_; });
    AddProperty("Com_Validator", [this] { return validator_; });
    AddProperty("Com_F2Window", [this] { return f2window_; });
    // Read from the system parameters on every get; when the parameter is missing or its text is
    // not a whole number, the defaults 1 and 3 apply.
    AddProperty("VersionType", [this] {
        const auto value = TextToInt64(SystemParameter("VersionType", ""));
        return Variant(value ? static_cast<std::int32_t>(*value) : kDefaultVersionType);
    });
    AddProperty("ProductID", [this] {
        const auto value = TextToInt64(SystemParameter("ProductID", ""));
        return Variant(value ? static_cast<std::int32_t>(*value) : kDefaultProductId);
    });
    // Setting DbName, UserID or Language writes to the shared session, so the sub-objects see the
    // change at once.
    AddProperty(
        "DbName", [this] { return Variant(session_->CurrentDbName()); },
        [this](const Variant& value) { session_->SetCurrentDbName(VarToStr(value.Deref())); });
    AddProperty(
        "UserID", [this] { return Variant(session_->UserID()); },
        [this](const Variant& value) { session_->SetUser(VarToStr(value.Deref())); });
    AddProperty(
        "Language", [this] { return Variant(session_->Language()); },
        [this](const Variant& value) { session_->SetLanguage(VarToStr(value.Deref())); });
    AddMethod("GetMessage", 2,
              [this](std::span<Variant> args) { return GetMessage(args[0], args[1]); });
    AddMethod("CallHelp", 1, [this](std::span<Variant> args) {
        CallHelp(args[0]);
        return Variant();
    });
    AddMethod("GetFileList", 1, [this](std::span<Variant> args) { return GetFileList(args[0]); });
}

// The ORDER BY puts a row whose SP001 equals the current database name first, since a true
// comparison sorts as 1 above 0; LIMIT 1 keeps that row, so a company's own value beats another
// company's.
std::string TWorkCenterManager::SystemParameter(std::string_view name, std::string_view fallback) {
    try {
        auto read = session_->Company("").Prepare(
            "SELECT SP003 FROM KTWSP WHERE SP002 = ? ORDER BY SP001 = ? DESC LIMIT 1");
        read.Bind(1, name).Bind(2, session_->CurrentDbName());
        if (read.Step()) {
            return read.Text(0);
        }
    } catch (const Exception&) {
        // No readable company: the built-in value stands.
    }
    return std::string(fallback);
}

Variant TWorkCenterManager::GetMessage(const Variant& type, const Variant& number) {
    const std::string letter = VarToStr(type.Deref());
    const std::string digits = VarToStr(number.Deref());
    // Looked up in the current company database, in the session language.
    const std::string text =
        LookupMessage(session_->Company(""), letter, digits, session_->Language());
    if (!text.empty()) {
        return Variant(text);
    }
    // Fallback text: a language prefix, then the upper-cased letter and the normalized number
    // joined by ';'. In English, type "e" gives "Undefined message E;" followed by the normalized
    // number.
    return Variant(UndefinedMessage(session_->Language(),
                                    AsciiUpperCase(letter) + ";" + NormalizeMessageNumber(digits)));
}

// The system name is lower-cased and the number kept as given: {"ACR", "1001"} opens
// help/acr/1001.html when it exists, otherwise help/index.html.
void TWorkCenterManager::CallHelp(const Variant& request) {
    const std::string system = AsciiLowerCase(VarToStr(Element(request, 0)));
    const std::string number = VarToStr(Element(request, 1));
    const std::filesystem::path folder = HelpFolder();
    std::filesystem::path page = folder / "index.html";
    if (PlainFileName(system) && PlainFileName(number)) {
        const std::filesystem::path candidate = folder / system / (number + ".html");
        std::error_code ignored;
        // The error_code overload turns a failed check into "not there", so help falls back to the
        // index instead of throwing.
        if (std::filesystem::exists(candidate, ignored)) {
            page = candidate;
        }
    }
    // The local path becomes a fully encoded file URL before it reaches the viewer.
    const std::string url = QUrl::fromLocalFile(QString::fromStdString(page.string()))
                                .toString(QUrl::FullyEncoded)
                                .toStdString();
    if (HelpViewer()) {
        HelpViewer()(url);
    }
}

// Only the first element of the request is used, as the file name to search for among the
// packages.
Variant TWorkCenterManager::GetFileList(const Variant& request) {
    return Variant(NewestFileVersion(PackageFolder(), VarToStr(Element(request, 0))));
}

void RegisterWorkCenterClass() {
    // Every creation makes a new manager, and with it a new session shared only by that manager's
    // sub-objects.
    RegisterOleClass(kWorkCenterProgId, [] { return MakeDispatch<TWorkCenterManager>(); });
}
