/*
 * Opens the plug-in's editor as a host does and times it. makeProcessor picks the front panel
 * through a parameter, and warmUpWindowSystem pays the window system's first start on an empty
 * window. openEditor then takes the editor from createEditorIfNeeded, puts it in a HostWindow and
 * waits for its first complete paint.
 */
#include "EditorSession.h"

#include "editor/OVLEditor.h"
#include "editor/WrappedOVLEditor.h"
#include "processor/ParameterIds.h"
#include "support/PicturesShown.h"

#include <algorithm>

namespace EditorBenchmark
{
std::unique_ptr<QAW::PluginProcessor> makeProcessor (bool green)
{
    auto processor = std::make_unique<QAW::PluginProcessor>();
    // 1.0 selects green and 0.0 blue, set before any editor of this processor exists.
    processor->apvts.getParameter (QAW::ParameterIds::deviceStyleGreen)->setValueNotifyingHost (green ? 1.0f : 0.0f);
    return processor;
}

bool warmUpWindowSystem()
{
    auto empty = std::make_unique<juce::Component>();
    empty->setSize (OVLEditor::designWidth, OVLEditor::designHeight);
    auto window = std::make_unique<HostWindow> (std::move (empty), juce::Point<int> (20, 20));
    // False when no paint came before the window's deadline; the callers then end the run with 1.
    const auto painted = window->waitForFirstPaint().has_value();
    window.reset();
    pumpFor (100);
    return painted;
}

std::unique_ptr<HostWindow> openEditor (QAW::PluginProcessor& processor, juce::Point<int> topLeft, OpenTimes& times)
{
    const auto start = Clock::now();
    std::unique_ptr<juce::Component> editor (processor.createEditorIfNeeded());
    const auto created = Clock::now();
    auto* wrapper = dynamic_cast<WrappedOVLEditor*> (editor.get());

    // Not the expected editor: the unique_ptr destroys it here and the open counts as failed.
    if (wrapper == nullptr)
        return nullptr;

    auto window = std::make_unique<HostWindow> (std::move (editor), topLeft,
                                                [wrapper] { return TestSupport::showsAllPictures (wrapper->getInnerEditor()); });
    const auto painted = window->waitForFirstPaint();

    if (! painted.has_value())
        return nullptr;

    // Busy is the larger of createEditor's own time and the longest loop turn after it: 40 ms in
    // createEditor and a 15 ms turn give 40.
    times = { milliseconds (created - start), milliseconds (*painted - start),
              std::max (milliseconds (created - start), milliseconds (window->getLongestTurn())) };
    return window;
}
} // namespace EditorBenchmark
