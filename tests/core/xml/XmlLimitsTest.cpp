/*
 * Pins down which XML texts XmlLimitProblem accepts and the reasons it gives for refusing others.
 * An empty result means accepted, and other results are the reason as text. One table runs small
 * hand-written documents against a depth limit of 3, mostly markup in which a '<' or '>' must not
 * be miscounted. The remaining tests use generated nesting and padding to probe the built-in
 * limits at their exact edges and at an extreme depth.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/xml/XmlLimits.h"

namespace launcher {
namespace {

// Each level costs 7 bytes, 3 to open and 4 to close, so with the default inner text Nested(2) is
// "<e><e>x</e></e>", 15 bytes long.
std::string Nested(int depth, const std::string& inner = "x") {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    text += inner;
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
}

TEST(XmlLimitsTest, DepthIsCountedOnlyForElements) {
    struct Case {
        const char* name;
        std::string text;
        // True expects an empty problem; a self-closing element below the third level still counts
        // as accepted.
        bool accepted;
    };
    // Limit 3 throughout: the root and two levels below it pass, a fourth does not.
    const Case cases[] = {
        {"exactly at the limit", Nested(3), true},
        {"one over the limit", Nested(4), false},
        {"siblings do not add up", "<a><b><c/><c/><c></c><c>t</c></b><b/></a>", true},
        {"self-closing tags open nothing", "<a><b><c/><c /><c x='1'/></b></a>", true},
        {"self-closing at the fourth level is still an element", "<a><b><c><d/></c></b></a>", true},
        {"fourth level opened", "<a><b><c><d></d></c></b></a>", false},
        {"'<' and '>' in a comment", "<a><b><!-- <c><d><e> --></b></a>", true},
        {"a comment does not hide what follows", "<a><b><!-- > --><c><d>x</d></c></b></a>", false},
        {"CDATA holding tags", "<a><b><c><![CDATA[<d><e><f>]]></c></b></a>", true},
        {"CDATA with a lone '>'", "<a><b><![CDATA[ > ]> ]]><c><d/></c></b></a>", true},
        {"attribute values holding tags", "<a k=\"<b><c><d>\"><b q='>'><c r=\"/>\">x</c></b></a>", true},
        {"'/>' inside a quoted value does not close the tag", "<a><b><c v='/>'><d>x</d></c></b></a>", false},
        {"processing instructions", "<?xml version=\"1.0\"?><a><?pi <b><c><d> ?><b><c/></b></a>", true},
        {"doctype with an internal subset",
         "<!DOCTYPE a [<!ELEMENT a (b)><!ENTITY e \"<b><c><d>\"><!-- ]> --> ]><a><b><c/></b></a>", true},
        {"'>' in text", "<a>1 > 0<b>x > y</b></a>", true},
        {"closing tags beyond the opened ones", "</x></x></x><a><b><c>x</c></b></a>", true},
        {"unterminated comment ends the scan", "<a><!-- <b><c><d><e>", true},
        // The parser ends markup where it sees fit, not where quotes or
        // comments would end it; anything the scan took for part of it would
        // nest uncounted.
        {"a doctype ends at its first '>', quoted or not", "<!DOCTYPE a '><a><b><c><d>x</d></c></b></a>", false},
        {"a doctype's brackets ignore comments", "<!DOCTYPE a [<!-- ]><a><b><c><d>x</d></c></b></a><!-- -->", false},
        {"other '<!' markup ends at its first '>'", "<!x \"><a><b><c><d>x</d></c></b></a>", false},
        {"a quote in an element name opens no value", "<a\"><b><c><d>x</d></c></b></a\">", false},
        {"'=' and a quote in an element name open no value", "<a=\"><b><c><d>x</d></c></b></a=\">", false},
        {"a quote in a closing tag opens no value", "<r></r\"><a><b><c><d>x</d></c></b></a>", false},
        {"a tag the parser fails on ends the scan", "<a><b><c x=1><d><e>", true},
        {"empty text", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The byte limit of 1000 is far above the longest row, so only the depth limit of 3 can
        // cause a refusal.
        std::string problem = XmlLimitProblem(c.text, 1000, 3);
        EXPECT_EQ(problem.empty(), c.accepted) << problem;
    }
}

TEST(XmlLimitsTest, BuiltInLimitsNameTheReason) {
    // Leaving out both limits exercises the defaults; the expected message also fixes the depth
    // limit at 64.
    EXPECT_EQ(XmlLimitProblem(Nested(kMaxXmlDepth)), "");
    EXPECT_EQ(XmlLimitProblem(Nested(kMaxXmlDepth + 1)), "elements nested more than 64 deep");

    // The 7 bytes taken off are the tags, "<a>" with 3 and "</a>" with 4, so the text lands
    // exactly on the limit and one added space exceeds it.
    std::string exactlyFull = "<a>" + std::string(kMaxXmlFileBytes - 7, 'x') + "</a>";
    ASSERT_EQ(exactlyFull.size(), kMaxXmlFileBytes);
    EXPECT_EQ(XmlLimitProblem(exactlyFull), "");
    EXPECT_EQ(XmlLimitProblem(exactlyFull + " "), "4194305 bytes, more than the 4194304 allowed");
}

TEST(XmlLimitsTest, HugeNestingIsScannedWithoutRecursion) {
    // 300000 levels make 2100001 bytes, under the 4194304 allowed, so the refusal has to come from
    // the depth and not the size.
    EXPECT_EQ(XmlLimitProblem(Nested(300000), kMaxXmlFileBytes, kMaxXmlDepth), "elements nested more than 64 deep");
}

}  // namespace
}  // namespace launcher
