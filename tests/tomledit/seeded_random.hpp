// The seeded choices of the generated-document tests: the same seed makes the same documents.
#pragma once

#include <cstddef>
#include <random>

namespace quillet {

using Random = std::mt19937;

// A number in [0, count).
inline std::size_t pick(Random& random, std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
}
// True in about `percent` of the calls.
inline bool chance(Random& random, int percent) {
    return static_cast<int>(pick(random, 100)) < percent;
}

}  // namespace quillet
