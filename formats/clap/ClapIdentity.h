#pragma once

namespace ClapLayer
{
/** The CLAP plug-in id: hosts store sessions under it and the factory creates nothing else, so it
    must never change. Reverse-domain, the maker's. */
inline constexpr const char* pluginId = "com.quillmar.orvalithv2";
} // namespace ClapLayer
