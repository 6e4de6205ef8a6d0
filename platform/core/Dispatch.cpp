/*
 * Creates and runs late-bound automation objects. CreateOleObjectFor first looks a ProgID up in a
 * process-wide table of factories, which is guarded by a mutex and keyed by the lower-cased
 * ProgID. Otherwise it reads that ProgID's registry key, loads the library named there and calls
 * the library's exported factory. TAutoObject keeps a case-insensitive table of members filled by
 * AddMethod and AddProperty; Invoke finds a member by name, checks writability and argument count,
 * then forwards to the stored method, getter or setter. Every failure is raised as EOleError, with
 * the ProgID, library, member or class named in its text.
 */
#include "Dispatch.h"

#include "Library.h"
#include "Registry.h"
#include "SysUtils.h"
#include "TextUtil.h"

#include <mutex>

namespace {

constexpr char kLibraryValue[] = "Library";

// The process-wide table of in-process classes, keyed by lower-case ProgID.
struct ClassTable {
    std::mutex mutex;
    std::unordered_map<std::string, OleFactory> factories;
};

// A function-local static is built on first use, so registrations made from static initialisers in
// other files still find a constructed table.
ClassTable& Classes() {
    static ClassTable table;
    return table;
}

// Returns a copy of the factory taken under the lock, so callers run it after the lock is
// released; a factory that itself registers or creates classes therefore does not block on the
// non-recursive mutex. An unknown ProgID yields an empty factory.
OleFactory FindRegisteredClass(std::string_view progId) {
    ClassTable& table = Classes();
    const std::lock_guard lock(table.mutex);
    const auto found = table.factories.find(LowerAscii(progId));
    return found == table.factories.end() ? OleFactory() : found->second;
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

DispatchPtr CreateFromRegistry(std::string_view progId, const void* callerAddress) {
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    // An empty ProgID is reported as unregistered before any key is opened.
    if (progId.empty() || !registry.OpenKeyReadOnly(std::string("\\") + std::string(progId))) {
        throw EOleError("Invalid class string: class " + Quoted(progId) +
                        " is not registered (no key HKEY_CLASSES_ROOT\\" + std::string(progId) +
                        " in " + RegistryFilePath() + ")");
    }
    // A missing value and an empty value end in the same error.
    const std::string library = registry.TryReadString(kLibraryValue).value_or("");
    if (library.empty()) {
        throw EOleError("Class " + Quoted(progId) + " is registered without a library (value " +
                        Quoted(kLibraryValue) + " of HKEY_CLASSES_ROOT\\" + std::string(progId) +
                        ")");
    }
    // Never freed: objects of the library may be held anywhere for as long as they live.
    const HMODULE module = LoadLibraryFor(library, callerAddress);
    if (!module) {
        throw EOleError("Cannot load library " + Quoted(library) + " of class " + Quoted(progId) +
                        ": " + LibraryErrorText());
    }
    const auto factory =
        reinterpret_cast<OleCreateObjectFn>(GetProcAddress(module, OleCreateObjectSymbol));
    if (!factory) {
        throw EOleError("Library " + Quoted(library) + " of class " + Quoted(progId) +
                        " does not export " + OleCreateObjectSymbol);
    }
    IDispatch* object = nullptr;
    // progId is a view that need not end in a null character, so a temporary string supplies the C
    // string; that temporary lives until the factory returns. The suite's own Exception passes
    // through unchanged, while other standard exceptions are rewrapped with the library and class
    // names.
    try {
        object = factory(std::string(progId).c_str());
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& error) {
        throw EOleError("Library " + Quoted(library) + " failed to create class " + Quoted(progId) +
                        ": " + error.what());
    }
    if (!object) {
        throw EOleError("Library " + Quoted(library) + " does not serve class " + Quoted(progId));
    }
    return DispatchPtr(object, /*adopt=*/true);
}

} // namespace

// ---------------------------------------------------------------------------------------
// TAutoObject

std::size_t TAutoObject::NoCaseHash::operator()(std::string_view text) const noexcept {
    // FNV-1a over the lower-cased bytes.
    constexpr std::size_t kOffset = 14695981039346656037ull;
    constexpr std::size_t kPrime = 1099511628211ull;
    std::size_t hash = kOffset;
    for (const char c : text) {
        // Lower-casing each byte before mixing keeps the hash consistent with NoCaseEqual: "Name"
        // and "NAME" feed the same bytes and so land in the same bucket, as the map requires of
        // keys that compare equal.
        hash = (hash ^ static_cast<unsigned char>(AsciiToLower(c))) * kPrime;
    }
    return hash;
}

bool TAutoObject::NoCaseEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    // ASCII folding never changes a length, so views of different sizes can never match.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) {
            return false;
        }
    }
    return true;
}

TAutoObject::TAutoObject(std::string className) : className_(std::move(className)) {}

