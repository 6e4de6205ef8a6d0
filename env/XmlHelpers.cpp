/*
 * Wraps libxml2 for the program's XML documents. TXmlDocument owns a shared XmlTree that holds the
 * parsed libxml2 document, and every non-empty TXmlNode handed out holds the same tree through a
 * shared_ptr, so its raw node pointer stays valid. LoadXml and Load swap the tree's document for a
 * new one, keeping the old one while other handles could still point into it. Nodes are read and
 * edited in place, selected with XPath through EvaluatePath, and written back as UTF-8 text.
 * PrepareXmlText adds a declaration, an encoding and an entity declaration to raw text before
 * ParseXmlText loads it.
 */
#include "XmlHelpers.h"

#include "TextUtil.h"

#include <climits>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <mutex>

namespace {

// Initialises the libxml2 parser once per process, whichever thread gets here first; the tree
// constructor and both load methods call it before using libxml2.
void EnsureLibxmlReady() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

} // namespace

// The tree of a document. Trees replaced by a reload stay until the last handle is gone,
// because node handles may still point into them.
struct XmlTree {
    // The current document. It is not null after construction, because a failed load puts an empty
    // document in its place.
    xmlDocPtr doc = nullptr;
    // Documents replaced while other handles shared this tree. They are freed only in the
    // destructor, together with the tree's last owner.
    std::vector<xmlDocPtr> retired;
    // Why the last Load or LoadXml failed; empty after a successful one.
    std::string parseError;

    XmlTree() {
        EnsureLibxmlReady();
        doc = NewEmptyDoc();
    }
    // Runs when the last shared_ptr owner goes away, so no node handle can still point into any of
    // these documents.
    ~XmlTree() {
        xmlFreeDoc(doc);
        for (xmlDocPtr old : retired) {
            xmlFreeDoc(old);
        }
    }
    // A copy would free the same documents a second time.
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    // Gives a document with no children, which DumpDocument writes as empty text. A failed
    // allocation is reported as std::bad_alloc, as in the other helpers here.
    static xmlDocPtr NewEmptyDoc() {
        xmlDocPtr fresh = xmlNewDoc(BAD_CAST "1.0");
        if (fresh == nullptr) {
            throw std::bad_alloc();
        }
        MarkUtf8(fresh);
        return fresh;
    }

    // Texts in memory are UTF-8. A document that says so is written with its characters as
    // they are; without an encoding libxml2 writes attribute values as character references.
    static void MarkUtf8(xmlDocPtr doc) {
        // An encoding already set on the document is left as it is.
        if (doc->encoding == nullptr) {
            doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
        }
    }
};

