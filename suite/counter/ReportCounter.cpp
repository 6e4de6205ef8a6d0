/*
 * Implements the report counter's automation methods over a server store. The constructor binds
 * each method name and its argument count to a member. The scheme members read positional argument
 * arrays through ArgText and SchemeName, and the ones that answer with a text go through
 * TextResult, which also keeps that text as the last error, so a success clears it. LoadTable must
 * come first: it sets the user and program filter that GetRecords and ApplyUpdates use, and
 * without it GetRecords gives no rows and ApplyUpdates refuses every change.
 */
#include "ReportCounter.h"

#include "CompanyDb.h"
#include "CompanyDirectory.h"
#include "DateUtils.h"
#include "JobParameters.h"
#include "LibStrs.h"
#include "NumText.h"

#include <array>

namespace {

// Request returns this in place of a job number when a request fails; the reason goes to
// ErrorDescript.
constexpr const char* kError = "ERROR";
// A scheme name is at most 20 characters in the save dialog; a longer name is not one a form
// sends.
constexpr std::size_t kMaxSchemeName = 20;
// The computer recorded for a Request1 call whose computer argument is empty or an array.
constexpr const char* kUnknownComputer = "Unknown";

// The column names GetRecords sends, in the same order in which SchemeRow fills a row and
// SchemeFromRow reads one.
constexpr std::array<const char*, 6> kSchemeFields{"NCONDITION",  "CREATOR",    "PROGRAMME",
                                                   "CREATE_DATE", "SCONDITION", "VCONDITION"};

EOleError Refusal(const std::string& text) {
    return EOleError(text);
}

// Element index of a one-dimensional argument array, as a text.
std::string ArgText(const Variant& array, int index, const char* what) {
    // The argument may come by reference, so it is dereferenced before its shape is checked. The
    // index is absolute, not relative to the low bound: index 6 in an array with bounds 0..5 is a
    // missing argument, and so is index 0 when the low bound is 1.
    const Variant& value = array.Deref();
    if (!VarIsArray(value) || VarArrayDimCount(value) != 1 || index < VarArrayLowBound(value, 1) ||
        index > VarArrayHighBound(value, 1)) {
        throw Refusal(std::string("The argument array lacks the ") + what);
    }
    const Variant& element = value[index].Deref();
    // A nested array or an object is refused; any other value, a number included, is turned into
    // text by VarToStr.
    if (VarIsArray(element) || VarType(element) == varDispatch) {
        throw Refusal(std::string("The ") + what + " must be a text");
    }
    return VarToStr(element);
}

std::string SchemeName(const Variant& array, int index) {
    // Blanks around the name are dropped before both checks, so a name of only blanks counts as
    // empty.
    std::string name(TrimBlanks(ArgText(array, index, "scheme name")));
    if (name.empty()) {
        throw Refusal("The scheme name is empty");
    }
    // The limit counts UTF-16 units, not UTF-8 bytes. A name of 20 accented letters takes 40 bytes
    // and still passes, while 21 plain letters are refused.
    if (Utf8ToUtf16(name).size() > kMaxSchemeName) {
        throw Refusal("The scheme name '" + name + "' is longer than " + IntToText(kMaxSchemeName) +
                      " characters");
    }
    return name;
}

std::string Quoted(const std::string& name) {
    return "'" + name + "'";
}

Variant SchemeRow(const TScheme& scheme) {
    return VarArrayOf({Variant::OleStr(scheme.name), Variant::OleStr(scheme.creator),
                       Variant::OleStr(scheme.programme), Variant::OleStr(scheme.createDate),
                       Variant::OleStr(scheme.properties), Variant::OleStr(scheme.values)});
}

TScheme SchemeFromRow(const Variant& row) {
    // The row must hold exactly six elements, whatever its low bound. Fields are read relative to
    // that bound, so a row indexed from 0 and one indexed from 1 read the same.
    const Variant& value = row.Deref();
    if (!VarIsArray(value) || VarArrayDimCount(value) != 1 ||
        VarArrayHighBound(value, 1) - VarArrayLowBound(value, 1) + 1 !=
            static_cast<int>(kSchemeFields.size())) {
        throw Refusal("A scheme row must hold the six fields of pvdConSave");
    }
    const int low = VarArrayLowBound(value, 1);
    const auto field = [&](int i) { return VarToStr(value[low + i].Deref()); };
    return TScheme{field(0), field(1), field(2), field(3), field(4), field(5)};
}

Variant CountedList(const std::vector<std::string>& items) {
    // The vector is braced with one int, so the count becomes its first element and the items
    // follow: {"A", "B"} gives [2, "A", "B"].
    std::vector<Variant> list{static_cast<int>(items.size())};
    for (const std::string& item : items) {
        list.emplace_back(Variant::OleStr(item));
    }
    return VarArrayOf(std::move(list));
}

} // namespace

