#include "editor/LabelTypeface.h"

#include "EmbeddedAssets.h"
#include "editor/SystemFontList.h"

juce::Typeface::Ptr getLabelTypeface()
{
    // Making a typeface, even from memory, goes through the framework's list of system fonts,
    // which may be being built on another thread (SystemFontList).
    static const juce::Typeface::Ptr typeface = []
    {
        SystemFontList::waitUntilBuilt();
        return juce::Typeface::createSystemTypefaceFor (EmbeddedAssets::labelTypeface, (size_t) EmbeddedAssets::labelTypefaceSize);
    }();
    return typeface;
}
