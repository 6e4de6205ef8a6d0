// The report counter "ReportCounterS.dmReportCounter": the application server object a report
// form talks to. It keeps the user's condition schemes (also served as the provider
// "pvdConSave"), takes job requests, records client-produced jobs, and answers the user's
// rights from the company database. One instance per client: the scheme filter of LoadTable
// and the last error belong to the instance.
#pragma once

#include "Dispatch.h"
#include "ServerStore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

inline constexpr const char* kReportCounterProgId = "ReportCounterS.dmReportCounter";
inline constexpr const char* kSchemeProvider = "pvdConSave";

// SQLType answers: which database engine keeps the server's data.
inline constexpr int kSqlTypeSqlite = 1;
inline constexpr int kSqlTypePostgres = 2;

class TReportCounter : public TAutoObject {
public:
    // Without a store the process's shared store (SharedServerStore) is opened on first use.
    // The clock (local time; Now when empty) dates the jobs; tests move it.
    explicit TReportCounter(std::shared_ptr<IServerStore> store = {},
                            std::function<TDateTime()> clock = {});

private:
    IServerStore& Store();

    Variant LoadTable(const Variant& key);
    Variant GetRecords(const Variant& provider);
    Variant ApplyUpdates(const Variant& provider, const Variant& changes);
    Variant InsertConTable(const Variant& record);
    Variant DeleteConTable(const Variant& key);
    Variant ChangeConName(const Variant& oldKey, const Variant& newKey);
    Variant Request(const Variant& parameters, const std::string& computer, bool client);
    void UpdateStatus1(Variant& jobNumber, const Variant& status, const Variant& moment);
    Variant GetPower(const Variant& key);
    Variant SqlType();

    // Runs a member that answers with an error text: "" on success; the reason (also kept
    // for ErrorDescript) when it raised.
    template <class F> Variant TextResult(F&& body);
    void SetError(std::string text);

    std::shared_ptr<IServerStore> store_;
    std::function<TDateTime()> clock_;
    std::string filterUser_;
    std::string filterProgram_;
    bool loaded_ = false;
    std::mutex errorMutex_;
    std::string lastError_;
};

// Registers the class in this process (local mode without the library file).
void RegisterReportCounterClass();
