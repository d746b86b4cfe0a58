/*
 * Checks the program's readers of outside XML, UTF-8 bytes and JSON against the framework's own
 * readers. parseUntrustedXml and isTakenAs must agree in every case under every use. They accept
 * every tree the program writes and read what juce::parseXML reads, with hostState dropping text
 * between elements, but refuse the depth, attribute, name, entity and reference cases the
 * framework's reader cannot take. The UTF-8 check takes only bytes the framework writes back
 * unchanged, and textOfUntrustedBytes turns any bytes into such text. parseUntrustedJson caps
 * nesting outside strings, reads as juce::JSON::parse does, and drops unrequested members without
 * pooling their names.
 */
#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include "support/HostileText.h"
#include "support/JsonReadings.h"
#include "support/NamePool.h"
#include "untrusted/UntrustedText.h"
#include "untrusted/XmlReader.h"
#include "untrusted/XmlShape.h"

// The limits of the readers of outside text: what they refuse, and that what this program
// writes itself always passes. Each reader's own table (host state, presets, datagrams, the
// window's settings) shows the refusal where it matters.

namespace
{
using namespace HostileText;

// The five uses. The number-like names and the refusal cases below are tried under each one.
constexpr QAW::UntrustedXml everyUse[] = { QAW::UntrustedXml::hostState, QAW::UntrustedXml::presetFile, QAW::UntrustedXml::olderPreset,
                                           QAW::UntrustedXml::settingsFile, QAW::UntrustedXml::settingsValue };

TEST (UntrustedXml, TakesBackEveryTreeTheProgramWrites)
{
    // Property texts the writer has to escape, as a unit's name, a preset's name or a serial
    // could hold them.
    const juce::String awkward[] = { "plain", "a & b", "<tag/>", "quote \" and 'apostrophe'", "line\r\nbreak\ttab",
                                     "control \x01 \x1f", juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac \xf0\x9f\x8e\x9b"),
                                     "]]> --> <!-- <?x?>", "&amp; &#10;",
                                     juce::String::charToString (0xd800) + juce::String::charToString (0x1fffff) };

    // The tree is laid out like a saved state. The awkward texts sit as properties on the root,
    // and for each text there is a PARAM with an id, a value and a MANUAL_OVERRIDE child, plus a
    // DEVICE_IP whose serial holds the same text.
    juce::ValueTree tree ("OVL");
    juce::ValueTree list ("DEVICE_IP_LIST");
    tree.appendChild (list, nullptr);

    for (int i = 0; i < (int) std::size (awkward); ++i)
    {
        tree.setProperty ("p" + juce::String (i), awkward[i], nullptr);
        // With ten awkward texts, i runs from 0 to 9, so the values go from 0 to 0.09 and i % 2
        // alternates the override between true and false.
        juce::ValueTree param ("PARAM", { { "id", i }, { "value", 0.01 * i } });
        param.appendChild (juce::ValueTree ("MANUAL_OVERRIDE", { { "MANUAL_OVERRIDE", i % 2 == 0 } }), nullptr);
        tree.appendChild (param, nullptr);
        list.appendChild (juce::ValueTree ("DEVICE_IP", { { "DEVICE_IP", "192.0.2." + juce::String (i) }, { "SERIAL", awkward[i] } }), nullptr);
    }

    // Only the uses the program writes trees for are tried. Each is tried with the default
    // indented format and the single-line one, so the text between elements differs between the
    // two runs.
    for (const auto use : { QAW::UntrustedXml::hostState, QAW::UntrustedXml::presetFile })
    {
        for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
        {
            const auto xml = QAW::parseUntrustedXml (tree.createXml()->toString (format), use);
            ASSERT_NE (xml, nullptr);
            // Equivalence is judged on the ValueTree, so every property must come back with the
            // same text, including the surrogate and the character beyond the Unicode range.
            EXPECT_TRUE (juce::ValueTree::fromXml (*xml).isEquivalentTo (tree));
        }
    }
}

/** An element holding the given number of attributes. */
juce::String elementWithAttributes (int count)
{
    // Used with the attribute limit and with one more, so the element falls exactly on either side
    // of it.
    return "<a" + manyAttributes (count) + "/>";
}

/** A document of the given number of different names. */
juce::String documentWithNames (int count)
{
    // The tests call this with the name limit and with one more, so the two-name offset decides
    // which side of the limit each document falls on.
    return "<r>" + childrenOfOwnNames (count - 2) + "</r>";
}

// Removes text children at every depth. This gives the element tree a hostState read should
// produce from the same text.
void deleteTextElements (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        deleteTextElements (*child);
}

TEST (UntrustedXml, ReadsWhatTheFrameworksReaderReads)
{
    // The texts include a CR LF and a lone CR in text, upper-case and zero-padded references,
    // surrogate and out-of-range references, and a malformed tail that the framework still reads.
    const char* const texts[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- c -->\r\n<a x=\"1\" y='2'><b/>\r\n  <c z = \"3\"></c></a>",
        "<a>  text with a leading gap\r\nand a CR LF\rand a lone CR <b/>  \r\n  </a>",
        "<a>one<!-- a comment inside -->text<![CDATA[<raw> & ]]>after<![CDATA[]]></a>",
        "<a x=\"&lt;&GT;&amp;&QUOT;&apos;\" y=\"&#10;&#x9;&#xD;\r\n\t>\" z='\"'>&lt;b/&gt; &#x1F600; &#65;</a>",
        "<a x=\"&#x00000042;&#00000065;&#000000000065;\">&#x00000042;&#00000065;</a>",
        "<a x=\"&#xd800;&#x1fffff;\"/>",
        "<a b=\"\xe2\x82\xac\">\xf0\x9f\x8e\x9b</a>",
        "< a><b></c>text</d><!DOCTYPE ignored>",
        "<a>&#32;&#10;<b/>&#65;</a>",
    };

    for (const auto* utf8 : texts)
    {
        const auto text = juce::String::fromUTF8 (utf8);
        SCOPED_TRACE (text);
        // juce::parseXML's result is the reference. The ASSERT_NE only guards that each text here
        // is one it reads.
        const auto expected = juce::parseXML (text);
        ASSERT_NE (expected, nullptr);

        // olderPreset keeps the text between elements. Passing false also requires the attributes
        // to come back in the same order.
        const auto read = QAW::parseUntrustedXml (text, QAW::UntrustedXml::olderPreset);
        ASSERT_NE (read, nullptr);
        EXPECT_TRUE (read->isEquivalentTo (expected.get(), false)) << read->toString();

        // Without the texts between elements: the same elements.
        const auto withoutText = QAW::parseUntrustedXml (text, QAW::UntrustedXml::hostState);
        ASSERT_NE (withoutText, nullptr);
        deleteTextElements (*expected);

        EXPECT_TRUE (withoutText->isEquivalentTo (expected.get(), false)) << withoutText->toString();
    }
}

TEST (UntrustedXml, TakesNamesThatLookLikeLongNumbersInEveryUse)
{
    // The framework reads numbers out of none of these itself: the program reads them through
    // leadingNumber, and the settings check judges the few the framework reads as numbers.
    for (const auto* text : { "<a name=\"Take1e2023121415\"/>", "<a>Take1e2023121415</a>", "<a>Take1&#x65;2023121415</a>" })
    {
        SCOPED_TRACE (text);

        // Every use must take these texts: none refuses a text only because it looks like a long
        // number.
        for (const auto use : everyUse)
            EXPECT_NE (QAW::parseUntrustedXml (text, use), nullptr);
    }
}

TEST (UntrustedXml, RefusesWhatTheFrameworksReaderCannotTake)
{
    // maximumXmlDepth levels are taken and one more is refused. The self-closing case nests
    // atLimit - 1 elements, so its two b children sit at exactly atLimit.
    const auto atLimit = QAW::maximumXmlDepth;

    // The cases fix these boundaries. The reference 0x1fffff (2097151) is read elsewhere, while
    // 2097152 is refused. Eight hex digits or twelve decimal digits are taken, nine or thirteen
    // are refused. Whatever follows the document element, even a DOCTYPE with an entity, is not
    // judged.
    const struct
    {
        const char* what;
        juce::String text;
        bool taken;
    } cases[] = {
        { "nested to the limit", nestedElements (atLimit), true },
        { "nested one level deeper", nestedElements (atLimit + 1), false },
        { "nested without end", nestedElements (200000), false },
        { "self-closing children at the limit", repeated ("<a>", atLimit - 1) + "<b/><b/>" + repeated ("</a>", atLimit - 1), true },
        { "closing tags that name other elements", "<a><b></c></d>", true },
        { "comments, character data and character references",
          "<?xml version=\"1.0\"?>\r\n<!-- c --><a x=\"&#10;&#x1F600;&LT;\"><!-- <b> --><![CDATA[<b><b>]]>&amp;</a>", true },
        { "text after the document element", "<a/><!DOCTYPE b [<!ENTITY c \"d\">]>&c;", true },
        { "an entity loop", entityLoop ("a"), false },
        { "a defined entity", definedEntity ("a"), false },
        { "a document type without entities", "<!DOCTYPE a><a/>", false },
        { "an undefined entity that holds markup", "<a>" + undefinedEntityHolding ("<b/>") + "</a>", false },
        { "an undefined entity in an attribute", "<a x=\"&nbsp;\"/>", false },
        { "a reference to character 0", "<a x=\"&#0;\"/>", false },
        { "a reference beyond what a string holds", "<a x=\"&#2097152;\"/>", false },
        { "a reference beyond what a string holds, in hexadecimal", "<a x=\"&#x200000;\"/>", false },
        { "an unterminated reference", "<a x=\"&#65\"/>", false },
        { "references with leading zeros", "<a x=\"&#x00000042;&#000000000065;\">&#00000065;</a>", true },
        // The framework's reader stops after these and reads the rest as text.
        { "a hexadecimal reference of nine digits", "<a x=\"&#x000000042;\"/>", false },
        { "a decimal reference of thirteen digits", "<a x=\"&#0000000000065;\"/>", false },
        { "attributes to the limit", elementWithAttributes (QAW::maximumXmlAttributesPerElement), true },
        { "one attribute more", elementWithAttributes (QAW::maximumXmlAttributesPerElement + 1), false },
        { "names to the limit", documentWithNames (QAW::maximumXmlNames), true },
        { "one name more", documentWithNames (QAW::maximumXmlNames + 1), false },
        { "an attribute twice", "<a x=\"1\" y=\"2\" x=\"3\"/>", false },
        { "an attribute twice once encoded", "<a x=\"1\" base64:x=\"Mg==\"/>", false },
        { "an attribute of bytes of a negative size", "<a base64:x=\"-3.75\"/>", false },
        { "an attribute of bytes of a huge size", "<a base64:x=\"2000000000.AA\"/>", false },
        { "an attribute twice in a child", "<a><b x=\"1\"/><b x=\"1\" x=\"1\"/></a>", false },
        { "an instruction inside an element", "<a><?x?>text</a>", false },
        { "an instruction before the document element", "<?x?><a/>", false },
        { "text before the document element", "x<a/>", false },
        { "an element left open", "<a><b></b>", false },
        { "a comment left open", "<a><!-- </a>", false },
        { "an attribute without a value", "<a x/>", false },
        { "an attribute value without quotes", "<a x=1/>", false },
    };

    // isTakenAs and parseUntrustedXml are held to the same answer, so the quick check and the full
    // read agree on every case under every use.
    for (const auto& c : cases)
    {
        for (const auto use : everyUse)
        {
            EXPECT_EQ (QAW::isTakenAs (c.text, use), c.taken) << c.what << " as use " << (int) use;
            EXPECT_EQ (QAW::parseUntrustedXml (c.text, use) != nullptr, c.taken) << c.what << " as use " << (int) use;
        }
    }
}

TEST (UntrustedUtf8, TakesOnlyWhatTheFrameworkWritesBackUnchanged)
{
    // Overlong forms of a letter or of NUL, in two, three or four bytes, and a sequence cut short
    // are refused. An encoded surrogate half passes because the framework writes one that way.
    // Nothing after a NUL byte is examined.
    const struct
    {
        const char* what;
        std::string bytes;
        bool taken;
    } cases[] = {
        { "plain text", "<OVL/>", true },
        { "two, three and four bytes", "\xc3\xbc \xe2\x82\xac \xf0\x9f\x8e\x9b", true },
        { "half a surrogate pair, as the framework writes it", "\xed\xa0\x80", true },
        { "whatever follows a NUL byte", std::string ("a\0\xc1\xb2", 4), true },
        { "a letter in two bytes", "PAR\xc1\xb2", false },
        { "NUL in two bytes", "\xc0\x80", false },
        { "a letter in three bytes", "\xe0\x81\xb2", false },
        { "a letter in four bytes", "\xf0\x80\x81\xb2", false },
        { "a sequence cut short", "\xe2\x82", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QAW::isCanonicalUtf8 (c.bytes.data(), c.bytes.size()), c.taken) << c.what;
}

TEST (UntrustedBytes, BecomeTextThatIsWrittenBackUnchanged)
{
    // Accepted UTF-8 is kept as it is. Otherwise each byte becomes the character of the same
    // number, so 0xff is written back as two bytes. Reading stops at the first NUL.
    const struct
    {
        const char* what;
        std::string bytes;
        std::string text; // as UTF-8
    } cases[] = {
        { "ASCII as it is", "SNR: \"12\"", "SNR: \"12\"" },
        { "UTF-8 as UTF-8", "\xc3\xbc \xe2\x82\xac", "\xc3\xbc \xe2\x82\xac" },
        { "a letter spelt long, byte by byte", "a\xe0\x89\x95", "a\xc3\xa0\xc2\x89\xc2\x95" },
        { "a byte no UTF-8 holds, as itself", "\xff", "\xc3\xbf" },
        { "up to a NUL byte", std::string ("ab\0\xff", 4), "ab" },
        { "nothing", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = QAW::textOfUntrustedBytes (c.bytes.data(), c.bytes.size());
        const std::string written = text.toRawUTF8();
        EXPECT_EQ (written, c.text);
        // Whatever came in, the written form must pass isCanonicalUtf8, the same check that takes
        // bytes only when the framework writes them back unchanged.
        EXPECT_TRUE (QAW::isCanonicalUtf8 (written.data(), written.size()));
    }
}

TEST (UntrustedJson, RefusesNestingBeyondTheLimitOutsideStringsOnly)
{
    // maximumJsonDepth levels are taken and one more is refused, for arrays and objects alike.
    const auto atLimit = QAW::maximumJsonDepth;

    // Brackets inside double- or single-quoted strings, including after an escaped quote, do not
    // count toward the depth. A stray closing bracket first still leaves the deep text refused.
    const struct
    {
        const char* what;
        juce::String text;
        bool taken;
    } cases[] = {
        { "arrays to the limit", nestedArrays (atLimit), true },
        { "arrays one level deeper", nestedArrays (atLimit + 1), false },
        { "objects one level deeper", nestedObjects (atLimit + 1), false },
        { "arrays without end", nestedArrays (65000), false },
        { "brackets inside strings", "[\"" + repeated ("[", 1000) + "\", '" + repeated ("{", 1000) + "']", true },
        { "an escaped quote inside a string", "[\"\\\"" + repeated ("[", 1000) + "\"]", true },
        { "a closing bracket first", "]" + nestedArrays (atLimit + 1), false },
    };

    // A void result is the refusal.
    for (const auto& c : cases)
        EXPECT_EQ (! QAW::parseUntrustedJson (c.text, {}).isVoid(), c.taken) << c.what;
}

TEST (UntrustedJson, ReadsWhatTheFrameworksReaderReads)
{
    // The names the reader is asked for. The last one is a non-ASCII name, matched by the member
    // in the fifth text.
    const juce::Array<juce::Identifier> names { "knobs", "comp", "a", "b", juce::String::fromUTF8 ("\xc3\xa9") };

    // The last ones the framework's reader refuses too.
    const char* const texts[] = {
        R"({"knobs": [[1, 2.5, -3, - 4, 1e3, true, false, null, "t\"x\u00e9\n", 'one']], "comp": 2147483648})",
        " [ 1 , [ ] , { } , -2147483648, 2147483647, 007, 0.5e-3, 1E+2, 1.e1 ] and then anything",
        R"({"a": {"b": [1, {"a": 2}]}, "b": 0, "a": 3,})",
        R"({"\u006bnobs": [[5]], "comp": "\/\a\b\f\r\t\q\'"})",
        "{\"\xc3\xa9\": \"\xc3\xbc\"}",
        // Texts that read like numbers with long exponents: only a number's own is refused.
        R"({"knobs": [[1]], "a": "take1e2023121415", "1.5E+1234567890": ['9e12345678901'], "b": 1.5e-000000000000003})",
        "  ",
        R"({"a" 1})", "{a: 1}", "[1 2]", R"({"a": tru})", R"(["abc)", R"({"a": "\u00G0"})", R"({"a": "\u0000"})",
        "12", R"({"a": 1x})", R"({"a": 1.5x})", "[1,,2]", R"({"a": 1)",
    };

    for (const auto* utf8 : texts)
    {
        const auto text = juce::String::fromUTF8 (utf8);
        SCOPED_TRACE (text);
        // readAlike compares the result with juce::JSON::parse over the asked-for names, so
        // refusals and readings must both match. The texts include a duplicate key, a trailing
        // comma, single quotes and trailing text.
        const auto read = QAW::parseUntrustedJson (text, names);
        EXPECT_TRUE (JsonReadings::readAlike (read, juce::JSON::parse (text), names)) << juce::JSON::toString (read, true);
    }
}

