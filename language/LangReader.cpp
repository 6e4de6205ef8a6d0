/*
 * Applies a language file, held as an XML document, to a tree of components. Each component's
 * element is found by its name, and each attribute of that element sets a property named by a
 * dotted path. TLangReader indexes the elements once. ReadComponent then walks the owned
 * components depth-first and, for each one, runs the before hook, a reader made by TReaderFactory,
 * and the after hook. Readers take attributes in the node's order and pass each to
 * LoadLanguageProperty unless OnLoadProperty replaces that step; the combo-box readers put the
 * selected index back afterwards. LoadLanguageProperty steps through object properties,
 * collections and list-view or tree-view entries by index, and pads string lists up to an item
 * index.
 */
#include "LangReader.h"

#include "ComCtrls.h"
#include "Forms.h"
#include "LibStrs.h"
#include "StdCtrls.h"
#include "TextUtil.h"
#include "TypInfo.h"

#include <algorithm>
#include <vector>

namespace {

// Classes recognised by name: they live outside the platform.
constexpr std::string_view kDataModuleClass = "TDataModule";
constexpr std::string_view kDBComboBoxClass = "TwwDBCustomComboBox";

// Builds the key for the exclusion set; both storing and looking up go through it, so names always
// compare in the same form.
std::string LowerTrimmed(std::string_view text) {
    return AsciiLowerCase(TrimBlanks(text));
}

// Splits at every dot and trims each segment. The result is never empty: "" gives one empty
// segment and "a..b" gives "a", "", "b", so callers may take back() without a check.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        const std::string_view seg = path.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        segments.emplace_back(TrimBlanks(seg));
        if (dot == std::string_view::npos)
            return segments;
        start = dot + 1;
    }
}

// "Items_3" → ("Items", 3); no "_" or no integer after it → index -1.
struct TIndexedName {
    std::string Name;
    int Index = -1;
    bool HasIndex = false; // a "_" followed by an integer
};

// Splits at the last underscore, so "Sub_Items_3" gives ("Sub_Items", 3). When the tail is not an
// integer the name is still cut at the underscore and HasIndex is false.
TIndexedName SplitIndex(const std::string& segment) {
    const std::size_t underscore = segment.rfind('_');
    if (underscore == std::string::npos)
        return {segment, -1, false};
    int index = -1;
    if (!TryTextToInt(segment.substr(underscore + 1), index))
        return {segment.substr(0, underscore), -1, false};
    return {segment.substr(0, underscore), index, true};
}

// Only these two names make an indexed segment a step of the walk; any other indexed segment ends
// the walk in LoadLanguageProperty.
bool IsIndexedListName(std::string_view name) {
    return SameIdent(name, "Items") || SameIdent(name, "Columns");
}

// One step of the walk into an indexed segment; false when nothing is to be set.
bool StepIntoIndexed(TObject*& current, const std::string& name, int index) {
    // A collection steps to the item at the index whatever the name. An index out of range leaves
    // current on the collection itself and still reports success, so the rest of the path applies
    // to the collection.
    if (auto* collection = dynamic_cast<TCollection*>(current)) {
        if (index >= 0 && index < collection->Count())
            current = collection->Items(index);
        return true;
    }
    // Columns_n and Items_n of a list view, Items_n of a tree view: the column, item or node
    // at that index; an index beyond the list names nothing.
    if (auto* listView = dynamic_cast<TCustomListView*>(current)) {
        if (SameIdent(name, "Columns") && index >= 0 && index < listView->Columns()->Count())
            current = listView->Columns()->Items(index);
        else if (SameIdent(name, "Items") && index >= 0 && index < listView->Items()->Count())
            current = listView->Items()->Item(index);
        else
            return false;
        return true;
    }
    if (auto* treeView = dynamic_cast<TCustomTreeView*>(current)) {
        if (!SameIdent(name, "Items") || index < 0 || index >= treeView->Items()->Count())
            return false;
        current = treeView->Items()->Item(index);
        return true;
    }
    // Already at a list's items: current stays where it is and the walk goes on.
    if (dynamic_cast<TListItems*>(current))
        return true;
    // Any other object: the segment's name alone, without its index, names an object property to
    // step into.
    TObject* held = GetObjectPropByName(current, name);
    if (!held)
        return false;
    current = held;
    return true;
}

