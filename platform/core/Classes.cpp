/*
 * Provides the runtime class and object model that the rest of the program builds on. Class
 * records chain to a parent, hold properties and methods, and are kept in a process-wide table
 * keyed by case-folded name, where the latest registration of a name wins. Components form an
 * ownership tree: an owner lists what it owns, frees it when it goes, and passes insert and remove
 * notices down. Free notifications link two components both ways, so each is told when the other
 * is destroyed. Collections and string lists batch edits between BeginUpdate and EndUpdate so that
 * one change report follows a run of changes, and the string list adds sorting, duplicate rules
 * and change events.
 */
#include "Classes.h"

#include "TypInfo.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

// ---------------------------------------------------------------------------------------
// Names

static char LowerAscii(char c) {
    // Folds only A to Z; every other byte, non-ASCII ones included, compares as it is.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIdent(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// Compares by case-folded bytes, and a text that prefixes a longer one sorts first: "ab" before
// "ABC", and "abc" against "ABD" gives -1.
int CompareIdent(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(LowerAscii(a[i]));
        unsigned char cb = static_cast<unsigned char>(LowerAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Needs a letter or underscore first, then letters, digits or underscores: "_a1" passes, "1a" and
// "" fail. Letters are judged by std::isalpha in the current C locale.
bool IsValidIdent(std::string_view s) {
    if (s.empty())
        return false;
    auto alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    if (!alpha(s[0]))
        return false;
    return std::all_of(s.begin() + 1, s.end(), [&](char c) {
        return alpha(c) || std::isdigit(static_cast<unsigned char>(c));
    });
}

// ---------------------------------------------------------------------------------------
// TClassInfo

TClassInfo::TClassInfo(std::string name, const TClassInfo* parent, Factory factory,
                       const Describe& describe)
    : name_(std::move(name)), parent_(parent), factory_(factory) {
    // describe runs on the finished record, so its properties and methods are in place when
    // construction returns.
    if (describe)
        describe(*this);
}

TClassInfo::~TClassInfo() = default;

// Walks the parent chain starting at this class, so a class inherits from itself. This overload
// compares records by address; the next compares names without regard to case.
bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
    for (const TClassInfo* c = this; c; c = c->parent_)
        if (c == &other)
            return true;
    return false;
}

bool TClassInfo::InheritsFrom(std::string_view className) const {
    for (const TClassInfo* c = this; c; c = c->parent_)
        if (SameIdent(c->name_, className))
            return true;
    return false;
}

// A record without a factory is abstract and throws here; TObject's record is one.
TComponent* TClassInfo::Create(TComponent* owner) const {
    if (!factory_)
        throw EClassNotFound("Cannot create an instance of abstract class " + name_);
    return factory_(owner);
}

// Searches this class first, then each parent, so a redeclared property shadows the inherited one.
const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
    for (const TClassInfo* c = this; c; c = c->parent_)
        for (const auto& p : c->props_)
            if (SameIdent(p->Name, name))
                return p.get();
    return nullptr;
}

// Builds the chain root first, so properties come out in the order the oldest class declared them.
// For example, if TComponent gives Name and Tag, a subclass that redeclares Tag and adds Caption
// gives Name, the subclass's Tag, then Caption.
std::vector<const TPropInfo*> TClassInfo::Properties() const {
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* c = this; c; c = c->parent_)
        chain.insert(chain.begin(), c);
    std::vector<const TPropInfo*> out;
    for (const TClassInfo* c : chain)
        for (const auto& p : c->props_) {
            auto same = [&](const TPropInfo* q) { return SameIdent(q->Name, p->Name); };
            auto it = std::find_if(out.begin(), out.end(), same);
            if (it == out.end())
                out.push_back(p.get());
            else
                *it = p.get(); // a redeclaration keeps the first place, uses the new accessors
        }
    return out;
}

// Nearest class first, as in FindProperty.
const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
    for (const TClassInfo* c = this; c; c = c->parent_)
        for (const auto& m : c->methods_)
            if (SameIdent(m.Name, name))
                return &m;
    return nullptr;
}

