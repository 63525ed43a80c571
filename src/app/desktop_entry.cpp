// The Desktop Entry rules the Linux shortcuts and autostart entry rest on.
#include "app/desktop_entry.h"

#include <cstdlib>
#include <system_error>

#include "data/json.h"

namespace fs = std::filesystem;

namespace tarvelle {
namespace {

constexpr std::string_view ENTRY_GROUP = "Desktop Entry";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// One line of a key file: its text and the terminator that followed it ("\n", "\r\n" or "").
struct Line {
  std::string_view body;
  std::string_view end;
};

// The views point into text, so text has to outlive the lines. Bodies and terminators joined in
// order give back the same bytes, which with_entry_icon relies on. Text ending in a newline yields
// no extra empty line, and empty text yields no lines.
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view body = nl == std::string_view::npos ? text : text.substr(0, nl);
    size_t end_len = nl == std::string_view::npos ? 0 : 1;
    // A carriage return belongs to the terminator only right before a newline: "a\r\n" gives the
    // body "a" and end_len 2, while a last line "a\r" keeps the carriage return in its body.
    if (end_len == 1 && !body.empty() && body.back() == '\r') {
      body.remove_suffix(1);
      end_len = 2;
    }
    lines.push_back({body, text.substr(body.size(), end_len)});
    text.remove_prefix(body.size() + end_len);
  }
  return lines;
}

// Whatever follows the closing bracket is ignored. A line without one is no header, so
// for_each_entry_key stays in the group it was in.
std::optional<std::string_view> group_name(std::string_view body) {
  body = trim_left(body);
  if (body.empty() || body.front() != '[') return std::nullopt;
  const size_t close = body.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return body.substr(1, close - 1);
}

// The key and raw value of a "key = value" line; none for comments, blanks and groups.
std::optional<std::pair<std::string_view, std::string_view>> key_value(std::string_view body) {
  body = trim_left(body);
  if (body.empty() || body.front() == '#' || body.front() == '[') return std::nullopt;
  const size_t eq = body.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // Blanks around the equals sign go, but trailing blanks of the value stay: "Name = a " gives the
  // key "Name" and the value "a ".
  return std::pair{trim_right(body.substr(0, eq)), trim_left(body.substr(eq + 1))};
}

// Calls visit(index, key, raw value) for each key line of the [Desktop Entry] group; returns
// the index of the group's header line, or none when there is no such group.
template <typename Visit>
std::optional<size_t> for_each_entry_key(const std::vector<Line>& lines, Visit visit) {
  std::optional<size_t> header;
  bool inside = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto group = group_name(lines[i].body)) {
      // Only the first group of this name counts: once header is set, a second one turns inside
      // off, as a group of another name does.
      inside = *group == ENTRY_GROUP && !header;
      if (inside) header = i;
      continue;
    }
    if (!inside) continue;
    if (auto kv = key_value(lines[i].body)) visit(i, kv->first, kv->second);
  }
  return header;
}

bool is_field_code(char c) { return std::string_view("fFuUdDnNickvm").find(c) != std::string_view::npos; }

// Expands the field codes of one unquoted argument with no files; none when malformed.
// An argument that was a lone field code disappears (erase = true).
std::optional<std::string> expand_field_codes(std::string_view arg, bool& erase) {
  std::string out;
  erase = false;
  bool had_code = false;
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] != '%') {
      out += arg[i];
      continue;
    }
    // A percent sign at the very end has no code letter after it, so the argument is malformed.
    if (i + 1 >= arg.size()) return std::nullopt;
    const char code = arg[++i];
    if (code == '%') {
      out += '%';
    } else if (is_field_code(code)) {
      had_code = true;
    } else {
      return std::nullopt;
    }
  }
  // Text beside a code keeps the argument: "%f" leaves out empty and is erased, while "--file=%f"
  // becomes "--file=" and stays.
  erase = had_code && out.empty();
  return out;
}

