// The lookup window service: date picker, lookup window and phrase picker, each a modal
// window of this process.
#include "LookupDialog.h"
#include "PickerDialogs.h"
#include "WorkCenter.h"

namespace {

// Positions in the lookup argument array.
constexpr int kTable = 0;
// Offsets from the array's low bound rather than absolute indexes, because Item adds them to
// VarArrayLowBound; positions not named here are not read by F2GetData.
constexpr int kQueryCode = 1;
constexpr int kKeys = 2;
constexpr int kMultiSelect = 3;
constexpr int kCurrentText = 4;
constexpr int kDbName = 6;
constexpr int kDataScope = 14;
constexpr int kUserId = 18;

// The returned reference points either into the dereferenced request or at the caller's missing,
// so both must outlive it. With a low bound of 1 and i = kDbName (6), element 7 is read; if the
// high bound is 5, missing comes back instead, as it does for a non-array or multi-dimensional
// value.
const Variant& Item(const Variant& request, int i, const Variant& missing) {
    const Variant& value = request.Deref();
    if (!VarIsArray(value) || VarArrayDimCount(value) != 1) {
        return missing;
    }
    const int index = VarArrayLowBound(value, 1) + i;
    return index <= VarArrayHighBound(value, 1) ? value[index].Deref() : missing;
}

} // namespace

TComF2Window::TComF2Window(std::shared_ptr<TWorkCenterSession> session)
    : TAutoObject("TavrinWorkCenter.F2Window"), session_(std::move(session)) {
    AddMethod("ShowInputDay", 1, [this](std::span<Variant> args) { return ShowInputDay(args[0]); });
    AddMethod("F2GetData", 1, [this](std::span<Variant> args) { return F2GetData(args[0]); });
    // GetPhrase(UserID, DbName, window handle): the handle only places the window.
    AddMethod("GetPhrase", 3,
              [this](std::span<Variant> args) { return GetPhrase(args[0], args[1]); });
}

// Item 0 is the year-style flag and item 1 the starting text; the picker's answer is returned
// wrapped in a Variant.
Variant TComF2Window::ShowInputDay(const Variant& request) {
    const Variant missing;
    const Variant& roc = Item(request, 0, missing);
    // Empty and null count as false, so AsBoolean is only asked of a value that is present.
    const bool rocYears = !VarIsEmpty(roc) && !VarIsNull(roc) && roc.AsBoolean();
    return Variant(
        RunDatePicker(VarToStr(Item(request, 1, missing)), rocYears, session_->Language()));
}

Variant TComF2Window::F2GetData(const Variant& request) {
    const Variant missing;
    // A two-dimensional array passes this check, but Item then yields missing for every position,
    // so table and code come out empty and the lookup below throws.
    if (!VarIsArray(request.Deref())) {
        throw EOleError("F2GetData expects the lookup argument array");
    }
    const std::string table = VarToStr(Item(request, kTable, missing));
    const std::string code = VarToStr(Item(request, kQueryCode, missing));
    const TNamedQuery* query = FindNamedQuery(table, code);
    if (!query) {
        throw EOleError("no lookup \"" + code + "\" on table \"" + table + "\"");
    }
    const std::string user = VarToStr(Item(request, kUserId, missing));
    const std::string dbName = VarToStr(Item(request, kDbName, missing));
    session_->Company(dbName); // opens (and checks) the company before the window does
    // An empty user id leaves the session's current user unchanged.
    if (!user.empty()) {
        session_->SetUser(user);
    }
    const Variant& multi = Item(request, kMultiSelect, missing);
    TLookupRequest lookup;
    lookup.query = query;
    lookup.dbFile = session_->CompanyFile(dbName);
    lookup.keys = KeyTexts(Item(request, kKeys, missing));
    lookup.multiSelect = !VarIsEmpty(multi) && !VarIsNull(multi) && multi.AsBoolean();
    lookup.initialText = VarToStr(Item(request, kCurrentText, missing));
    lookup.scope = ParseDataScope(VarToStr(Item(request, kDataScope, missing)));
    lookup.language = session_->Language();
    try {
        return RunLookupDialog(lookup);
    } catch (const ECompanyDbError& e) {
        throw EOleError(e.Message());
    }
}

// Rows with an empty PH001 are shared and rows equal to the user id are the user's own. Ordering
// by PH001 = '' puts the user's own phrases first, then the shared ones, each by PH002. An empty
// user id matches only shared rows. Only the first column of each row is passed to the picker.
Variant TComF2Window::GetPhrase(const Variant& user, const Variant& dbName) {
    const std::string userId = VarToStr(user.Deref());
    const auto rows = session_->Rows(
        VarToStr(dbName.Deref()),
        {"SELECT PH003 FROM KTWPH WHERE PH001 IN ('', ?) ORDER BY PH001 = '', PH002", {userId}});
    std::vector<std::string> phrases;
    for (const auto& row : rows) {
        phrases.push_back(row.front());
    }
    return Variant(RunPhrasePicker(std::move(phrases), session_->Language()));
}
