/*
 * Implements the module-side controller that the host gets from the exported GetController. It
 * builds the registered form class on CreateForm, passes host data and visibility requests to the
 * form, and reports the form's show, hide and destroy events back through the base controller
 * after the form's own handlers have run. The form pointer form_ is the shared state: most entry
 * points test it first, and FreeForm and DoDestroy clear it. formDying_ and the shared alive_ flag
 * keep a destroy notification from freeing the form twice or from touching a controller the host
 * has already deleted. CreateForm must come first; until then, data, info and modal calls answer
 * with failure or mrCancel.
 */
#include "DLLRPCtrller.h"

#include "BaseGene.h"
#include "Library.h"
#include "SysUtils.h"

#include <utility>

namespace {

constexpr const char* kNoControllerClass =
    "KTW DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible";
constexpr const char* kNoFormClass =
    "KTW DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible";

// Status codes for the host: true has all bits set (-1), false and success are 0, and failure is
// -1.
constexpr std::int32_t kTrue32 = -1;
constexpr std::int32_t kFalse32 = 0;
constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kFailure = -1;
// Type codes of SendTypedData whose value goes to the form.
constexpr std::int32_t kTypedHostData = 5;
constexpr std::int32_t kTypedHostDataAlt = 9;
// SendData reads its payload from element 1 of the host's array; element 0 is never read here.
constexpr int kSendDataPayloadIndex = 1;

// The default factory stored in DLLControllerClass; each call makes a new controller.
TDLLBaseController* NewRPCtrller() {
    return new TDLLRPCtrller;
}

// Texts as OLE strings, inside arrays too: the host reads automation values.
Variant ToAutomation(const Variant& value) {
    if (value.VType() == varString)
        return Variant(value.AsOleStr());
    if (!VarIsArray(value))
        return value;
    // The copy is converted, never the argument, and the recursion reaches nested arrays at any
    // depth.
    Variant copy = value;
    for (Variant& element : copy.ArrayData()->Elements())
        element = ToAutomation(element);
    return copy;
}

// The full path of this library (or of the program it is linked into).
std::string ThisModuleFileName() {
    // Any function of this module has an address inside it, so NewRPCtrller's address locates the
    // module's file.
    return ModuleFileNameOf(reinterpret_cast<const void*>(&NewRPCtrller));
}

} // namespace

// GetController calls through this pointer, so a module can set another factory before the host
// asks.
TDLLControllerClass DLLControllerClass = &NewRPCtrller;
// Stays null until a RegisterModuleForm object runs; NewForm throws for as long as it is null.
const TClassInfo* frmBaseGeneClass = nullptr;

extern "C" __attribute__((visibility("default"))) TDLLBaseController* GetController() {
    // A null factory raises an exception instead of handing null back to the host.
    if (!DLLControllerClass)
        throw Exception(kNoControllerClass);
    return DLLControllerClass();
}

// alive_ is shared so that a DoDestroy already in progress can still read the flag after this
// object is gone.
TDLLRPCtrller::TDLLRPCtrller() : alive_(std::make_shared<bool>(true)) {}

TDLLRPCtrller::~TDLLRPCtrller() {
    // FreeForm runs before alive_ is cleared, so the destroy notification it triggers still finds
    // the controller alive and clears form_ itself.
    FreeForm();
    *alive_ = false;
}

std::u16string TDLLRPCtrller::GetVersion() {
    return form_ ? Utf8ToUtf16(form_->VersionStamp()) : std::u16string();
}

std::int32_t TDLLRPCtrller::GetVisible() {
    return form_ && form_->Visible() ? kTrue32 : kFalse32;
}

void TDLLRPCtrller::SetVisible(std::int16_t visible) {
    if (!form_)
        return;
    form_->SetVisible(visible != 0);
    // form_ is tested again because showing the form runs the chained handlers, which may free it.
    if (visible == 0 || !form_)
        return;
    if (form_->WindowState() == wsMinimized)
        form_->SetWindowState(wsNormal);
    form_->SetForeground();
}

HWND TDLLRPCtrller::GetWindowHandle() {
    return form_ ? form_->Handle() : 0;
}

std::int32_t TDLLRPCtrller::CreateForm(const Variant& params) {
    // Only the first call builds a form; later calls restart the existing form with the new
    // parameters.
    if (!form_) {
        form_ = NewForm();
        form_->SetModuleFileName(ThisModuleFileName());
        form_->SetServiceObject(StartValue);
        // DoCreated runs host code that may free the form, which the test below catches; events
        // are chained only for a form that survived.
        DoCreated();
        if (!form_)
            return kFailure; // the host freed it on 0x100
        ChainFormEvents();
    }
    return form_->StartWithParameters(params) ? kSuccess : kFailure;
}

