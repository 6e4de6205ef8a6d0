// A host that knows the module only by its contract header: it loads TestModC.so by name,
// finds GetController and drives the controller, with its own service object and its
// errors crossing the library boundary.
#include "DLLController.h"
#include "Dispatch.h"
#include "Forms.h"
#include "Library.h"
#include "SysUtils.h"
#include "core_test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using coretest::ScopedEnv;
using coretest::ScopedRegistry;
using coretest::TempDir;

// The host's service object: remembers who the module greeted.
class TTestService : public TAutoObject {
public:
    // The module is handed this object through the controller's StartValue and calls its Started
    // method with one argument. Each call appends that argument's string to the caller's vector
    // through the captured pointer, so the vector must outlive every use of this object.
    explicit TTestService(std::vector<std::string>* started) : TAutoObject("Test.HostService") {
        AddMethod("Started", 1, [started](std::span<Variant> args) {
            started->push_back(args[0].AsString());
            return Variant();
        });
    }
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Gives the module a client installation before the library is loaded: an ini file under
        // app/ and a registry key whose ClientPath names that folder with a trailing slash.
        dir_.Write("app/StewardC.ini", "[CodePage]\nUICodePage=936\nDBCodePage=936\n");
        registry_ = std::make_unique<ScopedRegistry>(
            "[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\nClientPath=" + dir_.Path().string() +
            "/app/\n");
        // A fatal ASSERT in SetUp skips the test body, so no test runs with a null getController_;
        // LibraryErrorText supplies the loader's reason when loading by bare name fails.
        HMODULE module = LoadLibrary("TestModC.so");
        ASSERT_NE(module, nullptr) << LibraryErrorText();
        getController_ =
            reinterpret_cast<TGetControllerProc>(GetProcAddress(module, "GetController"));
        ASSERT_NE(getController_, nullptr);
    }
    // Runs messages still queued, such as the deferred free of a closed module form, before the
    // fixture's directory, environment and registry go away.
    void TearDown() override { Application->ProcessMessages(); }

    std::unique_ptr<TDLLBaseController> NewController() {
        std::unique_ptr<TDLLBaseController> c(getController_());
        // Every controller event code is appended in order, so the tests compare whole sequences.
        // Resetting the unique_ptr also reaches the module, which reports the destruction of its
        // form here.
        c->OnControllerEvent = [this](std::int32_t code, TDLLBaseController*) {
            events_.push_back(code);
        };
        return c;
    }

    TempDir dir_;
    // LANG is set and LC_ALL removed for the test's lifetime; a set LC_ALL would override LANG.
    ScopedEnv lang_{"LANG", "zh_CN.UTF-8"};
    ScopedEnv lcAll_{"LC_ALL", std::nullopt};
    std::unique_ptr<ScopedRegistry> registry_;
    TGetControllerProc getController_ = nullptr;
    std::vector<std::int32_t> events_;
};

using Events = std::vector<std::int32_t>;

TEST_F(HostTest, DrivesTheModuleThroughItsController) {
    // Finds the file that holds GetController's code, so the path the form reports can be compared
    // with the library rather than the test program.
    const std::string modulePath = ModuleFileNameOf(reinterpret_cast<const void*>(getController_));
    ASSERT_TRUE(modulePath.ends_with("/TestModC.so")) << modulePath;

    std::vector<std::string> started;
    auto c = NewController();
    // The service object must be set before CreateForm, because the module greets it while the
    // form is created.
    c->StartValue = Variant(MakeDispatch<TTestService>(&started));
    // The first element is the user the module greets and that GetInfo returns first, and the
    // second comes back as info[1]; CreateForm returns 0 on success.
    ASSERT_EQ(c->CreateForm(VarArrayOf({"u1", "c1", "db1", 0, "extra"})), 0);
    EXPECT_EQ(events_, Events{kEventFormCreated});
    EXPECT_EQ(started, std::vector<std::string>{"u1"});

    Variant info;
    ASSERT_EQ(c->GetInfo(info), 0);
    EXPECT_EQ(info[0].AsString(), "u1");
    EXPECT_EQ(info[1].AsString(), "c1");
    EXPECT_EQ(info[2].AsString(), "TESTMOD");
    // The form learnt the library's own file, not the host program's.
    EXPECT_EQ(info[3].AsString(), modulePath);
    EXPECT_EQ(c->GetVersion(), u"TESTMOD-1");

    c->SetVisible(1);
    // SetVisible takes 1, but GetVisible reports a visible form as -1.
    EXPECT_EQ(c->GetVisible(), -1);
    EXPECT_TRUE(IsWindow(c->GetWindowHandle()));
    // The payload in {0, payload} reaches the form as host data, which the module keeps as its
    // result. After FreeForm the controller still holds the result code and the value, typed as an
    // OLE string.
    EXPECT_EQ(c->SendData(VarArrayOf({0, "J0815"})), 0);
    c->FreeForm();
    EXPECT_EQ(events_, (Events{kEventFormCreated, kEventFormShown, kEventFormDestroyed}));
    EXPECT_TRUE(c->IsFormMissing());
    EXPECT_EQ(c->ResultCode, kResultDone);
    EXPECT_EQ(c->ResultValue.VType(), varOleStr);
    EXPECT_EQ(c->ResultValue.AsString(), "J0815");
}

// The form already exists when the module throws, so its destroy event arrives only once the
// controller is deleted.
TEST_F(HostTest, ErrorsOfTheModuleReachTheHostAsTheirOwnClass) {
    auto c = NewController();
    try {
        c->CreateForm(VarArrayOf({"raise", "c1", "db1", 0, 0}));
        FAIL() << "no error";
    } catch (const EOleError& e) {
        EXPECT_EQ(e.Message(), "test module refuses user raise");
        EXPECT_EQ(e.ClassName(), "EOleError");
    }
    c.reset(); // the module frees its form and tells the host on the way
    EXPECT_EQ(events_, (Events{kEventFormCreated, kEventFormDestroyed}));
}

TEST_F(HostTest, AModalRunIsAnsweredThroughThePlatformsSeam) {
    auto c = NewController();
    ASSERT_EQ(c->CreateForm(VarArrayOf({"u1", "c1", "db1", 0, 0})), 0);
    std::string seen;
    {
        // Inside this scope any modal run returns the callback's answer at once instead of waiting
        // for a user.
        TModalHandlerScope answer([&](TCustomForm& form) {
            seen = form.ClassName();
            return mrOk;
        });
        const Variant result = c->ShowModal();
        EXPECT_EQ(result.VType(), varInteger);
        EXPECT_EQ(result.AsInteger(), mrOk);
    }
    EXPECT_EQ(seen, "TfrmTestMod");
    // The closed form is hidden during the modal run but freed only when messages are processed,
    // so IsFormMissing is checked after pumping.
    Application->ProcessMessages(); // closing a module form frees it
    EXPECT_TRUE(c->IsFormMissing());
    EXPECT_EQ(events_,
              (Events{kEventFormCreated, kEventFormShown, kEventFormHidden, kEventFormDestroyed}));
}

} // namespace