// The record owns the property; the returned reference stays valid while the record lives, because
// only the pointer moves when the vector grows.
TPropInfo& TClassInfo::AddProperty(std::unique_ptr<TPropInfo> prop) {
    props_.push_back(std::move(prop));
    return *props_.back();
}

void TClassInfo::AddMethod(TMethodInfo method) {
    methods_.push_back(std::move(method));
}

// Takes ownership and returns a reference that lives as long as the record.
const TTypeInfo& TClassInfo::Own(std::unique_ptr<TTypeInfo> type) {
    types_.push_back(std::move(type));
    return *types_.back();
}

namespace {
// Per lower-cased name, every registration still alive, the latest last.
struct ClassTable {
    std::mutex mutex;
    // An entry is erased when its last registration goes, so every stored vector is non-empty and
    // back() is always valid.
    std::map<std::string, std::vector<const TClassInfo*>, std::less<>> byLowerName;
};
ClassTable& Classes() {
    // Never destroyed: libraries unregister their classes while the process exits, in an
    // order no destructor of this table could be placed after.
    static ClassTable* table = new ClassTable;
    return *table;
}
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = LowerAscii(c);
    return r;
}
} // namespace

void RegisterClass(const TClassInfo& cls) {
    auto& t = Classes();
    std::lock_guard lock(t.mutex);
    // Registering a record again moves it to the top instead of adding a second entry. Different
    // records with the same name stack up, and the newest wins.
    auto& stack = t.byLowerName[Lower(cls.ClassName())];
    std::erase(stack, &cls);
    stack.push_back(&cls);
}

// Removing the top record uncovers the one registered before it; an unknown record is ignored.
void UnregisterClass(const TClassInfo& cls) {
    auto& t = Classes();
    std::lock_guard lock(t.mutex);
    auto it = t.byLowerName.find(Lower(cls.ClassName()));
    if (it == t.byLowerName.end())
        return;
    std::erase(it->second, &cls);
    if (it->second.empty())
        t.byLowerName.erase(it);
}

// Looks the name up without regard to case and returns the most recent registration, or nullptr.
const TClassInfo* GetClass(std::string_view name) {
    auto& t = Classes();
    std::lock_guard lock(t.mutex);
    auto it = t.byLowerName.find(Lower(name));
    return it == t.byLowerName.end() ? nullptr : it->second.back();
}

// Gives one record per name, the latest, in the order of the lower-cased names that the std::map
// keeps.
std::vector<const TClassInfo*> RegisteredClasses() {
    auto& t = Classes();
    std::lock_guard lock(t.mutex);
    std::vector<const TClassInfo*> out;
    out.reserve(t.byLowerName.size());
    for (const auto& entry : t.byLowerName)
        out.push_back(entry.second.back());
    return out;
}

// The throwing form of GetClass.
const TClassInfo& FindClass(std::string_view name) {
    const TClassInfo* c = GetClass(name);
    if (!c)
        throw EClassNotFound("Class " + std::string(name) + " not found");
    return *c;
}

// ---------------------------------------------------------------------------------------
// TObject, TPersistent

const TClassInfo& TObject::StaticClass() {
    // The root record has no parent, no factory and nothing described, so TObject cannot be
    // created through the class table.
    static const TClassInfo info("TObject", nullptr, nullptr, nullptr);
    return info;
}

// BeforeDestruction runs while the object is still whole, before any destructor; TComponent uses
// it to mark its tree as destroying.
void TObject::Free() {
    BeforeDestruction();
    delete this;
}

STEWARD_REGISTER_CLASS(TPersistent, [](auto&) {});

// Assignment goes to the source's AssignTo, so it succeeds only where some override handles the
// pair; a null source throws.
void TPersistent::Assign(TPersistent* source) {
    if (source) {
        source->AssignTo(this);
        return;
    }
    throw EConvertError("Cannot assign a nil to a " + ClassName());
}

