/*
 * Checks that Service::writtenSize predicts exactly the bytes the framework's XML writer produces
 * for a value tree. The helper serialises the tree in memory the same way a file is written, and
 * the test compares both counts over trees built to stress escaping, multi-byte text, attribute
 * wrapping and nesting.
 */
#include <gtest/gtest.h>

#include "presets/WrittenSize.h"

namespace
{
/** The bytes the framework writes for the tree into a file, without the header and last line end. */
juce::int64 writtenByTheFramework (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.createXml()->writeTo (out, juce::XmlElement::TextFormat().withoutHeader());
    // The two bytes removed are the line end the writer appends after the closing tag.
    return (juce::int64) out.getDataSize() - 2;
}

TEST (WrittenSize, IsWhatTheFrameworksWriterWrites)
{
    const auto text = [] (const char* utf8) { return juce::String::fromUTF8 (utf8); };

    // Forty attributes, every third a number and the rest runs of 'v' of growing length, make the
    // line long enough for the writer to wrap its attributes.
    juce::ValueTree wide ("OVL");
    for (int i = 0; i < 40; ++i)
        wide.setProperty ("property" + juce::String (i), i % 3 == 0 ? juce::var (0.1 * i) : juce::var (juce::String::repeatedString ("v", i)), nullptr);

    juce::ValueTree nested ("OVL", { { "presetName", "Hall" } });
    nested.appendChild (juce::ValueTree ("PARAM", { { "id", "2" }, { "value", 127.5 } }), nullptr);
    nested.appendChild (juce::ValueTree ("PARAM", { { "id", "3" } }, { juce::ValueTree ("MANUAL_OVERRIDE", { { "MANUAL_OVERRIDE", true } }) }), nullptr);
    // The second PARAM's MANUAL_OVERRIDE child gets its own child, so the tree reaches three
    // levels below the root.
    nested.getChild (1).getChild (0).appendChild (juce::ValueTree ("deeper"), nullptr);
    // A copy of the wide element goes under the first PARAM, so wrapped attributes are also
    // measured at an indented depth.
    nested.getChild (0).appendChild (wide.createCopy(), nullptr);

    const struct
    {
        const char* what;
        juce::ValueTree tree;
    } cases[] = {
        { "an empty element", juce::ValueTree ("OVL") },
        { "markup signs, line ends and control characters",
          juce::ValueTree ("OVL", { { "a", "<b c=\"d\" & 'e'>\r\n\t\x01\x1f" }, { "plain", " .,;:-()_+=?!$#@[]/|*%~{}\\" } }) },
        { "characters outside ASCII of every length",
          juce::ValueTree ("OVL", { { "a", text ("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9b") + juce::String::charToString (0x1fffff) } }) },
        { "names outside ASCII", juce::ValueTree (text ("Caf\xc3\xa9"), { { text ("\xc3\xa9t\xc3\xa9"), "1" } }) },
        { "attributes wrapped onto lines indented past the element's name", wide },
        { "a long name with wrapped attributes",
          juce::ValueTree (juce::String::repeatedString ("N", 300), { { "first", juce::String::repeatedString ("x", 70) }, { "second", "y" }, { "third", "z" } }) },
        { "children at several depths", nested },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Service::writtenSize (c.tree), writtenByTheFramework (c.tree)) << c.what;
}
} // namespace
