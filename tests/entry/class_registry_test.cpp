// Classes known by name across libraries: every class the layers register is created by its
// name from inside a library linked as a report module is, though nothing in that library
// refers to it.
#include "Classes.h"
#include "Library.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// The classes the layers' sources register, gathered from those sources at build time.
constexpr const char* kLayerClasses[] = {
#include "layer_classes.inc"
};

using ProbeFn = const char* (*)(const char* name);

ProbeFn LoadProbe(HMODULE& module) {
    module = LoadLibrary("ClassProbeC.so");
    if (!module)
        return nullptr;
    return reinterpret_cast<ProbeFn>(GetProcAddress(module, "ProbeCreateByName"));
}

// The layers' classes and every class registered in the process by now (the platform's and
// the probe library's), each once.
std::set<std::string> NamesToCreate() {
    std::set<std::string> names(std::begin(kLayerClasses), std::end(kLayerClasses));
    for (const TClassInfo* cls : RegisteredClasses())
        names.insert(cls->ClassName());
    return names;
}

TEST(ModuleClasses, EveryRegisteredClassIsCreatedByNameInsideAModule) {
    ASSERT_NE(std::size(kLayerClasses), 0u) << "no class found in the layers' sources";
    HMODULE module = nullptr;
    const ProbeFn probe = LoadProbe(module);
    ASSERT_NE(probe, nullptr) << LibraryErrorText();

    for (const std::string& name : NamesToCreate())
        EXPECT_STREQ(probe(name.c_str()), "") << name;
}

} // namespace