TReportCounter::TReportCounter(std::shared_ptr<IServerStore> store,
                               std::function<TDateTime()> clock)
    : TAutoObject(kReportCounterProgId), store_(std::move(store)), clock_(std::move(clock)) {
    AddMethod("LoadTable", 1, [this](std::span<Variant> a) { return LoadTable(a[0]); });
    AddMethod("AS_GetRecords", 1, [this](std::span<Variant> a) { return GetRecords(a[0]); });
    AddMethod("AS_ApplyUpdates", 2,
              [this](std::span<Variant> a) { return ApplyUpdates(a[0], a[1]); });
    AddMethod("InsertConTable", 1, [this](std::span<Variant> a) { return InsertConTable(a[0]); });
    AddMethod("DeleteConTable", 1, [this](std::span<Variant> a) { return DeleteConTable(a[0]); });
    AddMethod("ChangeConName", 2,
              [this](std::span<Variant> a) { return ChangeConName(a[0], a[1]); });
    AddMethod("Request", 1, [this](std::span<Variant> a) { return Request(a[0], "", false); });
    AddMethod("Request1", 2, [this](std::span<Variant> a) {
        // An array given as the computer name counts as no name; an empty name is recorded as
        // kUnknownComputer.
        std::string computer = VarIsArray(a[1]) ? std::string() : VarToStr(a[1]);
        return Request(a[0], computer.empty() ? kUnknownComputer : computer, true);
    });
    // ErrorDescript reads the text under the same mutex SetError writes it with, so a call on
    // another thread never sees a half-written text.
    AddProperty("ErrorDescript", [this] {
        std::lock_guard lock(errorMutex_);
        return Variant::OleStr(lastError_);
    });
    AddMethod("UpdateStatus1", 3, [this](std::span<Variant> a) {
        UpdateStatus1(a[0], a[1], a[2]);
        return Variant();
    });
    AddMethod("GetPower", 1, [this](std::span<Variant> a) { return GetPower(a[0]); });
    AddProperty("SQLType", [this] { return SqlType(); });
}

IServerStore& TReportCounter::Store() {
    // The shared store is opened on the first call that needs it, so a counter built without a
    // store opens nothing until it is used.
    if (!store_) {
        store_ = SharedServerStore();
    }
    return *store_;
}

void TReportCounter::SetError(std::string text) {
    std::lock_guard lock(errorMutex_);
    lastError_ = std::move(text);
}

// The body returns "" on success, or a reason when it refuses by answering. Either way the text
// becomes the last error, so a success clears an earlier error. A raised exception's message is
// answered in the same way and is not passed on to the caller.
template <class F> Variant TReportCounter::TextResult(F&& body) {
    try {
        std::string reason = body();
        SetError(reason);
        return Variant::OleStr(reason);
    } catch (const std::exception& error) {
        SetError(error.what());
        return Variant::OleStr(error.what());
    }
}

// ---- Schemes ----------------------------------------------------------------------------------