// The fallback when neither side handles the other: it always throws, naming both classes, or nil
// for a null target.
void TPersistent::AssignTo(TPersistent* dest) {
    std::string to = dest ? dest->ClassName() : std::string("nil");
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + to);
}

// ---------------------------------------------------------------------------------------
// TComponent

STEWARD_REGISTER_CLASS(TComponent, [](TPropertyBuilder<TComponent>& b) {
    b.Str("Name", &TComponent::Name, &TComponent::SetName);
    b.Int("Tag", &TComponent::Tag, &TComponent::SetTag);
});

// Joins the owner's list at once.
TComponent::TComponent(TComponent* owner) {
    if (owner)
        owner->InsertComponent(this);
}

// Marks the tree before the destructor runs; the check stops a second walk.
void TComponent::BeforeDestruction() {
    if (!IsDestroying())
        Destroying();
}

TComponent::~TComponent() {
    Destroying();
    // Tell everyone who asked; they drop their references to this component.
    while (!freeNotifies_.empty()) {
        // Each partner comes off the list first. A partner other than the owner also drops this
        // component from its own list, and the partner's Notification then clears any link still
        // left, so the loop ends.
        TComponent* c = freeNotifies_.back();
        freeNotifies_.pop_back();
        if (c != owner_) {
            auto& back = c->freeNotifies_;
            back.erase(std::remove(back.begin(), back.end(), this), back.end());
        }
        c->Notification(this, opRemove);
    }
    // Owned components go next; then this component leaves its owner, which passes the removal to
    // its other components.
    DestroyComponents();
    if (owner_)
        owner_->RemoveComponent(this);
}

// Out of range throws EListError rather than reading past the list.
TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return components_[static_cast<size_t>(index)];
}

// Gives -1 when the component is unowned; otherwise a linear search of the owner's list.
int TComponent::ComponentIndex() const {
    if (!owner_)
        return -1;
    auto& v = owner_->components_;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// Searches only direct owned components, without regard to case. An empty name never matches, so
// unnamed components cannot be found this way.
TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty())
        return nullptr;
    for (TComponent* c : components_)
        if (SameIdent(c->name_, name))
            return c;
    return nullptr;
}

// The equality test is case-sensitive, so renaming "btn" to "Btn" carries on; the duplicate check
// then finds this component itself and lets it pass. An empty name skips both checks.
void TComponent::SetName(const std::string& name) {
    if (name == name_)
        return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError("\"" + name + "\" is not a valid component name");
    if (owner_ && !name.empty()) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this)
            throw EComponentError("A component named " + name + " already exists");
    }
    name_ = name;
}

// A name clash in the new owner throws before anything changes. Otherwise the component leaves its
// old owner, which sends opRemove there, joins this one, and opInsert goes out.
void TComponent::InsertComponent(TComponent* component) {
    if (!component->name_.empty() && FindComponent(component->name_))
        throw EComponentError("A component named " + component->name_ + " already exists");
    if (component->owner_)
        component->owner_->RemoveComponent(component);
    Insert(component);
    Notification(component, opInsert);
}

// Does nothing unless this component owns the other; opRemove goes out while the component is
// still in the list.
void TComponent::RemoveComponent(TComponent* component) {
    if (component->owner_ != this)
        return;
    Notification(component, opRemove);
    Remove(component);
}

// Bare list edits with no notifications; the callers send those.
void TComponent::Insert(TComponent* c) {
    components_.push_back(c);
    c->owner_ = this;
}

void TComponent::Remove(TComponent* c) {
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end())
        components_.erase(it);
    c->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
    // Last first, and out of the list before it goes, so nobody is told about it twice.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        Remove(c);
        c->Free();
    }
}

void TComponent::SetLoading() {
    state_.Include(csLoading);
}

void TComponent::Loaded() {
    state_.Exclude(csLoading);
}

