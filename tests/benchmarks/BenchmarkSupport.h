#pragma once

#include "support/PrivateNetwork.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace BenchmarkSupport
{
/** Percentile of a sample set, p in [0, 1]. */
inline double percentile (std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0.0;

    std::sort (samples.begin(), samples.end());
    const auto index = (size_t) std::min ((double) samples.size() - 1.0, p * (double) (samples.size() - 1) + 0.5);
    return samples[index];
}

/** Benchmarks talk to simulated units only: refuse to run outside a private namespace. */
inline bool enterPrivateNetworkOrRefuse()
{
    simtest::enterPrivateNetwork();

    if (! simtest::inPrivateNetwork())
    {
        std::fprintf (stderr, "refusing to run: no private network namespace (run as root or under unshare -n)\n");
        return false;
    }

    return true;
}

inline void printMachine()
{
    std::printf ("machine: %u cores\n", std::thread::hardware_concurrency());
}
} // namespace BenchmarkSupport
