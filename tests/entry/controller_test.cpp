// The module's controller against a small form of the module family: every operation with
// and without a form, the order of the host's events around the form's own handlers, the
// outcome handed back, and the ways a form goes (user, host, controller).
#include "Dispatch.h"
#include "Library.h"
#include "TypInfo.h"
#include "controller_probe.h"
#include "language_test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using entrytest::EventText;
using entrytest::kProbeProgramName;
using entrytest::kProbeVersion;
using entrytest::Log;
using entrytest::Script;
using entrytest::TfrmProbe;

// The first three elements come back as the form's user, company and database name, as
// CreateFormHandsTheFormItsLibraryAndServiceBeforeStartingIt checks.
Variant HostParameters() {
    return VarArrayOf({"u1", "c1", "db1", 0, Variant()});
}

// A host's view: a controller from GetController that logs its events.
struct Controller {
    // Owns the controller from GetController. Each host event is logged as "host:0x..." in the
    // shared log, so it falls between the form's own entries in the order they happened.
    Controller() : ptr(GetController()) {
        ptr->OnControllerEvent = [](std::int32_t code, TDLLBaseController*) {
            Log().push_back(EventText(code));
        };
    }
    TDLLBaseController* operator->() const { return ptr.get(); }
    TDLLBaseController& operator*() const { return *ptr; }
    // Assumes the controller is a TDLLRPCtrller; the dynamic_cast yields null when the held form
    // is not a TfrmProbe.
    TfrmProbe* Form() const {
        return dynamic_cast<TfrmProbe*>(static_cast<TDLLRPCtrller*>(ptr.get())->Form());
    }
    std::unique_ptr<TDLLBaseController> ptr;
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Swapping the registered form class makes every CreateForm build a probe. The script and
        // log are reset so that no test sees another's settings or entries.
        savedFormClass_ = frmBaseGeneClass;
        frmBaseGeneClass = &TfrmProbe::StaticClass();
        Script() = {};
        Log().clear();
    }
    void TearDown() override {
        // Delivers messages the test left queued, such as a deferred free after a close, before
        // the saved form class is put back.
        Application->ProcessMessages();
        frmBaseGeneClass = savedFormClass_;
    }
    // A controller whose form is created and started (and still hidden).
    static std::unique_ptr<Controller> WithForm() {
        auto c = std::make_unique<Controller>();
        // The log is cleared after creation, so the "host:0x100 form:start" of the setup is
        // dropped and tests see only what their own calls cause.
        EXPECT_EQ((*c)->CreateForm(HostParameters()), 0);
        Log().clear();
        return c;
    }
    static std::string Events() {
        // Joins entries with single spaces, e.g. {"form:show", "host:0x110"} gives "form:show
        // host:0x110".
        std::string text;
        for (const std::string& entry : Log())
            text += (text.empty() ? "" : " ") + entry;
        return text;
    }

    langtest::Installation install_{"936", "936"};
    const TClassInfo* savedFormClass_ = nullptr;
};

std::string Text(std::int64_t n) {
    return std::to_string(n);
}

// ---- Every operation, without and with a form ------------------------------------------

