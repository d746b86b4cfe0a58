#pragma once

#include <memory>
#include <string>
#include <vector>

namespace HostedTests
{
using Channels = std::vector<std::vector<float>>;

/** What the shared hosted tests ask of a loaded plug-in. Each format's host maps these requests
    onto that format's own calls, so one set of tests runs against every deliverable.

    Everything is called on the test's main thread, which is the host's message thread.
*/
class HostedPlugin
{
public:
    virtual ~HostedPlugin() = default;

    struct Identity
    {
        std::string name, manufacturer, version;
        int numPrograms = -1;
        double tail = -1.0; // in the format's own unit; 0 means no tail either way
        bool acceptsMidi = true, producesMidi = true;
    };

    struct Parameter
    {
        std::string name;
        float value = -1.0f;
        bool automatable = false;
    };

    virtual Identity identity() = 0;

    /** Every parameter the host sees, in the host's order, with its current normalised value. */
    virtual std::vector<Parameter> parameters() = 0;

    virtual float value (int index) = 0;
    virtual void setValue (int index, float normalised) = 0;

    /** The text the plug-in displays for a normalised value. May leave the parameter there. */
    virtual std::string textFor (int index, float normalised) = 0;

    /** The normalised value the plug-in makes of typed text. May leave the parameter there. */
    virtual float valueFor (int index, const std::string& text) = 0;

    virtual std::vector<char> saveState() = 0;
    virtual void loadState (const std::vector<char>& state) = 0;

    /** Sets the channel counts and gets ready to process; false when the plug-in refuses them. */
    virtual bool prepare (int numInputs, int numOutputs, double sampleRate, int blockSize) = 0;

    /** Processes one block. The outputs arrive sized for the prepared layout and filled with
        whatever a host happens to leave in its buffers. */
    virtual void process (const Channels& inputs, Channels& outputs) = 0;
};

std::unique_ptr<HostedPlugin> openVst3();
std::unique_ptr<HostedPlugin> openVst2();
std::unique_ptr<HostedPlugin> openClap();
} // namespace HostedTests
