/*
 * Tests the info window's button layout and the single answer it reports before deleting itself.
 * It also checks that an early external delete leaves its posted deletion harmless, and covers the
 * About window's version and serial lines, the maker's link, its logo and its closing button.
 * Windows are created with new and watched through SafePointers; goneSoon pumps the loop until a
 * pointer clears, which shows the window deleted itself.
 */
#include <gtest/gtest.h>

#include "editor/AboutUs.h"
#include "editor/InfoWindow.h"
#include "editor/MakerWebsite.h"
#include "support/MessagePump.h"

#include <vector>

namespace
{
// Stops at the first direct child with the name; the result is null if there is none or the cast
// fails.
template <typename ComponentType = juce::Component>
ComponentType* findNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return dynamic_cast<ComponentType*> (child);
    return nullptr;
}

template <typename WindowType>
bool goneSoon (const juce::Component::SafePointer<WindowType>& window)
{
    // A SafePointer clears when its component is deleted; the result is false if the pump times
    // out first.
    return TestSupport::pumpUntil ([&] { return window == nullptr; });
}
} // namespace

TEST (InfoWindow, PlacesOneCentredButtonOrAbortLeftOfOk)
{
    struct Case { const char* abortText; juce::Rectangle<int> ok, abort; };
    // The content is 340 wide. A lone 78-px OK button is centred at (340 - 78) / 2 = 131. With
    // Abort, the pair is 78 + 8 + 78 = 164 wide, so Abort starts at 88 and OK at 174. The y of 156
    // leaves 20 px under the 24-px buttons. Empty abort text means no Abort button.
    const Case cases[] = {
        { "", { 131, 156, 78, 24 }, {} },
        { "Abort", { 174, 156, 78, 24 }, { 88, 156, 78, 24 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.abortText);
        juce::Component::SafePointer<InfoWindow> window { new InfoWindow ("Title", "Message", "OK", c.abortText, {}) };
        auto& content = *window->getContentComponent();
        EXPECT_EQ (content.getLocalBounds(), juce::Rectangle<int> (340, 200));
        EXPECT_TRUE (window->isAlwaysOnTop());

        auto* ok = findNamed<juce::TextButton> (content, "ok");
        ASSERT_NE (ok, nullptr);
        EXPECT_EQ (ok->getButtonText(), "OK");
        EXPECT_EQ (ok->getBounds(), c.ok);

        auto* abort = findNamed (content, "abort");
        EXPECT_EQ (abort != nullptr, ! c.abort.isEmpty());
        if (abort != nullptr)
        {
            EXPECT_EQ (abort->getBounds(), c.abort);
        }

        // Each case waits for its window to go, so the next one starts with none left.
        window->closeButtonPressed();
        EXPECT_TRUE (goneSoon (window));
    }
}

TEST (InfoWindow, ReportsTheFirstAnswerOnceAndRemovesItself)
{
    enum class Way { ok, abort, closeBox, okThenCloseBox };
    struct Case { const char* what; Way way; std::vector<bool> expected; };
    // triggerClick delivers the click asynchronously, so in the last case the close box answers
    // false first. The later click must add no second answer.
    const Case cases[] = {
        { "OK", Way::ok, { true } },
        { "Abort", Way::abort, { false } },
        { "close box", Way::closeBox, { false } },
        { "close box while the click is on its way", Way::okThenCloseBox, { false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<bool> answers;
        juce::Component::SafePointer<InfoWindow> window {
            new InfoWindow ("Identify", "Blink?", "OK", "Abort", [&answers] (bool answer) { answers.push_back (answer); })
        };
        auto& content = *window->getContentComponent();

        switch (c.way)
        {
            case Way::ok: findNamed<juce::Button> (content, "ok")->triggerClick(); break;
            case Way::abort: findNamed<juce::Button> (content, "abort")->triggerClick(); break;
            case Way::closeBox: window->closeButtonPressed(); break;
            case Way::okThenCloseBox:
                findNamed<juce::Button> (content, "ok")->triggerClick();
                window->closeButtonPressed();
                EXPECT_FALSE (window->isVisible()) << "the window leaves the screen at once";
                break;
        }

        EXPECT_TRUE (goneSoon (window));
        // The extra pump lets any late second answer arrive before the vector is compared.
        TestSupport::pumpFor (20);
        EXPECT_EQ (answers, c.expected);
    }
}

TEST (InfoWindow, ClosesWithoutACallbackAndSurvivesBeingDeletedBeforeItsOwnDeletionRuns)
{
    juce::Component::SafePointer<InfoWindow> quiet { new InfoWindow ("Connection lost", "Heartbeat timeout.\nReconnecting...", "OK", "", {}) };
    findNamed<juce::Button> (*quiet->getContentComponent(), "ok")->triggerClick();
    EXPECT_TRUE (goneSoon (quiet));

    // Someone else deletes the window before its posted deletion runs; that deletion must then
    // do nothing (the sanitized build shows a second delete, the other usually crashes on it).
    auto* early = new InfoWindow ("Device unavailable", "Another instance holds the unit.", "OK", "", {});
    // Posts the window's own deletion, and the delete below runs before it.
    early->closeButtonPressed();
    delete early;

    bool postedAfterItRan = false;
    // Posted messages run in order, so this one running shows the loop has already passed the
    // earlier deletion.
    juce::MessageManager::callAsync ([&postedAfterItRan] { postedAfterItRan = true; });
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return postedAfterItRan; }));
}

TEST (AboutUs, ShowsVersionSerialAndTheMakersLinkAndClosesFromItsButton)
{
    struct Case { const char* serial; const char* serialLine; };
    // An empty serial still keeps the label.
    const Case cases[] = {
        { "OVL-0042", "Device Serial: OVL-0042" },
        { "", "Device Serial: " },
    };

    for (const auto& c : cases)
    {
        juce::Component::SafePointer<AboutUs> window { new AboutUs ("About Us", juce::Colours::black, c.serial, "2.2.0", "Device Serial: ") };
        auto* content = dynamic_cast<AboutUsContent*> (window->getContentComponent());
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getVersionLine(), "Version: 2.2.0");
        EXPECT_EQ (content->getSerialLine(), c.serialLine);

        juce::HyperlinkButton* link = nullptr;
        for (auto* child : content->getChildren())
            if (auto* asLink = dynamic_cast<juce::HyperlinkButton*> (child))
                link = asLink;
        ASSERT_NE (link, nullptr);
        // The link's target and its text both come from the same host name.
        EXPECT_EQ (link->getURL().toString (false), "https://" + juce::String (MakerWebsite::host));
        EXPECT_EQ (link->getButtonText(), MakerWebsite::host);

        // The logo decodes and lands in its strip at the top.
        const auto snapshot = content->createComponentSnapshot ({ 0, 0, 300, 300 });
        // The corner pixel must show the strip's colour, and the logo must change the pixel at
        // (52, 32).
        EXPECT_EQ (snapshot.getPixelAt (5, 5).getARGB(), 0xff30514cu);
        EXPECT_NE (snapshot.getPixelAt (52, 32).getARGB(), 0xff30514cu);

        // The button named "new button" closes and removes the window.
        findNamed<juce::Button> (*content, "new button")->triggerClick();
        EXPECT_TRUE (goneSoon (window));
    }
}
