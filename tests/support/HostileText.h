#pragma once

#include <juce_core/juce_core.h>

/** Texts an attacker on the LAN or the author of a shared file would write, made here by code
    so that the tests show what they hold. */
namespace HostileText
{
/** piece, times over. */
inline juce::String repeated (const juce::String& piece, int times)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < times; ++i)
        out << piece;

    return out.toString();
}

/** Elements nested levels deep, opened and closed: <a><a>...</a></a>. */
inline juce::String nestedElements (int levels)
{
    return repeated ("<a>", levels) + repeated ("</a>", levels);
}

/** Arrays nested levels deep in JSON: [[[...]]]. */
inline juce::String nestedArrays (int levels)
{
    return repeated ("[", levels) + repeated ("]", levels);
}

/** Objects nested levels deep in JSON: {"a":{"a":...0...}}. */
inline juce::String nestedObjects (int levels)
{
    return repeated ("{\"a\":", levels) + "0" + repeated ("}", levels);
}

/** count names of their own, tag followed by 0, 1, 2, ...: pick a tag no other test uses, so
    that each name is new to the process. */
inline juce::StringArray ownNames (const juce::String& tag, int count)
{
    juce::StringArray names;

    for (int i = 0; i < count; ++i)
        names.add (tag + juce::String (i));

    return names;
}

/** JSON object members of the given names, each holding 0, between commas: "a":0,"b":0. */
inline juce::String membersNamed (const juce::StringArray& names)
{
    juce::MemoryOutputStream out;

    for (const auto& name : names)
        out << (out.getDataSize() > 0 ? ",\"" : "\"") << name << "\":0";

    return out.toString();
}

/** count attributes, each of a name of its own: ' n0="0" n1="1" ...'. */
inline juce::String manyAttributes (int count, const juce::String& prefix = "n")
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < count; ++i)
        out << " " << prefix << i << "=\"" << i << "\"";

    return out.toString();
}

/** count elements <c n0=""/> <c n1=""/> ..., each attribute of a name of its own: with their
    tag, count + 1 different names. */
inline juce::String childrenOfOwnNames (int count)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < count; ++i)
        out << "<c n" << i << "=\"\"/>";

    return out.toString();
}

/** A document type whose entities the framework's reader expands by calling itself without
    end, used in an attribute of the root element. */
inline juce::String entityLoop (const juce::String& rootTag)
{
    return "<!DOCTYPE x [<!ENTITY z \"q\"> <!ENTITY a \"&xxxxa;\">]><" + rootTag + " v=\"&a;\"/>";
}

/** A harmless-looking document type that defines an entity, used in an attribute. */
inline juce::String definedEntity (const juce::String& rootTag, const juce::String& children = {})
{
    return "<!DOCTYPE " + rootTag + " [<!ENTITY v \"2\">]><" + rootTag + " v=\"&v;\">" + children + "</" + rootTag + ">";
}

/** An entity name that is not defined anywhere but is itself markup: the framework's reader hands
    the name back as text and then reads that text as elements. */
inline juce::String undefinedEntityHolding (const juce::String& markup)
{
    return "&" + markup + ";";
}
} // namespace HostileText
