/*
 * Tests of the editor's main menu and the dialogs it opens, driven through the editor's own entry
 * points rather than mouse clicks. The DeviceMenu fixture rewrites the shared state tree
 * (connection, address, serial, found-unit list), then calls buildMainMenu, handleMenuResult,
 * validateEnteredIp or switchDeviceWithGuard. It then reads back the menu items or the top-level
 * windows that appear. Dialogs can open through the message loop, so most cases pump it briefly
 * before looking. Every case closes all windows before the next, so a leftover dialog cannot
 * satisfy a later lookup.
 */
#include "editor/WindowFixture.h"

#include "editor/DecodedPictures.h"
#include "processor/ParameterIds.h"
#include "support/PicturesShown.h"

#include <vector>

using namespace QAW::DeviceTreeIds;
using WindowTests::findWindow;
using WindowTests::infoText;

namespace
{
// One menu item, reduced to what the tests compare; isSubMenu is true when the item carries a
// sub-menu, and the expected data gives such an item the id 0.
struct ShownItem
{
    int id;
    juce::String text;
    bool enabled, ticked, isSubMenu;
};

// Flattens one level of a menu in display order without descending into sub-menus, so a sub-menu
// shows up as a single entry.
std::vector<ShownItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<ShownItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.subMenu != nullptr });
    }
    return items;
}

// Returns the sub-menu of the first item whose text matches exactly, or nullptr when no item
// matches or the matching item has none. The pointer belongs to the menu, so callers that pass a
// temporary menu use it within the same expression.
const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}

// Depth-first search for a button by its text: a matching direct child is clicked and the loop at
// that level ends; otherwise each child's subtree is searched in turn.
void clickButton (juce::Component& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button->triggerClick();
        clickButton (*child, text);
    }
}

// Null both when no window has the title and when the window found under it is not an alert.
juce::AlertWindow* findAlert (const juce::String& title)
{
    return dynamic_cast<juce::AlertWindow*> (findWindow (title));
}

/** An alert's message; the framework hands it out only with the title in front, as the text
    screen readers get. */
juce::String alertMessage (juce::AlertWindow& alert)
{
    // The description reads "Title. Message", so for an alert titled "IP Address" stripping "IP
    // Address. " leaves only the message. A description without that prefix comes back wrapped in
    // a marker, so the comparison fails and shows the raw text.
    const auto prefix = alert.getName() + ". ";
    const auto description = alert.getDescription();
    return description.startsWith (prefix) ? description.substring (prefix.length()) : "(no message: " + description + ")";
}

// Collects the texts of every TextButton in the window, depth-first in child order, so the result
// can be compared with an ordered list such as OK then Cancel; other kinds of button are skipped.
juce::StringArray textButtonsOf (juce::Component& window)
{
    juce::StringArray texts;
    for (auto* child : window.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());
        texts.addArray (textButtonsOf (*child));
    }
    return texts;
}

// Fixture on top of the editor fixture: tree() is the processor's state tree that the editor
// follows, and opened records every page the editor asks to show.
class DeviceMenu : public WindowTests::EditorFixture
{
protected:
    DeviceMenu()
    {
        // Replaces the browser launch, so no real page opens; each request lands in opened as its
        // URL text without parameters, and an empty opened means no page was asked for.
        editor->openInBrowser = [this] (const juce::URL& url) { opened.add (url.toString (false)); };
    }

    // Replaces the found-unit list with count units. Unit i gets serial S(i+1) and an address
    // whose last number is i+1, so with count 2 the list holds S1 and S2, ending in .1 and .2. The
    // old list is removed first, so repeated calls do not pile up.
    void listUnits (int count)
    {
        tree().removeChild (tree().getChildWithName (DEVICE_IP_LIST), nullptr);
        juce::ValueTree list { DEVICE_IP_LIST };
        for (int i = 0; i < count; ++i)
        {
            juce::ValueTree unit { "DEVICE" };
            unit.setProperty (DEVICE_IP, "10.0.1." + juce::String (i + 1), nullptr);
            unit.setProperty (SERIAL, "S" + juce::String (i + 1), nullptr);
            list.appendChild (unit, nullptr);
        }
        tree().appendChild (list, nullptr);
    }

