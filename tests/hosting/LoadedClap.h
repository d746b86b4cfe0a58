#pragma once

#include "hosting/ClapHost.h"

namespace HostedTests
{
/** The built CLAP module, opened, with one host and plug-in instance on it; both go in reverse. */
struct LoadedClap
{
    explicit LoadedClap (ClapHost::Offers offers = ClapHost::Offers(), ClapHost::Start start = ClapHost::Start::initialised)
        : module (ORVALITH_CLAP_MODULE), host (module.entry(), module.path(), offers, start)
    {
    }

    ClapModule module;
    ClapHost host;
};
} // namespace HostedTests
