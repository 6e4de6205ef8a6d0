// One signed-in user's programs: the host side of the module contract. A program opens by
// loading its module library from the client's package folder, asking it for a controller
// and creating, starting and showing its form; when the form goes, the outcome becomes a
// job record. A program that fails to load or start leaves the session as it was.
#pragma once

#include "DLLController.h"
#include "SysUtils.h"
#include "Variant.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A failure to open a program, with a message for the user.
STEWARD_DECLARE_EXCEPTION(EHostError, Exception);

struct TSignIn {
    std::string user;
    std::string company;
    std::string database;
};

struct TProgramItem {
    std::string code;    // "QMER04"
    std::string name;    // shown in lists
    std::string library; // module library without extension, "Qmer04C"
};

// What a program handed back when its form went.
struct TJobRecord {
    std::string when; // "YYYY/MM/DD hh:nn:ss"
    std::string program;
    std::int32_t resultCode = kResultNothingDone;
    std::string resultValue;
};

// The client's package folder, where module libraries are installed: the first work
// folder of the client configuration (by default <ClientPath>/C_PKG/); empty without one.
std::string ClientPackageFolder();

// True for a library name that stays inside the package folder (no folder, no leading dot).
bool IsPlainLibraryName(std::string_view name);

class THostSession {
public:
    // packageFolder: where module libraries are looked for first (empty: the library
    // search of the platform only).
    THostSession(TSignIn signIn, std::string packageFolder);
    // Frees the forms still open; their outcomes are recorded as usual.
    ~THostSession();
    THostSession(const THostSession&) = delete;
    THostSession& operator=(const THostSession&) = delete;

    const TSignIn& SignIn() const { return signIn_; }
    // The window the modules repaint when their forms move (host parameter 3).
    void SetHostWindow(std::int32_t handle) { hostWindow_ = handle; }
    // The ProgID of the service object handed to every module ("TavrinWorkCenter.Manager");
    // when it cannot be created the modules get Empty.
    void SetServiceProgId(std::string progId) { serviceProgId_ = std::move(progId); }

    // Opens the program, or brings its form forward when it is open already. hostData, when
    // not empty, is passed to the started form with SendData. Returns false when the form
    // refused to start (it shows its own messages). Raises EHostError when the library
    // does not load, is no module, or the module fails while creating its form.
    bool OpenProgram(const TProgramItem& program, const Variant& hostData = Variant());

    int OpenCount() const { return static_cast<int>(open_.size()); }
    // The controller of an open program, or null.
    TDLLBaseController* Controller(std::string_view code) const;
    const std::vector<TJobRecord>& Jobs() const { return jobs_; }
    // Called for every finished job, after it is recorded.
    std::function<void(const TJobRecord&)> OnJobFinished;

    // The library file of a program: "<library>.so", or "<code>C.so" without a library.
    static std::string LibraryFileFor(const TProgramItem& program);

private:
    struct TOpenProgram {
        TProgramItem program;
        std::unique_ptr<TDLLBaseController> controller;
    };

    TGetControllerProc FindEntry(const TProgramItem& program);
    std::unique_ptr<TDLLBaseController> NewController(const TProgramItem& program);
    Variant ServiceObject();
    const TOpenProgram* Find(const TDLLBaseController* controller) const;
    void ControllerEvent(std::int32_t code, TDLLBaseController* controller);
    void Retire(TDLLBaseController* controller);

    TSignIn signIn_;
    std::string packageFolder_;
    std::int32_t hostWindow_ = 0;
    std::string serviceProgId_ = "TavrinWorkCenter.Manager";
    Variant serviceObject_;
    std::map<std::string, TGetControllerProc> entries_; // by library file; kept loaded
    std::vector<std::unique_ptr<TOpenProgram>> open_;
    std::vector<TJobRecord> jobs_;
    // The program the destructor is freeing, and its controller.
    const TOpenProgram* closing_ = nullptr;
    const TDLLBaseController* closingController_ = nullptr;
    std::shared_ptr<bool> alive_;
};
