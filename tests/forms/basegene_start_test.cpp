// The condition form started by the real controller with the host's service object over the
// demo company and the report counter in process: what the host gets back, what the form
// reads, and how each kind of bad input ends (a designed message or default, never a crash).
#include "ComCtrls.h"
#include "Library.h"
#include "Mask.h"
#include "StdCtrls.h"
#include "form_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace formtest;

// A service object that answers like the real one, without the members it is told to
// lack, and with the product code it is given.
class TPartialService : public TAutoObject {
public:
    // Each forwarded property and GetMessage ask the captured real object at every access.
    // ProductID is fixed at `productId`. The member named by `missing` is left out, and an empty
    // `missing` keeps them all.
    TPartialService(const Variant& real, const std::string& missing, std::int32_t productId = 3)
        : TAutoObject("Test.PartialService") {
        for (const char* name : {"Com_Counter", "Com_Validator", "Com_F2Window", "VersionType"}) {
            if (missing != name)
                AddProperty(name, [real, name] { return real.Get(name); });
        }
        if (missing != "ProductID")
            AddProperty("ProductID", [productId] { return Variant(productId); });
        if (missing != "GetMessage")
            AddMethod("GetMessage", 2, [real](std::span<Variant> args) {
                return real.Call("GetMessage", {args[0], args[1]});
            });
    }
};

// A system data service whose GetSysInfo answers with the given reply.
class TSysInfoService : public TAutoObject {
public:
    explicit TSysInfoService(Variant reply) : TAutoObject("Test.SysInfo") {
        // The argument is ignored; every call returns the same reply.
        AddMethod("GetSysInfo", 1, [reply](std::span<Variant>) { return reply; });
    }
};

// Answers as the real service except for Com_Counter, which is the given object, and Com_F2Window,
// which it lacks.
class TServiceWithCounter : public TAutoObject {
public:
    TServiceWithCounter(const Variant& real, Variant counter) : TAutoObject("Test.Service") {
        AddProperty("Com_Counter", [counter] { return counter; });
        for (const char* name : {"Com_Validator", "VersionType", "ProductID"})
            AddProperty(name, [real, name] { return real.Get(name); });
        AddMethod("GetMessage", 2, [real](std::span<Variant> args) {
            return real.Call("GetMessage", {args[0], args[1]});
        });
    }
};

using StartTest = FormTest;

TEST_F(StartTest, StartsWithTheCompanysServicesAndTheCounterInProcess) {
    ASSERT_EQ(Start(), 0);
    TfrmQmeTst* form = Form();
    ASSERT_NE(form, nullptr);
    // Only the creation event has reached the host, and the form stays hidden until the host shows
    // it.
    EXPECT_EQ(events_, std::vector<std::int32_t>{kEventFormCreated});
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(form->MessageCodes(), "");
    EXPECT_TRUE(dialogs_.empty());

    EXPECT_EQ(form->UserID(), kUser);
    EXPECT_EQ(form->CompanyID(), kCompany);
    EXPECT_EQ(form->DbName(), kCompany);
    EXPECT_EQ(form->ProgramCode(), kProgram);
    EXPECT_EQ(form->ServerClassName(), "QMETSTS.Class1");
    EXPECT_EQ(form->ProgramName(), kProgramName);
    EXPECT_TRUE(form->WantLog());
    EXPECT_EQ(form->CompanyTitle(), "SDTest60 演示公司");
    EXPECT_EQ(form->Caption(), std::string(kProgramName) + "[SDTest60 演示公司]");
    EXPECT_EQ(form->ProductCode(), 3);
    EXPECT_EQ(form->VersionType(), 1);
    EXPECT_EQ(form->ProgramType(), "R");
    EXPECT_EQ(form->EnvironmentCount(), 9);
    EXPECT_EQ(form->FrameworkConditionCount(), 1);
    EXPECT_EQ(form->DateFields(), "edPrintDate");
    EXPECT_EQ(form->GetSystemParameter("SYS008"), "按系列");
    EXPECT_FALSE(VarIsEmpty(form->SystemDataService()));
    EXPECT_FALSE(VarIsEmpty(form->ValidationService()));
    EXPECT_TRUE(VarIsEmpty(form->LookupWindowService())); // the generic form uses none

    // The report counter runs in this process and answers.
    EXPECT_TRUE(form->LocalMode());
    // Counts connection setups: there is exactly one after a start.
    EXPECT_EQ(form->setupConnectionCalls, 1);
    EXPECT_EQ(form->MainMidas()->ServerName(), kCounterProgId);
    EXPECT_TRUE(form->MainMidas()->Connected());
    // LoadTable runs through the server object without throwing, so the in-process counter
    // answers.
    EXPECT_NO_THROW(form->ServerObject().Call("LoadTable", {VarArrayOf({kUser, kProgram})}));

    Variant info;
    ASSERT_EQ(Controller().GetInfo(info), 0);
    // GetInfo returns the program code at index 2 and the program name at index 3.
    EXPECT_EQ(info[2].AsString(), kProgram);
    EXPECT_EQ(info[3].AsString(), kProgramName);

    // The host shows it; the user cancels; the form frees itself and the host hears of it.
    Controller().SetVisible(1);
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->Caption(), std::string(kProgramName) + "[SDTest60 演示公司]");
    dyn<TControl>(form->FindComponent("btnCancel"))->Click();
    // The free is only seen after ProcessMessages, so it runs from the message loop and not inside
    // Click.
    ProcessMessages();
    EXPECT_TRUE(Controller().IsFormMissing());
    EXPECT_EQ(events_, (std::vector<std::int32_t>{kEventFormCreated, kEventFormShown,
                                                  kEventFormHidden, kEventFormDestroyed}));
    EXPECT_EQ(Controller().ResultCode, 0);
}