TEST_F(ControllerTest, EveryOperationWithoutAndWithAForm) {
    // Each operation runs twice on a fresh controller, once without a form and once with one. The
    // expected text is the result, followed by any events logged during the call.
    struct Case {
        const char* operation;
        std::function<std::string(TDLLBaseController&)> run;
        std::string withoutForm; // result, then the events it caused
        std::string withForm;
    };
    const Case cases[] = {
        {"GetVersion", [](auto& c) { return Utf16ToUtf8(c.GetVersion()); }, "", kProbeVersion},
        {"SetVisible(2), GetVisible",
         [](auto& c) {
             c.SetVisible(2);
             // A value of 2 shows the form; GetVisible reports a shown form as -1 and gives 0
             // without a form.
             return Text(c.GetVisible());
         },
         "0", "-1 form:show host:0x110"},
        {"GetWindowHandle",
         [](auto& c) {
             const HWND h = c.GetWindowHandle();
             // Tells apart no handle, a live window and a handle whose window is gone.
             return h == 0 ? "0" : IsWindow(h) ? "window" : "stale";
         },
         "0", "window"},
        {"SendData([0, x])",
         [](auto& c) {
             return Text(c.SendData(VarArrayOf({0, "x"})));
         },
         "-1", "0"},
        {"SendTypedData(5)", [](auto& c) { return Text(c.SendTypedData(5, 0, "x")); }, "-1", "0"},
        {"ShowModal",
         [](auto& c) {
             // Stands in for the modal loop: it logs the form's class and answers mrOk. With a
             // form the result is Integer 1, and without one it is Integer 2.
             TModalHandlerScope answer([](TCustomForm& f) {
                 Log().push_back("modal:" + f.ClassName());
                 return mrOk;
             });
             const Variant r = c.ShowModal();
             return VarTypeName(r.VType()) + " " + r.AsString();
         },
         "Integer 2", "Integer 1 form:show host:0x110 modal:TfrmProbe form:hide host:0x120"},
        {"FreeForm, IsFormMissing",
         [](auto& c) {
             // Without a form FreeForm raises no event; with one the form's destroy handler runs
             // before 0x130.
             c.FreeForm();
             return Text(c.IsFormMissing());
         },
         "1", "1 form:destroy host:0x130"},
        {"GetInfo",
         [](auto& c) {
             Variant info = "untouched";
             // With a form the info is a zero-based array of four OleStr values: user, company,
             // program code and program name. Without a form the call returns -1 and leaves the
             // variant as it was.
             const std::int32_t r = c.GetInfo(info);
             if (!VarIsArray(info))
                 return Text(r) + " " + info.AsString();
             std::string text = Text(r) + " " + Text(VarArrayLowBound(info, 1)) + ".." +
                                Text(VarArrayHighBound(info, 1));
             for (const Variant& e : info.ArrayData()->Elements())
                 text += " " + VarTypeName(e.VType()) + ":" + e.AsString();
             return text;
         },
         "-1 untouched",
         std::string("0 0..3 OleStr:u1 OleStr:c1 OleStr:PROBE OleStr:") + kProbeProgramName},
        {"IsFormMissing", [](auto& c) { return Text(c.IsFormMissing()); }, "1", "0"},
        {"DoEvent140",
         [](auto& c) {
             // 0x140 reaches the host whether or not a form exists.
             c.DoEvent140();
             return std::string("-");
         },
         "- host:0x140", "- host:0x140"},
        {"Reserved",
         [](auto& c) {
             c.Reserved();
             return std::string("-");
         },
         "-", "-"},
    };
    for (const Case& test : cases) {
        for (bool withForm : {false, true}) {
            SCOPED_TRACE(std::string(test.operation) + (withForm ? " with a form" : " without"));
            // A new controller for each run keeps one case's form or result from leaking into the
            // next.
            auto c = withForm ? WithForm() : std::make_unique<Controller>();
            Log().clear();
            std::string seen = test.run(**c);
            // Events are appended only when any were logged, so an event-free result stays bare,
            // e.g. "0".
            if (!Log().empty())
                seen += " " + Events();
            EXPECT_EQ(seen, withForm ? test.withForm : test.withoutForm);
        }
    }
}

// ---- Registrations ---------------------------------------------------------------------

TEST_F(ControllerTest, GetControllerGivesIndependentControllersOfTheRegisteredClass) {
    // Each call gives a new controller, and the form and ResultCode belong to that controller
    // alone.
    std::unique_ptr<TDLLBaseController> a(GetController());
    std::unique_ptr<TDLLBaseController> b(GetController());
    ASSERT_NE(dynamic_cast<TDLLRPCtrller*>(a.get()), nullptr);
    ASSERT_NE(a.get(), b.get());
    ASSERT_EQ(a->CreateForm(HostParameters()), 0);
    EXPECT_FALSE(a->IsFormMissing());
    EXPECT_TRUE(b->IsFormMissing());
    a->ResultCode = 7;
    EXPECT_EQ(b->ResultCode, 0);
}