// Lists are padded up to an item index; a larger index in a language file is a mistake,
// and padding to it would exhaust memory.
constexpr int kMaxPaddedLines = 65535;

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A memo's lines are one text: every added line re-sets all of it, so the padding lines and
// the value go in with one new text. A line break inside the value keeps the line-by-line way,
// where it stays one line.
bool PadMemoLines(TStrings* lines, int index, const std::string& value) {
    if (HasLineBreak(value))
        return false;
    std::string text = lines->Text();
    const int count = lines->Count();
    // With TStrings::Text ending every line in a newline, index - count more newlines add that
    // many empty lines and put value at index. For example, lines "a", "b" with index 4 give
    // "a\nb\n\n\nv\n".
    text.append(static_cast<std::size_t>(index - count), '\n');
    text += value;
    text += '\n';
    lines->SetText(text);
    return true;
}

void AssignLine(TStrings* lines, bool memoLines, int index, const std::string& value) {
    // Negative indexes are dropped, and so is an index that needs padding at or past
    // kMaxPaddedLines. An index inside the existing lines is always set.
    if (index < 0 || (index >= lines->Count() && index >= kMaxPaddedLines))
        return;
    // Only memo lines that need padding take the one-text way. If the value has a line break,
    // PadMemoLines declines and the loop below pads instead.
    if (index >= lines->Count() && memoLines && PadMemoLines(lines, index, value))
        return;
    while (lines->Count() <= index)
        lines->Add("");
    lines->Put(index, value);
}

} // namespace

// ---- Property paths -------------------------------------------------------------------------

TObject* GetObjectPropByName(TObject* obj, std::string_view name) {
    // A null object, an unknown name, or a property that is not of class kind all give nullptr, so
    // callers treat "not an object" as one case.
    if (!obj)
        return nullptr;
    const TPropInfo* p = GetPropInfo(obj, name);
    if (!p || p->Kind() != tkClass)
        return nullptr;
    return std::get<TObject*>(p->Get(obj));
}

// Resolves a path such as "Font.Style" recursively: each dot steps into an object property, and
// only the final name is set, through its text form. A missing object or property throws
// EPropertyError.
void SetPropertyByPath(TObject* obj, std::string_view path, const std::string& value) {
    if (!obj)
        throw EPropertyError("No object for property " + std::string(path));
    const std::size_t dot = path.find('.');
    if (dot != std::string_view::npos) {
        const std::string head(TrimBlanks(path.substr(0, dot)));
        TObject* held = GetObjectPropByName(obj, head);
        if (!held)
            throw EPropertyError("Property " + head + " is not an object");
        SetPropertyByPath(held, path.substr(dot + 1), value);
        return;
    }
    const std::string name(TrimBlanks(path));
    const TPropInfo* p = GetPropInfo(obj, name);
    if (!p)
        throw EPropertyError("Unknown property " + name);
    const TTypeKind kind = p->Kind();
    int number = 0;
    // An enumeration or set given by identifier is trimmed first, so surrounding blanks do not
    // spoil the match; a numeric value goes through untrimmed below.
    if ((kind == tkEnumeration || kind == tkSet) && !TryTextToInt(value, number)) {
        SetPropText(obj, name, TrimBlanks(value));
        return;
    }
    // Integers take their identifiers ("clRed") as well as numbers.
    SetPropText(obj, name, value);
}