Variant TReportCounter::LoadTable(const Variant& key) {
    try {
        // The key is [user, program code]. This instance keeps the filter for GetRecords and
        // ApplyUpdates.
        filterUser_ = ArgText(key, 0, "user");
        filterProgram_ = ArgText(key, 1, "program code");
        loaded_ = true;
        return Variant();
    } catch (const std::exception& error) {
        SetError(error.what());
        // Unlike the members that answer with a text, this one raises the error again after
        // recording it.
        throw;
    }
}

Variant TReportCounter::GetRecords(const Variant& provider) {
    // The provider name is compared ignoring ASCII case; an unknown provider raises an error
    // instead of answering with a text.
    if (LowerAscii(VarToStr(provider)) != LowerAscii(kSchemeProvider)) {
        throw EOleError("Unknown provider '" + VarToStr(provider) + "'");
    }
    std::vector<Variant> names;
    for (const char* name : kSchemeFields) {
        names.emplace_back(name);
    }
    std::vector<Variant> rows;
    if (loaded_) {
        for (const TScheme& scheme : Store().Schemes(filterUser_, filterProgram_)) {
            rows.push_back(SchemeRow(scheme));
        }
    }
    // The answer is [field names, rows]; when there are no rows, the second element is Empty
    // rather than an empty array.
    return VarArrayOf(
        {VarArrayOf(std::move(names)), rows.empty() ? Variant() : VarArrayOf(std::move(rows))});
}

Variant TReportCounter::ApplyUpdates(const Variant& provider, const Variant& changes) {
    if (LowerAscii(VarToStr(provider)) != LowerAscii(kSchemeProvider)) {
        throw EOleError("Unknown provider '" + VarToStr(provider) + "'");
    }
    // Changes are applied one at a time. The first refused change ends the loop, and the changes
    // applied before it stay written.
    return TextResult([&]() -> std::string {
        const Variant& list = changes.Deref();
        if (!VarIsArray(list) || VarArrayDimCount(list) != 1) {
            throw Refusal("The changes must be an array of [old row, new row] pairs");
        }
        for (int i = VarArrayLowBound(list, 1); i <= VarArrayHighBound(list, 1); ++i) {
            const Variant& pair = list[i].Deref();
            // A pair must have exactly two elements, whatever its low bound.
            if (!VarIsArray(pair) || VarArrayHighBound(pair, 1) - VarArrayLowBound(pair, 1) != 1) {
                throw Refusal("Each change must be an [old row, new row] pair");
            }
            const int low = VarArrayLowBound(pair, 1);
            const TScheme old = SchemeFromRow(pair[low]);
            // Both rows must match the filter: the creator exactly, the program code ignoring
            // ASCII case. So a change cannot move a scheme to another user or program.
            const TScheme updated = SchemeFromRow(pair[low + 1]);
            // A client changes only the schemes it was given.
            if (!loaded_ || old.creator != filterUser_ || updated.creator != filterUser_ ||
                LowerAscii(old.programme) != LowerAscii(filterProgram_) ||
                LowerAscii(updated.programme) != LowerAscii(filterProgram_)) {
                throw Refusal("Only the schemes loaded by LoadTable can be changed");
            }
            switch (Store().UpdateScheme(old, updated)) {
            case TSchemeRename::Renamed:
                break;
            case TSchemeRename::Exists:
                throw Refusal("A scheme named " + Quoted(updated.name) + " already exists");
            case TSchemeRename::Missing: {
                // A rename through ChangeConName has already moved the row: the update that
                // follows it finds the new row as the client wants it.
                const auto current =
                    Store().FindScheme(updated.creator, updated.programme, updated.name);
                // The change fails only when the updated row is missing as well.
                if (!current) {
                    throw Refusal("The scheme " + Quoted(old.name) + " no longer exists");
                }
                break;
            }
            }
        }
        return {};
    });
}

