// The module's side of the host contract: the controller that creates, shows and frees the
// module's form and relays its show, hide and destroy events to the host, and the two
// registrations a module library makes while it loads.
#pragma once

#include "DLLController.h"

#include <memory>

class TClassInfo;
class TfrmBaseGene;

// What GetController instantiates; the controller unit registers TDLLRPCtrller.
using TDLLControllerClass = TDLLBaseController* (*)();
extern TDLLControllerClass DLLControllerClass;

// The module's form class, a descendant of TfrmBaseGene; set by the module library's own
// start-up code (see RegisterModuleForm).
extern const TClassInfo* frmBaseGeneClass;

// Registers the module's form class at load: a static object of this type in the module.
struct RegisterModuleForm {
    explicit RegisterModuleForm(const TClassInfo& formClass) { frmBaseGeneClass = &formClass; }
};

class TDLLRPCtrller : public TDLLBaseController {
public:
    TDLLRPCtrller();
    // Frees a form still held, so the host hears 0x130 before the controller goes.
    ~TDLLRPCtrller() override;

    std::u16string GetVersion() override;
    std::int32_t GetVisible() override;
    void SetVisible(std::int16_t visible) override;
    HWND GetWindowHandle() override;
    std::int32_t CreateForm(const Variant& params) override;
    std::int32_t SendData(const Variant& data) override;
    std::int32_t SendTypedData(std::int32_t typeCode, std::int32_t unused,
                               const Variant& value) override;
    Variant ShowModal() override;
    void FreeForm() override;
    std::int32_t GetInfo(Variant& info) override;
    bool IsFormMissing() override;

    void DoShow(TObject* sender) override;
    void DoHide(TObject* sender) override;
    void DoDestroy(TObject* sender) override;

    TfrmBaseGene* Form() const { return form_; }

private:
    TfrmBaseGene* NewForm();
    void ChainFormEvents();

    TfrmBaseGene* form_ = nullptr;
    TNotifyEvent savedShow_;
    TNotifyEvent savedHide_;
    TNotifyEvent savedDestroy_;
    // The form is inside its destroy handling: it must not be freed again.
    bool formDying_ = false;
    // Cleared when the controller goes, so a handler learns that the host deleted the
    // controller from inside a notification.
    std::shared_ptr<bool> alive_;
};