TfrmBaseGene* TDLLRPCtrller::NewForm() {
    if (!frmBaseGeneClass)
        throw Exception(kNoFormClass);
    // The class must descend from TfrmBaseGene and be creatable; otherwise the static_cast below
    // would not hold.
    if (!frmBaseGeneClass->InheritsFrom(TfrmBaseGene::StaticClass()) ||
        !frmBaseGeneClass->CanCreate())
        throw Exception("KTW DLL Internal Error :\r\"" + frmBaseGeneClass->ClassName() +
                        "\" is not a form class descending from TfrmBaseGene");
    return static_cast<TfrmBaseGene*>(frmBaseGeneClass->Create(nullptr));
}

// Done once per form: the handlers the form had keep running, before the host hears.
void TDLLRPCtrller::ChainFormEvents() {
    // std::exchange saves the form's handler and installs the controller's in one step; a second
    // call would save the controller's own handlers in place of the form's.
    savedShow_ = std::exchange(form_->OnShow, TNotifyEvent(this, &TDLLRPCtrller::DoShow));
    savedHide_ = std::exchange(form_->OnHide, TNotifyEvent(this, &TDLLRPCtrller::DoHide));
    savedDestroy_ = std::exchange(form_->OnDestroy, TNotifyEvent(this, &TDLLRPCtrller::DoDestroy));
}

std::int32_t TDLLRPCtrller::SendData(const Variant& data) {
    // Any exception, from indexing the array or from the form, turns into failure, so nothing
    // propagates to the host.
    try {
        if (!form_ || VarIsNull(data) || !VarIsArray(data))
            return kFailure;
        form_->ReceiveHostData(data[kSendDataPayloadIndex]);
        return kSuccess;
    } catch (...) {
        return kFailure;
    }
}

std::int32_t TDLLRPCtrller::SendTypedData(std::int32_t typeCode, std::int32_t /*unused*/,
                                          const Variant& value) {
    try {
        // Only type codes 5 and 9 are accepted; any other code fails without touching the form,
        // and the second argument is ignored.
        if (!form_ || (typeCode != kTypedHostData && typeCode != kTypedHostDataAlt))
            return kFailure;
        form_->ReceiveHostData(value);
        return kSuccess;
    } catch (...) {
        return kFailure;
    }
}

Variant TDLLRPCtrller::ShowModal() {
    // With no form, the host gets mrCancel, as if the user had cancelled.
    if (!form_)
        return Variant(static_cast<std::int32_t>(mrCancel));
    return Variant(static_cast<std::int32_t>(form_->ShowModal()));
}

void TDLLRPCtrller::FreeForm() {
    // Skipped while DoDestroy runs for this form, so a handler that calls FreeForm does not free
    // the form a second time.
    if (!form_ || formDying_)
        return;
    // Free triggers DoDestroy, which normally clears form_; the local copy lets the test below see
    // whether it did.
    TfrmBaseGene* form = form_;
    form->Free();
    // Also when the destroy handler was replaced behind the controller's back.
    if (form_ == form)
        form_ = nullptr;
}

std::int32_t TDLLRPCtrller::GetInfo(Variant& info) {
    if (!form_)
        return kFailure;
    // Four OLE strings in a fixed order: user, company, program code, program name.
    info =
        VarArrayOf({Variant::OleStr(form_->UserID()), Variant::OleStr(form_->CompanyID()),
                    Variant::OleStr(form_->ProgramCode()), Variant::OleStr(form_->ProgramName())});
    return kSuccess;
}

bool TDLLRPCtrller::IsFormMissing() {
    return form_ == nullptr;
}

void TDLLRPCtrller::DoShow(TObject* sender) {
    if (savedShow_)
        savedShow_(sender);
    TDLLBaseController::DoShow(sender);
}

void TDLLRPCtrller::DoHide(TObject* sender) {
    if (savedHide_)
        savedHide_(sender);
    TDLLBaseController::DoHide(sender);
}

void TDLLRPCtrller::DoDestroy(TObject* sender) {
    TfrmBaseGene* form = form_;
    // A destroy that arrives after form_ was cleared is ignored.
    if (!form)
        return;
    formDying_ = true;
    // Copied into a local so that the flag outlives the controller if a handler deletes it.
    const std::shared_ptr<bool> alive = alive_;
    // Whatever the handlers do, the controller must not keep a form that is going.
    struct Forget {
        TDLLRPCtrller* self;
        TfrmBaseGene* form;
        const std::shared_ptr<bool>& alive;
        // Runs on a normal return and when a handler throws. It resets formDying_ and drops form_
        // only if form_ still points at the dying form, so a form created in the meantime is kept.
        ~Forget() {
            if (!*alive)
                return; // the host deleted the controller in its handler
            self->formDying_ = false;
            if (self->form_ == form)
                self->form_ = nullptr;
        }
    } forget{this, form, alive};
    // The result code and value are read before any handler runs, while the form is still intact;
    // the value is converted to automation strings for the host.
    ResultCode = form->ResultCode();
    ResultValue = ToAutomation(form->ResultValue());
    if (savedDestroy_)
        savedDestroy_(sender);
    TDLLBaseController::DoDestroy(sender);
}