// Sets the flag on this component and everything it owns, depth-first; the early return keeps
// repeated calls from walking the tree again.
void TComponent::Destroying() {
    if (state_.Contains(csDestroying))
        return;
    state_.Include(csDestroying);
    for (TComponent* c : components_)
        c->Destroying();
}

// Links both ways without duplicates, so whichever of the two is destroyed first tells the other;
// null or self is ignored.
void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this)
        return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    auto& back = component->freeNotifies_;
    if (std::find(back.begin(), back.end(), this) == back.end())
        back.push_back(this);
}

// Unlinks in both directions; a null component leaves the other side alone.
void TComponent::RemoveFreeNotification(TComponent* component) {
    RemoveNotification(component);
    if (component)
        component->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* c) {
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), c),
                        freeNotifies_.end());
}

// opRemove first unlinks the free notification with the departing component. The notice then goes
// down to every owned component except the one it is about.
void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component)
        RemoveFreeNotification(component);
    // Copy: a handler may free components.
    std::vector<TComponent*> owned = components_;
    for (TComponent* c : owned)
        if (c != component)
            c->Notification(component, operation);
}

// ---------------------------------------------------------------------------------------
// TCollection

STEWARD_REGISTER_CLASS(TCollectionItem, [](auto&) {});
STEWARD_REGISTER_CLASS(TCollection, [](TPropertyBuilder<TCollection>& b) {
    b.Int("Count", &TCollection::Count, nullptr);
});

TCollectionItem::TCollectionItem(TCollection* collection) : collection_(collection) {}

// Leaving the collection: the item takes itself out of the list and reports a change with no item,
// so deleting an item is enough to remove it.
TCollectionItem::~TCollectionItem() {
    if (collection_) {
        auto& v = collection_->items_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        collection_->Changed(nullptr);
    }
}

int TCollectionItem::Index() const {
    if (!collection_)
        return -1;
    auto& v = collection_->items_;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

TCollection::TCollection(ItemFactory factory) : factory_(std::move(factory)) {}

// Each item is detached before deletion, so its destructor neither edits items_ during this loop
// nor reports a change.
TCollection::~TCollection() {
    for (TCollectionItem* i : items_) {
        i->collection_ = nullptr;
        delete i;
    }
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)];
}

// Uses the factory when one is set, so a collection can hold item subclasses; the item is appended
// here, not by its constructor.
TCollectionItem* TCollection::Add() {
    TCollectionItem* item = factory_ ? factory_(this) : new TCollectionItem(this);
    items_.push_back(item);
    Changed(item);
    return item;
}

// A source that is not a collection goes to TPersistent::Assign, and self-assignment does nothing.
// Clearing and adding inside one update gives one Changed(nullptr) at the end instead of one per
// item.
void TCollection::Assign(TPersistent* source) {
    auto* other = dyn<TCollection>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this)
        return;
    BeginUpdate();
    Clear();
    for (int i = 0; i < other->Count(); ++i)
        Add()->Assign(other->Items(i));
    EndUpdate();
}

// Items checks the bounds; the item's destructor removes it and reports the change.
void TCollection::Delete(int index) {
    delete Items(index);
}

// Each delete shrinks items_ through the item's destructor, which is what ends the loop; an empty
// collection reports nothing.
void TCollection::Clear() {
    if (items_.empty())
        return;
    BeginUpdate();
    while (!items_.empty())
        delete items_.back();
    EndUpdate();
}

// Only the outermost EndUpdate reports, and the null item stands for the whole collection.
void TCollection::EndUpdate() {
    if (--updateCount_ == 0)
        Changed(nullptr);
}

// Changes are held back while updating; EndUpdate reports them once.
void TCollection::Changed(TCollectionItem* item) {
    if (updateCount_ == 0)
        Update(item);
}

// ---------------------------------------------------------------------------------------
// TStrings

STEWARD_REGISTER_CLASS(TStrings, [](TPropertyBuilder<TStrings>& b) {
    b.Str("Text", &TStrings::Text, [](TStrings* s, const std::string& v) { s->SetText(v); });
    b.Int("Count", &TStrings::Count, nullptr);
    b.Str("CommaText", &TStrings::CommaText,
          [](TStrings* s, const std::string& v) { s->SetCommaText(v); });
});

