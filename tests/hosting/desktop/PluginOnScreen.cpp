/*
 * Opens the plug-in's editor the way each format's hosts do. The VST3 one runs through a JUCE
 * plug-in instance shown as a desktop component. The VST2 one uses the dispatcher, with the editor
 * opened in a plain X window made by Desktop. Construction opens the editor and destruction closes
 * it. idle pumps the JUCE message loop for 20 ms, and VST2 also gets its editor idle call.
 */
#include "hosting/desktop/PluginOnScreen.h"

#include "hosting/Vst2Host.h"
#include "hosting/Vst3Loader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>

namespace HostedTests
{
namespace
{
// The index of the Mix parameter, used by mix() in both formats.
constexpr int mixIndex = 2;

void runMessageLoopBriefly()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

class Vst3OnScreen final : public PluginOnScreen
{
public:
    explicit Vst3OnScreen (const Desktop& d) : desktop (d)
    {
        // The framework's host embeds the plug-in's own view in a window of the host's.
        window.reset (instance->createEditorIfNeeded());

        if (window == nullptr)
            throw std::runtime_error ("the VST3 plug-in offers no editor");

        window->setTopLeftPosition (0, 0);
        // Style flags of 0 give a component with no title bar of JUCE's.
        window->addToDesktop (0);
        window->setVisible (true);
    }

    ~Vst3OnScreen() override
    {
        // The editor goes before the instance, and the loop then dispatches any messages left from
        // its teardown.
        window.reset();
        runMessageLoopBriefly();
    }

    EditorOnScreen editor() const override
    {
        const auto position = window->getScreenPosition();
        return { desktop, { position.x, position.y } };
    }

    float mix() override { return instance->getParameters()[mixIndex]->getValue(); }
    void idle() override { runMessageLoopBriefly(); }

private:
    const Desktop& desktop;
    std::unique_ptr<juce::AudioPluginInstance> instance = loadVst3Instance();
    std::unique_ptr<juce::AudioProcessorEditor> window;
};

class Vst2OnScreen final : public PluginOnScreen
{
public:
    explicit Vst2OnScreen (const Desktop& d) : desktop (d)
    {
        ERect* rectangle = nullptr;
        // The plug-in fills in a pointer to a rectangle it owns.
        plugin.dispatch (effEditGetRect, 0, 0, &rectangle);

        if (rectangle == nullptr || rectangle->right <= rectangle->left || rectangle->bottom <= rectangle->top)
            throw std::runtime_error ("the VST2 plug-in gives no editor size");

        window = desktop.createWindow ({ 0, 0, rectangle->right - rectangle->left, rectangle->bottom - rectangle->top });
        // The X window id is passed as the parent the editor embeds into.
        plugin.dispatch (effEditOpen, 0, 0, reinterpret_cast<void*> (window));
    }

    ~Vst2OnScreen() override
    {
        // The editor is closed before the window it lives in is destroyed.
        plugin.dispatch (effEditClose);
        desktop.destroyWindow (window);
    }

    EditorOnScreen editor() const override
    {
        const auto area = desktop.areaOf (window);
        // Falls back to (0,0) once the window has gone.
        return { desktop, area.has_value() ? ScreenPoint { area->x, area->y } : ScreenPoint {} };
    }

    float mix() override { return plugin.getParameter (mixIndex); }

    // Hosts of this format give the plug-in's editor its turn on the host's own thread.
    void idle() override
    {
        plugin.dispatch (effEditIdle);
        runMessageLoopBriefly();
    }

private:
    const Desktop& desktop;
    Vst2Plugin plugin { ORVALITH_VST2_LIBRARY };
    Desktop::WindowId window = 0;
};
} // namespace

std::unique_ptr<PluginOnScreen> showVst3 (const Desktop& desktop)
{
    return std::make_unique<Vst3OnScreen> (desktop);
}

std::unique_ptr<PluginOnScreen> showVst2 (const Desktop& desktop)
{
    return std::make_unique<Vst2OnScreen> (desktop);
}
} // namespace HostedTests
