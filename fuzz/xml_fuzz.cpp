// XML texts as the notification dialogs read them: the first line is a path to select,
// the rest the document.
#include "FuzzInput.h"
#include "XmlHelpers.h"

#include <vector>

namespace {
constexpr int kMaxDepth = 64;
constexpr int kMaxNodes = 2000;

void Walk(const TXmlNode& node, int depth, int& budget) {
    if (!node || depth > kMaxDepth || --budget < 0)
        return;
    (void)node.Name();
    for (const auto& [name, value] : node.Attributes())
        (void)GetAttr(node, name);
    (void)node.ParentNode();
    for (const TXmlNode& child : node.ChildNodes())
        Walk(child, depth + 1, budget);
}

void Select(const TXmlNode& context, std::string_view path) {
    try {
        for (const TXmlNode& node : context.SelectNodes(path))
            (void)node.Name();
        (void)ChildNode(context, path, false);
    } catch (const EXmlError&) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::AsText(data, size);
    std::string_view path = fuzz::TakePart(rest);
    for (bool prepared : {false, true}) {
        TXmlDocument doc = prepared ? ParseXmlText(rest) : LoadXmlText(rest);
        int budget = kMaxNodes;
        Walk(doc.AsNode(), 0, budget);
        (void)doc.Xml();
        TXmlNode root = doc.DocumentElement();
        if (!root)
            continue;
        (void)root.Text();
        Select(doc.AsNode(), path);
        Select(root, "//*[@*]");
        try {
            // A child made from the path's text, as the dialogs add missing settings.
            TXmlNode made = ChildNode(root, path, true);
            SetAttr(made, path, std::string(rest.substr(0, 64)));
            (void)made.Xml();
        } catch (const EXmlError&) {
        }
    }
    return 0;
}
