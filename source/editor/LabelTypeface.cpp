#include "editor/LabelTypeface.h"

#include "EmbeddedAssets.h"

juce::Typeface::Ptr getLabelTypeface()
{
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (EmbeddedAssets::labelTypeface, (size_t) EmbeddedAssets::labelTypefaceSize);
    return typeface;
}