namespace {

// Never validate, never fetch anything, keep errors out of stderr (ParseError tells them),
// drop whitespace-only text between elements as the automation parser does.
constexpr int ParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;

// Put in front of text that has no declaration, by PrepareXmlText. LoadXml parses with
// XML_PARSE_IGNORE_ENC, so the encoding named here does not change how the in-memory text is read.
constexpr std::string_view XmlDeclaration = R"(<?xml version="1.0" encoding="GB2312"?>)";
// Declares the entity stdd with the replacement text &amp;stdd;, so a reference &stdd; in the
// document parses into the literal characters "&stdd;" instead of failing as undefined.
constexpr std::string_view EntityDeclaration = R"(<!DOCTYPE SC[<!ENTITY stdd "&amp;stdd;">]>)";
// Inserted just before the ?> of an existing declaration that names no encoding.
constexpr std::string_view EncodingAttribute = R"( encoding="GB2312")";
constexpr std::size_t PrepareHeadLength = 100; // characters looked at for the declaration

// Views a std::string as libxml2 text without copying. The pointer is valid until text changes or
// is destroyed, which for a temporary is the end of the full expression.
const xmlChar* Xc(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// Copies a string allocated by libxml2 and then frees it, so callers pass only strings they own.
// Null gives empty text.
std::string TakeXmlString(xmlChar* text) {
    if (text == nullptr) {
        return {};
    }
    std::string result(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return result;
}

// Builds prefix:name, or the bare name when there is no prefix. For example, name "id" with prefix
// "x" gives "x:id".
std::string QualifiedName(const xmlChar* name, const xmlNs* ns) {
    std::string result;
    if (ns != nullptr && ns->prefix != nullptr) {
        result = reinterpret_cast<const char*>(ns->prefix);
        result += ':';
    }
    if (name != nullptr) {
        result += reinterpret_cast<const char*>(name);
    }
    return result;
}

// Attributes are matched by their qualified name as written, so "x:id" finds only the attribute
// with prefix x. Null nodes and non-elements have no attributes, and the first match in attribute
// order wins.
xmlAttrPtr FindAttribute(xmlNodePtr element, std::string_view name) {
    if (element == nullptr || element->type != XML_ELEMENT_NODE) {
        return nullptr;
    }
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr;
         attribute = attribute->next) {
        if (QualifiedName(attribute->name, attribute->ns) == name) {
            return attribute;
        }
    }
    return nullptr;
}

// Drops every trailing CR and LF, because libxml2 messages end with a newline.
std::string WithoutTrailingNewline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string ErrorText(const xmlError* error, std::string_view fallback) {
    if (error == nullptr || error->message == nullptr) {
        return std::string(fallback);
    }
    std::string text = WithoutTrailingNewline(error->message);
    if (error->line > 0) {
        text += " (line " + std::to_string(error->line) + ")";
    }
    return text;
}

// libxml2 takes C strings, so a NUL inside a string_view would cut the text short without notice.
// Callers refuse such input instead.
bool HasEmbeddedNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// Refuses empty text, embedded NULs and anything libxml2 does not accept as an XML name. The
// argument what names the kind of name in the message.
void RequireValidName(std::string_view name, const char* what) {
    const std::string copy(name);
    if (name.empty() || HasEmbeddedNul(name) || xmlValidateName(Xc(copy), 0) != 0) {
        throw EXmlError(std::string(what) + " \"" + copy + "\" is not a valid XML name");
    }
}

// Installed as the XPath context's error handler so that evaluation errors are not printed.
// EvaluatePath reads them from the context afterwards.
void IgnoreStructuredError(void*, xmlErrorPtr) {}

// The node as UTF-8 text: characters stay as they are instead of becoming references.
std::string DumpNode(xmlNodePtr node) {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) {
        throw std::bad_alloc();
    }
    // XML_SAVE_NO_DECL writes a single node without an XML declaration.
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
    if (save == nullptr) {
        xmlBufferFree(buffer);
        throw std::bad_alloc();
    }
    xmlSaveTree(save, node);
    // Closing flushes the save context into buffer, so the content is read only after this call.
    xmlSaveClose(save);
    std::string result(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                       static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return result;
}

// Writes the whole document, with its declaration, in UTF-8. A document with no children at all
// gives empty text rather than a bare declaration.
std::string DumpDocument(xmlDocPtr doc) {
    if (doc->children == nullptr) {
        return {};
    }
    xmlChar* buffer = nullptr;
    int size = 0;
    // If the dump fails, buffer stays null and the failure is reported as an allocation failure.
    xmlDocDumpMemoryEnc(doc, &buffer, &size, "UTF-8");
    if (buffer == nullptr) {
        throw std::bad_alloc();
    }
    std::string result(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    xmlFree(buffer);
    return result;
}

// Deleters that free the libxml2 objects on every path, including the exceptions thrown in
// EvaluatePath and the load methods.
struct XPathContextDeleter {
    void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectDeleter {
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};
struct ParserContextDeleter {
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};

// The nodes path selects with node as context, in document order.
std::vector<xmlNodePtr> EvaluatePath(xmlNodePtr node, std::string_view path) {
    const std::string expression(path);
    // An empty path, or one with a NUL, is refused before libxml2 sees it.
    if (path.empty() || HasEmbeddedNul(path)) {
        throw EXmlError("Invalid XML path \"" + expression + "\"");
    }
    // The context belongs to the node's own document, so the path runs against the tree that node
    // lives in.
    std::unique_ptr<xmlXPathContext, XPathContextDeleter> context(xmlXPathNewContext(node->doc));
    if (!context) {
        throw std::bad_alloc();
    }
    // A relative path such as "item" starts from node, while an absolute path such as "/root/item"
    // still starts at the document root.
    context->node = node;
    context->error = IgnoreStructuredError; // the reason is read from lastError below
    std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(
        xmlXPathEvalExpression(Xc(expression), context.get()));
    if (!result) {
        throw EXmlError("Invalid XML path \"" + expression +
                        "\": " + ErrorText(&context->lastError, "cannot be evaluated"));
    }
    // Expressions that return numbers, strings or booleans, such as "count(item)", are refused
    // because callers need nodes.
    if (result->type != XPATH_NODESET) {
        throw EXmlError("The XML path \"" + expression + "\" does not select nodes");
    }
    std::vector<xmlNodePtr> nodes;
    // A result with no node set at all gives no nodes, the same as an empty set.
    if (result->nodesetval == nullptr) {
        return nodes;
    }
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
        xmlNodePtr found = result->nodesetval->nodeTab[i];
        // Namespace nodes are copies owned by the result, not part of the tree.
        if (found != nullptr && found->type != XML_NAMESPACE_DECL) {
            nodes.push_back(found);
        }
    }
    return nodes;
}

// The first maxCharacters characters of text (UTF-8 sequences count once).
std::string_view LeadingCharacters(std::string_view text, std::size_t maxCharacters) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx) as the start of a
        // character. For "aé b" with maxCharacters 2, "a" and the lead byte of "é" are characters
        // 1 and 2, the continuation byte is skipped, and the blank would be the third, so "aé" is
        // returned. Shorter text comes back whole.
        if (!continuation && characters++ == maxCharacters) {
            return text.substr(0, i);
        }
    }
    return text;
}