TEST_F(StartTest, TheLookupWindowServiceIsTakenOnlyWhenTheFormAsksForIt) {
    // Asking for the lookup window service through the script is what makes the form take it.
    Script().serviceFlags = kServiceLookupWindow;
    ASSERT_EQ(Start(), 0);
    EXPECT_FALSE(VarIsEmpty(Form()->LookupWindowService()));
    EXPECT_EQ(Form()->ServiceFlags(), kServiceLookupWindow);
}

TEST_F(StartTest, ASecondStartIsRefusedAndChangesNothing) {
    ASSERT_EQ(Start(), 0);
    TfrmQmeTst* form = Form();
    // The refused start returns -1 and leaves the first form, its values, its single connection
    // setup and the dialog list as they were.
    EXPECT_EQ(Start(VarArrayOf({"004", "Other", "Other", 0, Variant()})), -1);
    EXPECT_EQ(Form(), form);
    EXPECT_EQ(form->UserID(), kUser);
    EXPECT_EQ(form->CompanyID(), kCompany);
    EXPECT_EQ(form->setupConnectionCalls, 1);
    EXPECT_TRUE(dialogs_.empty());
}

// Host arrays of every length and of wrong kinds: the host always gets its result, a short
// array shows "E;000038" and the form closes itself once the host's loop runs.
TEST_F(StartTest, HostArraysOfEveryLengthAndKind) {
    // A 2 by 5 two-dimensional array, where the host passes a flat one.
    const Variant window2d = VarArrayCreate({0, 1, 0, 4}, varVariant);
    struct Case {
        const char* name;
        Variant params;
        std::int32_t result;
        std::string codes;
        std::string user, company, db;
        bool closes;
    };
    const std::string e38 = "E;000038; ";
    // For short arrays the texts present are read by position: element 0 is the user, 1 the
    // company and 2 the database. The start still returns 0. The number 796 is read as the text
    // "796". A window handle that is not a number gives -1 and "E;-1; ", reads no texts and leaves
    // the form open.
    const Case cases[] = {
        {"no array", Variant("796"), 0, e38, "", "", "", true},
        {"null", Variant(VarNullValue), 0, e38, "", "", "", true},
        {"two dimensions", window2d, 0, e38, "", "", "", true},
        {"0 elements", VarArrayCreate({0, -1}, varVariant), 0, e38, "", "", "", true},
        {"1 element", VarArrayOf({"796"}), 0, e38, "796", "", "", true},
        {"2 elements", VarArrayOf({"796", kCompany}), 0, e38, "796", kCompany, "", true},
        {"3 elements", VarArrayOf({"796", kCompany, kCompany}), 0, e38, "796", kCompany, kCompany,
         true},
        {"4 elements", VarArrayOf({"796", kCompany, kCompany, 0}), 0, e38, "796", kCompany,
         kCompany, true},
        {"5 elements", HostParameters(), 0, "", "796", kCompany, kCompany, false},
        {"6 elements", VarArrayOf({"796", kCompany, kCompany, 0, "x", "y"}), 0, "", "796", kCompany,
         kCompany, false},
        {"numbers as texts", VarArrayOf({796, kCompany, kCompany, 0, 1}), 0, "", "796", kCompany,
         kCompany, false},
        // An array where a text belongs stops the reading there.
        {"array for the company", VarArrayOf({"796", VarArrayOf({1}), kCompany, 0, 1}), 0, "",
         "796", "", "", false},
        // Indexes 1 to 5: no element 0, so no texts; the rest as usual.
        {"lower bound 1", VarArrayCreate({1, 5}, varVariant), 0, "", "", "", "", false},
        {"window handle not a number", VarArrayOf({"796", kCompany, kCompany, "abc", 1}), -1,
         "E;-1; ", "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's form is dropped and the loop run so that it is gone before the next
        // Start.
        controller_.reset();
        ProcessMessages();
        dialogs_.clear();
        events_.clear();
        EXPECT_EQ(Start(c.params), c.result);
        TfrmQmeTst* form = Form();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->MessageCodes(), c.codes);
        EXPECT_EQ(form->UserID(), c.user);
        EXPECT_EQ(form->CompanyID(), c.company);
        EXPECT_EQ(form->DbName(), c.db);
        // A closing form neither connects nor reports a connection failure on top.
        const bool shortArray = c.codes == e38;
        EXPECT_EQ(dialogs_.size(), shortArray ? 1u : 0u);
        if (shortArray) {
            EXPECT_EQ(dialogs_[0].text, "传入的参数不足, 程序无法启动!");
            EXPECT_EQ(dialogs_[0].kind, mtError);
            // A short array never reaches the connection setup.
            EXPECT_EQ(form->setupConnectionCalls, 0);
        }
        ProcessMessages();
        // Only after the loop runs do the short-array cases lose their form, with destruction as
        // the last event.
        EXPECT_EQ(Controller().IsFormMissing(), c.closes);
        if (c.closes) {
            EXPECT_EQ(events_.back(), kEventFormDestroyed);
        }
    }
}

