#pragma once

#include <cstddef>
#include <string>

namespace simtest {

// A literal with every byte kept, embedded zeros included.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

}  // namespace simtest
