// away.txt on any bytes: never crashes; what it reads has proper spans only, no more than the
// limit, and written back it reads as the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/away_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tarvelle::AwayFile file = tarvelle::parse_away_file(text);
  if (file.spans.size() > tarvelle::MAX_PENDING_AWAY) std::abort();
  for (const auto& span : file.spans)
    if (span.to <= span.from) std::abort();
  if (!(tarvelle::parse_away_file(tarvelle::format_away_file(file)) == file)) std::abort();
  return 0;
}