TEST_F(StartTest, AFormNotNamedForTheProgramAsksToCloseWithoutConnecting) {
    auto* form = dynamic_cast<TfrmQmeTst*>(frmBaseGeneClass->Create(nullptr));
    ASSERT_NE(form, nullptr);
    form->SetName("frmAbcTst");
    // The module file name is taken from the address of a function in this test's own module.
    form->SetModuleFileName(ModuleFileNameOf(reinterpret_cast<const void*>(&GetController)));
    form->SetServiceObject(Service());
    bool destroyed = false;
    form->OnDestroy = [&destroyed](TObject*) { destroyed = true; };
    // Although StartWithParameters returns true, the form records E;000036, shows its text and
    // never connects.
    EXPECT_TRUE(form->StartWithParameters(HostParameters()));
    EXPECT_EQ(form->MessageCodes(), "E;000036; ");
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"窗体与程序代号不符, 程序无法启动!"});
    EXPECT_EQ(form->setupConnectionCalls, 0);
    EXPECT_TRUE(VarIsEmpty(form->ServerObject()));
    ProcessMessages();
    EXPECT_TRUE(destroyed);
}

// Every member of the service object missing in turn, and none at all.
TEST_F(StartTest, AServiceObjectWithoutEachMember) {
    struct Case {
        const char* missing;
        std::int32_t result;
        bool counter, validator, lookup;
        std::string programName;
    };
    // Without Com_Validator the program name falls back to the program code and WantLog turns off.
    // Without VersionType the start fails with -1 and no lookup service is taken. Without
    // ProductID the product code stays 3 instead of the 5 this object is given.
    const Case cases[] = {
        {"", 0, true, true, true, kProgramName},
        {"Com_Counter", 0, false, true, true, kProgramName},
        {"Com_Validator", 0, true, false, true, kProgram},
        {"Com_F2Window", 0, true, true, false, kProgramName},
        {"ProductID", 0, true, true, true, kProgramName},
        {"GetMessage", 0, true, true, true, kProgramName},
        {"VersionType", -1, true, true, false, kProgramName},
    };
    // The lookup window service is requested, so its presence can be checked in every case.
    Script().serviceFlags = kServiceLookupWindow;
    const Variant real = Service();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        controller_.reset();
        ProcessMessages();
        // Each case is given product code 5, which adds the "-普及版" suffix to the caption.
        service_ = Variant(MakeDispatch<TPartialService>(real, c.missing, 5));
        EXPECT_EQ(Start(), c.result);
        TfrmQmeTst* form = Form();
        EXPECT_EQ(!VarIsEmpty(form->SystemDataService()), c.counter);
        EXPECT_EQ(!VarIsEmpty(form->ValidationService()), c.validator);
        EXPECT_EQ(!VarIsEmpty(form->LookupWindowService()), c.lookup);
        if (c.result == 0) {
            EXPECT_EQ(form->MessageCodes(), "");
            EXPECT_EQ(form->ProgramName(), c.programName);
            EXPECT_EQ(form->WantLog(), c.programName == kProgramName);
            const std::int32_t product = std::string(c.missing) == "ProductID" ? 3 : 5;
            EXPECT_EQ(form->ProductCode(), product);
            Controller().SetVisible(1);
            // For example, with nothing missing the caption is the program name, "-普及版" and
            // "[SDTest60 演示公司]". Without Com_Counter it ends in "-普及版[]", because no company title
            // was read.
            const std::string title = c.counter ? "[SDTest60 演示公司]" : "[]";
            EXPECT_EQ(form->Caption(), c.programName + (product == 5 ? "-普及版" : "") + title);
        } else {
            EXPECT_EQ(form->MessageCodes(), "E;-1; ");
            EXPECT_NE(form->MessageTexts().find("VersionType"), std::string::npos)
                << form->MessageTexts();
        }
        // In no case, including the failed one, is a dialog shown.
        EXPECT_TRUE(dialogs_.empty());
    }

    // No service object: the start fails with the reason, nothing is shown.
    controller_.reset();
    service_.Clear();
    // Without any service object the start returns -1, records the reason as "E;-1" and takes no
    // system data service.
    EXPECT_EQ(Start(), -1);
    EXPECT_EQ(Form()->MessageCodes(), "E;-1; ");
    EXPECT_TRUE(VarIsEmpty(Form()->SystemDataService()));
    EXPECT_TRUE(dialogs_.empty());
}

