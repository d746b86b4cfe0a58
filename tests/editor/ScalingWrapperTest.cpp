/*
 * Tests WrappedOVLEditor, which keeps the inner editor at 1140 by 246, scales it to the window's
 * width, and keeps the scale in a properties file. The fixture gives each test its own user
 * folders and processor, and closes any windows when it ends. storeScale and storedScale write and
 * read the "scaleFactor" value with the same options the wrapper uses, so the tests see what the
 * wrapper sees. The cases cover opening at a stored scale, where the file lives, how usableScale
 * limits a value, saving the scale when a window closes, and settings files built to break the XML
 * reader.
 */
#include "editor/WindowFixture.h"

#include "editor/WrappedOVLEditor.h"
#include "support/HostileText.h"

#include <limits>

#include <pwd.h>
#include <unistd.h>

namespace
{
class ScalingWrapper : public ::testing::Test
{
protected:
    // Closing every window on teardown keeps windows left by one test out of the next.
    ~ScalingWrapper() override { WindowTests::closeAllWindows(); }

    static juce::File settingsFile() { return WrappedOVLEditor::settingsFile(); }

    static void storeScale (const juce::String& text)
    {
        // The file is deleted first, so empty text leaves no file at all rather than an empty
        // value.
        settingsFile().deleteFile();
        if (text.isNotEmpty())
        {
            juce::PropertiesFile file { settingsFile(), WrappedOVLEditor::settingsOptions() };
            file.setValue ("scaleFactor", text);
            // In a void helper, a failed ASSERT only returns from the helper; the calling test
            // carries on.
            ASSERT_TRUE (file.save());
        }
    }

    static juce::String storedScale()
    {
        juce::PropertiesFile file { settingsFile(), WrappedOVLEditor::settingsOptions() };
        return file.getValue ("scaleFactor");
    }

    // Each call builds a new wrapper. Destroying it is what saves the scale, as the later tests
    // rely on.
    std::unique_ptr<WrappedOVLEditor> open() { return std::make_unique<WrappedOVLEditor> (processor); }

    // Members are built in declaration order, so the folders are in place before the processor is
    // constructed.
    TestSupport::ScopedUserFolders folders;
    QAW::PluginProcessor processor;
};
} // namespace

TEST_F (ScalingWrapper, OpensAtTheStoredScaleMadeUsable)
{
    // Sizes round down. A stored 0.8771929740905762 gives 1140 * s = 999.99 and 246 * s = 215.8,
    // so 999 by 215. A stored 0.1 is raised to 0.25, giving 285 by 61.5, so 285 by 61. A stored 9
    // is cut to 4, giving 4560 by 984.
    struct Case { juce::String stored; int width, height; };
    const Case cases[] = {
        { "",      1140, 246 },
        { "0.5",   570,  123 },
        { "2.0",   2280, 492 },
        { "0.8771929740905762", 999, 215 },
        { "0",     1140, 246 },
        { "-2",    1140, 246 },
        { "large", 1140, 246 },
        { "nan",   1140, 246 },
        { "inf",   1140, 246 },
        { "0.1",   285,  61 },
        { "9",     4560, 984 },
    };

    for (const auto& c : cases)
    {
        storeScale (c.stored);
        auto wrapper = open();
        EXPECT_EQ (wrapper->getWidth(), c.width) << "stored '" << c.stored << "'";
        EXPECT_EQ (wrapper->getHeight(), c.height) << "stored '" << c.stored << "'";
        // Whatever the scale, the inner editor keeps its unscaled bounds; only its transform
        // changes.
        EXPECT_EQ (wrapper->getInnerEditor().getBounds(), juce::Rectangle<int> (0, 0, 1140, 246));
        EXPECT_NEAR (wrapper->getConstrainer()->getFixedAspectRatio(), 1140.0 / 246.0, 1e-12);
        EXPECT_TRUE (wrapper->isResizable());
    }
}

TEST_F (ScalingWrapper, RemembersTheScaleBelowTheProgramsOwnHome)
{
    // The path is worked out again on each call, because the loop below changes HOME.
    const auto windowSettings = [] { return settingsFile().getFullPathName().toStdString(); };

    // Where the framework's rules for the file's options put it, so that the scale earlier builds
    // stored is found.
    EXPECT_EQ (windowSettings(), folders.home().getChildFile (".OVL/OVL.settings").getFullPathName().toStdString());
    // The same path comes from the options' own default file, so the wrapper and PropertiesFile
    // agree on it.
    EXPECT_EQ (windowSettings(), WrappedOVLEditor::settingsOptions().getDefaultFile().getFullPathName().toStdString());

    // A HOME the program cannot use sends the framework's "~" to the root folder or below the
    // working folder; the scale stays below the home the program uses for everything else.
    const auto* entry = getpwuid (getuid());
    ASSERT_NE (entry, nullptr);

    for (const auto* home : { "", "relative" })
    {
        folders.env().set ("HOME", home);
        EXPECT_EQ (windowSettings(), juce::File (entry->pw_dir).getChildFile (".OVL/OVL.settings").getFullPathName().toStdString())
            << "HOME=" << home;
    }
}

