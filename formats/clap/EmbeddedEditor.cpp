/*
 * Hosts a processor's editor as a child window of a host's X11 window and converts between the
 * editor's own pixels and the physical pixels CLAP sizes are counted in. The host's scale is split
 * in two: the display scale the framework already applies, and an editor scale factor that covers
 * the rest. Host-driven changes run with resizingForHost set, so childBoundsChanged reports only
 * the editor's own resizes to the host. After each size change, fitToEditor makes this component
 * cover the editor's scaled bounds exactly.
 */
#include "EmbeddedEditor.h"

#include <cmath>
#include <limits>

namespace ClapLayer
{
namespace
{
// Rounds to the nearest physical pixel and never returns less than 1, so the host is never given a
// zero size; e.g. 400 logical pixels at factor 1.5 give 600.
uint32_t toPhysical (int logical, double factor)
{
    return (uint32_t) std::max (1, juce::roundToInt (logical * factor));
}

int fromPhysical (uint32_t physical, double factor)
{
    return std::max (1, juce::roundToInt ((double) physical / factor));
}
} // namespace

EmbeddedEditor::EmbeddedEditor (std::unique_ptr<juce::AudioProcessorEditor> editorToShow, ResizeRequest onEditorResized)
    : editor (std::move (editorToShow)), editorResized (std::move (onEditorResized))
{
    jassert (editor != nullptr);
    setOpaque (true);
    addAndMakeVisible (*editor);
    setHostScale (1.0);
}

EmbeddedEditor::~EmbeddedEditor()
{
    // The editor tells its processor it is going; the processor must still see it as a child.
    editor.reset();
}

bool EmbeddedEditor::attachTo (clap_xwnd parentWindow)
{
    if (parentWindow == 0)
        return false;

    addToDesktop (0, reinterpret_cast<void*> (parentWindow));

    // The peer's display scale is known only now; the host's total must stay what it asked for.
    setHostScale (hostScale);
    return getPeer() != nullptr;
}

bool EmbeddedEditor::setHostScale (double scale)
{
    // A refused scale leaves the previous scale and size in place, and the caller gets false.
    if (! std::isfinite (scale) || scale <= 0.0)
        return false;

    hostScale = scale;

    {
        // setScaleFactor changes the editor's bounds; the flag keeps childBoundsChanged from
        // sending that change back to the host as a resize request.
        const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
        // Only the part the framework does not already apply goes to the editor: host scale 2.0 on
        // a 2.0 display gives 1.0, and on a 1.0 display it gives 2.0.
        editorScale = (float) (hostScale / displayScale());
        editor->setScaleFactor (editorScale);
    }

    fitToEditor();
    return true;
}

double EmbeddedEditor::displayScale() const
{
    // Once attached, the peer's platform scale is the one the framework applies. Before that, the
    // primary display's scale without the desktop's global factor is used, and 1 when there is no
    // display.
    if (auto* peer = getPeer())
        return peer->getPlatformScaleFactor();

    const auto& desktop = juce::Desktop::getInstance();

    if (auto* display = desktop.getDisplays().getPrimaryDisplay())
        return display->scale / desktop.getGlobalScaleFactor();

    return 1.0;
}

double EmbeddedEditor::physicalPerEditorPixel() const
{
    return displayScale() * editorScale;
}

juce::Rectangle<int> EmbeddedEditor::editorArea() const
{
    return getLocalArea (editor.get(), editor->getLocalBounds());
}

void EmbeddedEditor::fitToEditor()
{
    editor->setTopLeftPosition (0, 0);
    const auto area = editorArea();
    setSize (area.getWidth(), area.getHeight());
}

void EmbeddedEditor::getPhysicalSize (uint32_t& width, uint32_t& height) const
{
    width = toPhysical (getWidth(), displayScale());
    height = toPhysical (getHeight(), displayScale());
}

bool EmbeddedEditor::canResize() const noexcept
{
    return editor->isResizable();
}

bool EmbeddedEditor::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    hints = {};
    hints.can_resize_horizontally = hints.can_resize_vertically = canResize();

    if (auto* constrainer = editor->getConstrainer(); constrainer != nullptr && canResize())
    {
        if (const auto ratio = constrainer->getFixedAspectRatio(); ratio > 0.0)
        {
            // The aspect ratio is sent as an integer fraction over 10000, e.g. a ratio of 1.5
            // becomes 15000:10000; the width is at least 1, so a tiny ratio never gives zero.
            constexpr double denominator = 10000.0;
            hints.preserve_aspect_ratio = true;
            hints.aspect_ratio_width = (uint32_t) std::max (1, juce::roundToInt (ratio * denominator));
            hints.aspect_ratio_height = (uint32_t) denominator;
        }
    }

    return true;
}

juce::Rectangle<int> EmbeddedEditor::constrained (juce::Rectangle<int> editorBounds) const
{
    if (auto* constrainer = editor->getConstrainer())
    {
        // Bounds this large leave the constrainer's own limits as the only ones; the flags stretch
        // the bottom and right edges, keeping the top-left corner in place.
        constexpr auto unlimited = std::numeric_limits<int>::max() / 4;
        constrainer->checkBounds (editorBounds, editor->getBounds(), { 0, 0, unlimited, unlimited },
                                  false, false, true, true);
    }

    return editorBounds;
}

bool EmbeddedEditor::adjustSize (uint32_t& width, uint32_t& height) const
{
    if (! canResize())
        return false;

    const auto factor = physicalPerEditorPixel();
    // Physical sizes go to editor pixels, through the constrainer and back. At factor 2, a
    // proposed width of 1000 is 500 editor pixels; a maximum width of 450 turns that into 450, and
    // the host gets back 900.
    const auto bounds = constrained ({ fromPhysical (width, factor), fromPhysical (height, factor) });
    width = toPhysical (bounds.getWidth(), factor);
    height = toPhysical (bounds.getHeight(), factor);
    return true;
}

bool EmbeddedEditor::setPhysicalSize (uint32_t width, uint32_t height)
{
    // A fixed-size editor accepts only the size it already has, so a host that confirms the
    // current size still succeeds.
    if (! canResize())
    {
        uint32_t currentWidth = 0, currentHeight = 0;
        getPhysicalSize (currentWidth, currentHeight);
        return width == currentWidth && height == currentHeight;
    }

    const auto factor = physicalPerEditorPixel();
    const auto bounds = constrained ({ fromPhysical (width, factor), fromPhysical (height, factor) });

    {
        const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
        editor->setSize (bounds.getWidth(), bounds.getHeight());
    }

    fitToEditor();
    return true;
}

void EmbeddedEditor::childBoundsChanged (juce::Component* child)
{
    // Other children and host-driven resizes stop here; only the editor resizing itself reaches
    // the host.
    if (child != editor.get() || resizingForHost)
        return;

    fitToEditor();

    if (editorResized)
    {
        uint32_t width = 0, height = 0;
        getPhysicalSize (width, height);
        editorResized (width, height);
    }
}

void EmbeddedEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
} // namespace ClapLayer