TEST_F(StartTest, SystemParametersOfEveryShapeGiveTheirValuesOrDefaults) {
    // Rows for these companies are deleted first so that the insert starts from none. Garbage1 has
    // a non-numeric Sys001, a two-character Sys002, its own title and an empty SYS008. Garbage2
    // has 99 and 7. Fine5 has 5 and "-", plus sys009 written in lower case.
    CompanySql("DELETE FROM KTWSP WHERE SP001 IN ('Garbage1', 'Garbage2', 'Fine5');"
               "INSERT INTO KTWSP (SP001, SP002, SP003) VALUES "
               "('Garbage1', 'Sys001', 'abc'), ('Garbage1', 'Sys002', 'ab'), "
               "('Garbage1', 'KTW002', '乱码公司'), ('Garbage1', 'SYS008', ''), "
               "('Garbage2', 'Sys001', '99'), ('Garbage2', 'Sys002', '7'), "
               "('Fine5', 'Sys001', '5'), ('Fine5', 'Sys002', '-'), ('Fine5', 'sys009', '按产地')");
    struct Case {
        const char* company;
        int dateFormat;
        std::string separator, title, sys008, sys009, sys010;
    };
    // Garbage1's and Garbage2's date values fall back to 1 and "/", while Garbage1 keeps its title
    // and its empty SYS008 gives the default. Fine5's 5 and "-" are accepted, and its lower-case
    // sys009 answers the mixed-case lookup below.
    const Case cases[] = {
        {kCompany, 1, "/", "SDTest60 演示公司", "按系列", "按用途", "商品分类方式四"},
        {"NoSuchCompany", 1, "/", "", "商品分类方式二", "商品分类方式三", "商品分类方式四"},
        {"Garbage1", 1, "/", "乱码公司", "商品分类方式二", "商品分类方式三", "商品分类方式四"},
        {"Garbage2", 1, "/", "", "商品分类方式二", "商品分类方式三", "商品分类方式四"},
        {"Fine5", 5, "-", "", "商品分类方式二", "按产地", "商品分类方式四"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.company);
        controller_.reset();
        ProcessMessages();
        // Only the company changes; the database element stays kCompany in every case.
        ASSERT_EQ(Start(VarArrayOf({kUser, c.company, kCompany, 0, Variant()})), 0);
        TfrmQmeTst* form = Form();
        EXPECT_EQ(form->DateFormatCode(), c.dateFormat);
        EXPECT_EQ(form->DateSeparator(), c.separator);
        EXPECT_EQ(form->CompanyTitle(), c.title);
        EXPECT_EQ(form->GetSystemParameter("SYS008"), c.sys008);
        EXPECT_EQ(form->GetSystemParameter("Sys009"), c.sys009);
        EXPECT_EQ(form->GetSystemParameter("SYS010"), c.sys010);
        // A parameter that does not exist gives an empty text.
        EXPECT_EQ(form->GetSystemParameter("NoSuchParameter"), "");
        EXPECT_EQ(form->MessageCodes(), "");
    }
}

