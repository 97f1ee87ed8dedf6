#pragma once

#include <cstddef>

namespace qx {

// The most characters a line holds: a line input takes no more, and a
// field of a file read with the file channel may not be longer.
inline constexpr std::size_t kLineLimit = 255;

}  // namespace qx