// limit is Count() for existing lines and Count() + 1 where inserting at the end is allowed.
void TStrings::CheckIndex(int index, int limit) const {
    if (index < 0 || index >= limit)
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

// The default replaces a line by deleting and reinserting it, carrying its object over;
// TStringList overrides this with an in-place edit.
void TStrings::Put(int index, const std::string& s) {
    TObject* obj = GetObject(index);
    BeginUpdate();
    Delete(index);
    InsertObject(index, s, obj);
    EndUpdate();
}

// The base list keeps no objects: GetObject gives nullptr and PutObject ignores its argument, so
// AddObject keeps only the text.
TObject* TStrings::GetObject(int) const {
    return nullptr;
}
void TStrings::PutObject(int, TObject*) {}

// Returns the old count, which is the index the line went in at.
int TStrings::Add(const std::string& s) {
    int n = Count();
    Insert(n, s);
    return n;
}

int TStrings::AddObject(const std::string& s, TObject* obj) {
    int i = Add(s);
    PutObject(i, obj);
    return i;
}

void TStrings::InsertObject(int index, const std::string& s, TObject* obj) {
    Insert(index, s);
    PutObject(index, obj);
}

void TStrings::AddStrings(const TStrings& other) {
    BeginUpdate();
    for (int i = 0; i < other.Count(); ++i)
        AddObject(other.Get(i), other.GetObject(i));
    EndUpdate();
}

// Matches whole lines without regard to case; TStringList's own IndexOf follows its case setting.
int TStrings::IndexOf(std::string_view s) const {
    for (int i = 0; i < Count(); ++i)
        if (SameIdent(Get(i), s))
            return i;
    return -1;
}

int TStrings::IndexOfObject(const TObject* obj) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == obj)
            return i;
    return -1;
}

// Both indexes are checked before anything changes; each side is rewritten with Put and takes the
// other's object, all inside one update.
void TStrings::Exchange(int a, int b) {
    CheckIndex(a, Count());
    CheckIndex(b, Count());
    BeginUpdate();
    std::string sa = Get(a), sb = Get(b);
    TObject* oa = GetObject(a);
    TObject* ob = GetObject(b);
    Put(a, sb);
    PutObject(a, ob);
    Put(b, sa);
    PutObject(b, oa);
    EndUpdate();
}

// to is a position in the list after from has been removed: ["a","b","c"] with Move(0, 2) gives
// ["b","c","a"].
void TStrings::Move(int from, int to) {
    if (from == to)
        return;
    CheckIndex(from, Count());
    BeginUpdate();
    std::string s = Get(from);
    TObject* o = GetObject(from);
    Delete(from);
    InsertObject(to, s, o);
    EndUpdate();
}

// Every line, the last included, ends with '\n', and an empty list gives "". For example, ["a",""]
// gives "a\n\n".
std::string TStrings::Text() const {
    std::string r;
    for (int i = 0; i < Count(); ++i) {
        r += Get(i);
        r += '\n';
    }
    return r;
}

// A line ends at "\n", "\r" or "\r\n", and a final terminator adds no empty line: "a\r\nb\n" gives
// ["a","b"], "a\n\nb" gives ["a","","b"], and "\r\r" gives two empty lines.
void TStrings::SetText(std::string_view text) {
    BeginUpdate();
    Clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t j = i;
        while (j < text.size() && text[j] != '\n' && text[j] != '\r')
            ++j;
        Add(std::string(text.substr(i, j - i)));
        if (j < text.size() && text[j] == '\r')
            ++j;
        if (j < text.size() && text[j] == '\n')
            ++j;
        i = j;
    }
    EndUpdate();
}