TEST (UntrustedJson, LeavesOutWithoutNamingThemTheMembersItIsNotAskedFor)
{
    // The pool is emptied first, so that countHeld sees only names this read created.
    NamePool::cleanUpNow();
    const auto read = QAW::parseUntrustedJson (R"({"knobs": [[1, {"qx1": 2, "comp": 3}]], "qx2": {"qx3": [4]}, "comp": 5})",
                                               { "knobs", "comp" });

    // An asked-for member is kept at any depth, such as comp inside the array. qx1 and qx2, with
    // everything inside them, are dropped.
    EXPECT_EQ (juce::JSON::toString (read, true), R"({"knobs": [[1, {"comp": 3}]], "comp": 5})");
    // None of the dropped names is held in the pool, so reading them created no identifiers.
    EXPECT_EQ (NamePool::countHeld ({ "qx1", "qx2", "qx3" }), 0);
}

TEST (UntrustedJson, RefusesWhatTheFrameworksReaderCannotTake)
{
    const struct
    {
        const char* what;
        const char* text;
    } cases[] = {
        // It takes the code of the character after the sign for a digit, or reads past the end.
        { "a sign before a letter", R"({"comp": -x})" },
        { "a sign at the end", "[-" },
        { "an integer beyond 64 bits", "[1234567890123456789]" },
        { "an exponent beyond an int", "[1e1234567890]" },
        // It asserts, then fails.
        { "an empty member name", R"({"": 1})" },
    };

    // Each case must come back void. comp is asked for so that the first case's member is read.
    for (const auto& c : cases)
        EXPECT_TRUE (QAW::parseUntrustedJson (c.text, { "comp" }).isVoid()) << c.what;
}
} // namespace
