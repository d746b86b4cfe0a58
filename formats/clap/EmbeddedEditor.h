#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/gui.h>

#include <functional>
#include <memory>

namespace ClapLayer
{
/** The processor's editor inside a window of the host: an X11 child window of the host's
    window, sized in physical pixels as CLAP counts them.

    The host's scale is the whole factor between the editor's own pixels and physical ones; the
    part of it that the framework already applies for the display is taken out, so nothing is
    scaled twice. When the editor resizes itself, the host is asked to follow.

    Lives on the host's main thread, which is then the framework's message thread.
*/
class EmbeddedEditor final : public juce::Component
{
public:
    using ResizeRequest = std::function<void (uint32_t physicalWidth, uint32_t physicalHeight)>;

    EmbeddedEditor (std::unique_ptr<juce::AudioProcessorEditor> editorToShow, ResizeRequest onEditorResized);
    ~EmbeddedEditor() override;

    /** Makes this a child window of the given X11 window; false when no window came of it. */
    bool attachTo (clap_xwnd parentWindow);

    bool setHostScale (double scale);
    void getPhysicalSize (uint32_t& width, uint32_t& height) const;

    bool canResize() const noexcept;
    bool getResizeHints (clap_gui_resize_hints_t& hints) const;
    bool adjustSize (uint32_t& width, uint32_t& height) const;
    bool setPhysicalSize (uint32_t width, uint32_t height);

    void paint (juce::Graphics& g) override;

private:
    void childBoundsChanged (juce::Component* child) override;

    double displayScale() const;
    double physicalPerEditorPixel() const;
    juce::Rectangle<int> editorArea() const;
    juce::Rectangle<int> constrained (juce::Rectangle<int> editorBounds) const;
    void fitToEditor();

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    ResizeRequest editorResized;
    double hostScale = 1.0;
    float editorScale = 1.0f;
    bool resizingForHost = false;
};
} // namespace ClapLayer