    /** The instance restored the settings of unit S1 from the host, so it holds them; switching
        away while S1 is not connected asks first. */
    void holdSettingsOfUnitS1()
    {
        // The serial is written before the state is saved so that it is part of that state;
        // restoring it is what leaves the processor holding S1, which the assertion confirms.
        tree().setProperty (SERIAL, "S1", nullptr);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_EQ (processor.getHeldSerial(), "S1");
    }

    // The style parameter is a normalised 0..1 value; above 0.5 means the green edition.
    bool greenStyle() { return processor.apvts.getParameter (QAW::ParameterIds::deviceStyleGreen)->getValue() > 0.5f; }

    juce::StringArray opened;
};
} // namespace

// Each case sets connection, style and unit count together, then checks the whole main menu. It
// checks the fixed order and ids, that Identify is enabled only when connected, and that the style
// item names the other edition. The Change Device sub-menu must hold one item per unit, with ids
// counting up from 7.
TEST_F (DeviceMenu, ListsItsItemsInOrderWithTheStateOfTheMoment)
{
    struct Case { bool connected; bool green; int units; };
    const Case cases[] = { { false, true, 0 }, { true, false, 2 }, { true, true, 1 } };

    for (const auto& c : cases)
    {
        tree().setProperty (CONNECTION, c.connected, nullptr);
        processor.apvts.getParameter (QAW::ParameterIds::deviceStyleGreen)->setValueNotifyingHost (c.green ? 1.0f : 0.0f);
        listUnits (c.units);

        const auto menu = editor->buildMainMenu();
        const std::vector<ShownItem> expected {
            { 1, "ShowIP", true, false, false },
            { 2, "Website", true, false, false },
            { 3, "Check for available Updates", true, false, false },
            { 0, "Change Device", c.units > 0, false, true }, // the framework greys out an empty sub-menu
            { 102, "Identify Device", c.connected, false, false },
            { 101, c.green ? "Switch to Blue Device" : "Switch to Green Device", true, false, false },
            { 5, "About Us", true, false, false },
            { 6, "Set IP Manually", true, false, false },
            { 100, "Rescan Devices", true, false, false },
        };

        const auto shown = itemsOf (menu);
        // The sizes are asserted first, so the per-index loop never reads past the shown items.
        ASSERT_EQ (shown.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (shown[i].id, expected[i].id) << i;
            EXPECT_EQ (shown[i].text, expected[i].text) << i;
            EXPECT_EQ (shown[i].enabled, expected[i].enabled) << expected[i].text;
            EXPECT_FALSE (shown[i].ticked) << expected[i].text;
            EXPECT_EQ (shown[i].isSubMenu, expected[i].isSubMenu) << expected[i].text;
        }

        const auto* devices = subMenuOf (menu, "Change Device");
        ASSERT_NE (devices, nullptr);
        const auto listed = itemsOf (*devices);
        ASSERT_EQ ((int) listed.size(), c.units);
        for (int i = 0; i < c.units; ++i)
        {
            // With 2 units the sub-menu ids are 7 and 8, in list order.
            EXPECT_EQ (listed[(size_t) i].id, 7 + i);
            EXPECT_EQ (listed[(size_t) i].text, "10.0.1." + juce::String (i + 1));
        }
    }
}

TEST_F (DeviceMenu, ListsOnlyTheUnitsThisProgramFoundAfterAPresetLoad)
{
    // The unit listed by this program must survive a preset load, even though the preset file
    // carries two lists of its own naming another unit, S9. Only the local list is offered
    // afterwards.
    listUnits (1);

    // A shared preset that carries lists of units of its own.
    const juce::String foreignList = "<DEVICE_IP_LIST><DEVICE DEVICE_IP=\"203.0.113.9\" SERIAL=\"S9\"/></DEVICE_IP_LIST>";
    auto& presets = processor.getPresetManager();
    // Two copies of the foreign list check that neither the first nor any later one is taken up.
    ASSERT_TRUE (presets.presetFile ("Shared").replaceWithText ("<OVL><PARAM id=\"2\" value=\"5\"/>" + foreignList + foreignList + "</OVL>"));
    ASSERT_TRUE (presets.loadPreset ("Shared"));

    const auto listed = itemsOf (*subMenuOf (editor->buildMainMenu(), "Change Device"));
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].text, "10.0.1.1");
}