TEST_F(ControllerTest, MissingRegistrationsRaiseTheInternalErrors) {
    // The guard restores DLLControllerClass on every way out, including FAIL(), which returns from
    // the test.
    struct Restore {
        TDLLControllerClass cls = DLLControllerClass;
        ~Restore() { DLLControllerClass = cls; }
    } restore;
    DLLControllerClass = nullptr;
    try {
        GetController();
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The message is compared exactly, carriage return included.
        EXPECT_EQ(e.Message(),
                  "KTW DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    }
    // Restored here so the Controller below can be made.
    DLLControllerClass = restore.cls;

    Controller c;
    frmBaseGeneClass = nullptr;
    try {
        c->CreateForm(HostParameters());
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "KTW DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible");
    }
    // A registered class that is no module form is refused as clearly.
    frmBaseGeneClass = &TButton::StaticClass();
    // A class that is no module form is rejected without a form being held and without any event,
    // not even 0x100.
    EXPECT_THROW(c->CreateForm(HostParameters()), Exception);
    EXPECT_TRUE(c->IsFormMissing());
    EXPECT_TRUE(Log().empty());
}

// ---- CreateForm ------------------------------------------------------------------------

TEST_F(ControllerTest, CreateFormHandsTheFormItsLibraryAndServiceBeforeStartingIt) {
    std::string fileAtCreation;
    Variant serviceAtCreation;
    Controller c;
    // The service set as StartValue must reach the form before it starts. The handler reads it at
    // kEventFormCreated, which comes before "form:start" in the log.
    DispatchPtr service = MakeDispatch<TAutoObject>("Test.Service");
    c->StartValue = Variant(service);
    c->OnControllerEvent = [&](std::int32_t code, TDLLBaseController* sender) {
        Log().push_back(EventText(code));
        if (code != kEventFormCreated)
            return;
        auto* form = static_cast<TDLLRPCtrller*>(sender)->Form();
        fileAtCreation = form->ModuleFileName();
        serviceAtCreation = form->ServiceObject();
    };
    ASSERT_EQ(c->CreateForm(HostParameters()), 0);
    EXPECT_EQ(Events(), "host:0x100 form:start");
    // Linked into this test program, the module's file is the program.
    EXPECT_EQ(fileAtCreation, ProgramFileName());
    EXPECT_TRUE(serviceAtCreation == Variant(service));
    EXPECT_EQ(c.Form()->UserID(), "u1");
    EXPECT_EQ(c.Form()->CompanyID(), "c1");
    EXPECT_EQ(c.Form()->DbName(), "db1");
    // Created and started, but not shown.
    EXPECT_FALSE(c.Form()->Visible());
}

TEST_F(ControllerTest, ASecondCreateFormOnlyRepeatsTheStartWhichTheFormRefuses) {
    auto c = WithForm();
    TfrmProbe* form = c->Form();
    // The form sees a second start and refuses it, so CreateForm gives -1 while the same form
    // keeps its first company.
    EXPECT_EQ((*c)->CreateForm(VarArrayOf({"u2", "c2", "db2", 0, 0})), -1);
    EXPECT_EQ(c->Form(), form);
    EXPECT_EQ(form->CompanyID(), "c1");
    // The events are chained once: one show handler run, one notification.
    (*c)->SetVisible(1);
    // A single show entry and a single 0x110 prove the second CreateForm did not chain the
    // handlers again.
    EXPECT_EQ(Events(), "form:start form:show host:0x110");
}

TEST_F(ControllerTest, StartFailuresReachTheHostAndTheFormStaysHeld) {
    {
        Controller c;
        Script().refuseStart = true;
        // A refused start gives -1 but the form stays held.
        EXPECT_EQ(c->CreateForm(HostParameters()), -1);
        EXPECT_FALSE(c->IsFormMissing());
    }
    Script().refuseStart = false;
    Script().raiseOnStart = true;
    Log().clear();
    {
        Controller c;
        try {
            // An exception from the start reaches the host with its own type and message.
            c->CreateForm(HostParameters());
            FAIL() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "probe start failed");
        }
        EXPECT_FALSE(c->IsFormMissing());
    }
    // The controller still freed the form it had made, and told the host.
    EXPECT_EQ(Events(), "host:0x100 form:start form:destroy host:0x130");
}

