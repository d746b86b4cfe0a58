#include "screenshots/MenuOnDisplay.h"

#include "support/MessagePump.h"

namespace Screenshots
{
namespace
{
constexpr int settleTimeoutMs = 5000;

/** A menu closed for want of focus goes within one or two ticks of its 50 ms timer; this is
    long enough to tell one that stays from one that goes. */
constexpr int stayOpenCheckMs = 500;

bool isMenuItem (juce::Component& item, const juce::String& text)
{
    auto* handler = item.getAccessibilityHandler();
    return handler != nullptr && handler->getTitle() == text;
}
} // namespace

bool focusWindow (juce::Component& window)
{
    window.toFront (true);
    return TestSupport::pumpUntil ([&window]
                                   {
                                       auto* peer = window.getPeer();
                                       return peer != nullptr && peer->isFocused() && juce::Process::isForegroundProcess();
                                   },
                                   settleTimeoutMs);
}

std::vector<juce::Component*> openMenus()
{
    std::vector<juce::Component*> menus;
    auto& desktop = juce::Desktop::getInstance();

    // The framework's menu windows carry this name; a submenu's window comes after its parent's.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->getName() == "menu" && window->isShowing())
            menus.push_back (window);

    return menus;
}

juce::Component* findMenuItem (juce::Component& menu, const juce::String& text)
{
    for (auto* item : menu.getChildren())
        if (isMenuItem (*item, text))
            return item;

    return nullptr;
}

std::optional<juce::Rectangle<int>> openDeviceMenu (WrappedOVLEditor& editor, const juce::String& expectedItem)
{
    if (! focusWindow (editor))
        return std::nullopt;

    editor.getInnerEditor().getMenuButton().triggerClick();

    juce::Component* changeDevice = nullptr;
    const auto mainMenuOpen = TestSupport::pumpUntil ([&changeDevice]
                                                      {
                                                          const auto menus = openMenus();
                                                          changeDevice = menus.size() == 1 ? findMenuItem (*menus[0], "Change Device") : nullptr;
                                                          return changeDevice != nullptr;
                                                      },
                                                      settleTimeoutMs);
    if (! mainMenuOpen)
        return std::nullopt;

    // The menu follows the real pointer, as it does under a user's hand.
    juce::Desktop::setMousePosition (changeDevice->getScreenBounds().getCentre());

    const auto bothOpen = [&expectedItem]
    {
        const auto menus = openMenus();
        return menus.size() == 2 && findMenuItem (*menus[1], expectedItem) != nullptr;
    };

    if (! TestSupport::pumpUntil (bothOpen, settleTimeoutMs))
        return std::nullopt;

    TestSupport::pumpFor (stayOpenCheckMs);

    if (! bothOpen())
        return std::nullopt;

    juce::Rectangle<int> area;
    for (auto* menu : openMenus())
        area = area.getUnion (menu->getScreenBounds());

    return area;
}
} // namespace Screenshots
