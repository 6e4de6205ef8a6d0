// The table of classes known by name when several libraries of a process carry their own
// copy of a class: the latest registration wins while it lives, and a registration that
// ends (its library unloaded, the process exiting) leaves no name pointing at it.
#include "Classes.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

bool Listed(const TClassInfo& cls) {
    const std::vector<const TClassInfo*> all = RegisteredClasses();
    return std::find(all.begin(), all.end(), &cls) != all.end();
}

TEST(ClassRegistry, ALaterCopyHidesTheEarlierOneUntilItsRegistrationEnds) {
    const TClassInfo first("TRegistryProbe", &TComponent::StaticClass(), nullptr, nullptr);
    const TClassRegistration keep(first);
    EXPECT_EQ(GetClass("tregistryprobe"), &first);
    {
        const TClassInfo second("TRegistryProbe", &TComponent::StaticClass(), nullptr, nullptr);
        const TClassRegistration hide(second);
        EXPECT_EQ(GetClass("TRegistryProbe"), &second);
        EXPECT_TRUE(Listed(second));
        EXPECT_FALSE(Listed(first)); // one entry per name
    }
    EXPECT_EQ(GetClass("TRegistryProbe"), &first);
    EXPECT_TRUE(Listed(first));

    {
        const TClassInfo gone("TRegistryGone", &TComponent::StaticClass(), nullptr, nullptr);
        const TClassRegistration once(gone);
        EXPECT_EQ(&FindClass("TRegistryGone"), &gone);
    }
    EXPECT_EQ(GetClass("TRegistryGone"), nullptr);
    EXPECT_THROW(FindClass("TRegistryGone"), EClassNotFound);
}

TEST(ClassRegistry, ListsEveryNameOnceInNameOrder) {
    const std::vector<const TClassInfo*> all = RegisteredClasses();
    EXPECT_TRUE(Listed(TComponent::StaticClass()));
    EXPECT_TRUE(Listed(TStringList::StaticClass()));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto* a, const auto* b) {
        return CompareIdent(a->ClassName(), b->ClassName()) < 0;
    }));
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end(),
                                 [](const auto* a, const auto* b) {
                                     return SameIdent(a->ClassName(), b->ClassName());
                                 }),
              all.end());
}

} // namespace
