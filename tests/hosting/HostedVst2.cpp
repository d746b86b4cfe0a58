/*
 * Adapts a VST2 plug-in opened through Vst2Plugin to the HostedPlugin interface, so tests can
 * drive it the same way as other formats. Identity and parameters come from dispatcher opcodes,
 * and parameters are addressed by index, with any index outside numParams rejected. State is the
 * plug-in's chunk. prepare must succeed before process: process checks the channel counts against
 * the ones prepare stored, and it pads them up to the effect's own counts with spare buffers.
 */
#include "hosting/HostedPlugin.h"
#include "hosting/Vst2Host.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace HostedTests
{
namespace
{
// Reads the three low bytes, highest first, as major, minor and patch; for example 0x010203 gives
// "1.2.3", and any bits above bit 23 are dropped.
std::string versionFromCode (VstIntPtr code)
{
    return std::to_string ((code >> 16) & 0xff) + "." + std::to_string ((code >> 8) & 0xff) + "."
           + std::to_string (code & 0xff);
}

VstIntPtr tailSamples (const Vst2Plugin& plugin)
{
    // fst names this opcode without vouching for its number; the plug-in is built against the
    // same header, so both sides agree on it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return plugin.dispatch (effGetTailSize);
#pragma GCC diagnostic pop
}

class HostedVst2 final : public HostedPlugin
{
public:
    HostedVst2() : plugin (ORVALITH_VST2_LIBRARY) {}

    Identity identity() override
    {
        const auto& effect = plugin.effect();
        // The query text travels in the pointer argument, which takes a non-const char pointer.
        // Only a positive answer counts as yes, so both 0 and negative answers read as no.
        auto canDo = [this] (const char* what) { return plugin.dispatch (effCanDo, 0, 0, const_cast<char*> (what)); };

        return { plugin.dispatchForText (effGetEffectName),
                 plugin.dispatchForText (effGetVendorString),
                 versionFromCode (plugin.dispatch (effGetVendorVersion)),
                 effect.numPrograms,
                 (double) tailSamples (plugin),
                 canDo ("receiveVstMidiEvent") > 0,
                 canDo ("sendVstMidiEvent") > 0 };
    }

    std::vector<Parameter> parameters() override
    {
        std::vector<Parameter> result;

        // Each entry holds the name fetched by index, the current normalised value and whether the
        // automatable opcode returned non-zero.
        for (int index = 0; index < plugin.effect().numParams; ++index)
            result.push_back ({ plugin.dispatchForText (effGetParamName, index),
                                plugin.getParameter (index),
                                plugin.dispatch (effCanBeAutomated, index) != 0 });
        return result;
    }

    // Both accessors go through checked, so a bad index throws std::out_of_range before it reaches
    // the plug-in.
    float value (int index) override { return plugin.getParameter (checked (index)); }
    void setValue (int index, float normalised) override { plugin.setParameter (checked (index), normalised); }

    // VST2 can only display a parameter's current value, so the value is set first.
    std::string textFor (int index, float normalised) override
    {
        // The parameter keeps the value afterwards; callers that only want the text still change
        // the plug-in's state.
        setValue (index, normalised);
        return plugin.dispatchForText (effGetParamDisplay, index);
    }

    float valueFor (int index, const std::string& text) override
    {
        // The dispatcher takes a mutable char pointer, so the const text is copied, and the copy's
        // data() is null-terminated. The result is read back after the plug-in parses it, which
        // leaves the parameter changed.
        auto copy = text;
        plugin.dispatch (effString2Parameter, checked (index), 0, copy.data());
        return plugin.getParameter (index);
    }

    std::vector<char> saveState() override { return plugin.getChunk(); }
    void loadState (const std::vector<char>& state) override { plugin.setChunk (state); }

    bool prepare (int numInputs, int numOutputs, double sampleRate, int blockSize) override
    {
        // If the plug-in refuses the layout, resume is not called and the previously prepared
        // counts stay as they were.
        if (! plugin.setChannels (numInputs, numOutputs))
            return false;

        plugin.resume (sampleRate, blockSize);
        preparedInputs = numInputs;
        preparedOutputs = numOutputs;
        return true;
    }

    void process (const Channels& inputs, Channels& outputs) override
    {
        // Before any successful prepare, both counts are 0, so any non-empty channel list throws.
        if ((int) inputs.size() != preparedInputs || (int) outputs.size() != preparedOutputs)
            throw std::invalid_argument ("channels differ from the prepared layout");

        // The block length comes from the first output channel, so at least one output is
        // required.
        const auto numSamples = outputs.front().size();
        const auto& effect = plugin.effect();

        // A host passes numInputs and numOutputs channels whatever the arrangement; the ones
        // beyond it carry something the plug-in must neither pass on nor rely on.
        spareInputs.assign ((std::size_t) std::max (0, effect.numInputs - preparedInputs),
                            std::vector<float> (numSamples, 0.75f));
        // For example, an effect with 2 inputs prepared with 1 gets one spare input filled with
        // 0.75s. Spare outputs start at zero and are discarded after the call.
        spareOutputs.assign ((std::size_t) std::max (0, effect.numOutputs - preparedOutputs),
                             std::vector<float> (numSamples, 0.0f));

        // The caller's channels come first, then the spares, so the plug-in's channel index
        // matches the caller's for every prepared channel.
        std::vector<float*> in, out;

        for (const auto& channel : inputs)
            in.push_back (const_cast<float*> (channel.data()));

        for (auto& channel : spareInputs)
            in.push_back (channel.data());

        for (auto& channel : outputs)
            out.push_back (channel.data());

        for (auto& channel : spareOutputs)
            out.push_back (channel.data());

        plugin.processReplacing (in, out, (int) numSamples);
    }

private:
    int checked (int index) const
    {
        if (index < 0 || index >= plugin.effect().numParams)
            throw std::out_of_range ("no parameter " + std::to_string (index));

        return index;
    }

    Vst2Plugin plugin;
    int preparedInputs = 0, preparedOutputs = 0;
    // These are kept as members so their storage outlives the pointers handed to processReplacing;
    // each process call resizes them.
    Channels spareInputs, spareOutputs;
};
} // namespace

std::unique_ptr<HostedPlugin> openVst2()
{
    return std::make_unique<HostedVst2>();
}
} // namespace HostedTests
