// A small server object library, "TestAppServer.so" with the ProgID "Test.AppServer", that
// the daemon tests serve in place of the report counter: plain and slow members, out
// arguments, errors, per-client state and the scheme provider "pvdConSave".
#include "Dispatch.h"
#include "SysUtils.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr const char* kProgId = "Test.AppServer";
constexpr const char* kProvider = "pvdConSave";
// Upper bound for Sleep: a longer request sleeps this long and answers the capped value.
constexpr int kMaxSleepMs = 10'000;

// The scheme table every instance in the process shares, as a server database would.
struct SchemeTable {
    std::mutex mutex;
    std::vector<std::vector<Variant>> rows = {
        {"月报", "004", "QMER04", "20240105", "sp01.style;", "sp_Range"},
        {"周报", "004", "QMER04", "20240210", "sp01.style;", "sp_Range"},
        {"月报", "001", "QMER04", "20231201", "cbo03.ItemIndex;", "2"},
    };
};

// A function-local static, built on first use and shared by every instance in the process; callers
// must hold its mutex while touching rows.
SchemeTable& Schemes() {
    static SchemeTable table;
    return table;
}

// LoadTable stores the user and program that AS_GetRecords then filters by, so a client sees no
// rows until it has called LoadTable; each instance keeps its own pair and its own last error.
class TestAppServer : public TAutoObject {
public:
    TestAppServer() : TAutoObject(kProgId) {
        AddMethod("Echo", 1, [](std::span<Variant> args) { return args[0]; });
        AddMethod("Add", 2, [](std::span<Variant> args) {
            return Variant(args[0].AsInt64() + args[1].AsInt64());
        });
        AddMethod("Count", 1, [](std::span<Variant> args) {
            // Gives the element count of a one-dimensional array, e.g. bounds 0 to 2 give 3.
            return Variant(VarArrayHighBound(args[0], 1) - VarArrayLowBound(args[0], 1) + 1);
        });
        AddMethod("Sleep", 1, [](std::span<Variant> args) {
            const int ms = std::min(args[0].AsInteger(), kMaxSleepMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return Variant(ms);
        });
        // Split(text, out head, out tail): the text around its first ';'.
        AddMethod("Split", 3, [](std::span<Variant> args) {
            const std::string text = args[0].AsString();
            const auto pos = text.find(';');
            // With no ';' present, substr with npos yields the whole text as head, the tail is
            // empty and the result is false; "a;b;c" gives "a" and "b;c".
            SetOut(args[1], text.substr(0, pos));
            SetOut(args[2], pos == std::string::npos ? std::string() : text.substr(pos + 1));
            return Variant(pos != std::string::npos);
        });
        AddMethod("Fail", 1, [this](std::span<Variant> args) -> Variant {
            // The text is kept for ErrorDescript before the raise, so a client can read it after
            // the call fails.
            lastError_ = args[0].AsString();
            throw EConvertError(lastError_);
        });
        AddProperty("ErrorDescript", [this] { return Variant(lastError_); });
        AddMethod("LoadTable", 1, [this](std::span<Variant> args) {
            // The argument is an array whose first two elements are the user and the program.
            user_ = args[0][0].AsString();
            program_ = args[0][1].AsString();
            return Variant();
        });
        AddMethod("AS_GetRecords", 1, [this](std::span<Variant> args) {
            CheckProvider(args[0]);
            return Records();
        });
        AddMethod("AS_ApplyUpdates", 2, [this](std::span<Variant> args) {
            CheckProvider(args[0]);
            return ApplyUpdates(args[1]);
        });
    }

private:
    static void CheckProvider(const Variant& name) {
        // Both table members check this first, so an unknown provider name raises before the table
        // is touched.
        if (name.AsString() != kProvider) {
            throw EOleError("No provider named '" + name.AsString() + "'");
        }
    }

    // Matches column 1 against the user and column 2 against the program; answers the field names
    // paired with the matching rows, or with an empty Variant when no row matches.
    Variant Records() const {
        SchemeTable& table = Schemes();
        const std::lock_guard lock(table.mutex);
        std::vector<Variant> rows;
        for (const auto& row : table.rows) {
            if (row[1].AsString() == user_ && row[2].AsString() == program_) {
                rows.push_back(VarArrayOf(row));
            }
        }
        return VarArrayOf({VarArrayOf({"NCONDITION", "CREATOR", "PROGRAMME", "CREATE_DATE",
                                       "SCONDITION", "VCONDITION"}),
                           rows.empty() ? Variant() : VarArrayOf(rows)});
    }

    // Each change is a pair of old row and new row, and the old row must equal a stored row
    // exactly. The first change that matches nothing ends the call with a conflict text, but
    // changes applied before it stay; an empty string means all were applied.
    static Variant ApplyUpdates(const Variant& changes) {
        SchemeTable& table = Schemes();
        const std::lock_guard lock(table.mutex);
        for (const Variant& change : changes.ArrayData()->Elements()) {
            bool applied = false;
            for (auto& row : table.rows) {
                if (VarArrayOf(row) == change[0]) {
                    row = change[1].ArrayData()->Elements();
                    applied = true;
                    break;
                }
            }
            if (!applied) {
                return Variant("the row was changed by someone else");
            }
        }
        return Variant("");
    }

    std::string lastError_;
    std::string user_;
    std::string program_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) IDispatch* OleCreateObject(const char* progId) {
    // The ProgID is compared without regard to ASCII case; any other name yields null.
    if (LowerAscii(progId) != LowerAscii(kProgId)) {
        return nullptr;
    }
    return MakeDispatch<TestAppServer>().Detach();
}
