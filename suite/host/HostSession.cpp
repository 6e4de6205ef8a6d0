/*
 * Keeps one session's open module programs and turns each closed form into a job record. FindEntry
 * turns a program into a library file, loads it from the package folder when the file is there and
 * otherwise through the platform search, and caches the GetController entry per file. OpenProgram
 * then wires the controller's event callback, hands over the service object and the sign-in
 * parameters, creates and shows the form, and only then keeps it in open_. When a controller
 * reports its form destroyed, ControllerEvent writes a job and Retire takes it out of open_ and
 * defers its deletion to the event loop. The shared alive_ flag stops late callbacks from reaching
 * a destroyed session, and closing_ lets the destructor's own deletions still be recorded.
 */
#include "HostSession.h"

#include "DateUtils.h"
#include "Dispatch.h"
#include "Library.h"
#include "StewardINI.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <filesystem>

namespace {

constexpr const char* kLibraryExtension = ".so";
constexpr const char* kModuleSuffix = "C";
constexpr const char* kJobTimeFormat = "yyyy/mm/dd hh:nn:ss";

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string ErrorText(const std::exception& e) {
    return e.what();
}

} // namespace

// Rejects an empty name, a leading dot (so "." and ".." too), any forward or back slash and any
// control character below 0x20; "Qmer04C.so" passes, while "sub/x.so" and ".hidden.so" fail.
bool IsPlainLibraryName(std::string_view name) {
    return !name.empty() && name.front() != '.' &&
           name.find_first_of("/\\") == std::string_view::npos &&
           std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string ClientPackageFolder() {
    TStewardIniC config;
    // Only the first configured work folder is used; with none the folder is empty, and FindEntry
    // then relies on the platform search alone.
    return config.WorkDLLPath.empty() ? std::string() : config.WorkDLLPath.front();
}

THostSession::THostSession(TSignIn signIn, std::string packageFolder)
    : signIn_(std::move(signIn)), packageFolder_(std::move(packageFolder)),
      alive_(std::make_shared<bool>(true)) {}

// Entries are popped from the back, so programs go in reverse opening order. closing_ and
// closingController_ are set while each controller is deleted, so an event raised during that
// delete, after the entry has left open_, still finds the program through Find.
THostSession::~THostSession() {
    // Each controller frees its form; the 0x130 that follows records the job.
    while (!open_.empty()) {
        std::unique_ptr<TOpenProgram> last = std::move(open_.back());
        open_.pop_back();
        closing_ = last.get();
        closingController_ = last->controller.get();
        try {
            // Releasing first keeps last's destructor from deleting it again; since the entry is
            // no longer in open_, Retire, reached through the event, returns without touching it.
            delete last->controller.release();
        } catch (...) {
            // a module failing while it goes must not take the shell with it
        }
        closing_ = nullptr;
        closingController_ = nullptr;
    }
    *alive_ = false;
}

std::string THostSession::LibraryFileFor(const TProgramItem& program) {
    const std::string base =
        program.library.empty() ? program.code + kModuleSuffix : program.library;
    return base + kLibraryExtension;
}

TDLLBaseController* THostSession::Controller(std::string_view code) const {
    for (const auto& open : open_)
        if (open->program.code == code)
            return open->controller.get();
    return nullptr;
}

TGetControllerProc THostSession::FindEntry(const TProgramItem& program) {
    const std::string file = LibraryFileFor(program);
    // Checked before any file access, so the name joined to packageFolder_ below stays inside that
    // folder.
    if (!IsPlainLibraryName(file))
        throw EHostError("The program " + program.code + " names no plain library: \"" + file +
                         "\"");
    // Programs that share a library file load it only once.
    if (auto found = entries_.find(file); found != entries_.end())
        return found->second;
    // The folder is joined with no separator, so it must end with one: "<folder>/" + "Qmer04C.so".
    // When that file is absent the bare name goes to LoadLibrary and the platform searches for it.
    const std::string packaged = packageFolder_.empty() ? "" : packageFolder_ + file;
    const std::string name = !packaged.empty() && FileExists(packaged) ? packaged : file;
    HMODULE module = LoadLibrary(name);
    if (!module)
        throw EHostError("The program " + program.code + " cannot be loaded from " + name + ": " +
                         LibraryErrorText());
    // When the lookup fails nothing is cached, so the next attempt for this file loads it again.
    auto entry = reinterpret_cast<TGetControllerProc>(GetProcAddress(module, "GetController"));
    if (!entry)
        throw EHostError("The program " + program.code + ": " + name +
                         " is not a report module (it has no GetController).");
    // Modules stay loaded: their classes are registered with the platform.
    entries_[file] = entry;
    return entry;
}

Variant THostSession::ServiceObject() {
    // Created lazily; a failed creation leaves serviceObject_ empty, so the next program to open
    // tries again.
    if (VarIsEmpty(serviceObject_) && !serviceProgId_.empty()) {
        try {
            serviceObject_ = CreateOleObject(serviceProgId_);
        } catch (const Exception&) {
            // no service object on this machine: the modules run with their defaults
            return serviceObject_;
        }
        // The service answers for the signed-in user and database; one that does not
        // take them still serves.
        for (const auto& [name, value] :
             {std::pair{"UserID", signIn_.user}, std::pair{"DbName", signIn_.database}}) {
            try {
                // Each Put failure is swallowed on its own, so a missing property does not keep
                // the other one from being set.
                serviceObject_.Put(name, Variant(value));
            } catch (const Exception&) {
            }
        }
    }
    return serviceObject_;
}

std::unique_ptr<TDLLBaseController> THostSession::NewController(const TProgramItem& program) {
    TGetControllerProc entry = FindEntry(program);
    try {
        // The unique_ptr takes ownership of what the entry returns; any std::exception from the
        // module becomes an EHostError that names the program.
        return std::unique_ptr<TDLLBaseController>(entry());
    } catch (const std::exception& e) {
        throw EHostError("The program " + program.code + " has no controller: " + ErrorText(e));
    }
}

bool THostSession::OpenProgram(const TProgramItem& program, const Variant& hostData) {
    // A program already open with a live form is only brought forward; one whose form is missing
    // falls through and gets a new controller.
    if (TDLLBaseController* open = Controller(program.code); open && !open->IsFormMissing()) {
        open->SetVisible(1);
        return true;
    }
    std::unique_ptr<TDLLBaseController> controller = NewController(program);
    const std::shared_ptr<bool> alive = alive_;
    // The lambda holds its own copy of alive_, so a controller that fires after the session's
    // destructor has finished sees false and does nothing.
    controller->OnControllerEvent = [this, alive](std::int32_t code, TDLLBaseController* c) {
        if (*alive)
            ControllerEvent(code, c);
    };
    controller->StartValue = ServiceObject();
    // The five host parameters in order are user, company, database, the host window handle and an
    // empty fifth slot.
    const Variant params =
        VarArrayOf({signIn_.user, signIn_.company, signIn_.database, hostWindow_, Variant()});
    std::int32_t started = -1;
    try {
        // CreateForm gives 0 on success, and hostData is sent and the form shown only then.
        started = controller->CreateForm(params);
        if (started == 0 && !VarIsEmpty(hostData))
            controller->SendData(VarArrayOf({0, hostData}));
        if (started == 0)
            controller->SetVisible(1);
    } catch (const std::exception& e) {
        // The failed form goes without a job record.
        controller->OnControllerEvent = nullptr;
        std::string message = ErrorText(e);
        try {
            controller.reset();
        } catch (...) {
        }
        throw EHostError("The program " + program.code + " failed to start: " + message);
    }
    // Kept also when the form refused: it closes itself and reports like any other.
    auto entry = std::make_unique<TOpenProgram>();
    entry->program = program;
    entry->controller = std::move(controller);
    open_.push_back(std::move(entry));
    return started == 0;
}

const THostSession::TOpenProgram* THostSession::Find(const TDLLBaseController* controller) const {
    for (const auto& open : open_)
        if (open->controller.get() == controller)
            return open.get();
    // Falls back to the entry the destructor is freeing, because its controller is no longer in
    // open_.
    return closing_ && closingController_ == controller ? closing_ : nullptr;
}

void THostSession::ControllerEvent(std::int32_t code, TDLLBaseController* controller) {
    // Only form destruction is acted on; every other event code is ignored.
    if (code != kEventFormDestroyed)
        return;
    const TOpenProgram* open = Find(controller);
    TJobRecord job;
    job.when = FormatDateTime(kJobTimeFormat, Now());
    // An unknown controller still gives a job, with an empty program code.
    job.program = open ? open->program.code : std::string();
    job.resultCode = controller->ResultCode;
    job.resultValue = VarToStr(controller->ResultValue);
    jobs_.push_back(job);
    // Retire runs before OnJobFinished, so the handler already sees the program gone from
    // OpenCount and Controller.
    Retire(controller);
    if (OnJobFinished)
        OnJobFinished(job);
}

// The controller is inside its form's destruction now; it goes once that is over.
void THostSession::Retire(TDLLBaseController* controller) {
    auto found = std::find_if(open_.begin(), open_.end(), [&](const auto& open) {
        return open->controller.get() == controller;
    });
    if (found == open_.end())
        return;
    // Ownership is released before the erase, so erasing the entry does not delete the controller.
    TDLLBaseController* retired = (*found)->controller.release();
    open_.erase(found);
    // Cleared so that nothing further from the retired controller reaches the session.
    retired->OnControllerEvent = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    // The delete is queued on the application object and runs after the current event returns.
    // Without an application, or when queuing fails, the controller is deleted at once.
    if (!app || !QMetaObject::invokeMethod(
                    app, [retired] { delete retired; }, Qt::QueuedConnection))
        delete retired; // no event loop to wait for
}
