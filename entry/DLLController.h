// The contract between a host program and a report module library. This header is all a
// host needs: it uses platform types only (variants, events, window handles) and none of
// the module's forms.
//
// The library exports one function with C linkage, GetController, returning a new
// controller. The host owns the controller and deletes it; the controller owns the module's
// one form. Errors the module raises (platform Exception classes) reach the host as C++
// exceptions. The eighteen operations keep their order in the virtual table, so a host built
// against this header calls any module built against it.
#pragma once

#include "Classes.h"
#include "Messages.h"
#include "Variant.h"

#include <cstdint>
#include <string>

class TDLLBaseController;

// Events the controller sends the host through OnControllerEvent.
enum : std::int32_t {
    kEventFormCreated = 0x100,   // created, not yet started with the host parameters
    kEventFormShown = 0x110,     // shown
    kEventFormHidden = 0x120,    // hidden
    kEventFormDestroyed = 0x130, // being destroyed; ResultCode and ResultValue are filled
    kEventHost140 = 0x140,       // only when the host calls DoEvent140
};

// Outcome codes in ResultCode.
enum : std::int32_t {
    kResultNothingDone = 0,
    kResultDone = 1, // a job submitted (ResultValue: the job number) or a report produced
    kResultCancelled = 2,
};

// The host's callback: (event code, the controller that sends it).
using TControllerEvent = TEvent<void(std::int32_t Code, TDLLBaseController* Controller)>;

class TDLLBaseController : public TObject {
public:
    // 1-11: what a module's controller implements.
    virtual std::u16string GetVersion() = 0;
    // -1 when the form exists and is visible, else 0.
    virtual std::int32_t GetVisible() = 0;
    // Any non-zero flag is true; showing restores a minimised form and brings it forward.
    virtual void SetVisible(std::int16_t visible) = 0;
    // 0 without a form.
    virtual HWND GetWindowHandle() = 0;
    // Creates the form (once) and starts it with [user, company, database, host window,
    // extra]. 0 on success, -1 when the form refused to start. Errors raised while the form
    // is created or started reach the caller.
    virtual std::int32_t CreateForm(const Variant& params) = 0;
    // Passes element 1 of an array to the form; 0, or -1 on anything else. Never raises.
    virtual std::int32_t SendData(const Variant& data) = 0;
    // Passes value to the form for type codes 5 and 9; 0, or -1. Never raises.
    virtual std::int32_t SendTypedData(std::int32_t typeCode, std::int32_t unused,
                                       const Variant& value) = 0;
    // The modal result as an integer variant; 2 (cancel) without a form.
    virtual Variant ShowModal() = 0;
    virtual void FreeForm() = 0;
    // info := [UserID, CompanyID, ProgramCode, ProgramName] and 0; -1 without a form, info
    // untouched.
    virtual std::int32_t GetInfo(Variant& info) = 0;
    virtual bool IsFormMissing() = 0;

    // 12-18: the notifications, implemented here.
    virtual void DoCreated() { Notify(kEventFormCreated); }
    virtual void DoShow(TObject* /*sender*/) { Notify(kEventFormShown); }
    virtual void DoHide(TObject* /*sender*/) { Notify(kEventFormHidden); }
    virtual void DoDestroy(TObject* /*sender*/) { Notify(kEventFormDestroyed); }
    virtual void DoEvent140() { Notify(kEventHost140); }
    virtual void Notify(std::int32_t code) {
        if (OnControllerEvent)
            OnControllerEvent(code, this);
    }
    virtual void Reserved() {}

    // Written by the host before CreateForm: becomes the form's service object.
    Variant StartValue;
    // The form's outcome, copied when the form is destroyed.
    std::int32_t ResultCode = 0;
    Variant ResultValue;
    // Empty: no notifications.
    TControllerEvent OnControllerEvent;
};

// The library's export. Raises Exception when the library registered no controller class.
extern "C" TDLLBaseController* GetController();
// Its type, for GetProcAddress(module, "GetController").
using TGetControllerProc = TDLLBaseController* (*)();