std::string RemoveAll(std::string text, std::string_view what) {
    // Removes the non-overlapping occurrences one by one from left to right, continuing the search
    // at the point of each erase.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.erase(at, what.size());
    }
    return text;
}

// True when the prolog (declaration, processing instructions, comments and blanks before
// the root element) holds a document type declaration. Looking only at the first hundred
// characters would add a second one to a text whose prolog is longer, which never parses.
bool PrologHasDocumentType(std::string_view text) {
    // Walks the prolog one item at a time. It skips blanks, returns true at a document type
    // declaration, steps past a <?...?> or <!--...--> to its end, and stops with false at anything
    // else, such as the root element's <. For "<?xml version='1.0'?>\n<!-- c --><!DOCTYPE r><r/>"
    // it passes the declaration and the comment, then finds the doctype.
    std::size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos) {
            return false;
        }
        const std::string_view rest = text.substr(at);
        // Compared in lower case, so <!doctype is found as well as <!DOCTYPE.
        if (AsciiLowerCase(rest.substr(0, 9)) == "<!doctype") {
            return true;
        }
        std::string_view closing;
        if (rest.starts_with("<?")) {
            closing = "?>";
        } else if (rest.starts_with("<!--")) {
            closing = "-->";
        } else {
            return false;
        }
        // The search starts after the opening <? or <!. An item that is never closed ends the walk
        // with false.
        const auto end = text.find(closing, at + 2);
        if (end == std::string_view::npos) {
            return false;
        }
        at = end + closing.size();
    }
}

} // namespace

// ---- TXmlNode -------------------------------------------------------------------------------

TXmlNode::TXmlNode(std::shared_ptr<XmlTree> tree, _xmlNode* node)
    : tree_(node != nullptr ? std::move(tree) : nullptr), node_(node) {}

bool TXmlNode::IsElement() const {
    return node_ != nullptr && node_->type == XML_ELEMENT_NODE;
}

// Names follow the DOM convention: elements and attributes by qualified name, and text, CDATA,
// comment, document and fragment nodes by a fixed #name. Any other node, such as a processing
// instruction, gets its libxml2 name.
std::string TXmlNode::Name() const {
    if (node_ == nullptr) {
        return {};
    }
    switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        return QualifiedName(node_->name, node_->ns);
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return "#document";
    case XML_DOCUMENT_FRAG_NODE:
        return "#document-fragment";
    default:
        return node_->name != nullptr ? reinterpret_cast<const char*>(node_->name) : "";
    }
}

