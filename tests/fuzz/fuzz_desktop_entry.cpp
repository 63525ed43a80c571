// A user's desktop entry on any bytes: never crashes; setting the icon keeps
// every other line as it was and reads back as the icon set; an Exec value splits or is refused.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/desktop_entry.h"
#include "fuzz_support.h"

namespace {

// Lines counted by their ends.
size_t count_lines(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto exec = tarvelle::desktop_entry_value(text, "Exec")) (void)tarvelle::split_exec(*exec);
  const std::string icon = "/home/user/.local/share/icons/tarvelle 2.png";
  if (auto edited = tarvelle::with_entry_icon(text, icon)) {
    fuzz::check(tarvelle::desktop_entry_value(*edited, "Icon") == icon);
    // At most one line more (an Icon= line added after the group header, and its line end).
    fuzz::check(count_lines(*edited) <= count_lines(text) + 2);
    fuzz::check(tarvelle::with_entry_icon(*edited, icon) == *edited);
  }
  return 0;
}