TEST_F (ScalingWrapper, UsableScaleKeepsTheRange)
{
    struct Case { double stored, usable; };
    // Values from 0.25 to 4 are kept, and values outside that range are clamped to it. Zero,
    // negative values, NaN and both infinities give 1.0.
    const Case cases[] = {
        { 1.0, 1.0 }, { 0.25, 0.25 }, { 4.0, 4.0 }, { 0.2, 0.25 }, { 5.0, 4.0 }, { 0.0, 1.0 }, { -0.5, 1.0 },
        { std::numeric_limits<double>::quiet_NaN(), 1.0 },
        { std::numeric_limits<double>::infinity(), 1.0 },
        { -std::numeric_limits<double>::infinity(), 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WrappedOVLEditor::usableScale (c.stored), c.usable) << c.stored;
}

TEST_F (ScalingWrapper, ScalesTheContentToTheWidthAndRemembersIt)
{
    struct Case { int width, height; double stored; int nextWidth, nextHeight; };
    // The width alone sets the scale. 1000 / 1140 is stored as 0.877..., and reopening gives 999
    // because the size rounds down. A height of 300 is ignored for a width of 2280, and the window
    // reopens at 2280 by 492. The fourth case shows the scale is worked out in float.
    const Case cases[] = {
        { 570,  123, 0.5,                570,  123 },
        { 1710, 369, 1.5,                1710, 369 },
        { 1000, 215, 0.8771929740905762, 999,  215 },
        { 999,  215, (double) (999.0f * (1.0f / 1140.0f)), 999, 215 },
        { 2280, 300, 2.0,                2280, 492 },
    };

    for (const auto& c : cases)
    {
        // Deleting the file makes each case start from the default scale.
        storeScale ({});
        {
            auto wrapper = open();
            wrapper->setSize (c.width, c.height);
            EXPECT_FLOAT_EQ (wrapper->getScale(), (float) c.stored) << c.width;
            // The inner editor is scaled by exactly the wrapper's scale, with no translation.
            EXPECT_EQ (wrapper->getInnerEditor().getTransform(), juce::AffineTransform::scale (wrapper->getScale())) << c.width;
            EXPECT_EQ (wrapper->getInnerEditor().getBounds(), juce::Rectangle<int> (0, 0, 1140, 246));
        }

        // The wrapper was destroyed at the end of the block above, so the value read is the one it
        // saved. The exact comparison requires the stored text to give back the same double.
        EXPECT_EQ (storedScale().getDoubleValue(), c.stored) << "saved when the window closes, width " << c.width;
        auto next = open();
        EXPECT_EQ (next->getWidth(), c.nextWidth);
        EXPECT_EQ (next->getHeight(), c.nextHeight);
    }
}

TEST_F (ScalingWrapper, TakesAHostileSettingsFileForACorruptedOne)
{
    using namespace HostileText;
    // A well-formed entry for scale 2.0 is placed in each hostile text. Opening at 1140 shows that
    // the whole file is set aside, not read in part.
    const juce::String stored = "<VALUE name=\"scaleFactor\" val=\"2.0\"/>";
    const auto escaped = [] (const juce::String& text)
    {
        // Escaping lets the hostile text sit inside an attribute value, where it is read as XML
        // only when the value is parsed again.
        return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
    };

    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "elements nested without end", "<PROPERTIES>" + stored + nestedElements (200000) + "</PROPERTIES>" },
        { "an entity loop", entityLoop ("PROPERTIES") },
        { "a defined entity", definedEntity ("PROPERTIES", stored) },
        { "an undefined entity holding a value", "<PROPERTIES>" + undefinedEntityHolding (stored) + "</PROPERTIES>" },
        // The framework reads every stored value as XML again when it saves the file.
        { "a stored value holding an entity loop",
          "<PROPERTIES>" + stored + "<VALUE name=\"other\" val=\"" + escaped (entityLoop ("a")) + "\"/></PROPERTIES>" },
        { "a stored value nested too deep",
          "<PROPERTIES>" + stored + "<VALUE name=\"other\" val=\"" + escaped (nestedElements (1000)) + "\"/></PROPERTIES>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        // The raw text is written over the file, not through PropertiesFile.
        ASSERT_TRUE (settingsFile().replaceWithText (c.text));

        {
            auto wrapper = open();
            EXPECT_EQ (wrapper->getWidth(), 1140) << "opens at the default scale";
            // Resizing to 570 makes the wrapper save 0.5 when it is destroyed at the end of the
            // block.
            wrapper->setSize (570, 123);
        }

        // The file was replaced by a sound one, which the next window reads.
        EXPECT_EQ (storedScale(), "0.5");
        // The temporary wrapper is destroyed at the end of the statement and saves its scale
        // again.
        EXPECT_EQ (open()->getWidth(), 570);
    }
}
