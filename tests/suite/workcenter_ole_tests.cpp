// The service object as the module meets it: created by ProgID from the registry, loaded
// from TavrinWorkCenter.so, called late-bound.
#include "Dispatch.h"
#include "SysUtils.h"
#include "company_test_support.h"

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const auto* company =
    ::testing::AddGlobalTestEnvironment(new companytest::DemoCompanyEnvironment);

constexpr const char* kRegistry = "[HKEY_CLASSES_ROOT\\TavrinWorkCenter.Manager]\n"
                                  "Library=TavrinWorkCenter.dll\n";

TEST(WorkCenterOleTest, TheModuleReachesEveryServiceByName) {
    coretest::ScopedRegistry registry(kRegistry);
    const Variant service = CreateOleObject("TavrinWorkCenter.Manager");
    EXPECT_EQ(service.Get("VersionType").AsInteger(), 1);
    EXPECT_EQ(service.Get("ProductID").AsInteger(), 3);

    // Start-up: system parameters, then the program row.
    const Variant info = service.Get("Com_Counter").Call("GetSysInfo", {"SDTest60"});
    ASSERT_EQ(VarArrayDimCount(info), 2);
    Variant row;
    const Variant validator = service.Get("Com_Validator");
    validator.Put("ProductID", 3);
    validator.Put("BaseLimited", "");
    ASSERT_TRUE(validator
                    .Call("CheckValue",
                          {"ADMMB", "01", "SDTest60", VarArrayOf({"QMER04"}), Variant::ByRef(row)})
                    .AsBoolean());
    EXPECT_EQ(row[0].AsString(), "费用明细报表");

    // The job-submitted message, in the language of the signed-in user.
    service.Put("UserID", "004");
    EXPECT_EQ(service.Call("GetMessage", {"I", "000004"}).AsString(),
              "The job was submitted as job number %s.");
    EXPECT_THROW(service.Call("NoSuchMember"), EOleError);
    EXPECT_THROW(service.Get("Com_Counter")
                     .Call("GetCounter", {"SIMPLESQL", VarArrayOf({"DELETE FROM KTWMA", ""}),
                                          VarArrayOf({"SDTest60", "SDTest60"})}),
                 EOleError);
}

} // namespace
