/*
 * Adapts a CLAP plug-in held in a LoadedClap to the HostedPlugin interface that the
 * host-independent tests drive. Parameters are addressed by index: each call fetches the
 * parameter's clap_param_info_t through the params extension, then maps linearly between
 * HostedPlugin's 0..1 values and the plug-in's plain range. Values are written as one param-value
 * event per flush call of the host and read back with get_value; state and audio go straight to
 * the ClapHost's saveState, loadState, activate and process. process must come after a successful
 * prepare, which records the input count that process then checks.
 */
#include "hosting/HostedPlugin.h"
#include "hosting/LoadedClap.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace HostedTests
{
namespace
{
class HostedClap final : public HostedPlugin
{
public:
    // clap is declared before params, so the host exists when require runs; require throws
    // std::runtime_error when the plug-in has no params extension.
    HostedClap() : params (clap.host.require<clap_plugin_params_t> (CLAP_EXT_PARAMS)) {}

    Identity identity() override
    {
        // Index 0 is the first plug-in the factory lists, the one LoadedClap's host was built
        // around.
        const auto& descriptor = *clap.host.factory().get_plugin_descriptor (&clap.host.factory(), 0);
        const auto* notePorts = clap.host.extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS);
        // A plug-in without the note-ports extension counts as having no note ports in either
        // direction.
        const auto hasNotePorts = [&] (bool isInput) { return notePorts != nullptr && notePorts->count (&plugin(), isInput) > 0; };

        // CLAP has no programs, and a plug-in without the tail extension has no tail.
        return { descriptor.name, descriptor.vendor, descriptor.version, 0,
                 clap.host.extension<void> ("clap.tail") != nullptr ? -1.0 : 0.0,
                 hasNotePorts (true), hasNotePorts (false) };
    }

    std::vector<Parameter> parameters() override
    {
        std::vector<Parameter> result;

        for (uint32_t index = 0; index < params.count (&plugin()); ++index)
        {
            const auto info = infoAt ((int) index);
            // Only CLAP_PARAM_IS_AUTOMATABLE decides whether a parameter is reported as
            // automatable; other flags are ignored.
            result.push_back ({ info.name, value ((int) index), (info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0 });
        }

        return result;
    }

    float value (int index) override
    {
        const auto info = infoAt (index);
        double plain = 0.0;

        if (! params.get_value (&plugin(), info.id, &plain))
            throw std::runtime_error ("get_value failed");

        return normalised (info, plain);
    }

    void setValue (int index, float normalisedValue) override
    {
        const auto info = infoAt (index);
        // The value goes out as the single event of one flush call, and any events the plug-in
        // sends back are discarded.
        clap.host.flush ({ ClapHost::valueEvent (info.id, plain (info, normalisedValue)) });
    }

    std::string textFor (int index, float normalisedValue) override
    {
        const auto info = infoAt (index);
        std::array<char, 256> text {};

        // The buffer starts zeroed and its full size is passed, so the string returned below ends
        // at the first null the plug-in wrote.
        if (! params.value_to_text (&plugin(), info.id, plain (info, normalisedValue), text.data(), (uint32_t) text.size()))
            throw std::runtime_error ("value_to_text failed");

        return text.data();
    }

    float valueFor (int index, const std::string& text) override
    {
        const auto info = infoAt (index);
        double result = 0.0;

        if (! params.text_to_value (&plugin(), info.id, text.c_str(), &result))
            throw std::runtime_error ("text_to_value failed");

        return normalised (info, result);
    }

    std::vector<char> saveState() override { return clap.host.saveState(); }

    void loadState (const std::vector<char>& state) override
    {
        if (! clap.host.loadState (state))
            throw std::runtime_error ("state load failed");
    }

    // CLAP fixes the ports at stereo; a host with one channel to give passes a one-channel
    // buffer on the stereo port, and the missing channel must come out silent.
    bool prepare (int numInputs, int numOutputs, double sampleRate, int blockSize) override
    {
        // Only a stereo output with one or two inputs is accepted; any other layout returns false
        // before the plug-in is activated.
        if (numOutputs != 2 || numInputs < 1 || numInputs > 2)
            return false;

        preparedInputs = numInputs;
        // blockSize becomes the largest frame count that any later process call may pass.
        return clap.host.activate (sampleRate, (uint32_t) blockSize);
    }

    void process (const Channels& inputs, Channels& outputs) override
    {
        if ((int) inputs.size() != preparedInputs || outputs.size() != 2)
            throw std::invalid_argument ("channels differ from the prepared layout");

        std::vector<float*> in, out;

        // clap_audio_buffer_t holds non-const channel pointers, hence the const_cast on the input
        // channels.
        for (const auto& channel : inputs)
            in.push_back (const_cast<float*> (channel.data()));

        for (auto& channel : outputs)
            out.push_back (channel.data());

        clap_audio_buffer_t input { in.data(), nullptr, (uint32_t) in.size(), 0, 0 };
        clap_audio_buffer_t output { out.data(), nullptr, (uint32_t) out.size(), 0, 0 };
        // The frame count is the first output channel's length, so every channel is expected to be
        // at least that long.
        clap.host.process (&input, output, (uint32_t) outputs.front().size());
    }

private:
    const clap_plugin_t& plugin() const { return clap.host.plugin(); }

    clap_param_info_t infoAt (int index) const
    {
        clap_param_info_t info {};

        // A negative index is rejected before the cast, so it cannot wrap around to a large
        // unsigned index.
        if (index < 0 || ! params.get_info (&plugin(), (uint32_t) index, &info))
            throw std::out_of_range ("no parameter " + std::to_string (index));

        return info;
    }

    static float normalised (const clap_param_info_t& info, double plainValue)
    {
        // For a range of 0 to 255, a plain 63.75 gives (63.75 - 0) / 255 = 0.25.
        return (float) ((plainValue - info.min_value) / (info.max_value - info.min_value));
    }

    static double plain (const clap_param_info_t& info, float normalisedValue)
    {
        // The inverse of normalised: 0.25 over a range of 0 to 255 gives 0 + 0.25 * 255 = 63.75.
        return info.min_value + (double) normalisedValue * (info.max_value - info.min_value);
    }

    LoadedClap clap;
    const clap_plugin_params_t& params;
    int preparedInputs = 0;
};
} // namespace

std::unique_ptr<HostedPlugin> openClap()
{
    // Each call loads a fresh instance with its own host, sharing no state with earlier ones.
    return std::make_unique<HostedClap>();
}
} // namespace HostedTests