// xmlNodeGetContent gives the joined text of all descendant text nodes for an element, or the
// value for an attribute. An empty handle gives empty text.
std::string TXmlNode::Text() const {
    if (node_ == nullptr) {
        return {};
    }
    return TakeXmlString(xmlNodeGetContent(node_));
}

std::string TXmlNode::Xml() const {
    if (node_ == nullptr) {
        return {};
    }
    // The document node is written with its declaration; any other node is written without one.
    if (node_->type == XML_DOCUMENT_NODE) {
        return DumpDocument(node_->doc);
    }
    return DumpNode(node_);
}

// The returned document shares this node's tree, so a load through it affects every handle on that
// tree and retires the old document instead of freeing it.
TXmlDocument TXmlNode::OwnerDocument() const {
    if (node_ == nullptr) {
        throw EXmlError("The XML node is missing");
    }
    return TXmlDocument(tree_);
}

TXmlNode TXmlNode::ParentNode() const {
    if (node_ == nullptr) {
        return {};
    }
    // The root element's parent is the document node, whose handle then stands for the whole
    // document. The document node's own parent gives an empty handle.
    return TXmlNode(tree_, node_->parent);
}

std::vector<TXmlNode> TXmlNode::ChildNodes() const {
    std::vector<TXmlNode> children;
    // An attribute's value nodes are replaced when it is set again; they are not handed out.
    if (node_ == nullptr || node_->type == XML_ATTRIBUTE_NODE) {
        return children;
    }
    for (xmlNodePtr child = node_->children; child != nullptr; child = child->next) {
        children.push_back(TXmlNode(tree_, child));
    }
    return children;
}

TXmlNode TXmlNode::SelectSingleNode(std::string_view path) const {
    if (node_ == nullptr) {
        throw EXmlError("The XML node is missing");
    }
    const std::vector<xmlNodePtr> nodes = EvaluatePath(node_, path);
    // Returns the first selected node in document order, or an empty handle when the path selects
    // nothing. An invalid path throws instead of returning empty.
    return nodes.empty() ? TXmlNode() : TXmlNode(tree_, nodes.front());
}

std::vector<TXmlNode> TXmlNode::SelectNodes(std::string_view path) const {
    if (node_ == nullptr) {
        throw EXmlError("The XML node is missing");
    }
    std::vector<TXmlNode> result;
    for (xmlNodePtr found : EvaluatePath(node_, path)) {
        result.push_back(TXmlNode(tree_, found));
    }
    return result;
}

bool TXmlNode::HasAttribute(std::string_view name) const {
    return FindAttribute(node_, name) != nullptr;
}

// A missing attribute and an empty one both give empty text; HasAttribute tells the two apart.
std::string TXmlNode::GetAttribute(std::string_view name) const {
    xmlAttrPtr attribute = FindAttribute(node_, name);
    if (attribute == nullptr) {
        return {};
    }
    return TakeXmlString(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute)));
}

void TXmlNode::SetAttribute(std::string_view name, std::string_view value) const {
    // Only elements carry attributes. The name must be a valid XML name, and the value valid UTF-8
    // without NULs. Both are checked before the tree is touched, so a rejected call leaves it
    // unchanged.
    if (!IsElement()) {
        throw EXmlError("Attribute \"" + std::string(name) + "\" can only be set on an element");
    }
    RequireValidName(name, "Attribute name");
    const std::string text(value);
    if (HasEmbeddedNul(value) || xmlCheckUTF8(Xc(text)) == 0) {
        throw EXmlError("The value of attribute \"" + std::string(name) + "\" is not valid text");
    }
    // Sets the value of an existing attribute with this name, or adds a new one. A null result is
    // treated as an allocation failure.
    if (xmlSetProp(node_, Xc(std::string(name)), Xc(text)) == nullptr) {
        throw std::bad_alloc();
    }
}

// Returns pairs of qualified name and value, in the element's attribute order. Non-elements give
// an empty list.
std::vector<std::pair<std::string, std::string>> TXmlNode::Attributes() const {
    std::vector<std::pair<std::string, std::string>> result;
    if (!IsElement()) {
        return result;
    }
    for (xmlAttrPtr attribute = node_->properties; attribute != nullptr;
         attribute = attribute->next) {
        result.emplace_back(
            QualifiedName(attribute->name, attribute->ns),
            TakeXmlString(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute))));
    }
    return result;
}