TEST_F (DeviceMenu, ListsNoMoreUnitsThanFitBelowTheFixedIds)
{
    // Unit ids start at 7 and the fixed items resume at 100 (Rescan), so 7 through 99 leaves 93
    // slots. Of 120 listed units only the first 93 appear, and the last of them carries id 99.
    listUnits (120);
    const auto listed = itemsOf (*subMenuOf (editor->buildMainMenu(), "Change Device"));
    ASSERT_EQ (listed.size(), 93u);
    EXPECT_EQ (listed.back().id, 99);
}

// Each case sets the current address, chooses one id and checks which page was requested and
// whether the expected window exists or the window count stayed the same. ShowIP opens its window
// even with no address. Website opens a page only for a plain dotted address, not for an empty
// one, one with a path, or a host name. The ids 0, 4 and 7 open nothing in this setup.
TEST_F (DeviceMenu, ItemsThatOpenAWindowOrAPage)
{
    tree().setProperty (SERIAL, "OVL-123", nullptr);

    struct Case { int id; juce::String address; juce::String window; juce::String page; };
    const Case cases[] = {
        { 1, "10.0.0.5",  "IP Address",      "" },
        { 1, "",          "IP Address",      "" },
        { 2, "10.0.0.5",  "",                "http://10.0.0.5" },
        { 2, "",          "",                "" },
        { 2, "10.0.0.5/x","",                "" },
        { 2, "evil.example", "",             "" },
        { 3, "",          "",                "https://www.quillmar.com/en-US/Orvalith" },
        { 5, "",          "About Us",        "" },
        { 6, "10.0.0.5",  "Set IP Address",  "" },
        { 102, "",        "Identify Device", "" },
        { 0, "10.0.0.5",  "",                "" },
        { 4, "10.0.0.5",  "",                "" },
        { 7, "10.0.0.5",  "",                "" },
    };

    for (const auto& c : cases)
    {
        tree().setProperty (DEVICE_IP, c.address, nullptr);
        opened.clear();
        const auto windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();

        editor->handleMenuResult (c.id);
        // Windows may open through the message loop, so it is pumped before checking.
        TestSupport::pumpFor (10);

        const auto context = "id " + juce::String (c.id) + ", address '" + c.address + "'";
        EXPECT_EQ (opened.joinIntoString (" "), c.page) << context;
        if (c.window.isEmpty())
            EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore) << context;
        else
            EXPECT_NE (findWindow (c.window), nullptr) << context;

        // When the Set IP dialog opened, its text field starts with the current address, an empty
        // one included.
        if (auto* dialog = findAlert ("Set IP Address"))
        {
            EXPECT_EQ (dialog->getTextEditorContents ("text"), c.address);
        }

        // Closing every window keeps one case's window from being found by the next.
        WindowTests::closeAllWindows();
    }
}

TEST_F (DeviceMenu, ShowsEachDialogWithItsTextsAndButtons)
{
    // Holding S1's settings while not connected makes the switch to S9 ask the discard question;
    // the address gives the IP Address window something to show.
    holdSettingsOfUnitS1();
    tree().setProperty (CONNECTION, false, nullptr);
    tree().setProperty (DEVICE_IP, "10.0.0.5", nullptr);

    struct Case { const char* title; std::function<void (OVLEditor&)> open; juce::String message; juce::StringArray buttons; };
    const Case cases[] = {
        { "IP Address", [] (OVLEditor& e) { e.handleMenuResult (OVLEditor::showIpItemId); }, "10.0.0.5", { "OK" } },
        { "Set IP Address", [] (OVLEditor& e) { e.handleMenuResult (OVLEditor::setIpItemId); }, "", { "OK", "Cancel" } },
        { "Invalid IP", [] (OVLEditor& e) { e.validateEnteredIp ("10.0.0"); },
          "The entered IP address is not valid. Please try again.", { "OK" } },
        { "Identify Device", [] (OVLEditor& e) { e.handleMenuResult (OVLEditor::identifyItemId); },
          "This will blink the connected device's Bypass button for about 6 seconds so you can tell which physical unit "
          "this plugin is talking to. The reverb will engage and disengage rapidly during the blink - this briefly "
          "affects the live audio path.",
          { "OK", "Abort" } },
        { "Discard current settings?", [] (OVLEditor& e) { e.switchDeviceWithGuard ("S9", [] {}); },
          "This plugin still holds the settings of device S1, which isn't on the network right now. Connecting to "
          "another device will replace them with that device's current settings.\n\nSave a preset first if you want "
          "to keep them.",
          { "Connect anyway", "Cancel" } },
    };

    for (const auto& c : cases)
    {
        c.open (*editor);
        TestSupport::pumpFor (10);

        auto* window = findWindow (c.title);
        ASSERT_NE (window, nullptr) << c.title;
        // Alerts carry their message in the accessible description; the editor's own info windows
        // are read with infoText instead.
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (window))
            EXPECT_EQ (alertMessage (*alert), c.message) << c.title;
        else
            EXPECT_EQ (infoText (window), c.message) << c.title;
        // Buttons are compared in order, so a swapped OK and Cancel fails.
        EXPECT_EQ (textButtonsOf (*window), c.buttons) << c.title;

        WindowTests::closeAllWindows();
    }
}

