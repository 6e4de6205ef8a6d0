/*
 * Reads and writes an object's properties by name through the TPropInfo records its class type
 * reports, each carrying a kind, a PropType and Get/Set callables that exchange a TPropValue
 * variant. The strict accessors start with Need and a kind check, then convert; the text functions
 * turn any supported kind into text and back, with enumerations and sets going through their name
 * lists. Path functions walk dotted chains of object properties to reach the last one. The ByName
 * helpers at the end swallow errors and give defaults instead.
 */
#include "TypInfo.h"

#include "NumText.h"
#include "TextUtil.h"

#include <algorithm>
#include <limits>

namespace {

// Returns an owned copy, so the result outlives a temporary argument.
std::string Trim(std::string_view s) {
    return std::string(TrimBlanks(s));
}

// An integer in decimal or hexadecimal ("$1F", "0x1F"), with one optional sign; nothing
// when the text is no integer or out of the 64-bit range.
bool ParseInt(std::string_view text, std::int64_t& out) {
    const auto value = TextToInt64OrHex(Trim(text));
    if (!value)
        return false;
    out = *value;
    return true;
}

// A set property keeps its elements as the bits of 32 bits.
constexpr std::size_t kMaxSetElements = 32;

// A 32-bit property holds its signed range or its bits written unsigned ("$FFFFFFFF");
// anything wider would be cut.
bool FitsInteger(std::int64_t n) {
    // Accepts -2147483648 through 4294967295: -1 and 4294967295 ($FFFFFFFF) both pass, 4294967296
    // is rejected.
    return n >= std::numeric_limits<std::int32_t>::min() &&
           n <= std::numeric_limits<std::uint32_t>::max();
}

// Raises EPropertyError for a null object or an unknown name. The reference points into the class
// type's own property record.
const TPropInfo& Need(const TObject* obj, std::string_view name) {
    if (!obj)
        throw EPropertyError("Property " + std::string(name) + " of a nil object");
    const TPropInfo* p = obj->ClassType().FindProperty(name);
    if (!p)
        throw EPropertyError("Property " + std::string(name) + " does not exist in " +
                             obj->ClassName());
    return *p;
}

// A property with no Set callable counts as read-only.
void Write(TObject* obj, const TPropInfo& p, const TPropValue& v) {
    if (!p.Set)
        throw EPropertyError("Property " + p.Name + " is read-only");
    p.Set(obj, v);
}

// These kinds carry their value as the int64 alternative of TPropValue, which every ordinal
// accessor below reads with std::get.
bool IsOrdinal(TTypeKind k) {
    return k == tkInteger || k == tkChar || k == tkEnumeration || k == tkSet || k == tkInt64;
}

// Bit i names EnumNames[i]: for names {A,B,C}, bits 5 (binary 101) give "A,C", or "[A,C]" with
// brackets. Set bits beyond the names are dropped, and the 64 cap keeps the shift defined.
std::string SetToText(const TTypeInfo& t, std::uint64_t bits, bool brackets) {
    std::string r;
    for (size_t i = 0; i < t.EnumNames.size() && i < 64; ++i)
        if (bits & (1ull << i)) {
            if (!r.empty())
                r += ',';
            r += t.EnumNames[i];
        }
    return brackets ? "[" + r + "]" : r;
}

// A number is tried before names, so "5" is read as bits, not as an element name.
std::int64_t TextToSet(const TTypeInfo& t, std::string_view text) {
    std::string s = Trim(text);
    std::int64_t number;
    if (ParseInt(s, number)) {
        // A set written as its bits holds only elements the type has, as a set of names does.
        const std::size_t elements = std::min<std::size_t>(t.EnumNames.size(), kMaxSetElements);
        if (number < 0 || static_cast<std::uint64_t>(number) >= (std::uint64_t{1} << elements))
            throw EPropertyError("Invalid property value: " + s);
        return number;
    }
    // Each bracket is stripped on its own, so "A,B", "[A,B]" and "[A,B" all parse the same.
    if (!s.empty() && s.front() == '[')
        s.erase(0, 1);
    if (!s.empty() && s.back() == ']')
        s.pop_back();
    std::int64_t bits = 0;
    size_t i = 0;
    // The loop runs while i <= size so the item after the last comma is read. Empty items, as in
    // "A,,B" or "[]", are skipped, and "[]" yields 0.
    while (i <= s.size()) {
        size_t j = s.find(',', i);
        if (j == std::string::npos)
            j = s.size();
        std::string item = Trim(std::string_view(s).substr(i, j - i));
        if (!item.empty()) {
            int v = GetEnumValue(t, item);
            if (v < 0)
                throw EPropertyError("Invalid property element: " + item);
            bits |= std::int64_t(1) << v;
        }
        // For the last item j equals size, so i becomes size + 1 and the loop ends.
        i = j + 1;
    }
    return bits;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Types

static TTypeInfo Simple(const char* name, TTypeKind kind) {
    TTypeInfo t;
    t.Name = name;
    t.Kind = kind;
    return t;
}

// Each type record is built once, on first call, and the returned reference stays valid for the
// rest of the process.
const TTypeInfo& TypeInfoInteger() {
    static const TTypeInfo t = Simple("Integer", tkInteger);
    return t;
}
const TTypeInfo& TypeInfoInt64() {
    static const TTypeInfo t = Simple("Int64", tkInt64);
    return t;
}
const TTypeInfo& TypeInfoBoolean() {
    // False holds ordinal 0 and True ordinal 1, by their place in the list.
    static const TTypeInfo t = MakeEnumType("Boolean", {"False", "True"});
    return t;
}
const TTypeInfo& TypeInfoChar() {
    static const TTypeInfo t = Simple("Char", tkChar);
    return t;
}
const TTypeInfo& TypeInfoString() {
    static const TTypeInfo t = Simple("string", tkString);
    return t;
}
const TTypeInfo& TypeInfoDouble() {
    static const TTypeInfo t = Simple("Double", tkFloat);
    return t;
}
const TTypeInfo& TypeInfoShortCut() {
    static const TTypeInfo t = Simple("TShortCut", tkInteger);
    return t;
}

// A name's position in the list is its ordinal, and for a set (below) its bit number.
TTypeInfo MakeEnumType(std::string name, std::vector<std::string> names) {
    TTypeInfo t;
    t.Name = std::move(name);
    t.Kind = tkEnumeration;
    t.EnumNames = std::move(names);
    return t;
}

TTypeInfo MakeSetType(std::string name, std::vector<std::string> elementNames) {
    TTypeInfo t;
    t.Name = std::move(name);
    t.Kind = tkSet;
    t.EnumNames = std::move(elementNames);
    return t;
}

// Trims, then takes the first matching name; -1 is the not-found value every caller tests.
int GetEnumValue(const TTypeInfo& type, std::string_view ident) {
    std::string s = Trim(ident);
    for (size_t i = 0; i < type.EnumNames.size(); ++i)
        if (SameIdent(type.EnumNames[i], s))
            return static_cast<int>(i);
    return -1;
}

// A value outside the names falls back to its number: 7 on Boolean gives "7".
std::string GetEnumName(const TTypeInfo& type, int value) {
    if (value >= 0 && static_cast<size_t>(value) < type.EnumNames.size())
        return type.EnumNames[static_cast<size_t>(value)];
    return IntToText(value);
}

// Searches Idents in order, so the first pair with a matching name wins.
bool IdentToInt(const TTypeInfo& type, std::string_view ident, std::int64_t& value) {
    std::string s = Trim(ident);
    for (const auto& [name, v] : type.Idents)
        if (SameIdent(name, s)) {
            value = v;
            return true;
        }
    return false;
}

// The first pair holding the value wins when several share it.
bool IntToIdent(const TTypeInfo& type, std::int64_t value, std::string& ident) {
    for (const auto& [name, v] : type.Idents)
        if (v == value) {
            ident = name;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------
// Access by name

const TPropInfo* GetPropInfo(const TObject* obj, std::string_view name) {
    // Unlike Need, a null object or unknown name gives nullptr instead of raising.
    return obj ? obj->ClassType().FindProperty(name) : nullptr;
}

std::vector<const TPropInfo*> GetPropList(const TObject* obj) {
    return obj ? obj->ClassType().Properties() : std::vector<const TPropInfo*>{};
}

bool IsPublishedProp(const TObject* obj, std::string_view name) {
    return GetPropInfo(obj, name) != nullptr;
}

TTypeKind PropType(const TObject* obj, std::string_view name) {
    return Need(obj, name).Kind();
}

std::int64_t GetOrdProp(TObject* obj, std::string_view name) {
    const TPropInfo& p = Need(obj, name);
    if (!IsOrdinal(p.Kind()))
        throw EPropertyError("Property " + p.Name + " is not ordinal");
    // std::get needs the getter to return the int64 alternative for an ordinal kind.
    return std::get<std::int64_t>(p.Get(obj));
}

void SetOrdProp(TObject* obj, std::string_view name, std::int64_t value) {
    const TPropInfo& p = Need(obj, name);
    if (!IsOrdinal(p.Kind()))
        throw EPropertyError("Property " + p.Name + " is not ordinal");
    Write(obj, p, value);
}

std::string GetStrProp(TObject* obj, std::string_view name) {
    const TPropInfo& p = Need(obj, name);
    if (p.Kind() != tkString)
        throw EPropertyError("Property " + p.Name + " is not text");
    return std::get<std::string>(p.Get(obj));
}

void SetStrProp(TObject* obj, std::string_view name, const std::string& value) {
    const TPropInfo& p = Need(obj, name);
    if (p.Kind() != tkString)
        throw EPropertyError("Property " + p.Name + " is not text");
    Write(obj, p, value);
}

double GetFloatProp(TObject* obj, std::string_view name) {
    const TPropInfo& p = Need(obj, name);
    if (p.Kind() != tkFloat)
        throw EPropertyError("Property " + p.Name + " is not a float");
    return std::get<double>(p.Get(obj));
}

void SetFloatProp(TObject* obj, std::string_view name, double value) {
    const TPropInfo& p = Need(obj, name);
    if (p.Kind() != tkFloat)
        throw EPropertyError("Property " + p.Name + " is not a float");
    Write(obj, p, value);
}

TObject* GetObjectProp(TObject* obj, std::string_view name) {
    const TPropInfo& p = Need(obj, name);
    if (p.Kind() != tkClass)
        throw EPropertyError("Property " + p.Name + " is not an object");
    return std::get<TObject*>(p.Get(obj));
}

void SetObjectProp(TObject* obj, std::string_view name, TObject* value) {
    const TPropInfo& p = Need(obj, name);
    if (p.Kind() != tkClass)
        throw EPropertyError("Property " + p.Name + " is not an object");
    Write(obj, p, value);
}

TMethod GetMethodProp(TObject* obj, std::string_view name) {
    const TPropInfo& p = Need(obj, name);
    if (p.Kind() != tkMethod)
        throw EPropertyError("Property " + p.Name + " is not an event");
    return std::get<TMethod>(p.Get(obj));
}

void SetMethodProp(TObject* obj, std::string_view name, const TMethod& value) {
    const TPropInfo& p = Need(obj, name);
    if (p.Kind() != tkMethod)
        throw EPropertyError("Property " + p.Name + " is not an event");
    Write(obj, p, value);
}

std::string GetEnumProp(TObject* obj, std::string_view name) {
    const TPropInfo& p = Need(obj, name);
    // The ordinal check happens inside GetOrdProp, which looks the property up a second time.
    return GetEnumName(*p.PropType, static_cast<int>(GetOrdProp(obj, name)));
}

void SetEnumProp(TObject* obj, std::string_view name, std::string_view ident) {
    const TPropInfo& p = Need(obj, name);
    // Only names are accepted here; SetPropText also takes an ordinal number.
    int v = GetEnumValue(*p.PropType, ident);
    if (v < 0)
        throw EPropertyError("Invalid property value: " + std::string(ident));
    SetOrdProp(obj, name, v);
}

std::string GetSetProp(TObject* obj, std::string_view name, bool brackets) {
    const TPropInfo& p = Need(obj, name);
    return SetToText(*p.PropType, static_cast<std::uint64_t>(GetOrdProp(obj, name)), brackets);
}

void SetSetProp(TObject* obj, std::string_view name, std::string_view text) {
    const TPropInfo& p = Need(obj, name);
    SetOrdProp(obj, name, TextToSet(*p.PropType, text));
}

// Switches on the kind of PropType. Method properties and any kind not listed give empty text.
std::string GetPropText(TObject* obj, std::string_view name) {
    const TPropInfo& p = Need(obj, name);
    TPropValue v = p.Get(obj);
    const TTypeInfo& t = *p.PropType;
    switch (t.Kind) {
    case tkEnumeration:
        return GetEnumName(t, static_cast<int>(std::get<std::int64_t>(v)));
    case tkSet:
        return SetToText(t, static_cast<std::uint64_t>(std::get<std::int64_t>(v)), true);
    case tkChar: {
        auto c = std::get<std::int64_t>(v);
        // Character 0 reads back as empty text, matching how SetPropText stores empty text.
        return c ? std::string(1, static_cast<char>(c)) : std::string();
    }
    case tkInteger:
    case tkInt64:
        return IntToText(std::get<std::int64_t>(v));
    case tkFloat:
        // The shortest text that reads back as the same value.
        return FloatToText(std::get<double>(v));
    case tkString:
        return std::get<std::string>(v);
    case tkClass: {
        TObject* o = std::get<TObject*>(v);
        // An object property shows the class name of the object it holds, or empty text for none.
        return o ? o->ClassName() : std::string();
    }
    default:
        return {};
    }
}

void SetPropText(TObject* obj, std::string_view name, std::string_view text) {
    const TPropInfo& p = Need(obj, name);
    const TTypeInfo& t = *p.PropType;
    std::int64_t n = 0;
    switch (t.Kind) {
    case tkInteger:
    case tkInt64:
        // Named identifiers are tried before numbers. Only tkInteger gets the 32-bit range check;
        // tkInt64 takes whatever ParseInt accepts.
        if (!IdentToInt(t, text, n) && !ParseInt(text, n))
            throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
        if (t.Kind == tkInteger && !FitsInteger(n))
            throw EConvertError("'" + std::string(text) + "' is out of the integer range");
        Write(obj, p, n);
        return;
    case tkEnumeration: {
        // An ordinal is taken as well as a name, but only one the type has: the setter
        // casts it to the enumeration.
        int v = GetEnumValue(t, text);
        if (v < 0) {
            // For names {Left,Right}: "Right" gives 1, "1" gives 1, and "2" or "-1" raise.
            if (!ParseInt(text, n) || n < 0 || static_cast<std::uint64_t>(n) >= t.EnumNames.size())
                throw EPropertyError("Invalid property value: " + std::string(text));
            v = static_cast<int>(n);
        }
        Write(obj, p, std::int64_t(v));
        return;
    }
    case tkSet:
        Write(obj, p, TextToSet(t, text));
        return;
    case tkChar:
        // Only the first byte is stored; the rest of the text is ignored.
        Write(obj, p, std::int64_t(text.empty() ? 0 : static_cast<unsigned char>(text[0])));
        return;
    case tkFloat: {
        const auto d = TextToFloat(Trim(text));
        if (!d)
            throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
        Write(obj, p, *d);
        return;
    }
    case tkString:
        // Text is stored exactly as given, without trimming.
        Write(obj, p, std::string(text));
        return;
    default:
        // Object and method properties, and any other kind, cannot be set from text.
        throw EPropertyError("Property " + p.Name + " cannot be set from text");
    }
}

// For "Font.Color", Font must be an object property holding an object, and lastName becomes
// "Color". With no dot, obj comes back unchanged and lastName is the whole trimmed path. The last
// name is not looked up here; GetPropText or SetPropText does that through Need.
TObject* ResolvePropPath(TObject* obj, std::string_view path, std::string& lastName) {
    size_t start = 0;
    while (true) {
        size_t dot = path.find('.', start);
        if (dot == std::string_view::npos) {
            lastName = Trim(path.substr(start));
            return obj;
        }
        std::string seg = Trim(path.substr(start, dot - start));
        const TPropInfo* p = GetPropInfo(obj, seg);
        // A null obj fails here too, since GetPropInfo returns nullptr for it.
        if (!p || p->Kind() != tkClass)
            throw EPropertyError("Property " + seg + " is not an object");
        obj = std::get<TObject*>(p->Get(obj));
        if (!obj)
            throw EPropertyError("Property " + seg + " holds no object");
        start = dot + 1;
    }
}

std::string GetPropTextByPath(TObject* obj, std::string_view path) {
    std::string last;
    TObject* target = ResolvePropPath(obj, path, last);
    return GetPropText(target, last);
}

void SetPropTextByPath(TObject* obj, std::string_view path, std::string_view text) {
    std::string last;
    TObject* target = ResolvePropPath(obj, path, last);
    SetPropText(target, last, text);
}

bool TrySetPropTextByPath(TObject* obj, std::string_view path, std::string_view text) {
    try {
        SetPropTextByPath(obj, path, text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Forgiving helpers

bool HasPropByName(const TObject* component, std::string_view name) {
    return GetPropInfo(component, name) != nullptr;
}

std::string GetStrPropByName(TObject* component, std::string_view name) {
    try {
        // Any property kind is read through GetPropText; a missing property or any error gives
        // empty text.
        if (HasPropByName(component, name))
            return GetPropText(component, name);
    } catch (const std::exception&) {
    }
    return {};
}

void SetStrPropByName(TObject* component, std::string_view name, const std::string& value) {
    try {
        if (HasPropByName(component, name))
            SetPropText(component, name, value);
    } catch (const std::exception&) {
    }
}

std::int64_t GetOrdPropByName(TObject* control, std::string_view name) {
    try {
        const TPropInfo* p = GetPropInfo(control, name);
        if (p && IsOrdinal(p->Kind()))
            return std::get<std::int64_t>(p->Get(control));
    } catch (const std::exception&) {
    }
    return 0;
}

void SetOrdPropByName(TObject* component, std::string_view name, std::int64_t value) {
    try {
        const TPropInfo* p = GetPropInfo(component, name);
        // Writes the raw value without the range and name checks of SetPropText. Read-only and
        // missing properties are skipped without error.
        if (p && IsOrdinal(p->Kind()) && p->Set)
            p->Set(component, value);
    } catch (const std::exception&) {
    }
}

TMethod GetMethodPropByName(TObject* obj, std::string_view name) {
    // Unlike the other ByName helpers this one has no try block, so an error raised by the getter
    // reaches the caller. A missing or non-event property gives an empty TMethod.
    const TPropInfo* p = GetPropInfo(obj, name);
    if (p && p->Kind() == tkMethod)
        return std::get<TMethod>(p->Get(obj));
    return {};
}

void SetMethodPropByName(TObject* obj, std::string_view name, const TMethod& handler) {
    try {
        const TPropInfo* p = GetPropInfo(obj, name);
        // A read-only or non-event property is skipped without error, and errors raised by the
        // setter are swallowed.
        if (p && p->Kind() == tkMethod && p->Set)
            p->Set(obj, handler);
    } catch (const std::exception&) {
    }
}