Variant TReportCounter::InsertConTable(const Variant& record) {
    return TextResult([&]() -> std::string {
        TScheme scheme;
        // The record is [name, user, creation date, program code, property list, value text,
        // replace flag], read by absolute index starting at 0.
        scheme.name = SchemeName(record, 0);
        scheme.creator = ArgText(record, 1, "user");
        scheme.createDate = ArgText(record, 2, "creation date");
        scheme.programme = ArgText(record, 3, "program code");
        scheme.properties = ArgText(record, 4, "property list");
        scheme.values = ArgText(record, 5, "value text");
        const Variant& array = record.Deref();
        // The flag is read directly, so the record must reach index 6. A value that AsBoolean
        // cannot convert is refused.
        if (VarArrayHighBound(array, 1) < 6) {
            throw Refusal("The argument array lacks the replace flag");
        }
        bool replace = false;
        try {
            replace = array[6].Deref().AsBoolean();
        } catch (const Exception&) {
            throw Refusal("The replace flag must be a truth value");
        }
        // The user and program code may not be blank, but they are stored as given, without
        // trimming.
        if (TrimBlanks(scheme.creator).empty() || TrimBlanks(scheme.programme).empty()) {
            throw Refusal("A scheme needs its user and program code");
        }
        if (scheme.createDate.empty() || !IsValidDate8(scheme.createDate)) {
            throw Refusal("The creation date must be \"YYYYMMDD\", not '" + scheme.createDate +
                          "'");
        }
        // A clash without replace is answered as a reason, not raised. The existing scheme stays,
        // and ErrorDescript holds the reason.
        if (Store().PutScheme(scheme, replace) == TSchemeWrite::Exists) {
            return "A scheme named " + Quoted(scheme.name) + " already exists for user " +
                   scheme.creator + " and program " + scheme.programme +
                   "; it was kept (replacing was not asked for)";
        }
        return {};
    });
}

Variant TReportCounter::DeleteConTable(const Variant& key) {
    return TextResult([&]() -> std::string {
        // The key is [name, user, program code]. A scheme that does not exist is answered with a
        // text, not raised.
        const std::string name = SchemeName(key, 0);
        const std::string user = ArgText(key, 1, "user");
        const std::string program = ArgText(key, 2, "program code");
        if (!Store().DeleteScheme(user, program, name)) {
            return "There is no scheme named " + Quoted(name) + " for user " + user +
                   " and program " + program;
        }
        return {};
    });
}

Variant TReportCounter::ChangeConName(const Variant& oldKey, const Variant& newKey) {
    return TextResult([&]() -> std::string {
        const std::string oldName = SchemeName(oldKey, 0);
        const std::string newName = SchemeName(newKey, 0);
        const std::string user = ArgText(oldKey, 1, "user");
        const std::string program = ArgText(oldKey, 2, "program code");
        // Both keys are [name, user, program code]. The user must match exactly and the program
        // code ignoring ASCII case, so a rename changes only the name.
        if (ArgText(newKey, 1, "user") != user ||
            LowerAscii(ArgText(newKey, 2, "program code")) != LowerAscii(program)) {
            throw Refusal("A scheme keeps its user and program when it is renamed");
        }
        switch (Store().RenameScheme(user, program, oldName, newName)) {
        case TSchemeRename::Renamed:
            return {};
        case TSchemeRename::Missing:
            return "There is no scheme named " + Quoted(oldName) + " to rename";
        // A clash breaks out to the answer after the switch, and the scheme keeps its old name.
        case TSchemeRename::Exists:
            break;
        }
        return "A scheme named " + Quoted(newName) + " already exists; " + Quoted(oldName) +
               " keeps its name";
    });
}

// ---- Jobs -------------------------------------------------------------------------------------

