/*
 * Checks setAsideUnreadablePropertiesFile, which judges a settings file before the framework reads
 * it and answers absent, readable or setAside. A readable file is left byte for byte. A file the
 * framework could not read safely, under the plugin window's rules or the standalone program's, is
 * renamed beside it with an unreadable suffix and keeps its bytes. The second test writes files
 * with juce::PropertiesFile itself and requires each to be judged readable and to read back the
 * stored value. That way the check refuses nothing the framework wrote from the programs' own
 * values.
 */
#include <gtest/gtest.h>

#include "support/HostileFiles.h"
#include "support/HostileText.h"
#include "support/ScopedEnvironment.h"
#include "untrusted/UntrustedPropertiesFile.h"

#include <sys/stat.h>
#include <unistd.h>

using TestSupport::TemporaryFolder;

using HostileFiles::bytesOf;
using HostileFiles::pathOf;
using QAW::FrameworkSettings;

/** A file of one value made of count pieces. */
std::string valueOf (const char* piece, int count)
{
    // For example, valueOf ("&amp;", 2) gives a VALUE named a whose val attribute holds the piece
    // twice. The tests use 8192 and 8193 pieces to land on either side of the check's limit.
    return "<PROPERTIES><VALUE name=\"a\" val=\"" + HostileText::repeated (juce::String::fromUTF8 (piece), count).toStdString()
         + "\"/></PROPERTIES>";
}