// ---- Events and outcome ----------------------------------------------------------------

TEST_F(ControllerTest, TheFormsOwnHandlersRunBeforeTheHostHears) {
    auto c = WithForm();
    (*c)->SetVisible(1);
    (*c)->SetVisible(0);
    (*c)->FreeForm();
    // For each change the form's own handler runs first and the host's notification comes after
    // it.
    EXPECT_EQ(Events(), "form:show host:0x110 form:hide host:0x120 form:destroy host:0x130");
}

TEST_F(ControllerTest, TheOutcomeIsCopiedInAutomationFormBefore0x130) {
    auto c = WithForm();
    c->Form()->SetResultCode(kResultDone);
    c->Form()->SetResultValue(VarArrayOf({"J0042", 3}));
    std::int32_t codeSeen = -1;
    Variant valueSeen;
    (*c)->OnControllerEvent = [&](std::int32_t code, TDLLBaseController* sender) {
        if (code == kEventFormDestroyed) {
            codeSeen = sender->ResultCode;
            valueSeen = sender->ResultValue;
        }
    };
    (*c)->FreeForm();
    EXPECT_EQ(codeSeen, kResultDone);
    ASSERT_TRUE(VarIsArray(valueSeen));
    // The text element arrives as OleStr and the number as Integer.
    EXPECT_EQ(valueSeen[0].VType(), varOleStr);
    EXPECT_EQ(valueSeen[0].AsString(), "J0042");
    EXPECT_EQ(valueSeen[1].VType(), varInteger);
    EXPECT_EQ((*c)->ResultCode, kResultDone);
}

TEST_F(ControllerTest, TheUserCancellingClosesAndFreesTheForm) {
    auto c = WithForm();
    (*c)->SetVisible(1);
    Log().clear();
    // The cancel click sets kResultCancelled and closes the form. Hiding is logged at once, while
    // the free waits for the message queue.
    ClickControl(c->Form()->CancelButton());
    EXPECT_EQ(Events(), "form:hide host:0x120");
    EXPECT_FALSE((*c)->IsFormMissing()); // freed when the queued messages are delivered
    Application->ProcessMessages();
    EXPECT_EQ(Events(), "form:hide host:0x120 form:destroy host:0x130");
    EXPECT_TRUE((*c)->IsFormMissing());
    EXPECT_EQ((*c)->ResultCode, kResultCancelled);
    // With the form gone, the handle reads 0.
    EXPECT_EQ((*c)->GetWindowHandle(), 0u);
    // A later CreateForm makes a new form.
    EXPECT_EQ((*c)->CreateForm(HostParameters()), 0);
    EXPECT_FALSE((*c)->IsFormMissing());
}

TEST_F(ControllerTest, DestroyingTheControllerFreesItsFormAfterTellingTheHost) {
    auto c = WithForm();
    c->Form()->SetResultValue("J7");
    Variant valueSeen;
    (*c)->OnControllerEvent = [&](std::int32_t code, TDLLBaseController* sender) {
        Log().push_back(EventText(code));
        // Here the only event is 0x130, and the value is already on the controller when it fires.
        valueSeen = sender->ResultValue;
    };
    // Destroying the controller frees its form, and the host hears 0x130 with the result still
    // readable.
    c.reset();
    EXPECT_EQ(Events(), "form:destroy host:0x130");
    EXPECT_EQ(valueSeen.AsString(), "J7");
}

// A host that is done with a program when its form goes may free the form or delete the
// controller from inside the 0x130 notification.
TEST_F(ControllerTest, TheHostMayFreeOrDeleteFromInsideThe0x130Notification) {
    for (bool deleteController : {false, true}) {
        SCOPED_TRACE(deleteController ? "delete" : "free");
        auto c = WithForm();
        // Kept to query the controller after a free from inside the handler; it is used only in
        // the branch where the controller survives.
        TDLLBaseController* raw = c->ptr.get();
        (*c)->OnControllerEvent = [&](std::int32_t code, TDLLBaseController* sender) {
            Log().push_back(EventText(code));
            if (code != kEventFormDestroyed)
                return;
            // The controller is destroyed from inside its own notification; the test expects the
            // run to finish with the pointer null.
            if (deleteController)
                c->ptr.reset();
            else
                sender->FreeForm();
        };
        (*c)->SetVisible(1);
        Log().clear();
        ClickControl(c->Form()->CancelButton());
        // Delivers the deferred free, which raises 0x130 and, with it, the handler's free or
        // delete.
        Application->ProcessMessages();
        EXPECT_EQ(Events(), "form:hide host:0x120 form:destroy host:0x130");
        EXPECT_EQ(c->ptr.get() == nullptr, deleteController);
        if (!deleteController) {
            EXPECT_TRUE(raw->IsFormMissing());
        }
    }
}