TAutoObject::~TAutoObject() = default;

void TAutoObject::AddRef() noexcept {
    // Relaxed ordering is enough for an increment, because the caller already holds a reference
    // and the object cannot be deleted meanwhile.
    refCount_.fetch_add(1, std::memory_order_relaxed);
}

void TAutoObject::Release() noexcept {
    // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
    // reference; acquire-release ordering makes other threads' writes to the object visible before
    // delete.
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

bool TAutoObject::HasMember(std::string_view name) const {
    return Find(name) != nullptr;
}

const TAutoObject::Member* TAutoObject::Find(std::string_view name) const {
    const auto found = members_.find(name);
    return found == members_.end() ? nullptr : &found->second;
}

// For example, a method added with argCount 2 and called with three arguments reports "3 given, 2
// expected".
void TAutoObject::RaiseArgCount(const Member& member, std::size_t given, int expected) const {
    throw EOleError("Wrong number of arguments for member " + Quoted(member.name) +
                    " of automation object " + Quoted(className_) + ": " + std::to_string(given) +
                    " given, " + std::to_string(expected) + " expected");
}

Variant TAutoObject::Invoke(std::string_view name, DispatchKind kind, std::span<Variant> args) {
    const Member* member = Find(name);
    if (!member) {
        throw EOleError("Method " + Quoted(name) + " not supported by automation object " +
                        Quoted(className_));
    }
    // A put is handled before anything else, so a put on a member that has only a method fails as
    // not writable, even when Method is also in kind.
    if (HasKind(kind, DispatchKind::PropertyPut)) {
        if (!member->setter) {
            throw EOleError("Member " + Quoted(member->name) + " of automation object " +
                            Quoted(className_) + " cannot be written");
        }
        if (args.size() != 1) {
            RaiseArgCount(*member, args.size(), 1);
        }
        // Deref hands the setter the referenced value when the argument was made with
        // Variant::ByRef.
        member->setter(args[0].Deref());
        return Variant();
    }
    // Every kind other than a put reaches a method member through its method, so even a plain
    // PropertyGet on a method member calls it.
    if (member->method) {
        // A negative argCount skips the check: with -1, zero arguments and ten arguments are both
        // accepted.
        if (member->argCount >= 0 && args.size() != static_cast<std::size_t>(member->argCount)) {
            RaiseArgCount(*member, args.size(), member->argCount);
        }
        return member->method(args);
    }
    if (!member->getter) {
        throw EOleError("Property " + Quoted(member->name) + " of automation object " +
                        Quoted(className_) + " cannot be read");
    }
    // A property read takes no arguments, so an indexed read is refused here.
    if (!args.empty()) {
        RaiseArgCount(*member, args.size(), 0);
    }
    return member->getter();
}

void TAutoObject::AddMethod(std::string_view name, int argCount, Method method) {
    Member member;
    member.name = std::string(name);
    member.argCount = argCount;
    member.method = std::move(method);
    // insert_or_assign makes a later AddMethod or AddProperty of the same name, in any case,
    // replace the whole earlier member, so a method and a property never share a name;
    // member.name, used in messages, takes the spelling of the latest call.
    members_.insert_or_assign(std::string(name), std::move(member));
}

void TAutoObject::AddProperty(std::string_view name, Getter getter, Setter setter) {
    Member member;
    member.name = std::string(name);
    member.getter = std::move(getter);
    member.setter = std::move(setter);
    members_.insert_or_assign(std::string(name), std::move(member));
}

void TAutoObject::SetOut(Variant& arg, Variant value) {
    arg.Deref() = std::move(value);
}

// ---------------------------------------------------------------------------------------
// Classes

void RegisterOleClass(std::string_view progId, OleFactory factory) {
    ClassTable& table = Classes();
    const std::lock_guard lock(table.mutex);
    // Keys are lower-cased so that registration and lookup match whatever the ProgID's case;
    // registering a ProgID twice keeps only the later factory.
    if (factory) {
        table.factories.insert_or_assign(LowerAscii(progId), std::move(factory));
    } else {
        table.factories.erase(LowerAscii(progId));
    }
}

bool IsOleClassRegistered(std::string_view progId) {
    return static_cast<bool>(FindRegisteredClass(progId));
}

Variant CreateOleObjectFor(std::string_view progId, const void* caller) {
    // A factory that returns an empty pointer raises an error here instead of falling back to the
    // registry.
    if (const OleFactory factory = FindRegisteredClass(progId)) {
        DispatchPtr object = factory();
        if (!object) {
            throw EOleError("Class " + Quoted(progId) + " created no object");
        }
        return Variant(std::move(object));
    }
    return Variant(CreateFromRegistry(progId, caller));
}

std::string LowerAscii(std::string_view text) {
    return AsciiLowerCase(text);
}
