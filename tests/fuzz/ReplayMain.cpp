// Feeds every saved input (the seed corpus and every crash input found so far) to one target,
// built with the normal compiler, so that CI replays them as a test without libFuzzer.

#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

// Targets that need no set-up leave it out; the replay then skips it, as libFuzzer does.
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);

namespace
{
namespace fs = std::filesystem;

std::vector<fs::path> inputsIn (const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;

    if (! fs::is_directory (folder, error))
        return files;

    for (const auto& entry : fs::recursive_directory_iterator (folder, error))
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            files.push_back (entry.path());

    std::sort (files.begin(), files.end());
    return files;
}

/** Sized before reading: a vector grown while reading keeps spare room behind the input, where
    the sanitizers would not see a read past its end. */
std::vector<std::uint8_t> contentsOf (const fs::path& file)
{
    std::vector<std::uint8_t> bytes (fs::file_size (file));
    std::ifstream in (file, std::ios::binary);

    if (! in.read (reinterpret_cast<char*> (bytes.data()), (std::streamsize) bytes.size()))
        throw std::runtime_error ("could not read " + file.string());

    return bytes;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s FOLDER...\n", argv[0]);
        return 2;
    }

    // The same isolation the unit tests have: nothing a target does reaches the real network.
    fuzzing::requirePrivateNetwork();

    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    std::size_t replayed = 0;

    for (int i = 1; i < argc; ++i)
    {
        for (const auto& file : inputsIn (argv[i]))
        {
            // Exactly the input's size, so that the sanitizers see any read past its end.
            const auto bytes = contentsOf (file);
            std::fprintf (stderr, "replaying %s\n", file.c_str());
            LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
            ++replayed;
        }
    }

    std::printf ("replayed %zu inputs\n", replayed);

    // A replay that found nothing to feed is broken, not green.
    return replayed > 0 ? 0 : 1;
}
