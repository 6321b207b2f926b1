#include "Foundation/Serialization/TaggedTextTree.h"
#include "Foundation/Serialization/TaggedTextTreeBesideRapidXml.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using QOR::TaggedTextTree;
using QOR::Testing::CompareWithRapidXml;
using namespace std::string_literals;

std::string Repeated(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Texts the content has always been read with RapidXML's default flags: every one must give the
// same acceptance, error text and tree.
const std::vector<std::string>& TrickyTexts()
{
    static const std::vector<std::string> texts = {
        // Plain records, the way the writer makes them.
        "<R><Name><![CDATA[door]]></><X>1.5</><Points count=\"3\">0;0;1;0;0;1;</></>",
        "<R/>",
        "<R></R>",
        "  \r\n\t<R> </R> \n",
        // Byte-order marks: skipped only at the very start.
        "\xEF\xBB\xBF<R>x</R>",
        " \xEF\xBB\xBF<R/>",
        "\xEF\xBB<R/>",
        "\xEF\xBB\xBF\xEF\xBB\xBF<R/>",
        // Closing names are not compared; "</>" closes the innermost element.
        "<a><b></a></b>",
        "<a><b>x</>y</>",
        "<a></ a>",
        "<a></a   >",
        "<a></a b>",
        "<a></a/>",
        // Texts, white space and element values.
        "<a> x </a>",
        "<a>x<b/>y<c/>z</a>",
        "<a><b/> x</a>",
        "<a>\n  <b>1</b>\n  <c>2</c>\n</a>",
        "<a><![CDATA[c]]>d</a>",
        "<a><![CDATA[c]]><![CDATA[]]]]><![CDATA[>]]></a>",
        "<a><![CDATA[]]></a>",
        "<a><![CDATA[<b>&amp;</b>]]></a>",
        "<a>&#0;x<b/>y</a>",
        "<a>&#0;<b/>&#0;<c/>z</a>",
        "<a>&#x0;&#0;<b/>q</a>",
        "<a>  &#0;</a>",
        // Entities: the five names, numeric references in both bases, UTF-8 of every length.
        "<a>&lt;&gt;&amp;&quot;&apos;</a>",
        "<a>&#65;&#x42;&#x63;&#X44;</a>",
        "<a>&#x7F;&#x80;&#x7FF;&#x800;&#xFFFF;&#x10000;&#x10FFFF;</a>",
        "<a>&#x110000;</a>",
        "<a>&#1114112;</a>",
        "<a>&#18446744073709551681;</a>",          // wraps to 65 in 64 bits
        "<a>&#x1000000000000000041;</a>",
        "<a>&#1a;&#xAbC;</a>",
        "<a>&#;&#x;</a>",
        "<a>&#65</a>",
        "<a>&#x41 ;</a>",
        "<a>&#</a>",
        "<a>&#x</a>",
        "<a>&amp</a>",
        "<a>&am;p &ampx; &Amp; &lt &gt &quot &apos &nbsp; & &&amp;</a>",
        "<a>x&</a>",
        "<a>&&#38;#38;</a>",
        "<a b=\"&lt;&#34;&apos;\" c='&quot;&#39;&gt;'/>",
        "<a b=\"&#x110000;\"/>",
        "<a b=\"&#65\"/>",
        "<a b='&amp' c=\"&\"/>",
        // Attributes: both quotes, blanks around '=', no blank between them, odd names.
        "<a b=\"1\" c='2'/>",
        "<a b = \"1\"\tc\n=\n'2' />",
        "<a b=\"1\"c=\"2\">x</a>",
        "<a b=\"'\" c='\"'/>",
        "<a b=\"<>\" c='</a>'/>",
        "<a b=\"\"/>",
        "<a b=\"x\" b=\"y\"/>",
        "<a xml:lang=\"en\" data-x=\"1\" _y=\"2\" \xC3\xA9=\"3\"/>",
        "<a b\"c=\"1\"/>",
        "<a b=1/>",
        "<a b=\"1/>",
        "<a b='1\"/>",
        "<a b/>",
        "<a b =/>",
        "<a =\"1\"/>",
        "<a !b=\"1\"/>",
        "<a b=\"1\"!/>",
        "<a b=\"x\"",
        "<a b",
        // Element names: quotes, '=' and '<' are name characters; '/', '>', '?' and blanks end one.
        "<a\"b'c=d/>",
        "<a<b>x</>",
        "<\xC3\xA9t\xC3\xA9/>",
        "<a?/>",
        "< a/>",
        "<>",
        "<a/ >",
        "<a/",
        "<a",
        "<",
        "<a>",
        "<a><b>",
        "<a>x",
        "<a>x<",
        "<a></",
        "<a></a",
        // Top level: blanks, several roots, CDATA, text, stray closers.
        "<a/><b/>",
        "<![CDATA[top]]><a/>",
        "<a/>text",
        "text<a/>",
        "</a>",
        "",
        "   ",
        "<a/>]]>",
        // Comments, declarations, instructions, document types and other "<!" in odd places.
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>",
        "<?XmL\tversion='1.0'?><a/>",
        "<?xml?><a/>",
        "<?pi stuff?><a><?pi in?>x<?pi?></a>",
        "<?>",
        "<?" "?><a/>",
        "<?xml ",
        "<!-- c --><a><!-- in -->x<!-- --><b/></a><!---->",
        "<a>x<!-- c -->y</a>",
        "<!-- - -- --->",
        "<!--->",
        "<!-->-->",
        "<!-- <a> -->",
        "<!--",
        "<!-x><a/>",
        "<!><a/>",
        "<!ELEMENT a ANY><a/>",
        "<!DOCTYPE a><a/>",
        "<!DOCTYPE a [ <!ELEMENT a ANY> [nested] ]><a/>",
        "<!DOCTYPE a [ '>' ]><a/>",
        "<!DOCTYPE\ta\n[]><a/>",
        "<!DOCTYPEa><a/>",
        "<!DOCTYPE a [",
        "<!DOCTYPE a",
        "<!DOCTYPE ",
        "<![CDATA[",
        "<a><![CDATA[x]]",
        "<a><![CDATA x]]></a>",
        "<a><![cdata[x]]></a>",
        "<!",
        "<!-",
        // NULs inside: the text ends at the first one.
        "<a/>\0<b"s,
        "<a>\0</a>"s,
        "<a b=\"\0\"/>"s,
        "<a><![CDATA[\0]]></a>"s,
        "<a><!--\0--></a>"s,
        "\0"s,
    };
    return texts;
}

TEST(TaggedTextTree, ReadsEveryTextAsRapidXmlDoes)
{
    std::set<std::string> errors;
    for (const std::string& text : TrickyTexts()) {
        const auto comparison = CompareWithRapidXml(text);
        EXPECT_EQ(comparison.difference, "") << QOR::Testing::Quoted(text);
        if (!comparison.parsed)
            errors.insert(comparison.error);
    }
    // The table reaches every refusal the grammar has.
    const std::set<std::string> expected = { "expected <", "expected >", "expected =", "expected ' or \"",
        "expected ;", "expected element name", "invalid numeric character entity", "unexpected end of data" };
    EXPECT_EQ(errors, expected);
}

TEST(TaggedTextTree, TranslatesEntitiesInPlace)
{
    struct Case {
        std::string text;
        std::string value; // the root's text
        std::string attribute; // its "b" attribute
    } cases[] = {
        { "<a b='&lt;&amp;&gt;'>&quot;&apos;</a>", "\"'", "<&>" },
        { "<a b='&#xE9;&#233;'>&#x20AC;&#x1F600;</a>", "\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xC3\xA9" },
        { "<a b='&nbsp; &'>&am;&x</a>", "&am;&x", "&nbsp; &" },
        { "<a b=''>x&#0;y</a>", "x\0y"s, "" },
    };
    for (Case& c : cases) {
        TaggedTextTree tree;
        ASSERT_TRUE(tree.Parse(c.text.data(), c.text.size())) << c.text << ": " << tree.Error();
        EXPECT_EQ(tree.Root().ValueView(), c.value) << c.text;
        EXPECT_STREQ(tree.Root().Attribute("b"), c.attribute.c_str()) << c.text;
        EXPECT_EQ(tree.Root().Attribute("c"), nullptr);
    }
}

TEST(TaggedTextTree, NestingIsBoundedWhileParsing)
{
    struct Case {
        std::string text;
        bool parsed;
        size_t deepest;
    } cases[] = {
        { Repeated("<a>", 1024) + Repeated("</>", 1024), true, 1024 },
        { Repeated("<a>", 1024) + "<b/>" + Repeated("</>", 1024), true, 1024 },
        { Repeated("<a>", 1025) + Repeated("</>", 1025), false, 1025 },
        // Far deeper than a recursive parser's stack survives: refused at the first level too many.
        { Repeated("<a>", 200000), false, 1025 },
        { Repeated("<a b='1'>x", 200000), false, 1025 },
        // A syntax error before the bound is reached is reported as such.
        { Repeated("<a>", 10) + "<b c>" + Repeated("<a>", 200000), false, 10 },
        // Wide is not deep.
        { "<r>" + Repeated("<a></a>", 100000) + "</r>", true, 2 },
    };
    for (Case& c : cases) {
        TaggedTextTree tree;
        EXPECT_EQ(tree.Parse(c.text.data(), c.text.size()), c.parsed) << c.text.substr(0, 40);
        EXPECT_EQ(tree.DeepestNesting(), c.deepest) << c.text.substr(0, 40);
        if (!c.parsed && c.deepest > QOR::kMaxTagNesting) {
            EXPECT_STREQ(tree.Error(), "elements nested too deeply");
        }
        // An explicit bound is honoured too.
        std::string copy = Repeated("<a>", 5) + Repeated("</>", 5);
        EXPECT_FALSE(tree.Parse(copy.data(), copy.size(), 4));
        EXPECT_STREQ(tree.Error(), "elements nested too deeply");
    }
}

TEST(TaggedTextTree, NavigatesTheTree)
{
    std::string text = "<?xml version='1.0'?><!-- c --><Scene kind='hall' n=\"2\">"
                       "<Objects><elements count='2'><e><Name><![CDATA[door]]></></><e/></></>"
                       "<Name>hall</Name></Scene>";
    TaggedTextTree tree;
    ASSERT_TRUE(tree.Parse(text.data(), text.size())) << tree.Error();
    const TaggedTextTree::Node root = tree.Root();
    ASSERT_TRUE(root);
    EXPECT_STREQ(root.Name(), "Scene");
    EXPECT_EQ(root.Parent(), tree.Document());
    EXPECT_FALSE(tree.Document().Parent());
    EXPECT_STREQ(root.Attribute("kind"), "hall");
    EXPECT_STREQ(root.Attribute("n"), "2");
    EXPECT_STREQ(root.AttributeName(1), "n");
    EXPECT_EQ(root.AttributeName(2), nullptr);

    const auto elements = root.FirstChildNamed("Objects").FirstChildNamed("elements");
    ASSERT_TRUE(elements);
    const auto first = elements.FirstChildNamed("e");
    const auto second = first.NextSiblingNamed("e");
    ASSERT_TRUE(second);
    EXPECT_FALSE(second.NextSiblingNamed("e"));
    EXPECT_FALSE(second.FirstChild());
    EXPECT_STREQ(second.Value(), "");
    const auto name = first.FirstChildNamed("Name").FirstChild();
    EXPECT_EQ(name.GetKind(), TaggedTextTree::Kind::CData);
    EXPECT_STREQ(name.Value(), "door");
    EXPECT_EQ(name.Parent().Parent(), first);
    // An element's value is its first data child; CDATA does not count.
    EXPECT_STREQ(first.FirstChildNamed("Name").Value(), "");
    EXPECT_STREQ(root.FirstChildNamed("Name").Value(), "hall");
    // Lookups compare whole names, exactly.
    EXPECT_FALSE(root.FirstChildNamed("Nam"));
    EXPECT_FALSE(root.FirstChildNamed("name"));
    EXPECT_FALSE(root.FirstChildNamed("Names"));
}

TEST(TaggedTextTree, TreeOfAShortFieldedSceneTakesUnderTwoAndAHalfTimesItsText)
{
    std::string text = "<Scene><Objects><elements count=\"2000\">";
    for (int i = 0; i < 2000; ++i)
        text += "<e><Name><![CDATA[object" + std::to_string(i) +
            "]]></><X>1.5</><Y>2</><Visible>true</><Shape><Points count=\"3\">0;0;10;0;0;10;</>"
            "<Indices count=\"3\">0;1;2;</><Areas count=\"1\">50;</></></>";
    text += "</></></>";
    const size_t size = text.size();
    TaggedTextTree tree;
    ASSERT_TRUE(tree.Parse(text.data(), size)) << tree.Error();
    // Short fields make two nodes for every 20 bytes or so; a tree of pointers would take several
    // times the text.
    EXPECT_LT(tree.AllocatedBytes(), size * 5 / 2) << "text " << size;
    tree.Clear();
    EXPECT_LT(tree.AllocatedBytes(), 1024u);
}

} // namespace
