/*
 * Builds a `TreeComparison` by running the engine's parser first and RapidXML second. It stops at
 * the first disagreement: whether the text was accepted, the error text, or a mismatch in the node
 * tree. The tree check is a depth-first walk over pairs of matching nodes. For each pair it
 * compares the kind, the name, the value, the attributes in order, and the list of children.
 * `Quoted` formats both sides of each reported difference.
 */
#pragma once

// Parses one text with the engine's tree and with RapidXML (default flags), each over its own
// copy, and describes the first difference in what they accept, the error they give, or the tree
// they build. Shared by the differential test and the fuzz target.

#include "Foundation/Serialization/TaggedTextTree.h"

#include <rapidxml.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QOR::Testing {

// `deepest` comes from `DeepestNesting()` even when the engine refused the text, so callers can
// see how far nesting reached.
struct TreeComparison {
    std::string difference; // empty when both agree
    bool parsed = false; // whether the engine's tree took the text
    std::string error; // the engine's error, when it refused the text
    size_t deepest = 0;
};

// Wraps text in backticks and writes each NUL as a backslash and zero, so embedded NULs stay
// visible; "a", NUL, "b" becomes `a\0b`.
inline std::string Quoted(std::string_view text)
{
    std::string out = "`";
    for (char c : text) {
        if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out + "`";
}

inline TreeComparison CompareWithRapidXml(std::string_view text)
{
    TreeComparison result;
    // Each parser gets its own NUL-terminated copy because RapidXML parses in place and writes
    // into its buffer; a shared buffer would let one parse change what the other sees.
    std::vector<char> ours(text.begin(), text.end());
    ours.push_back('\0');
    TaggedTextTree tree;
    result.parsed = tree.Parse(ours.data(), text.size());
    result.deepest = tree.DeepestNesting();
    if (!result.parsed)
        result.error = tree.Error();
    // Deeper texts are refused before RapidXML's recursion could be asked to go there.
    if (!result.parsed && result.error == "elements nested too deeply")
        return result;

    std::vector<char> theirs(text.begin(), text.end());
    theirs.push_back('\0');
    auto document = std::make_unique<rapidxml::xml_document<char>>();
    std::string theirError;
    bool theyParsed = true;
    try {
        // Flags 0 are RapidXML's defaults; it signals refusal only by throwing `parse_error`.
        document->parse<0>(theirs.data());
    } catch (const rapidxml::parse_error& error) {
        theyParsed = false;
        theirError = error.what();
    }
    if (theyParsed != result.parsed) {
        result.difference = result.parsed ? "RapidXML refused it: " + theirError
                                          : "only RapidXML took it; ours said " + result.error;
        return result;
    }
    // When both refuse, only the message text is compared, so the engine's error must match
    // RapidXML's `what()` exactly.
    if (!theyParsed) {
        if (theirError != result.error)
            result.difference = "error " + Quoted(result.error) + ", RapidXML's " + Quoted(theirError);
        return result;
    }

    using TheirNode = rapidxml::xml_node<char>;
    using OurNode = TaggedTextTree::Node;
    // An explicit stack replaces recursion, so deep but accepted texts do not deepen the call
    // stack. Visiting order does not matter because every mismatch returns at once.
    std::vector<std::pair<const TheirNode*, OurNode>> pending = { { document.get(), tree.Document() } };
    auto differ = [&](const std::string& what, std::string_view a, std::string_view b) {
        result.difference = what + " " + Quoted(a) + ", RapidXML's " + Quoted(b);
    };
    while (!pending.empty()) {
        auto [their, our] = pending.back();
        pending.pop_back();
        const char* kind = "";
        switch (their->type()) {
        case rapidxml::node_document:
            kind = our.GetKind() == TaggedTextTree::Kind::Document ? "" : "document";
            break;
        case rapidxml::node_element:
            kind = our.GetKind() == TaggedTextTree::Kind::Element ? "" : "element";
            break;
        case rapidxml::node_data:
            kind = our.GetKind() == TaggedTextTree::Kind::Data ? "" : "data";
            break;
        case rapidxml::node_cdata:
            kind = our.GetKind() == TaggedTextTree::Kind::CData ? "" : "cdata";
            break;
        // RapidXML node types the engine has no kind for are always reported as a difference.
        default:
            kind = "other";
            break;
        }
        if (*kind) {
            result.difference = std::string("a node of another kind where RapidXML has ") + kind;
            return result;
        }
        const std::string_view theirName(their->name(), their->name_size());
        if (theirName != std::string_view(our.Name(), our.NameSize()))
            return differ("name", our.Name(), theirName), result;
        const std::string_view theirValue(their->value(), their->value_size());
        // The sized view and the NUL-terminated string are both compared, so a value whose
        // terminator sits elsewhere than its size is caught too.
        if (theirValue != our.ValueView() || std::string_view(their->value()) != our.Value())
            return differ("value of " + std::string(theirName), our.ValueView(), theirValue), result;

        size_t index = 0;
        // Attributes are matched by position; `index` ends at RapidXML's count, which lets the
        // check after the loop catch any extra attributes on the engine's side.
        for (auto* attribute = their->first_attribute(); attribute; attribute = attribute->next_attribute(), ++index) {
            const char* name = our.AttributeName(index);
            if (!name)
                return differ("no attribute", "", attribute->name()), result;
            if (std::string_view(name) != std::string_view(attribute->name(), attribute->name_size()))
                return differ("attribute", name, attribute->name()), result;
            const std::string_view value(attribute->value(), attribute->value_size());
            if (our.AttributeValue(index) != value)
                return differ("attribute value", our.AttributeValue(index), value), result;
            if (their->first_attribute(attribute->name()) == attribute &&
                std::string_view(our.Attribute(name) ? our.Attribute(name) : "<none>") != attribute->value())
                return differ("attribute lookup", name, attribute->value()), result;
        }
        if (our.AttributeName(index))
            return differ("extra attribute", our.AttributeName(index), ""), result;

        const TheirNode* theirChild = their->first_node();
        OurNode ourChild = our.FirstChild();
        // Children are paired in order until either list runs out, and each child's parent link
        // must point back to the node being checked.
        for (; theirChild && ourChild; theirChild = theirChild->next_sibling(), ourChild = ourChild.NextSibling()) {
            if (!(ourChild.Parent() == our))
                return differ("parent link of", ourChild.Name(), theirChild->name()), result;
            pending.push_back({ theirChild, ourChild });
        }
        if (theirChild || ourChild)
            return differ("child count under", our.Name(), theirName), result;
    }
    return result;
}

} // namespace QOR::Testing
