/*
 * Turns the program's arguments, the text of its data folder and the stored window line into the
 * values a start needs. Two separate passes walk the same arguments: scan_command_line finds
 * requests and unknown names, parse_startup_options fills in the options, and both must agree on
 * which options consume the next argument. The window functions form a chain in which
 * compute_window_sizes supplies the default size, parse_window_placement reads the stored line,
 * and initial_window_rect chooses between the two. Nothing here keeps state between calls; bad
 * input leads to an empty result, a default or a clamped number.
 */
#include "app/startup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "data/error.h"
#include "data/lower_case.h"

namespace tarvelle {

namespace {

// The value made absolute against the current folder (the system's full-path resolution),
// or unchanged when that fails.
std::filesystem::path absolute_or_same(const std::string& value) {
  const std::filesystem::path path = path_from_text(value);
  // An empty value stays empty instead of being resolved against the current folder.
  if (value.empty()) return path;
  return system_full_path(path).value_or(path);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Reads a signed decimal with an optional sign. A lone sign, an inner space or any other character
// gives none, so callers trim first.
std::optional<int32_t> parse_i32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // The bound is 2^31 itself, one above the largest int32_t, because the sign is applied later:
    // "-2147483648" must get through, while "2147483648" is turned away by the range check below.
    // Checking at each digit also keeps a long run of digits from overflowing 64 bits.
    if (value > int64_t{1} << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

struct OptionName {
  std::string_view name;
  bool takes_value;
};
// takes_value has to match what parse_startup_options does with the same name; otherwise the scan
// would take a value for an option, or an option for a value.
constexpr OptionName OPTIONS[] = {
    {"--hidden", false}, {"--data", true},        {"--api", true},   {"--shot", true},
    {"--eval", true},    {"--shot-delay", true},  {"--help", false}, {"--version", false},
};

const OptionName* find_option(std::string_view arg) {
  for (const OptionName& option : OPTIONS)
    if (option.name == arg) return &option;
  return nullptr;
}

}  // namespace

CommandLineScan scan_command_line(const std::vector<std::string>& args) {
  CommandLineScan scan;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "--version") {
      scan.request = arg == "--help" ? CommandLineRequest::Help : CommandLineRequest::Version;
      // The first request ends the scan, so unknown options after it are not collected.
      return scan;
    }
    const OptionName* option = find_option(arg);
    if (option && option->takes_value) {
      // Steps over the value unseen. If the option is the last argument, i simply passes the end
      // and the loop stops.
      ++i;
    } else if (!option && arg.starts_with("--")) {
      scan.unknown.push_back(arg);
    }
  }
  return scan;
}

std::optional<uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Tested after each digit, so value stays below 2^32 before the next multiplication and cannot
    // overflow 64 bits.
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Arguments are taken from left to right and a later option replaces an earlier one. Names not
// handled here are passed over without a message.
void parse_startup_options(const std::vector<std::string>& args, StartupOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--hidden") {
      options.hidden = true;
    } else if (arg == "--data") {
      if (!has_value) continue;
      options.data_dir = absolute_or_same(args[++i]);
      // The web view's folder follows the data folder, so both must be set together.
      options.webview_data_dir = options.data_dir / "webview";
    } else if (arg == "--api") {
      if (!has_value) continue;
      options.api_base = args[++i];
    } else if (arg == "--shot") {
      if (!has_value) {
        // A bare --shot at the end clears the path, as a bare --eval clears the script; --data,
        // --api and --shot-delay without a value leave what was set before.
        options.shot_path.reset();
        continue;
      }
      options.shot_path = path_text(absolute_or_same(args[++i]));
    } else if (arg == "--eval") {
      if (!has_value) {
        options.eval_script.reset();
        continue;
      }
      options.eval_script = args[++i];
    } else if (arg == "--shot-delay") {
      if (!has_value) continue;
      // A value that is no number is still consumed, and the earlier delay stays.
      if (auto delay = parse_u32(args[++i])) options.shot_delay = *delay;
    }
  }
}

uint64_t fnv1a64(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  // Bytes are taken as unsigned: a negative char would be sign-extended and flip the upper bits of
  // the hash for non-ASCII text.
  for (unsigned char byte : bytes) {
    // XOR before the multiplication is what makes this the 1a variant. Swapping the two lines
    // would change every instance name.
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string instance_name_for(std::string_view data_dir_text) {
  // Ill-formed UTF-8 becomes U+FFFD on the way in, so the hash sees well-formed text only.
  const std::string lowered = to_lower_full(data_dir_text);
  // Sixteen hex digits at most for 64 bits, plus the zero. The number is not padded, so a small
  // hash gives a shorter name.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(fnv1a64(lowered)));
  return std::string("Tarvelle-") + hex;
}

int32_t to_pixels(double value) {
  // NaN fails both comparisons below and would reach the cast, where converting it is undefined
  // behaviour.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);  // truncates toward zero
}

WindowSizes compute_window_sizes(const WorkArea& work) {
  // 96 dpi is a scale of 1. At 144 dpi the scale is 1.5: on a work area 1920 wide the default
  // width is the smaller of 1920 and 1766.4, thus 1766.
  const double scale = work.dpi / 96.0;
  WindowSizes sizes;
  sizes.default_size.width = to_pixels(std::min(1280.0 * scale, 0.92 * work.area.width));
  sizes.default_size.height = to_pixels(std::min(820.0 * scale, 0.92 * work.area.height));
  // Capped at the default size, so on a small screen the minimum cannot exceed the size the window
  // opens with.
  sizes.min_track_size.width = std::min(to_pixels(860.0 * scale), sizes.default_size.width);
  sizes.min_track_size.height = std::min(to_pixels(580.0 * scale), sizes.default_size.height);
  return sizes;
}

std::optional<StoredPlacement> parse_window_placement(std::string_view text) {
  int32_t values[5] = {};
  size_t count = 0;
  for (;;) {
    size_t comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    // Tested before the store, which keeps the index inside values. A sixth piece is refused even
    // when it is empty, as after the trailing comma in "0,0,800,600,1,".
    if (count == 5) return std::nullopt;
    auto value = parse_i32(trim(piece));
    if (!value) return std::nullopt;
    values[count++] = *value;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (count != 5) return std::nullopt;
  return StoredPlacement{{values[0], values[1], values[2], values[3]}, values[4] == 1};
}

std::string format_window_placement(const Rect& rect, bool maximized) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.width) + "," +
         std::to_string(rect.height) + "," + (maximized ? "1" : "0");
}

Rect initial_window_rect(const Desktop& desktop, const std::optional<StoredPlacement>& stored, const WorkArea& work,
                         Size default_size, bool& restore_maximized) {
  // restore_maximized is written on this path alone; when the window is centred the caller's own
  // value stands.
  if (stored && stored->rect.width >= 1 && stored->rect.height >= 1 && desktop.rect_on_a_monitor(stored->rect)) {
    restore_maximized = stored->maximized;
    return stored->rect;
  }
  // Centred in the work area; 64-bit so that a hostile work area cannot overflow.
  auto centre = [](int32_t origin, int32_t extent, int32_t size) {
    // For an origin of 0, a width of 1920 and a window of 1766 this gives 77. A window larger than
    // the area gets a negative offset and sticks out on both sides.
    int64_t pos = int64_t{origin} + (int64_t{extent} - size) / 2;
    return static_cast<int32_t>(std::clamp<int64_t>(pos, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  };
  return {centre(work.area.left, work.area.width, default_size.width),
          centre(work.area.top, work.area.height, default_size.height), default_size.width, default_size.height};
}

}  // namespace tarvelle
