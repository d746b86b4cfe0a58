/*
 * Turns a list of files into a C++ header and source pair that compile their bytes into the
 * program. All inputs are read into memory before anything is written, so an unreadable file fails
 * the call before the folder's files are touched. The header declares a pointer and a size for
 * each role, and the source defines each one from a string literal of hex escapes.
 */
#include "EmbeddingSource.h"

namespace AssetPainter
{
namespace
{
/** String literals compile far faster than brace lists of numbers: the panels are megabytes. */
void writeByteLiteral (juce::OutputStream& out, const juce::MemoryBlock& data)
{
    static constexpr char hex[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    constexpr size_t bytesPerLine = 64;

    juce::String line;
    for (size_t start = 0; start < data.getSize(); start += bytesPerLine)
    {
        char buffer[bytesPerLine * 4 + 4];
        size_t used = 0;
        buffer[used++] = '"';
        for (size_t i = start; i < juce::jmin (data.getSize(), start + bytesPerLine); ++i)
        {
            buffer[used++] = '\\';
            buffer[used++] = 'x';
            // Every byte becomes a full escape, such as 0xa7 → \xa7. A hex escape consumes every
            // hex digit after it, so raw characters could not follow one, and the next backslash
            // is what ends each escape.
            buffer[used++] = hex[bytes[i] >> 4];
            buffer[used++] = hex[bytes[i] & 15];
        }
        buffer[used++] = '"';
        buffer[used++] = '\n';
        out.write (buffer, used);
    }

    // An empty file still needs one literal here, or the array would have no initialiser.
    if (data.getSize() == 0)
        out << "\"\"\n";
}

bool replaceWith (const juce::File& target, const std::function<void (juce::OutputStream&)>& write)
{
    // The file is deleted first because the framework's file stream appends to an existing file
    // rather than truncating it.
    target.deleteFile();
    juce::FileOutputStream out { target };
    if (! out.openedOk())
        return false;

    write (out);
    out.flush();
    return out.getStatus().wasOk();
}
} // namespace

bool writeEmbeddingSource (const juce::File& folder, const juce::String& name, const std::vector<EmbeddedFile>& files)
{
    if (! folder.createDirectory())
        return false;

    std::vector<juce::MemoryBlock> contents (files.size());
    for (size_t i = 0; i < files.size(); ++i)
        if (! files[i].file.loadFileAsData (contents[i]))
            return false;

    const auto headerOk = replaceWith (folder.getChildFile (name + ".h"), [&] (juce::OutputStream& out)
    {
        out << "#pragma once\n\n// Written by orvalith_asset_painter at build time.\nnamespace " << name << "\n{\n";
        for (size_t i = 0; i < files.size(); ++i)
            out << "extern const char* const " << files[i].role << ";\nconstexpr int " << files[i].role
                << "Size = " << (int) contents[i].getSize() << ";\n";
        out << "} // namespace " << name << "\n";
    });

    const auto sourceOk = replaceWith (folder.getChildFile (name + ".cpp"), [&] (juce::OutputStream& out)
    {
        out << "#include \"" << name << ".h\"\n\nnamespace " << name << "\n{\n";
        for (size_t i = 0; i < files.size(); ++i)
        {
            out << "static const char " << files[i].role << "Bytes[] =\n";
            writeByteLiteral (out, contents[i]);
            out << ";\nconst char* const " << files[i].role << " = " << files[i].role << "Bytes;\n\n";
        }
        out << "} // namespace " << name << "\n";
    });

    return headerOk && sourceOk;
}
} // namespace AssetPainter