bool is_exec_reserved(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

std::optional<fs::path> find_in_path(std::string_view name) {
  const char* env = std::getenv("PATH");
  // An unset PATH falls back to these three folders; a PATH that is set but empty finds nothing.
  std::string_view dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    // An empty element or a relative one depends on the launcher's working folder: skipped.
    if (!dir.empty() && dir.front() == '/') {
      const fs::path candidate = fs::path(dir) / name;
      std::error_code ec;
      const auto st = fs::status(candidate, ec);
      constexpr auto exec_bits = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
      // status follows symbolic links, so a link to an executable file counts, while a folder of
      // the same name is passed over. One execute bit among the three is enough.
      if (!ec && fs::is_regular_file(st) && (st.permissions() & exec_bits) != fs::perms::none) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

}  // namespace

// Only a space at index 0 needs \s: two spaces and "a" become "\s a", and the trim_left in
// key_value then meets a backslash and stops, so both spaces come back on reading.
std::string escape_entry_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ':
        // Leading blanks of a value are dropped by readers unless escaped.
        out += i == 0 ? "\\s" : " ";
        break;
      default: out += c;
    }
  }
  return out;
}

// Pairs are taken from left to right, so an escaped backslash never joins the letter after it: the
// three characters \\s give \s and not a backslash with a space. A lone backslash at the end is
// kept.
std::string unescape_entry_string(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 >= value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[i + 1];
    switch (next) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += next;
    }
    ++i;
  }
  return out;
}

// The argument a$5% becomes "a\$5%%", which split_exec turns back into a$5%. The quotes are added
// even when nothing needs them, so blanks do not split the argument and an empty one survives as
// "".
std::string quote_exec_argument(std::string_view argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (is_exec_reserved(c)) out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

// One index walks the whole value; the outer loop makes one argument per turn, and the inner loop
// joins the runs that touch, so a"b c"d is the single argument ab cd. An empty or blank value
// gives an empty list, not none.
std::optional<std::vector<std::string>> split_exec(std::string_view exec) {
  std::vector<std::string> args;
  size_t i = 0;
  const auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (true) {
    while (i < exec.size() && separator(exec[i])) ++i;
    if (i >= exec.size()) break;
    // An argument: unquoted runs (field codes expand there) and quoted runs (literal), up to
    // the next separator outside quotes.
    std::string arg;
    bool erase = true;
    bool quoted_any = false;
    while (i < exec.size() && !separator(exec[i])) {
      if (exec[i] == '"') {
        quoted_any = true;
        ++i;
        bool closed = false;
        while (i < exec.size()) {
          const char c = exec[i++];
          if (c == '"') {
            closed = true;
            break;
          }
          // Inside quotes a backslash escapes only the four reserved characters; before another
          // character it stays in the argument as text.
          if (c == '\\' && i < exec.size() && is_exec_reserved(exec[i])) {
            arg += exec[i++];
          } else {
            // Field codes inside quotes are not allowed; %% still means one percent sign.
            if (c == '%' && i < exec.size() && exec[i] == '%') ++i;
            arg += c;
          }
        }
        if (!closed) return std::nullopt;
        continue;
      }
      std::string run;
      while (i < exec.size() && !separator(exec[i]) && exec[i] != '"') {
        if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
        run += exec[i++];
      }
      bool run_erase = false;
      auto expanded = expand_field_codes(run, run_erase);
      if (!expanded) return std::nullopt;
      // The argument may vanish only if each unquoted run was nothing but field codes; one run
      // with text is enough to keep it.
      erase = erase && run_erase;
      arg += *expanded;
    }
    // Quotes keep even an empty argument, so "" is passed on while a bare %f is dropped.
    if (quoted_any || !erase) args.push_back(std::move(arg));
  }
  return args;
}

// The key must match exactly, so "Name" does not pick up "Name[es]". A key with nothing after its
// equals sign gives an empty string, and only a missing key or group gives none.
std::optional<std::string> desktop_entry_value(std::string_view entry, std::string_view key) {
  const std::vector<Line> lines = split_lines(entry);
  std::optional<std::string> value;
  // A repeated key: the last one counts, as key file readers do.
  for_each_entry_key(lines, [&](size_t, std::string_view k, std::string_view v) {
    if (k == key) value = unescape_entry_string(v);
  });
  return value;
}

// Works in two passes: the first notes the header and the Icon lines, the second copies the lines
// and swaps those. Localised keys such as "Icon[es]" do not match and are copied unchanged.
std::optional<std::string> with_entry_icon(std::string_view entry, std::string_view icon) {
  const std::vector<Line> lines = split_lines(entry);
  std::vector<size_t> icon_lines;
  const std::optional<size_t> header =
      for_each_entry_key(lines, [&](size_t i, std::string_view k, std::string_view) {
        if (k == "Icon") icon_lines.push_back(i);
      });
  if (!header) return std::nullopt;
  const std::string icon_line = "Icon=" + escape_entry_string(icon);
  std::string out;
  out.reserve(entry.size() + icon_line.size() + 2);
  size_t next_icon = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // icon_lines is in ascending order, so one cursor is enough. Repeated Icon lines are each
    // rewritten, so a reader gets the new icon whichever one it takes.
    const bool is_icon = next_icon < icon_lines.size() && icon_lines[next_icon] == i;
    if (is_icon) {
      ++next_icon;
      out += icon_line;
    } else {
      out += lines[i].body;
    }
    out += lines[i].end;
    if (i == *header && icon_lines.empty()) {
      // The new line copies the header's terminator, so a "\r\n" file stays one. A header that
      // ends the text without a newline first gets one: "[Desktop Entry]" becomes "[Desktop
      // Entry]\nIcon=x\n".
      if (lines[i].end.empty()) out += '\n';
      out += icon_line;
      out += lines[i].end.empty() ? std::string_view("\n") : lines[i].end;
    }
  }
  return out;
}