TEST (UntrustedPropertiesFiles, WhatTheFrameworkCannotReadIsMovedAsideAndKept)
{
    // The limit here is 64 KiB, so the first unreadable case goes past it with the sound text
    // followed by limit spaces.
    constexpr int limit = 64 * 1024;
    TemporaryFolder temp;
    const auto file = temp.get().getChildFile ("OVL.settings");
    const std::string sound = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"scaleFactor\" val=\"0.5\"/>\n"
                       "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\"/>\n  </VALUE>\n</PROPERTIES>\n";
    juce::String manyValues = "<PROPERTIES>";

    // Builds 65 VALUE elements. The closing tag is added where the case is made, and the check
    // refuses that file as too many values.
    for (int i = 0; i < 65; ++i)
        manyValues << "<VALUE name=\"v" << i << "\" val=\"1\"/>";

    // With no file at the path yet, the answer is absent.
    EXPECT_EQ (QAW::setAsideUnreadablePropertiesFile (file, FrameworkSettings::pluginWindow, limit), QAW::PropertiesFileCheck::absent);

    ASSERT_TRUE (file.replaceWithData (sound.data(), sound.size()));
    EXPECT_EQ (QAW::setAsideUnreadablePropertiesFile (file, FrameworkSettings::pluginWindow, limit), QAW::PropertiesFileCheck::readable);
    // A readable file is left untouched: its bytes are compared whole, not just parsed again.
    EXPECT_EQ (bytesOf (pathOf (file)), sound);

    // As many references in one value as the framework's reader still reads at once, as read or
    // as its writer will write them back.
    for (const auto* piece : { "&amp;", "\xc3\xa9" })
    {
        // 8192 pieces is still taken, both for the reference and for the two-byte piece. The
        // 8193-piece cases further down are set aside.
        const auto quick = valueOf (piece, 8192);
        ASSERT_TRUE (file.replaceWithData (quick.data(), quick.size()));
        EXPECT_EQ (QAW::setAsideUnreadablePropertiesFile (file, FrameworkSettings::pluginWindow, limit), QAW::PropertiesFileCheck::readable) << piece;
    }

    const struct
    {
        const char* what;
        std::string bytes;
        // Cases default to the plugin window's rules. Those built on the standalone program's
        // audioSetup and filterState keys switch to its rules.
        FrameworkSettings settings = FrameworkSettings::pluginWindow;
    } unreadable[] = {
        { "larger than the limit", sound + std::string (limit, ' ') },
        { "another root", "<OTHER/>" },
        { "the binary layout", std::string ("PROP\0\0\0\1", 8) },
        { "too many values", (manyValues + "</PROPERTIES>").toStdString() },
        { "a value with more than its name and text", "<PROPERTIES><VALUE name=\"a\" val=\"1\" x=\"2\"/></PROPERTIES>" },
        { "a value that is XML the framework cannot read again",
          "<PROPERTIES><VALUE name=\"a\" val=\"&lt;a&gt;&lt;?x?&gt;t&lt;/a&gt;\"/></PROPERTIES>" },
        { "not UTF-8", "<PROPERTIES><VALUE name=\"\xc1\xb2\" val=\"1\"/></PROPERTIES>" },
        { "a value the framework would read in the square of its references", valueOf ("&amp;", 8193) },
        { "a value the framework would write back as so many references", valueOf ("\xc3\xa9", 8193) },
        { "a value whose text the framework would write back as so many references",
          "<PROPERTIES><VALUE name=\"a\">" + std::string (8193, '\n') + "x</VALUE></PROPERTIES>" },
        { "a value kept as XML with an element after a text",
          "<PROPERTIES><VALUE name=\"a\"><A>t<B><C/></B></A></VALUE></PROPERTIES>" },
        { "a value that reads as XML with an element after a text",
          "<PROPERTIES><VALUE name=\"a\" val=\"&lt;A&gt;&lt;![CDATA[]]&gt;&lt;B x=&quot;1&quot;&gt;&lt;C/&gt;&lt;/B&gt;&lt;/A&gt;\"/></PROPERTIES>" },
        // Where the framework reads a number itself, its reader overflows on a long exponent.
        { "a scale the window reads as a number", "<PROPERTIES><VALUE name=\"scaleFactor\" val=\"1e1234567890\"/></PROPERTIES>" },
        { "a sample rate the standalone program's audio set-up reads as a number",
          "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP audioDeviceRate=\"4.8e1234567890\"/></VALUE></PROPERTIES>",
          FrameworkSettings::standaloneProgram },
        // The framework reads a channel list one digit at a time, shifting all it read before.
        { "more channels than the framework reads in time",
          "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP audioDeviceOutChans=\"" + std::string (8193, '1')
              + "\"/></VALUE></PROPERTIES>",
          FrameworkSettings::standaloneProgram },
        // The framework makes room for as many bytes as a saved state's text says it holds, before
        // it reads them: a negative size ends the program at every start.
        { "a saved state of a negative size", "<PROPERTIES><VALUE name=\"filterState\" val=\"-3.\"/></PROPERTIES>",
          FrameworkSettings::standaloneProgram },
        { "a saved state of a size beyond an int", "<PROPERTIES><VALUE name=\"filterState\" val=\"4294967293.AAAA\"/></PROPERTIES>",
          FrameworkSettings::standaloneProgram },
        { "a saved state larger than its text", "<PROPERTIES><VALUE name=\"filterState\" val=\"2000000000.AAAA\"/></PROPERTIES>",
          FrameworkSettings::standaloneProgram },
    };

    for (const auto& c : unreadable)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        // Every case is set aside under the same name, so the earlier case's copy is removed
        // first. Without this, the set-aside would take another name and the byte comparison would
        // read the previous case's bytes.
        temp.get().getChildFile ("OVL.settings.unreadable").deleteFile();

        // Three things are checked together: the answer, the original name freed so the framework
        // starts without it, and a set-aside file holding exactly the bytes that were there.
        EXPECT_EQ (QAW::setAsideUnreadablePropertiesFile (file, c.settings, limit), QAW::PropertiesFileCheck::setAside);
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (bytesOf (pathOf (temp.get().getChildFile ("OVL.settings.unreadable"))), c.bytes);
    }

    // Nothing set aside earlier is replaced; nor is anything else than a file left in place.
    ASSERT_EQ (::mkfifo (pathOf (file).c_str(), 0600), 0);
    // The last loop case's copy still holds the .unreadable name, so the pipe goes to
    // .unreadable-2 instead of replacing that copy.
    EXPECT_EQ (QAW::setAsideUnreadablePropertiesFile (file, FrameworkSettings::pluginWindow, limit), QAW::PropertiesFileCheck::setAside);
    // lstat looks at the entry itself, so the test sees that a FIFO was moved and is still a FIFO.
    struct stat info {};
    ASSERT_EQ (::lstat (pathOf (temp.get().getChildFile ("OVL.settings.unreadable-2")).c_str(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_FALSE (file.exists());

    ASSERT_EQ (::symlink ("nowhere", pathOf (file).c_str()), 0);
    // A link that leads nowhere is answered absent, whereas the pipe was set aside.
    EXPECT_EQ (QAW::setAsideUnreadablePropertiesFile (file, FrameworkSettings::pluginWindow, limit), QAW::PropertiesFileCheck::absent)
        << "a link that leads nowhere is no file to the framework either";
}

TEST (UntrustedPropertiesFiles, WhatTheFrameworkWroteIsKeptWhereItReadsNoNumber)
{
    // Written by the framework's own writer, from values the programs store there: a value is a
    // number only where the framework reads it as one (the standalone program's saved paths go
    // through its own save, in the hosting tests).
    juce::XmlElement audioSetup ("DEVICESETUP");
    // The device name holds digits after an e and markup characters. It must pass, because the
    // framework does not read a device name as a number.
    audioSetup.setAttribute ("audioOutputDeviceName", "Take1e2023121415 <out>");
    audioSetup.setAttribute ("audioDeviceRate", 48000.0);
    juce::BigInteger channels;
    // Sets bits 0 to 8191, so toString (2) gives 8192 ones per channel list, one fewer than the
    // 8193 in the refused channel case.
    channels.setRange (0, 8192, true);
    audioSetup.setAttribute ("audioDeviceInChans", channels.toString (2));
    audioSetup.setAttribute ("audioDeviceOutChans", channels.toString (2));

    const struct
    {
        const char* what;
        FrameworkSettings settings;
        const char* key;
        juce::String value;
    } written[] = {
        { "a state whose base64 reads like a long exponent", FrameworkSettings::standaloneProgram, "filterState", "VkMyIQ9e1234567890AAAA" },
        { "a state of one byte", FrameworkSettings::standaloneProgram, "filterState", juce::MemoryBlock ("\xff", 1).toBase64Encoding() },
        { "a state of two bytes", FrameworkSettings::standaloneProgram, "filterState", juce::MemoryBlock ("\xff\xff", 2).toBase64Encoding() },
        { "a state of three bytes", FrameworkSettings::standaloneProgram, "filterState", juce::MemoryBlock ("\xff\xff\xff", 3).toBase64Encoding() },
        { "an empty state", FrameworkSettings::standaloneProgram, "filterState", juce::MemoryBlock().toBase64Encoding() },
        { "an audio set-up naming a device like a long exponent, with more channels than any device has",
          FrameworkSettings::standaloneProgram, "audioSetup",
          audioSetup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) },
        { "a window place", FrameworkSettings::standaloneProgram, "windowX", "-1234567890123" },
        { "a scale", FrameworkSettings::pluginWindow, "scaleFactor", "1.75" },
        { "a long exponent in a value the window never reads", FrameworkSettings::pluginWindow, "other", "1e1234567890" },
    };

    TemporaryFolder temp;
    const auto file = temp.get().getChildFile ("OVL.settings");

    for (const auto& c : written)
    {
        SCOPED_TRACE (c.what);
        file.deleteFile();

        {
            // The inner scope ends the writer before the check opens the file. Its options stay at
            // their defaults.
            juce::PropertiesFile settings (file, {});
            settings.setValue (c.key, c.value);
            ASSERT_TRUE (settings.save());
        }

        // The limit here is 8 MiB, the size the program takes for its settings, so size plays no
        // part in these cases.
        EXPECT_EQ (QAW::setAsideUnreadablePropertiesFile (file, c.settings, 8 * 1024 * 1024), QAW::PropertiesFileCheck::readable);
        // A fresh reader gets back the stored value, so the check left the file as the framework
        // wrote it.
        EXPECT_EQ (juce::PropertiesFile (file, {}).getValue (c.key), c.value);
    }
}
