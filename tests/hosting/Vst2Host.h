#pragma once

// The header's own "#warning" notes are about its research status, not about this code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcpp"
#include <pluginterfaces/fst/aeffectx.h>
#pragma GCC diagnostic pop

#include <memory>
#include <string>
#include <vector>

namespace HostedTests
{
/** A VST2 plug-in loaded the way a host loads one: the library opened, its entry point called
    with this host's callback, the effect opened. Destruction suspends, closes and unloads, in
    that order. Construction throws std::runtime_error when any step fails.
*/
class Vst2Plugin
{
public:
    explicit Vst2Plugin (const std::string& libraryPath);
    ~Vst2Plugin();

    Vst2Plugin (const Vst2Plugin&) = delete;
    Vst2Plugin& operator= (const Vst2Plugin&) = delete;

    const AEffect& effect() const noexcept { return *aeffect; }

    VstIntPtr dispatch (int opcode, int index = 0, VstIntPtr value = 0,
                        void* ptr = nullptr, float opt = 0.0f) const;

    /** For the opcodes that write a text into a buffer the host provides. */
    std::string dispatchForText (int opcode, int index = 0, VstIntPtr value = 0) const;

    float getParameter (int index) const;
    void setParameter (int index, float normalised) const;

    std::vector<char> getChunk() const;
    void setChunk (const std::vector<char>& chunk) const;

    /** Offers mono or stereo input and output arrangements; true when the plug-in takes them. */
    bool setChannels (int numInputs, int numOutputs) const;

    void resume (double sampleRate, int blockSize);
    void suspend();

    void processReplacing (const std::vector<float*>& inputs, const std::vector<float*>& outputs,
                           int numSamples) const;

    /** True while the library at this path is mapped into the process. */
    static bool isLibraryLoaded (const std::string& libraryPath);

private:
    struct LibraryCloser
    {
        void operator() (void* handle) const noexcept;
    };

    std::unique_ptr<void, LibraryCloser> library;
    AEffect* aeffect = nullptr;
    bool resumed = false;
};
} // namespace HostedTests