// Quotes a line when it is empty or holds a space, comma, quote or tab, and doubles inner quotes:
// ["a","b c",""] gives a,"b c","".
std::string TStrings::CommaText() const {
    std::string r;
    for (int i = 0; i < Count(); ++i) {
        if (i)
            r += ',';
        std::string s = Get(i);
        bool quote = s.empty() || s.find_first_of(" ,\"\t") != std::string::npos;
        if (!quote) {
            r += s;
            continue;
        }
        r += '"';
        for (char c : s) {
            if (c == '"')
                r += '"';
            r += c;
        }
        r += '"';
    }
    return r;
}

// Commas and spaces both end an unquoted item, so "a b" gives two items, and blanks around items
// are skipped. A trailing comma adds one empty item: "a," gives ["a",""] and "," gives ["",""].
void TStrings::SetCommaText(std::string_view text) {
    BeginUpdate();
    Clear();
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Text right after a closing quote joins the same item, so "ab"cd gives abcd.
            while (i < text.size() && text[i] != ',' && text[i] != ' ')
                item += text[i++];
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != ' ')
                item += text[i++];
        }
        Add(item);
        skipBlanks();
        if (i < text.size() && text[i] == ',') {
            ++i;
            skipBlanks();
            if (i >= text.size())
                Add("");
        }
    }
    EndUpdate();
}

// The name is the text before the first '='; a line without '=' has an empty name and an empty
// value.
std::string TStrings::Names(int index) const {
    std::string s = Get(index);
    size_t p = s.find('=');
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::ValueFromIndex(int index) const {
    std::string s = Get(index);
    size_t p = s.find('=');
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// Compares the name part only, without regard to case; the first match wins.
int TStrings::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        size_t p = s.find('=');
        if (p != std::string::npos && SameIdent(std::string_view(s).substr(0, p), name))
            return i;
    }
    return -1;
}

std::string TStrings::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

// An empty value removes the entry instead of storing "name=". A new name is appended and an
// existing one is replaced in place.
void TStrings::SetValue(std::string_view name, const std::string& value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    std::string line = std::string(name) + "=" + value;
    if (i < 0)
        Add(line);
    else
        Put(i, line);
}

// Only the outermost BeginUpdate and EndUpdate call SetUpdateState; EndUpdate ignores an extra
// call at zero.
void TStrings::BeginUpdate() {
    if (updateCount_ == 0)
        SetUpdateState(true);
    ++updateCount_;
}

void TStrings::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0)
        SetUpdateState(false);
}

// Self-assignment does nothing; the copy keeps each line's object.
void TStrings::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TStrings*>(source)) {
        if (s == this)
            return;
        BeginUpdate();
        Clear();
        AddStrings(*s);
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

// Compares text only, case-sensitively, and ignores objects.
bool TStrings::Equals(const TStrings& other) const {
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != other.Get(i))
            return false;
    return true;
}

std::vector<std::string> TStrings::ToVector() const {
    std::vector<std::string> v;
    v.reserve(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        v.push_back(Get(i));
    return v;
}

// ---------------------------------------------------------------------------------------
// TStringList

STEWARD_REGISTER_CLASS(TStringList, [](TPropertyBuilder<TStringList>& b) {
    b.Bool("Sorted", &TStringList::Sorted, &TStringList::SetSorted);
    b.Bool("CaseSensitive", &TStringList::CaseSensitive, &TStringList::SetCaseSensitive);
    b.Event("OnChange", "TNotifyEvent", &TStringList::OnChange);
    b.Event("OnChanging", "TNotifyEvent", &TStringList::OnChanging);
});

TStringList::TStringList(std::initializer_list<std::string> lines) {
    for (const auto& l : lines)
        Add(l);
}

// In case-sensitive mode the order is a plain byte comparison; otherwise CompareIdent, so "b" and
// "B" compare equal.
int TStringList::Compare(std::string_view a, std::string_view b) const {
    if (caseSensitive_)
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return CompareIdent(a, b);
}

std::string TStringList::Get(int index) const {
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)].s;
}