TEST_F (DeviceMenu, SwitchesTheColourEditionAtOnceAndItsFrontPanelWhenDecoded)
{
    const auto pictures = DecodedPictures::get();
    // Every picture is shown before the switch, so before is a real decoded panel and not an empty
    // image.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return TestSupport::showsAllPictures (*editor); }, 30000));

    for (const bool startGreen : { true, false })
    {
        processor.apvts.getParameter (QAW::ParameterIds::deviceStyleGreen)->setValueNotifyingHost (startGreen ? 1.0f : 0.0f);
        const auto before = *editor->getBackground().getImage();
        const auto after = startGreen ? DecodedPictures::Picture::frontPanelBlue : DecodedPictures::Picture::frontPanelGreen;
        editor->handleMenuResult (OVLEditor::switchStyleItemId);

        EXPECT_EQ (greenStyle(), ! startGreen);
        EXPECT_EQ (itemsOf (editor->buildMainMenu())[5].text, startGreen ? "Switch to Green Device" : "Switch to Blue Device");

        // Until the new edition's panel is decoded, the one shown before stays: never a hole.
        const auto shown = *editor->getBackground().getImage();
        // Straight after the switch the window shows either the old panel or, if it was already
        // decoded, the new one; it never shows an empty image.
        EXPECT_TRUE (shown == before || shown == pictures->find (after));

        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return TestSupport::showsAllPictures (*editor); }, 30000));
        // Comparing pixel-data pointers checks that the shown panel is the store's own decoded
        // copy, not merely an equal-looking one.
        EXPECT_EQ (editor->getBackground().getImage()->getPixelData(), pictures->find (after).getPixelData());
        EXPECT_EQ (editor->getShownBackground()->getPixelData(), pictures->find (after).getPixelData());
    }
}

// Each case pairs the current address with the typed text. Typing the current address, or nothing
// when no address is set, is accepted silently. An empty entry while an address is set raises
// Invalid IP. So do a wrong count of parts, a leading zero in a part, a trailing space and the
// all-zero address.
TEST_F (DeviceMenu, AnEnteredAddressIsCheckedBeforeAnythingHappens)
{
    struct Case { juce::String current; juce::String entered; bool invalidBox; };
    const Case cases[] = {
        { "10.0.0.5", "10.0.0.5",  false },
        { "10.0.0.5", "",          true },
        { "",         "",          false },
        { "10.0.0.5", "1.2.3",     true },
        { "",         "1.2.3.4.5", true },
        { "",         "10.0.0.05", true },
        { "",         "10.0.0.5 ", true },
        { "",         "0.0.0.0",   true }, // this machine, not a unit
    };

    for (const auto& c : cases)
    {
        tree().setProperty (DEVICE_IP, c.current, nullptr);
        editor->validateEnteredIp (c.entered);
        TestSupport::pumpFor (10);
        EXPECT_EQ (findAlert ("Invalid IP") != nullptr, c.invalidBox) << "current '" << c.current << "', entered '" << c.entered << "'";
        WindowTests::closeAllWindows();
    }
}

TEST_F (DeviceMenu, TheSetIpDialogChecksOnlyWhatOkHandsOver)
{
    struct Case { const char* entered; int result; bool invalidBox; };
    // Result 1 stands for the dialog's OK and 0 for Cancel; a cancelled dialog never checks its
    // text, so even a bad entry raises nothing.
    const Case cases[] = { { "1.2.3", 1, true }, { "1.2.3", 0, false }, { "", 1, true }, { "", 0, false } };

    for (const auto& c : cases)
    {
        tree().setProperty (DEVICE_IP, "10.0.0.5", nullptr);
        editor->handleMenuResult (OVLEditor::setIpItemId);
        auto* dialog = findAlert ("Set IP Address");
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("text")->setText (c.entered);
        dialog->exitModalState (c.result);
        TestSupport::pumpFor (10);

        EXPECT_EQ (findAlert ("Invalid IP") != nullptr, c.invalidBox) << c.entered << " / " << c.result;
        WindowTests::closeAllWindows();
    }
}

