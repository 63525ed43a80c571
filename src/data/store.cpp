// The data folder's files: durable replacement with a backup, and reading documents. The
// system calls are file_io's (store_posix.cpp, store_win.cpp); the rules are here.
#include "data/store.h"

#include <chrono>
#include <cstdio>

#include "data/file_io.h"

namespace tarvelle {

namespace {

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  std::filesystem::path out = path;
  out += suffix;
  return out;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  auto text = file_io::read_regular_file(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The Unicode White_Space characters at the start of text, in bytes.
size_t leading_unicode_space(std::string_view text) {
  static constexpr std::string_view multi[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  size_t i = 0;
  for (;;) {
    if (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
      ++i;
      continue;
    }
    bool found = false;
    for (std::string_view s : multi) {
      if (text.substr(i).starts_with(s)) {
        i += s.size();
        found = true;
        break;
      }
    }
    if (!found) return i;
  }
}

// U+2028 and U+2029 end a line in older script parsers; the page gets them as escapes.
std::string escape_line_separators(std::string text) {
  static constexpr std::string_view lead = "\xE2\x80";
  size_t at = text.find(lead);
  if (at == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 16);
  size_t from = 0;
  for (; at != std::string::npos; at = text.find(lead, at)) {
    if (at + 2 < text.size() && (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
      out.append(text, from, at - from);
      out.append(text[at + 2] == '\xA8' ? "\\u2028" : "\\u2029");
      at += 3;
      from = at;
    } else {
      at += 2;
    }
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace

StorePaths StorePaths::under(const std::filesystem::path& d) {
  return {d, d / "app.json", d / "profiles", d / "beat.txt", d / "theme.txt"};
}

Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes, const AtomicWrite& how) {
  const auto tmp = how.hidden_temp ? path.parent_path() / ("." + path_text(path.filename()) + ".tmp")
                                   : with_suffix(path, ".tmp");
  // A FIFO, socket, device or link left where the temporary file goes is only in the way;
  // a folder there is not ours to remove, and the write below reports it.
  if (auto kind = file_io::entry_kind(tmp);
      kind && (*kind == file_io::EntryKind::Link || *kind == file_io::EntryKind::Special))
    (void)file_io::remove_file(tmp);
  if (auto written = file_io::write_regular_file(tmp, bytes, /*flush=*/true, how.mode); !written) {
    if (how.hidden_temp) (void)file_io::remove_file(tmp);
    return written;
  }

  auto target = file_io::entry_kind(path);
  auto replaced = !how.keep_backup || (target && *target == file_io::EntryKind::Missing)
                      ? file_io::rename_replacing(tmp, path)
                      : file_io::replace_keeping_backup(path, tmp, with_suffix(path, ".bak"));
  if (!replaced) {
    // A document's temporary file is what a later read may still recover; an entry's is clutter.
    if (how.hidden_temp) (void)file_io::remove_file(tmp);
    return replaced;
  }
  file_io::flush_folder(path.parent_path());
  return {};
}

std::optional<std::string> read_document(const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  if (text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
  return text;
}

std::optional<Json> read_object(const std::filesystem::path& path) {
  auto text = read_document(path);
  if (!text) return std::nullopt;
  return parse_object(*text);
}

namespace {

// A document the page could open: UTF-8, one JSON value, "{" first past Unicode white space,
// nested no deeper than the host reads (and the page can write back).
std::optional<std::string> page_document(const std::filesystem::path& path) {
  auto text = read_document(path);
  if (!text) return std::nullopt;
  size_t first = leading_unicode_space(*text);
  if (first == text->size() || (*text)[first] != '{') return std::nullopt;
  if (!is_valid_json_syntax(*text, MAX_JSON_DEPTH)) return std::nullopt;
  return text;
}

bool is_regular(const std::filesystem::path& path) {
  auto kind = file_io::entry_kind(path);
  return kind && *kind == file_io::EntryKind::Regular;
}

// Gives a damaged file a name of its own beside it, one that nothing ever reuses or rotates.
std::optional<std::filesystem::path> set_aside(const std::filesystem::path& damaged, std::string_view stem,
                                               int64_t now_ms) {
  const std::string stamp = utc_stamp(now_ms);
  for (int n = 1; n < 1000; ++n) {
    std::string name = std::string(stem) + ".damaged-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".json";
    auto kept = damaged.parent_path() / name;
    auto moved = file_io::move_aside(damaged, kept);
    if (moved) return kept;
    if (moved.error().kind != ErrorKind::Exists) {
      log_error(moved.error());
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// A save cut short between its backup and its rename (where a system's replace is two moves)
// leaves the document missing, the previous version as .bak and the new one as .tmp: a .tmp
// that is a whole document and newer than the .bak becomes the document again. Without a
// .bak there was no such save (the document was deleted, or never saved), and nothing returns.
void finish_cut_save(const std::filesystem::path& path) {
  const auto tmp = with_suffix(path, ".tmp");
  const auto bak = with_suffix(path, ".bak");
  auto kind = file_io::entry_kind(path);
  if (!kind || *kind != file_io::EntryKind::Missing || !is_regular(tmp) || !is_regular(bak)) return;
  auto tmp_time = file_io::modified_time(tmp);
  auto bak_time = file_io::modified_time(bak);
  if (!tmp_time || !bak_time || *tmp_time <= *bak_time || !page_document(tmp)) return;
  if (auto moved = file_io::move_aside(tmp, path); !moved) {
    log_error(moved.error());
    return;
  }
  log_error_text("finished an interrupted save of " + path_text(path));
}

// The text the page opens, and the damaged files set aside on the way: a document that exists
// but cannot be read, and, with no document left, a backup that cannot be read either. Either
// would otherwise be rotated away by the next saves.
std::optional<std::string> open_document(const std::filesystem::path& path, int64_t now_ms,
                                         std::vector<std::filesystem::path>* kept) {
  const auto bak = with_suffix(path, ".bak");
  finish_cut_save(path);
  std::string stem = path.filename().string();
  if (stem.ends_with(".json")) stem.resize(stem.size() - 5);
  if (auto text = page_document(path)) return text;
  if (kept && is_regular(path)) {
    if (auto aside = set_aside(path, stem, now_ms)) kept->push_back(*aside);
  }
  if (auto text = page_document(bak)) return text;
  if (kept && !is_regular(path) && is_regular(bak)) {
    if (auto aside = set_aside(bak, stem, now_ms)) kept->push_back(*aside);
  }
  return std::nullopt;
}

}  // namespace

std::string utc_stamp(int64_t now_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> at{milliseconds(now_ms < 0 ? 0 : now_ms)};
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{floor<seconds>(at - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::string read_document_text(const std::filesystem::path& path) {
  auto text = open_document(path, 0, nullptr);
  return text ? escape_line_separators(std::move(*text)) : std::string("null");
}

PageDocument read_document_for_page(const std::filesystem::path& path, int64_t now_ms) {
  PageDocument out;
  auto text = open_document(path, now_ms, &out.kept);
  out.text = text ? escape_line_separators(std::move(*text)) : std::string("null");
  return out;
}

std::vector<std::filesystem::path> keep_damaged_document(const std::filesystem::path& path, int64_t now_ms) {
  std::vector<std::filesystem::path> kept;
  (void)open_document(path, now_ms, &kept);
  return kept;
}

std::optional<Json> read_stored_object(const std::filesystem::path& path) {
  auto text = open_document(path, 0, nullptr);
  if (!text) return std::nullopt;
  return parse_object(*text);
}

bool is_valid_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::filesystem::path profile_path(const StorePaths& paths, std::string_view id) {
  return paths.profiles / (std::string(id) + ".json");
}

Result<void> delete_profile_files(const StorePaths& paths, std::string_view id) {
  if (!is_valid_id(id))
    return fail_with(ErrorKind::Invalid, "delete the profile", "\"" + std::string(id) + "\" is no profile id");
  const auto path = profile_path(paths, id);
  // Both are tried; the first failure is the one reported. A file already gone is no failure.
  Result<void> outcome;
  for (const auto& file : {path, with_suffix(path, ".bak")}) {
    auto removed = file_io::remove_file(file);
    if (!removed && removed.error().kind != ErrorKind::Missing && outcome) outcome = std::unexpected(removed.error());
  }
  return outcome;
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

Result<void> write_text_file(const std::filesystem::path& path, std::string_view text) {
  return file_io::write_regular_file(path, text, /*flush=*/false);
}

bool is_valid_utf8(std::string_view bytes) { return is_well_formed_utf8(bytes); }

Result<void> write_text_file_flushed(const std::filesystem::path& path, std::string_view text) {
  return file_io::write_regular_file(path, text, /*flush=*/true);
}

Result<void> remove_stored_file(const std::filesystem::path& path) {
  return file_io::remove_file(path);
}

}  // namespace tarvelle
