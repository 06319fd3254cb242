#pragma once

// Bytes for the tests' files that compress to nothing and repeat nowhere:
// the same ones in every run for the same count and seed.

#include <cstddef>
#include <random>
#include <string>

namespace testsupport {

inline std::string RandomBytes(std::size_t count, unsigned seed = 7) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

}  // namespace testsupport