TXmlNode TXmlNode::AppendElement(std::string_view name) const {
    if (node_ == nullptr) {
        throw EXmlError("The XML node is missing");
    }
    // An element may go under an element, or under the document node only while that node has no
    // root element, since a document has at most one.
    const bool underDocument = node_->type == XML_DOCUMENT_NODE;
    if (!underDocument && node_->type != XML_ELEMENT_NODE) {
        throw EXmlError("Element \"" + std::string(name) + "\" can only be added to an element");
    }
    if (underDocument && xmlDocGetRootElement(node_->doc) != nullptr) {
        throw EXmlError("The XML document already has a root element");
    }
    RequireValidName(name, "Element name");
    // Created with no namespace and no content, then appended as the last child of node.
    xmlNodePtr element = xmlNewDocNode(node_->doc, nullptr, Xc(std::string(name)), nullptr);
    if (element == nullptr) {
        throw std::bad_alloc();
    }
    xmlAddChild(node_, element);
    return TXmlNode(tree_, element);
}

// ---- TXmlDocument ---------------------------------------------------------------------------

TXmlDocument::TXmlDocument() : tree_(std::make_shared<XmlTree>()) {}

TXmlDocument::TXmlDocument(std::shared_ptr<XmlTree> tree) : tree_(std::move(tree)) {}

namespace {

// Gives tree its new document; the old one goes away at once when no node can refer to it.
void ReplaceTree(XmlTree& tree, xmlDocPtr fresh, bool onlyHandle) {
    // onlyHandle is true when the calling TXmlDocument holds the only reference. Every non-empty
    // node handle and every shared document holds another, so with a use_count of 1 nothing can
    // point into the old document and it is freed at once. Empty node handles hold no tree and do
    // not count.
    if (onlyHandle) {
        xmlFreeDoc(tree.doc);
    } else {
        tree.retired.push_back(tree.doc);
    }
    tree.doc = fresh;
}

} // namespace

// Parses text as UTF-8, ignoring the encoding named in its declaration, records any error, and
// replaces the tree's document in both cases. After a failure the document is empty, so
// DocumentElement gives an empty handle and Xml gives empty text. Returns whether parsing
// succeeded.
bool TXmlDocument::LoadXml(std::string_view text) {
    EnsureLibxmlReady();
    std::unique_ptr<xmlParserCtxt, ParserContextDeleter> parser(xmlNewParserCtxt());
    if (!parser) {
        throw std::bad_alloc();
    }
    xmlDocPtr parsed = nullptr;
    // Text longer than INT_MAX cannot be passed to libxml2, so it is treated as a parse failure
    // without being read.
    if (text.size() <= static_cast<std::size_t>(INT_MAX)) {
        parsed = xmlCtxtReadMemory(parser.get(), text.data(), static_cast<int>(text.size()),
                                   nullptr, nullptr, ParseOptions | XML_PARSE_IGNORE_ENC);
    }
    if (parsed != nullptr) {
        XmlTree::MarkUtf8(parsed);
    }
    // Set before the document is replaced. The text comes from the parser's last error, or from
    // the fallback when the parser recorded none.
    tree_->parseError =
        parsed != nullptr ? "" : ErrorText(xmlCtxtGetLastError(parser.get()), "Invalid XML text");
    ReplaceTree(*tree_, parsed != nullptr ? parsed : XmlTree::NewEmptyDoc(),
                tree_.use_count() == 1);
    return parsed != nullptr;
}