// GetSysInfo replies that are not the two-row table: no parameters, defaults apply.
TEST_F(StartTest, SystemInfoRepliesOfWrongShapes) {
    // A two-dimensional reply with one row. The second reply has two rows where the first row
    // holds an array instead of a name.
    const Variant oneRow = VarArrayCreate({0, 0, 0, 1}, varVariant);
    Variant arrayNames = VarArrayCreate({0, 1, 0, 0}, varVariant);
    arrayNames.At(0, 0) = VarArrayOf({"Sys001"});
    arrayNames.At(1, 0) = Variant("3");
    const Variant real = Service();
    const std::pair<const char*, Variant> replies[] = {
        {"empty", Variant()},          {"null", Variant(VarNullValue)},
        {"text", Variant("Sys001=3")}, {"one dimension", VarArrayOf({"Sys001", "3"})},
        {"one row", oneRow},           {"array as a name", arrayNames},
    };
    for (const auto& [name, reply] : replies) {
        SCOPED_TRACE(name);
        controller_.reset();
        ProcessMessages();
        const Variant counter(MakeDispatch<TSysInfoService>(reply));
        service_ = Variant(MakeDispatch<TServiceWithCounter>(real, counter));
        ASSERT_EQ(Start(), 0);
        // Every wrong shape leaves the date format, separator, parameter default and title at
        // their defaults, and the start still succeeds.
        EXPECT_EQ(Form()->DateFormatCode(), 1);
        EXPECT_EQ(Form()->DateSeparator(), "/");
        EXPECT_EQ(Form()->GetSystemParameter("SYS007"), "商品分类方式一");
        EXPECT_EQ(Form()->CompanyTitle(), "");
    }
}

// The fixed prompts of the condition form come from its language file, else the defaults.
TEST_F(StartTest, FixedPromptsComeFromTheLanguageFile) {
    // The language file overrides only sPublicVer and sOption.
    install_->WriteLng("CHS", "TfrmBaseGene",
                       "<TfrmBaseGene><sPublicVer Msg=\"-大众版\"/><sOption Msg=\"条件\"/>"
                       "</TfrmBaseGene>");
    // Product code 5 makes the caption use the public-version text, which here comes from the
    // file.
    service_ = Variant(MakeDispatch<TPartialService>(Service(), "", 5));
    ASSERT_EQ(Start(), 0);
    Controller().SetVisible(1);
    EXPECT_EQ(Form()->Caption(), std::string(kProgramName) + "-大众版[SDTest60 演示公司]");
    // FormText returns the file's text when there is one, else the default given, as for
    // sEnvSetting.
    EXPECT_EQ(Form()->FormText("sOption", "选择条件文字", true), "条件");
    EXPECT_EQ(Form()->FormText("sEnvSetting", "环境设置", true), "环境设置");
}