std::optional<std::string> autostart_entry(const std::string& program_file) {
  if (program_file.empty() || !is_well_formed_utf8(program_file)) return std::nullopt;
  std::string entry;
  entry += "[Desktop Entry]\n";
  entry += "Type=Application\n";
  entry += "Version=1.4\n";
  entry += "Name=Tarvelle\n";
  entry += "Comment=Commissions, clients and delivery deadlines\n";
  entry += "Exec=" + escape_entry_string(quote_exec_argument(program_file)) + " --hidden\n";
  entry += "Terminal=false\n";
  entry += "X-GNOME-Autostart-enabled=true\n";
  return entry;
}

bool exec_starts_program(std::string_view exec, const std::string& program_file) {
  if (program_file.empty()) return false;
  const auto args = split_exec(exec);
  // Only the first argument matters here; a malformed or empty value, or an empty program name,
  // starts nothing.
  if (!args || args->empty() || (*args)[0].empty()) return false;
  fs::path program = (*args)[0];
  if (program.string().find('/') == std::string::npos) {
    auto found = find_in_path(program.string());
    if (!found) return false;
    program = *found;
  }
  // A path relative to the launcher's working folder names no particular file.
  if (!program.is_absolute()) return false;
  const fs::path self(program_file);
  // Linux file names are case-sensitive: the same text, or the same file through a link.
  if (program.lexically_normal() == self.lexically_normal()) return true;
  std::error_code ec;
  // This asks the file system, so it also matches through symbolic links. An error, such as a
  // program that no longer exists, counts as no match.
  return fs::equivalent(program, self, ec) && !ec;
}

ShellTargetKind shell_target_kind(std::string_view target) {
  if (target.starts_with('/')) return ShellTargetKind::Path;
  // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (target.empty() || !alpha(target.front())) return ShellTargetKind::Invalid;
  for (size_t i = 1; i < target.size(); ++i) {
    const char c = target[i];
    // The first colon ends the scheme and something must follow it: "mailto:a" is a Uri, "mailto:"
    // is Invalid. A name such as "notes.txt" runs out without a colon and is Invalid too.
    if (c == ':') return i + 1 < target.size() ? ShellTargetKind::Uri : ShellTargetKind::Invalid;
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return ShellTargetKind::Invalid;
  }
  return ShellTargetKind::Invalid;
}

}  // namespace tarvelle
