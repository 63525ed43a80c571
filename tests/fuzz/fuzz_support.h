#pragma once
// Small helpers shared by the fuzz targets.
#include <cstdint>
#include <cstdlib>

namespace fuzz {

// A broken property ends the run with a crash the fuzzer reports.
inline void check(bool ok) {
  if (!ok) std::abort();
}

inline std::uint32_t le32(const uint8_t* bytes) {
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

}  // namespace fuzz
