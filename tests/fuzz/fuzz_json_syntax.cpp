// The syntax check and the surrogate repair on any bytes: never crash, and agree with the
// library's own parser wherever the two rules are meant to agree.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool valid = tarvelle::is_valid_json_syntax(text);
  (void)tarvelle::is_well_formed_utf8(text);
  // The repair only swaps one escape of four digits for another: the syntax stays as it was.
  std::string repaired = tarvelle::repair_surrogate_escapes(text);
  if (tarvelle::is_valid_json_syntax(repaired) != valid) std::abort();
  // Whatever the library accepts is valid syntax. The library also skips a leading byte-order
  // mark and takes a NUL byte for the end of the text; parse_object's own check refuses both.
  bool comparable = !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos;
  if (comparable && tarvelle::Json::accept(text) && !valid) std::abort();
  return 0;
}
