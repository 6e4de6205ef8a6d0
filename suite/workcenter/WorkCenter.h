// The host service object "TavrinWorkCenter.Manager" and its three sub-services: system
// data (Com_Counter), validation (Com_Validator) and lookup windows (Com_F2Window), all
// answering from the company database of the session.
#pragma once

#include "Dispatch.h"
#include "WorkCenterSession.h"

#include <functional>
#include <memory>
#include <string>

inline constexpr const char* kWorkCenterProgId = "TavrinWorkCenter.Manager";

// How CallHelp shows a page: the default opens the URL with the desktop's handler; tests
// take it over. Returns the previous viewer.
using THelpViewer = std::function<void(const std::string& url)>;
THelpViewer SetHelpViewer(THelpViewer viewer);

// Help pages: $STEWARD_HELP_DIR, else $XDG_DATA_HOME/steward/help; a page is
// <folder>/<system in lower case>/<help number>.html, the folder's index.html standing in
// for a missing page.
std::filesystem::path HelpFolder();
// Server library versions: $STEWARD_PACKAGE_DIR, else $XDG_DATA_HOME/steward/packages.
std::filesystem::path PackageFolder();
// The newest copy of a library (or its ".zip") anywhere below the package folder, as
// "<Modify>YYYYMMDDhhmmss</Modify><Path>folder/name</Path>" (UTC stamp); empty when none.
std::string NewestFileVersion(const std::filesystem::path& store, std::string_view fileName);

class TComCounter : public TAutoObject {
public:
    explicit TComCounter(std::shared_ptr<TWorkCenterSession> session);

private:
    Variant GetSysInfo(const Variant& companyId);
    Variant GetCounter(const std::string& request, const Variant& keys, const Variant& company);
    std::shared_ptr<TWorkCenterSession> session_;
};

class TComValidator : public TAutoObject {
public:
    explicit TComValidator(std::shared_ptr<TWorkCenterSession> session);

private:
    bool Answer(std::span<Variant> args, bool allRows);
    std::shared_ptr<TWorkCenterSession> session_;
    Variant productId_ = Variant(std::int32_t{3});
    std::string baseLimited_;
};

class TComF2Window : public TAutoObject {
public:
    explicit TComF2Window(std::shared_ptr<TWorkCenterSession> session);

private:
    Variant ShowInputDay(const Variant& request);
    Variant F2GetData(const Variant& request);
    Variant GetPhrase(const Variant& user, const Variant& dbName);
    std::shared_ptr<TWorkCenterSession> session_;
};

class TWorkCenterManager : public TAutoObject {
public:
    TWorkCenterManager();

private:
    std::string SystemParameter(std::string_view name, std::string_view fallback);
    Variant GetMessage(const Variant& type, const Variant& number);
    void CallHelp(const Variant& request);
    Variant GetFileList(const Variant& request);

    std::shared_ptr<TWorkCenterSession> session_;
    Variant counter_;
    Variant validator_;
    Variant f2window_;
};

// Registers the class in this process (the library's factory serves the same class).
void RegisterWorkCenterClass();
