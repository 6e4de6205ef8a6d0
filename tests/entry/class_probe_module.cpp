// ClassProbeC.so: a library linked as a report module is, whose own code names no class of
// the layers. It creates classes by their names alone, as the form loader does for the
// controls of a form description.
#include "Classes.h"

#include <exception>
#include <string>

namespace {
thread_local std::string probeError;

const char* Fail(std::string text) {
    probeError = std::move(text);
    return probeError.c_str();
}
} // namespace

// Creates an instance of the class registered under name (owner null) and frees it. Returns
// an empty text when the class is known and, unless abstract, its instance is of that class;
// otherwise why not.
extern "C" const char* ProbeCreateByName(const char* name) {
    try {
        const TClassInfo& cls = FindClass(name);
        if (!cls.CanCreate())
            return "";
        TComponent* instance = cls.Create(nullptr);
        const std::string created = instance->ClassName();
        instance->Free();
        if (!SameIdent(created, name))
            return Fail("created an instance of " + created);
        return "";
    } catch (const std::exception& error) {
        return Fail(error.what());
    }
}