TEST_F (DeviceMenu, ChoosingTheUnitInUseChangesNothing)
{
    // Unit ids start at 7, so id 8 is the second listed unit, S2, which is already in use.
    // Choosing it leaves the serial alone and opens no info window. The menu is built first so
    // that id 8 maps onto the listed units.
    listUnits (2);
    tree().setProperty (DEVICE_IP, "10.0.1.2", nullptr);
    tree().setProperty (SERIAL, "S2", nullptr);
    editor->buildMainMenu();

    editor->handleMenuResult (8);
    TestSupport::pumpFor (10);
    EXPECT_EQ (tree()[SERIAL].toString(), "S2");
    EXPECT_EQ (editor->getInfoWindow(), nullptr);
}

TEST_F (DeviceMenu, AnswersThatComeAfterTheWindowClosedAreDropped)
{
    // Each dialog is opened, then the editor is destroyed and the dialog answered anyway. The
    // answers would otherwise raise Invalid IP, show a No device notice or run the switch, whose
    // callback fails the test. Once the editor is gone they must do nothing.
    struct Case { const char* dialog; std::function<void (OVLEditor&)> open; std::function<void (juce::TopLevelWindow&)> answer; };
    const Case cases[] = {
        { "Set IP Address", [] (OVLEditor& e) { e.handleMenuResult (OVLEditor::setIpItemId); },
          [] (juce::TopLevelWindow& w)
          {
              auto& dialog = dynamic_cast<juce::AlertWindow&> (w);
              dialog.getTextEditor ("text")->setText ("not an address");
              dialog.exitModalState (1);
          } },
        { "Identify Device", [] (OVLEditor& e) { e.handleMenuResult (OVLEditor::identifyItemId); },
          [] (juce::TopLevelWindow& w) { clickButton (w, "OK"); } },
        { "Discard current settings?", [] (OVLEditor& e) { e.switchDeviceWithGuard ("S9", [] { FAIL() << "the switch ran after the window closed"; }); },
          [] (juce::TopLevelWindow& w) { dynamic_cast<juce::AlertWindow&> (w).exitModalState (1); } },
    };

    // Held S1 and no connection make switchDeviceWithGuard ask instead of switching at once.
    holdSettingsOfUnitS1();
    tree().setProperty (CONNECTION, false, nullptr);

    for (const auto& c : cases)
    {
        // A previous case destroyed the editor, so a new one is opened.
        if (editor == nullptr)
            openEditor();

        c.open (*editor);
        auto* window = findWindow (c.dialog);
        ASSERT_NE (window, nullptr) << c.dialog;

        editor.reset();
        c.answer (*window);
        TestSupport::pumpFor (20);

        EXPECT_EQ (findAlert ("Invalid IP"), nullptr) << c.dialog;
        EXPECT_EQ (findWindow ("No device"), nullptr) << c.dialog;
        WindowTests::closeAllWindows();
    }
}

TEST_F (DeviceMenu, AChoiceMadeInTheMenuAfterTheWindowClosedIsDropped)
{
    // For each order, the menu is opened by its button and the editor is optionally destroyed;
    // then the first item is chosen from the keyboard. IP Address may appear only when the editor
    // is still open.
    for (const bool closeFirst : { false, true })
    {
        if (editor == nullptr)
            openEditor();

        // The menu button's own action, without the click's detour through the message loop:
        // an unfocused test process would see the menu dismissed before anything is chosen.
        editor->getMenuButton().onClick();
        // While a popup menu is showing it is the current modal component; the second assertion
        // makes sure the keys go to the menu and not to some window.
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (menu, nullptr);
        ASSERT_EQ (dynamic_cast<juce::TopLevelWindow*> (menu), nullptr) << "the open menu is the modal component";

        if (closeFirst)
            editor.reset();

        // "ShowIP", the first item, chosen from the keyboard.
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        // Down moves to the first item, ShowIP, and Return chooses it.
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        TestSupport::pumpFor (20);

        EXPECT_EQ (findAlert ("IP Address") != nullptr, ! closeFirst) << (closeFirst ? "closed first" : "open");
        WindowTests::closeAllWindows();
    }
}

