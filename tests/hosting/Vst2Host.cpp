/*
 * Hosts a VST2 plug-in in process through the raw AEffect interface. The constructor dlopens the
 * library, calls its VSTPluginMain with a callback that only answers the version query, checks the
 * magic number and sends effOpen. Every later call goes through the effect's dispatcher or its
 * function pointers. resume and suspend keep a resumed flag, so effMainsChanged is sent only when
 * the state changes. The destructor suspends before effClose, and the library member is closed
 * after the destructor body has run.
 */
#include "hosting/Vst2Host.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace HostedTests
{
namespace
{
using EntryPoint = AEffect* (*) (audioMasterCallback);

// A host that offers nothing beyond its version: the plug-in has to cope with "don't know"
// answers, as it must with the plainest hosts.
VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    // Every other request, whatever its arguments, is answered with 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct ArrangementDeleter
{
    // free matches the calloc in makeArrangement.
    void operator() (VstSpeakerArrangement* arrangement) const noexcept { std::free (arrangement); }
};

using Arrangement = std::unique_ptr<VstSpeakerArrangement, ArrangementDeleter>;

// The channel entries follow the header as a flexible array, so the size comes from offsetof:
// sizeof (VstSpeakerArrangement) has no room for them.
Arrangement makeArrangement (int numChannels)
{
    // Any count other than 1 or 2, zero included, throws before anything is allocated.
    if (numChannels != 1 && numChannels != 2)
        throw std::invalid_argument ("only mono and stereo arrangements are offered");

    const auto bytes = offsetof (VstSpeakerArrangement, speakers)
                       + (std::size_t) numChannels * sizeof (VstSpeakerProperties);
    // calloc zeroes the whole block, so every field not set below (names, positions) stays zero.
    Arrangement arrangement { static_cast<VstSpeakerArrangement*> (std::calloc (1, bytes)) };

    if (arrangement == nullptr)
        throw std::bad_alloc();

    arrangement->type = numChannels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
    arrangement->numChannels = numChannels;

    // Mono gets kSpeakerM; stereo gets kSpeakerL on channel 0 and kSpeakerR on channel 1.
    for (int channel = 0; channel < numChannels; ++channel)
        arrangement->speakers[channel].type = numChannels == 1 ? kSpeakerM
                                                               : (channel == 0 ? kSpeakerL : kSpeakerR);
    return arrangement;
}
} // namespace

void Vst2Plugin::LibraryCloser::operator() (void* handle) const noexcept
{
    dlclose (handle);
}

// RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than at first
// call; RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
Vst2Plugin::Vst2Plugin (const std::string& libraryPath)
    : library (dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    // library is already a constructed member, so a throw from here on still dlcloses it; the
    // destructor does not run, so no effClose is sent.
    if (library == nullptr)
        throw std::runtime_error (std::string ("dlopen failed: ") + dlerror());

    const auto entryPoint = reinterpret_cast<EntryPoint> (dlsym (library.get(), "VSTPluginMain"));

    if (entryPoint == nullptr)
        throw std::runtime_error ("no VSTPluginMain in " + libraryPath);

    // The returned effect belongs to the plug-in; this class only keeps the pointer.
    aeffect = entryPoint (hostCallback);

    if (aeffect == nullptr || aeffect->magic != kEffectMagic)
        throw std::runtime_error ("VSTPluginMain returned no effect");

    dispatch (effOpen);
}

Vst2Plugin::~Vst2Plugin()
{
    suspend();
    dispatch (effClose);
}

VstIntPtr Vst2Plugin::dispatch (int opcode, int index, VstIntPtr value, void* ptr, float opt) const
{
    // aeffect is non-null and checked for magic once construction has finished, so every call
    // after construction may dereference it.
    return aeffect->dispatcher (aeffect, opcode, index, value, ptr, opt);
}

std::string Vst2Plugin::dispatchForText (int opcode, int index, VstIntPtr value) const
{
    // Far larger than any limit the format states; plug-ins are known to write past those.
    char text[512] = {};
    dispatch (opcode, index, value, text);
    // strnlen is capped at 511, so a plug-in that fills all 512 bytes with no terminator still
    // yields a bounded string of its first 511 bytes.
    return { text, strnlen (text, sizeof (text) - 1) };
}

float Vst2Plugin::getParameter (int index) const
{
    return aeffect->getParameter (aeffect, index);
}

void Vst2Plugin::setParameter (int index, float normalised) const
{
    aeffect->setParameter (aeffect, index, normalised);
}

std::vector<char> Vst2Plugin::getChunk() const
{
    void* data = nullptr;
    // The plug-in writes a pointer to its own buffer into data and returns the size; the bytes are
    // copied out because that buffer remains the plug-in's.
    const auto size = dispatch (effGetChunk, 0, 0, &data);

    // A null pointer or a size of zero or less gives an empty vector.
    if (data == nullptr || size <= 0)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    return { bytes, bytes + size };
}

void Vst2Plugin::setChunk (const std::vector<char>& chunk) const
{
    // The plug-in receives a non-const pointer to a private copy, so the caller's vector is never
    // written to.
    auto copy = chunk;
    dispatch (effSetChunk, 0, (VstIntPtr) copy.size(), copy.data());
}

bool Vst2Plugin::setChannels (int numInputs, int numOutputs) const
{
    const auto inputs = makeArrangement (numInputs);
    const auto outputs = makeArrangement (numOutputs);
    // The input arrangement travels in value and the output in ptr; both are freed when this
    // function returns.
    return dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (inputs.get()), outputs.get()) != 0;
}

void Vst2Plugin::resume (double sampleRate, int blockSize)
{
    // Suspending first switches a running plug-in off before its sample rate and block size
    // change.
    suspend();
    dispatch (effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    dispatch (effSetBlockSize, 0, blockSize);
    dispatch (effMainsChanged, 0, 1);
    resumed = true;
}

void Vst2Plugin::suspend()
{
    if (std::exchange (resumed, false))
        dispatch (effMainsChanged, 0, 0);
}

void Vst2Plugin::processReplacing (const std::vector<float*>& inputs, const std::vector<float*>& outputs,
                                   int numSamples) const
{
    // Counts must equal the effect's declared numInputs and numOutputs exactly; a mismatch throws
    // before the plug-in is called.
    if ((int) inputs.size() != aeffect->numInputs || (int) outputs.size() != aeffect->numOutputs)
        throw std::invalid_argument ("a host passes exactly numInputs and numOutputs channels");

    aeffect->processReplacing (aeffect, const_cast<float**> (inputs.data()),
                               const_cast<float**> (outputs.data()), numSamples);
}

bool Vst2Plugin::isLibraryLoaded (const std::string& libraryPath)
{
    // RTLD_NOLOAD returns a handle only for a library already mapped and loads nothing; that
    // handle adds a reference, which LibraryCloser drops again.
    const std::unique_ptr<void, LibraryCloser> handle { dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD) };
    return handle != nullptr;
}
} // namespace HostedTests