// Works like LoadXml, except that libxml2 reads the file itself and its declared encoding is not
// ignored. A missing or unreadable file ends as a failed parse with an empty document.
bool TXmlDocument::Load(const std::string& fileName) {
    EnsureLibxmlReady();
    std::unique_ptr<xmlParserCtxt, ParserContextDeleter> parser(xmlNewParserCtxt());
    if (!parser) {
        throw std::bad_alloc();
    }
    xmlDocPtr parsed = xmlCtxtReadFile(parser.get(), fileName.c_str(), nullptr, ParseOptions);
    if (parsed != nullptr) {
        XmlTree::MarkUtf8(parsed);
    }
    tree_->parseError = parsed != nullptr ? ""
                                          : ErrorText(xmlCtxtGetLastError(parser.get()),
                                                      "Cannot read \"" + fileName + "\"");
    ReplaceTree(*tree_, parsed != nullptr ? parsed : XmlTree::NewEmptyDoc(),
                tree_.use_count() == 1);
    return parsed != nullptr;
}

// Refers into the shared tree, so the next load through any document on this tree changes it.
const std::string& TXmlDocument::ParseError() const {
    return tree_->parseError;
}

// A handle on the document node itself, used to append the root element or to select with absolute
// paths.
TXmlNode TXmlDocument::AsNode() const {
    return TXmlNode(tree_, reinterpret_cast<xmlNodePtr>(tree_->doc));
}

// Gives an empty handle when the document has no root element, for example after a failed load.
TXmlNode TXmlDocument::DocumentElement() const {
    return TXmlNode(tree_, xmlDocGetRootElement(tree_->doc));
}

std::string TXmlDocument::Xml() const {
    return DumpDocument(tree_->doc);
}

// ---- Helpers --------------------------------------------------------------------------------

TXmlDocument NewXmlDocument() {
    return TXmlDocument();
}

// Parse failures are not thrown. The returned document is empty and ParseError gives the reason.
TXmlDocument LoadXmlText(std::string_view text) {
    TXmlDocument document;
    document.LoadXml(text);
    return document;
}

// nameOrPath is first evaluated as an XPath path from node. Only when it selects nothing and
// create is set is it used as the name of a new child element, so creation works only for a plain
// element name. For example, "a/b" with create throws as an invalid element name when nothing is
// found.
TXmlNode ChildNode(const TXmlNode& node, std::string_view nameOrPath, bool create) {
    TXmlNode found = node.SelectSingleNode(nameOrPath);
    if (found || !create) {
        return found;
    }
    return node.AppendElement(nameOrPath);
}

std::string GetAttr(const TXmlNode& element, std::string_view name) {
    return element.GetAttribute(name);
}

void SetAttr(const TXmlNode& element, std::string_view name, std::string_view value) {
    element.SetAttribute(name, value);
}

// Makes raw text ready for LoadXml. It adds the GB2312 declaration when none starts the text, adds
// the stdd entity declaration when the prolog has no document type, and adds an encoding attribute
// to an existing declaration that has none. For "<r/>" the result is the declaration, then the
// entity declaration, then "<r/>".
std::string PrepareXmlText(std::string_view text) {
    // Only the first hundred characters, lowercased and with CRLF pairs removed, are checked for a
    // declaration and an encoding.
    const std::string head =
        RemoveAll(AsciiLowerCase(LeadingCharacters(text, PrepareHeadLength)), "\r\n");
    const bool declared = head.starts_with("<?xml");
    const bool encoded = head.find("encoding=") != std::string::npos;
    const bool typed = PrologHasDocumentType(text);

    if (!declared) {
        std::string result(XmlDeclaration);
        if (!typed) {
            result += EntityDeclaration;
        }
        result += text;
        return result;
    }
    std::string result(text);
    const auto declarationEnd = result.find("?>");
    if (declarationEnd == std::string::npos) {
        return result; // an unterminated declaration: nothing sensible to insert
    }
    // The entity declaration goes in after ?> before the encoding goes in before it, so
    // declarationEnd still marks the ?> for the second insert. For <?xml version="1.0"?><r/> this
    // gives the declaration with encoding="GB2312" added, then <!DOCTYPE SC[...]>, then <r/>.
    if (!typed) {
        result.insert(declarationEnd + 2, EntityDeclaration);
    }
    if (!encoded) {
        result.insert(declarationEnd, EncodingAttribute);
    }
    return result;
}

// Failures show only through ParseError on the returned document.
TXmlDocument ParseXmlText(std::string_view text) {
    return LoadXmlText(PrepareXmlText(text));
}