TEST_F (DeviceMenu, AsksBeforeGivingUpTheSettingsOfAnAbsentUnit)
{
    holdSettingsOfUnitS1();

    // The question appears only when the unit is not connected and the target differs from the
    // held S1; choosing S1 itself, or being connected, switches straight away. Each case is
    // answered both ways: 0 cancels and 1 is Connect anyway.
    struct Case { bool connected; juce::String held; juce::String target; bool asks; };
    const Case cases[] = {
        { false, "S1", "S1", false },
        { false, "S1", "S2", true },
        { false, "S1", "",   true },
        { true,  "S1", "S2", false },
        { true,  "S1", "",   false },
    };

    for (const auto& c : cases)
    {
        tree().setProperty (CONNECTION, c.connected, nullptr);
        for (const int answer : { 0, 1 })
        {
            int runs = 0;
            editor->switchDeviceWithGuard (c.target, [&runs] { ++runs; });
            auto* question = findAlert ("Discard current settings?");
            EXPECT_EQ (question != nullptr, c.asks) << c.connected << " '" << c.target << "'";

            if (question != nullptr)
            {
                EXPECT_EQ (runs, 0) << "nothing runs before the answer";
                question->exitModalState (answer);
                TestSupport::pumpFor (10);
                // runs equals the answer, so Cancel (0) leaves the switch unrun and Connect anyway
                // (1) runs it exactly once.
                EXPECT_EQ (runs, answer) << "only \"Connect anyway\" goes on";
            }
            else
            {
                EXPECT_EQ (runs, 1);
            }
            WindowTests::closeAllWindows();
        }
    }
}

TEST_F (DeviceMenu, ARefusedSwitchStaysOnTheUnitInUse)
{
    listUnits (1);
    // The single listed unit is moved to a loopback address where nothing answers. Both ways of
    // choosing it, the Change Device item and typing its address, must end in the same refusal.
    tree().getChildWithName (DEVICE_IP_LIST).getChild (0).setProperty (DEVICE_IP, "127.0.0.9", nullptr);

    struct Case { const char* what; std::function<void (OVLEditor&)> choose; };
    const Case cases[] = {
        { "Change Device", [] (OVLEditor& e) { e.buildMainMenu(); e.handleMenuResult (OVLEditor::firstDeviceItemId); } },
        { "Set IP", [] (OVLEditor& e) { e.validateEnteredIp ("127.0.0.9"); } },
    };

    for (const auto& c : cases)
    {
        // Connected to S0; nothing answers at the chosen unit's address in this private network.
        tree().setProperty (DEVICE_IP, "127.0.0.5", nullptr);
        tree().setProperty (SERIAL, "S0", nullptr);
        tree().setProperty (CONNECTION, true, nullptr);
        tree().setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
        const auto heldBefore = processor.getHeldSerial();
        // A SafePointer turns null when its component is deleted, so a null strip afterwards shows
        // that the preset strip was replaced.
        const juce::Component::SafePointer<juce::Component> strip (editor->getPresetPanel());
        c.choose (*editor);

        ASSERT_NE (editor->getInfoWindow(), nullptr) << c.what;
        EXPECT_EQ (editor->getInfoWindow()->getName(), "No device");
        EXPECT_EQ (infoText (editor->getInfoWindow()), "No device responded at 127.0.0.9.\nStaying on the current device.");
        EXPECT_EQ (tree()[SERIAL].toString(), "S0") << c.what;
        // The held serial may stay as it was or become S0, but it never becomes the serial of the
        // unit that did not answer.
        EXPECT_TRUE (processor.getHeldSerial() == heldBefore || processor.getHeldSerial() == "S0")
            << c.what << ": held " << processor.getHeldSerial() << ", the chosen unit's serial must not be held";
        EXPECT_EQ (strip, nullptr) << c.what << ": a new preset strip after every attempt";
        WindowTests::closeAllWindows();
    }
}

TEST_F (DeviceMenu, RescanStartsANewSearch)
{
    tree().setProperty (DEVICE_IP, "127.0.0.5", nullptr);
    // The search flag is cleared first, so seeing it set again proves that Rescan started a new
    // search, with the searching label shown.
    tree().setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
    editor->handleMenuResult (OVLEditor::rescanItemId);
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return (bool) tree()[DEVICE_FINDER_SEARCHING]; }));
    EXPECT_TRUE (editor->getSearchingLabel().isVisible());
}
