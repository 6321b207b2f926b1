// Parses arbitrary text with the engine's tagged-text tree and with RapidXML (default flags) and
// stops at the first text on which they differ in what they accept, the error they give or the
// tree they build.
#include "Foundation/Serialization/TaggedTextTreeBesideRapidXml.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A record as the writer makes it, and the constructs it never writes but content may hold.
    QOR::Fuzz::WriteSeedsIfAsked({
        QOR::Fuzz::BytesOf("<Record><Name><![CDATA[door ]]]]><![CDATA[>]]></><X>1.5</>"
                           "<Points count=\"3\">0;0;1;0;0;1;</><elements count=\"1\"><e>7</></></>"),
        QOR::Fuzz::BytesOf("\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a ANY>]><!-- c -->"
                           "<a b=\"&lt;&#65;\" c='&#x10FFFF;'>x&amp;<b/><![CDATA[y]]>&#0;z<?pi?></a>"),
        QOR::Fuzz::BytesOf("<a><b></a></b>"),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto comparison = QOR::Testing::CompareWithRapidXml(text);
    if (!comparison.difference.empty()) {
        std::fprintf(stderr, "differs from RapidXML: %s\n", comparison.difference.c_str());
        std::abort();
    }
    return 0;
}