Variant TReportCounter::Request(const Variant& parameters, const std::string& computer,
                                bool client) {
    // The last error is cleared first, so a successful request leaves ErrorDescript empty.
    SetError({});
    try {
        TJobRequest request = ParseJobRequest(parameters);
        TJobRecord job = std::move(request.job);
        // The creation moment comes from the injected clock when one is set, and from Now
        // otherwise.
        job.created = clock_ ? clock_() : Now();
        job.computer = computer;
        // Whatever mode and schedule the parameters asked for is overridden: the job runs once, at
        // once, at the moment of its creation.
        if (client) {
            // Produced in the user's process at once; the server only keeps its record.
            job.state = TJobState::Client;
            job.mode = TJobMode::AtOnce;
            job.repeating = false;
            job.runAt = job.created;
        } else {
            job.state = TJobState::Waiting;
            // A job that is not timed is due at once; a single timed job keeps the run moment
            // parsed from its parameters.
            if (job.mode != TJobMode::Timed) {
                job.runAt = job.created;
            } else if (job.repeating) {
                // A repeating timed job starts at the first moment its schedule gives from the
                // requested time. A schedule whose range ends before that moment gives none, and
                // the request fails.
                const auto first = FirstRunMoment(request.schedule, job.runAt);
                if (!first) {
                    throw EJobParameterError("The schedule gives no run: its range ends before"
                                             " the first run date");
                }
                job.runAt = *first;
            }
        }
        // The answer is the job number from the store. Any failure answers kError instead, with
        // the reason in ErrorDescript.
        return Variant::OleStr(Store().AddJob(std::move(job)));
    } catch (const std::exception& error) {
        SetError(error.what());
        return Variant::OleStr(kError);
    }
}

void TReportCounter::UpdateStatus1(Variant& jobNumber, const Variant& status,
                                   const Variant& moment) {
    try {
        const std::string number = VarToStr(jobNumber);
        // A status given as an array counts as no text. A moment that is neither empty nor an
        // array is put before the text as YYYY/MM/DD hh:nn:ss followed by a space.
        std::string text = VarIsArray(status) ? std::string() : VarToStr(status);
        if (!VarIsEmpty(moment) && !VarIsArray(moment)) {
            text = FormatDateTime("YYYY/MM/DD hh:nn:ss", moment.AsDate()) + " " + text;
        }
        const auto job = Store().Job(number);
        if (!job) {
            throw Refusal("There is no job " + Quoted(number));
        }
        // A client job becomes Done once its status is reported; any other job keeps its state,
        // and only its text changes.
        const TJobState state = job->state == TJobState::Client ? TJobState::Done : job->state;
        Store().SetJobStatus(number, state, text);
        // The number is written back into the argument the caller passed by reference.
        SetOut(jobNumber, Variant::OleStr(number));
    } catch (const std::exception& error) {
        SetError(error.what());
        throw;
    }
}

// ---- Rights -----------------------------------------------------------------------------------

Variant TReportCounter::GetPower(const Variant& key) {
    try {
        // The key is [database name, user, program code]. CompanyDbPath turns the name into a
        // file, and a missing file is refused before any rights are read.
        const std::string dbName = ArgText(key, 0, "database name");
        const std::string user = ArgText(key, 1, "user");
        const std::string program = ArgText(key, 2, "program code");
        const std::filesystem::path file = CompanyDbPath(dbName);
        if (!std::filesystem::exists(file)) {
            throw Refusal("There is no company database " + Quoted(dbName));
        }
        const TUserRights rights = ReadUserRights(file, user, program);
        // The answer is [found as "Y" or "N", rights, text2, text3, scope prefix, counted scope
        // list].
        return VarArrayOf({Variant::OleStr(rights.found ? "Y" : "N"),
                           Variant::OleStr(rights.rights), Variant::OleStr(rights.text2),
                           Variant::OleStr(rights.text3), Variant::OleStr(rights.scopePrefix),
                           CountedList(rights.scopeItems)});
    } catch (const std::exception& error) {
        SetError(error.what());
        // Any failure is recorded and then raised again as an OLE error with the same message.
        throw EOleError(error.what());
    }
}

Variant TReportCounter::SqlType() {
    // Answers kSqlTypePostgres only for the "postgresql" engine, and kSqlTypeSqlite for any other
    // engine.
    return Variant(Store().Engine() == "postgresql" ? kSqlTypePostgres : kSqlTypeSqlite);
}

void RegisterReportCounterClass() {
    // Each object created through the ProgId is a new counter built without a store or clock, so
    // it uses the shared store and Now and keeps its own filter and last error.
    RegisterOleClass(kReportCounterProgId, [] { return MakeDispatch<TReportCounter>(); });
}