// Sorted lists refuse Put and Insert, since a chosen position could break the order; Add places
// lines instead.
void TStringList::Put(int index, const std::string& s) {
    if (sorted_)
        throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index, Count());
    Changing();
    items_[static_cast<size_t>(index)].s = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)].obj;
}

void TStringList::PutObject(int index, TObject* obj) {
    CheckIndex(index, Count());
    items_[static_cast<size_t>(index)].obj = obj;
}

void TStringList::Insert(int index, const std::string& s) {
    if (sorted_)
        throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index, Count() + 1);
    Changing();
    items_.insert(items_.begin() + index, Item{s, nullptr});
    Changed();
}

void TStringList::Delete(int index) {
    CheckIndex(index, Count());
    Changing();
    items_.erase(items_.begin() + index);
    Changed();
}

void TStringList::Clear() {
    if (items_.empty())
        return;
    Changing();
    items_.clear();
    Changed();
}

// For a sorted list, Find gives the insertion point. An equal line already there is returned for
// dupIgnore and throws for dupError; any other setting inserts the new line at the found point.
int TStringList::Add(const std::string& s) {
    if (!sorted_) {
        Changing();
        items_.push_back(Item{s, nullptr});
        Changed();
        return Count() - 1;
    }
    int index;
    if (Find(s, index)) {
        if (duplicates_ == dupIgnore)
            return index;
        if (duplicates_ == dupError)
            throw EStringListError("String list does not allow duplicates");
    }
    Changing();
    items_.insert(items_.begin() + index, Item{s, nullptr});
    Changed();
    return index;
}

// Sorted lists use the binary search; others compare line by line using the list's case setting.
int TStringList::IndexOf(std::string_view s) const {
    if (sorted_) {
        int index;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (Compare(items_[static_cast<size_t>(i)].s, s) == 0)
            return i;
    return -1;
}

// When s is absent, index ends where s would be inserted: ["a","c"] with "b" gives 1. With
// dupAccept the search runs on to the first equal line; otherwise it stops at the first equal line
// it hits. For example, ["a","b","b","c"] with "b" under dupAccept: mid 1 is equal, so hi 0; mid 0
// is less, so lo 1; index 1, found.
bool TStringList::Find(std::string_view s, int& index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = Compare(items_[static_cast<size_t>(mid)].s, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (duplicates_ != dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

// Turning sorting on sorts once before the flag is set; turning it off keeps the current order.
void TStringList::SetSorted(bool sorted) {
    if (sorted == sorted_)
        return;
    if (sorted)
        Sort();
    sorted_ = sorted;
}

// A sorted list is sorted again, since its order depends on the comparison.
void TStringList::SetCaseSensitive(bool v) {
    if (v == caseSensitive_)
        return;
    caseSensitive_ = v;
    if (sorted_)
        Sort();
}

void TStringList::Sort() {
    CustomSort([](TStringList& l, int a, int b) {
        return l.Compare(l.items_[static_cast<size_t>(a)].s, l.items_[static_cast<size_t>(b)].s);
    });
}

// Fewer than two lines: nothing to sort and no events.
void TStringList::CustomSort(const std::function<int(TStringList&, int, int)>& compare) {
    if (Count() < 2)
        return;
    Changing();
    // Sort an index permutation with the caller's comparison of positions, then apply it.
    std::vector<int> order(items_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // stable_sort keeps equal lines in their old order. compare gets positions in items_, which
    // stays untouched until the sort is done.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    for (int i : order)
        sorted.push_back(std::move(items_[static_cast<size_t>(i)]));
    items_ = std::move(sorted);
    Changed();
}

// BeginUpdate calls this before raising its count and EndUpdate after dropping it to zero, so
// these calls mark the outer edges of a batch.
void TStringList::SetUpdateState(bool updating) {
    if (updating)
        Changing();
    else
        Changed();
}

// Fires only when not updating and a handler is set.
void TStringList::Changing() {
    if (!Updating() && OnChanging)
        OnChanging(this);
}

void TStringList::Changed() {
    if (!Updating() && OnChange)
        OnChange(this);
}