// Turns any std::exception from the set into false.
bool TrySetPropertyByPath(TObject* obj, std::string_view path, const std::string& value) {
    try {
        SetPropertyByPath(obj, path, value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Walks every segment but the last, starting from the component. A plain segment steps into an
// object property and returns quietly if there is none; Items_n or Columns_n steps into that
// entry. For example, "Columns_1.Caption" on a list view reaches column 1 and sets its Caption,
// while "Lines_3" on a memo reaches the padding branch below.
void LoadLanguageProperty(TComponent* component, std::string_view path, const std::string& value) {
    const std::vector<std::string> segments = SplitPath(path);
    TObject* current = component;
    TIndexedName last;
    bool walked = true;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        const std::string& segment = segments[i];
        if (segment.find('_') == std::string::npos) {
            current = GetObjectPropByName(current, segment);
            if (!current)
                return;
            continue;
        }
        const TIndexedName indexed = SplitIndex(segment);
        if (!indexed.HasIndex || !IsIndexedListName(indexed.Name)) {
            // The walk stops here and this segment, without its index, is the last one.
            last = {indexed.Name, -1, false};
            walked = false;
            // Segments after this one are not looked at.
            break;
        }
        if (!StepIntoIndexed(current, indexed.Name, indexed.Index))
            return;
    }
    // A full walk takes the last segment with its index, so a trailing "Lines_3" keeps index 3.
    if (walked)
        last = SplitIndex(segments.back());

    const TObject* holder = nullptr;
    // An indexed last segment on the component itself, such as "Lines_3", names a list property.
    // holder remembers the component so a memo can be recognised, and current moves on to that
    // list.
    if (current == component && last.Index >= 0) {
        holder = component;
        current = GetObjectPropByName(component, last.Name);
        if (!current)
            return;
    }
    if (auto* lines = dynamic_cast<TStrings*>(current)) {
        // Memo handling applies only when the list was reached straight from a TMemo component;
        // lists reached by a longer path are padded line by line.
        AssignLine(lines, dynamic_cast<const TMemo*>(holder) != nullptr, last.Index, value);
        return;
    }
    // Tree nodes set Text through SetText rather than by property name.
    if (auto* node = dynamic_cast<TTreeNode*>(current); node && SameIdent(last.Name, "Text")) {
        node->SetText(value);
        return;
    }
    // A list item's Caption and any other property: by name.
    TrySetPropertyByPath(current, last.Name, value);
}

// ---- Component readers ----------------------------------------------------------------------

TComponentRead::TComponentRead(TComponent* component, const TXmlNode& node)
    : component_(component), node_(node) {}

// Switching nodes drops the cached attributes, so the next Attributes call reads the new node.
void TComponentRead::SetComponentNode(const TXmlNode& node) {
    node_ = node;
    attributes_.clear();
    attributesRead_ = false;
}

// Reads the node's attributes once and serves later calls from the cache; a null node gives an
// empty list.
const std::vector<std::pair<std::string, std::string>>& TComponentRead::Attributes() {
    if (!attributesRead_) {
        attributes_ = node_ ? node_.Attributes() : decltype(attributes_){};
        attributesRead_ = true;
    }
    return attributes_;
}

// Does nothing without a component.
void TComponentRead::LoadProperty(const TLangAttribute& attribute) {
    if (!component_)
        return;
    try {
        LoadLanguageProperty(component_, attribute.Name, attribute.Value);
    } catch (const std::exception&) {
        // A value the property rejects leaves it as it was; the other attributes go on.
    }
}

// OnLoadProperty, when set, replaces the default load entirely.
void TComponentRead::Apply(const TLangAttribute& attribute) {
    if (OnLoadProperty)
        OnLoadProperty(attribute);
    else
        LoadProperty(attribute);
}

// A string selects the first attribute whose name matches exactly, case included, and an integer
// selects by position. Any other variant, a missing name or a position out of range does nothing.
void TComponentRead::ReadAttribute(const Variant& indexOrName) {
    const auto& attributes = Attributes();
    if (VarIsStr(indexOrName)) {
        const std::string name = indexOrName.AsString();
        for (const auto& [attrName, value] : attributes) {
            if (attrName == name) {
                Apply({attrName, value});
                return;
            }
        }
        return;
    }
    const TVarType type = VarType(indexOrName.Deref());
    // Only integral kinds count as positions; a double such as 1.0 is ignored rather than rounded.
    const bool integral = type == varInteger || type == varSmallint || type == varShortInt ||
                          type == varByte || type == varWord || type == varLongWord ||
                          type == varInt64;
    if (!integral)
        return;
    const std::int64_t index = indexOrName.AsInt64();
    if (index < 0 || index >= static_cast<std::int64_t>(attributes.size()))
        return;
    const auto& [name, value] = attributes[static_cast<std::size_t>(index)];
    Apply({name, value});
}

// Reads by position from 0 to count - 1, so attributes apply in the order the node lists them.
void TComponentRead::ReadAll() {
    const int count = static_cast<int>(Attributes().size());
    for (int i = 0; i < count; ++i)
        ReadAttribute(Variant(i));
}

// Keeps the combo's selected index across the read: it is taken before the attributes apply and
// set back after them, whatever they did to the items.
void TCustomComboBoxRead::ReadAll() {
    auto* combo = dynamic_cast<TCustomComboBox*>(GetComponent());
    const int itemIndex = combo ? combo->ItemIndex() : -1;
    TComponentRead::ReadAll();
    if (combo)
        combo->SetItemIndex(itemIndex);
}

// Same as the combo reader, but through the ItemIndex property by name, since this class is known
// only by name.
void TwwDBCustomComboBoxRead::ReadAll() {
    TComponent* combo = GetComponent();
    const std::int64_t itemIndex = GetOrdPropByName(combo, "ItemIndex");
    TComponentRead::ReadAll();
    SetOrdPropByName(combo, "ItemIndex", itemIndex);
}

// The name check runs first, so a component inheriting from kDBComboBoxClass gets that reader even
// if it is also a TCustomComboBox. A null component falls through to the plain reader.
ILangReadPtr TReaderFactory::CreateReader(TComponent* component, const TXmlNode& node) {
    if (component && component->InheritsFrom(kDBComboBoxClass))
        return std::make_shared<TwwDBCustomComboBoxRead>(component, node);
    if (dynamic_cast<TCustomComboBox*>(component))
        return std::make_shared<TCustomComboBoxRead>(component, node);
    return std::make_shared<TComponentRead>(component, node);
}

// ---- The reader -----------------------------------------------------------------------------

TLangReader::TLangReader(TXmlDocument document) : document_(std::move(document)) {
    // One pass over the document; each component then finds its element at once instead
    // of searching the whole document.
    if (TXmlNode root = document_.DocumentElement())
        IndexElements(root);
}

// Walks with an explicit stack, so deep documents do not deepen the call stack. try_emplace keeps
// the first element of each name in document order, so a later element with the same name is never
// found; the root is indexed too.
void TLangReader::IndexElements(const TXmlNode& node) {
    std::vector<TXmlNode> pending{node};
    while (!pending.empty()) {
        TXmlNode current = std::move(pending.back());
        pending.pop_back();
        elements_.try_emplace(current.Name(), current);
        std::vector<TXmlNode> children = current.ChildNodes();
        // Pushed in reverse so the first child is visited next: document order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (it->IsElement())
                pending.push_back(std::move(*it));
        }
    }
}

// A missing name gives a null node, which callers test before use.
TXmlNode TLangReader::FindElement(const std::string& name) const {
    auto it = elements_.find(name);
    return it == elements_.end() ? TXmlNode() : it->second;
}

// Replaces the whole set; a null list just clears it.
void TLangReader::SetExcludeControls(const TStrings* names) {
    excluded_.clear();
    if (!names)
        return;
    for (int i = 0; i < names->Count(); ++i)
        excluded_.insert(LowerTrimmed(names->Get(i)));
}

bool TLangReader::IsExcluded(std::string_view name) const {
    return excluded_.contains(LowerTrimmed(name));
}

void TLangReader::DoAfterLoadComponent(TComponent* component, const TXmlNode& node) {
    if (AfterLoadComponent)
        AfterLoadComponent(component, node);
}

void TLangReader::DoBeforeLoadComponent(TComponent* component, const TXmlNode& node) {
    if (BeforeLoadComponent)
        BeforeLoadComponent(component, node);
}

// The hooks frame the reader, which lives only for this call.
void TLangReader::Apply(TComponent* component, const TXmlNode& node) {
    DoBeforeLoadComponent(component, node);
    TReaderFactory::CreateReader(component, node)->ReadAll();
    DoAfterLoadComponent(component, node);
}

void TLangReader::ReadComponent(TComponent* component) {
    if (!component)
        return;
    // Holds the reader alive while hooks run, in case one drops the last shared reference. When
    // the reader is not owned by a shared_ptr this stays null and nothing is held.
    const std::shared_ptr<TLangReader> keepAlive = weak_from_this().lock();
    // Forms and data modules first take the root element's attributes, then those of the element
    // bearing their own name.
    const bool isWindow = dynamic_cast<TCustomForm*>(component) != nullptr ||
                          component->InheritsFrom(kDataModuleClass);
    if (isWindow) {
        if (TXmlNode root = document_.DocumentElement())
            Apply(component, root);
    }
    const std::string& name = component->Name();
    // Unnamed or excluded components skip their own element, but their owned components are still
    // visited.
    if (!name.empty() && !IsExcluded(name)) {
        if (TXmlNode element = FindElement(name))
            Apply(component, element);
    }
    // Recurses through ownership, not parentage, depth-first in each owner's list order.
    for (int i = 0; i < component->ComponentCount(); ++i)
        ReadComponent(component->Components(i));
}