TEST_F(ControllerTest, AFormTheHostFreesOnCreationIsNotStarted) {
    Controller c;
    // Freeing the form at 0x100 means it is never started: the log has no "form:start", and no
    // 0x130 follows the destroy.
    c->OnControllerEvent = [](std::int32_t code, TDLLBaseController* sender) {
        Log().push_back(EventText(code));
        if (code == kEventFormCreated)
            sender->FreeForm();
    };
    EXPECT_EQ(c->CreateForm(HostParameters()), -1);
    EXPECT_TRUE(c->IsFormMissing());
    EXPECT_EQ(Events(), "host:0x100 form:destroy");
}

// ---- Data from the host ----------------------------------------------------------------

TEST_F(ControllerTest, SendDataPassesElementOneOfAnArrayAndNeverRaises) {
    struct Case {
        const char* name;
        Variant data;
        std::int32_t result;
    };
    const Case cases[] = {
        {"empty", Variant(), -1},
        {"null", Variant(VarNullValue), -1},
        {"scalar", Variant(5), -1},
        {"text", Variant("1,2"), -1},
        {"array without index 1", VarArrayOf({1}), -1},
        {"array", VarArrayOf({1, VarArrayOf({"payload", 2})}), 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = WithForm();
        EXPECT_EQ((*c)->SendData(test.data), test.result);
        ASSERT_EQ(c->Form()->received.size(), test.result == 0 ? 1u : 0u);
        if (test.result == 0) {
            EXPECT_TRUE(c->Form()->HostData() == test.data[1]);
        }
    }
    auto c = WithForm();
    Script().raiseOnHostData = true;
    // An exception from the form's ReceiveHostData comes back as -1.
    EXPECT_EQ((*c)->SendData(VarArrayOf({1, 2})), -1);
}

TEST_F(ControllerTest, SendTypedDataPassesTheValueForTypeCodes5And9Only) {
    // Unlike SendData, the whole value is handed over, not just its element 1.
    const Variant value = VarArrayOf({2, VarArrayOf({true, Variant()})});
    for (std::int32_t type : {0, 5, 7, 9, 10}) {
        SCOPED_TRACE(type);
        auto c = WithForm();
        // Of the codes tried, only 5 and 9 are passed on.
        const bool taken = type == 5 || type == 9;
        EXPECT_EQ((*c)->SendTypedData(type, 12345, value), taken ? 0 : -1);
        ASSERT_EQ(c->Form()->received.size(), taken ? 1u : 0u);
        if (taken) {
            EXPECT_TRUE(c->Form()->received[0] == value);
        }
    }
    auto c = WithForm();
    Script().raiseOnHostData = true;
    EXPECT_EQ((*c)->SendTypedData(5, 0, value), -1);
}

// ---- Visibility ------------------------------------------------------------------------

TEST_F(ControllerTest, ShowingAMinimisedFormRestoresIt) {
    auto c = WithForm();
    (*c)->SetVisible(1);
    // Minimised while shown; SetVisible(-1) must bring it back to normal.
    c->Form()->SetWindowState(wsMinimized);
    (*c)->SetVisible(-1);
    EXPECT_EQ(c->Form()->WindowState(), wsNormal);
    EXPECT_EQ((*c)->GetVisible(), -1);
    (*c)->SetVisible(0);
    EXPECT_EQ((*c)->GetVisible(), 0);
    // Hidden, the form is still held.
    EXPECT_FALSE((*c)->IsFormMissing()); // hiding is not closing
}

} // namespace
