// update-failed.txt on any bytes: never crashes, and a version it reads is plain text fit for a
// notice (letters, digits, ".", "-", "+", at most 24 of them).
#include <cstdint>
#include <string_view>

#include "app/failed_update.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tarvelle::FailedUpdate failed = tarvelle::parse_failed_update(bytes);
  if (failed.version) {
    fuzz::check(!failed.version->empty() && failed.version->size() <= 24);
    for (char c : *failed.version) {
      fuzz::check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
                  c == '-' || c == '+');
    }
  }
  return 0;
}