// On a traditional-Chinese system the first host data turn the title into traditional
// characters.
TEST_F(StartTest, HostDataConvertTheTitleOnATraditionalSystem) {
    install_.reset();
    install_ = std::make_unique<Installation>("950", "zh_TW.UTF-8");
    ASSERT_EQ(Start(), 0);
    // The title is converted only when the data are sent through the controller, not at start.
    ASSERT_EQ(Controller().SendTypedData(5, 0, VarArrayOf({0})), 0);
    EXPECT_TRUE(Form()->Converted());
    EXPECT_EQ(Form()->Title(), "測試費用報表");
    EXPECT_EQ(Form()->Caption().rfind("測試費用報表[", 0), 0u) << Form()->Caption();
}

// A stand-alone module on a traditional-Chinese system marks its title as the program build.
TEST_F(StartTest, StandAloneTitleOnATraditionalSystemCarriesTheProgramMark) {
    install_.reset();
    install_ = std::make_unique<Installation>("950", "zh_TW.UTF-8");
    auto* form = dynamic_cast<TfrmQmeTst*>(frmBaseGeneClass->Create(nullptr));
    // A module name without a library extension means stand-alone mode.
    form->SetModuleFileName(install_->Base() + "QmeTstC");
    form->ReceiveHostData(VarArrayOf({0}));
    EXPECT_EQ(form->Title(), "測試費用報表[您现在运行的是Exe版本!]");
    EXPECT_EQ(form->Caption().rfind(form->Title() + "[", 0), 0u) << form->Caption();
    ProcessMessages(); // the short sign-in closes it
}

TEST_F(StartTest, ProgramCodeComesFromTheModuleFileName) {
    auto* form = dynamic_cast<TfrmQmeTst*>(frmBaseGeneClass->Create(nullptr));
    const std::pair<const char*, const char*> names[] = {
        {"/opt/steward/Qmer04C.so", "Qmer04"},
        {"/opt/steward/QMER04C.DLL", "QMER04"},
        {"/opt/steward/Actr012C.so", "Actr012"},
        {"/opt/steward/QmeTstC.so", "QmeTst"},
    };
    for (const auto& [path, code] : names) {
        form->SetModuleFileName(path);
        EXPECT_TRUE(form->IsLibraryMode()) << path;
        // The directory, the extension and the trailing C are removed, and the letters keep their
        // case: "QMER04C.DLL" gives "QMER04".
        EXPECT_EQ(form->ProgramCodeFromFileName(), code) << path;
    }
    // No controller owns this form, so the test frees it itself.
    form->Free();
}

// Without a host the module makes its own service object and signs in to the demo company;
// with three parameters it says so and closes, as designed.
TEST_F(StartTest, StandAloneModeStartsItselfAndCloses) {
    auto* form = dynamic_cast<TfrmQmeTst*>(frmBaseGeneClass->Create(nullptr));
    bool destroyed = false;
    form->OnDestroy = [&destroyed](TObject*) { destroyed = true; };
    // Setting a stand-alone module name is enough to start the form: it signs in, makes its own
    // service object and reports the short array.
    form->SetModuleFileName(install_->Base() + "QmeTstC");
    EXPECT_FALSE(form->IsLibraryMode());
    EXPECT_EQ(form->ProgramCode(), kProgram);
    EXPECT_EQ(form->ProgramName(), kProgramName);
    EXPECT_EQ(form->UserID(), "796");
    EXPECT_EQ(form->CompanyID(), "SDTest60");
    EXPECT_FALSE(VarIsEmpty(form->ServiceObject()));
    // The short array is reported before the service object exists: the fixed text.
    EXPECT_EQ(form->MessageCodes(), "E;000038; ");
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"Can not Get Message\rType= E, ID= 000038 "});
    // A start with full host parameters on this form returns false. The form still frees itself
    // once the loop runs.
    EXPECT_FALSE(form->StartWithParameters(HostParameters()));
    ProcessMessages();
    EXPECT_TRUE(destroyed);
}

} // namespace
