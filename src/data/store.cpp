// The data folder's files on POSIX: durable replacement with a backup, and reading documents.
#include "data/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvelle {

namespace {

Error system_error(int code, std::string_view what, const std::filesystem::path& path) {
  return Error{code, std::string(what) + " " + path.string() + ": " + std::strerror(code)};
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  std::filesystem::path out = path;
  out += suffix;
  return out;
}

// Writes all bytes to fd, retrying short writes and interruptions; errno on failure.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Creates or truncates path and writes the bytes, flushed to disk when durable; errno or 0.
int write_file(const std::filesystem::path& path, std::string_view bytes, bool durable) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = write_all(fd, bytes);
  if (err == 0 && durable && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  return err;
}

// The whole content of a regular file; none when missing, not a regular file, or unreadable.
// Opening without blocking keeps a FIFO standing in for a document from hanging the host.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    try {
      // Read straight into the text's own buffer: no zero fill, no copy through a side buffer.
      std::string text;
      size_t size = 0;
      size_t capacity = static_cast<size_t>(st.st_size) + 1;  // one more byte tells the end
      bool failed = false;
      for (;;) {
        if (size == capacity) capacity *= 2;
        ssize_t n = 0;
        text.resize_and_overwrite(capacity, [&](char* buffer, size_t) {
          n = ::read(fd, buffer + size, capacity - size);
          return size + static_cast<size_t>(n > 0 ? n : 0);
        });
        if (n < 0) {
          if (errno == EINTR) continue;
          failed = true;
          break;
        }
        if (n == 0) break;
        size += static_cast<size_t>(n);
      }
      if (!failed) out = std::move(text);
    } catch (const std::bad_alloc&) {
      out.reset();
    }
  }
  ::close(fd);
  return out;
}

// Flushes a folder's entries (the renames inside it) to disk; errors are of no use to anyone.
void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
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

std::expected<void, Error> write_atomic(const std::filesystem::path& path, std::string_view bytes) {
  const auto tmp = with_suffix(path, ".tmp");
  const auto bak = with_suffix(path, ".bak");
  if (int err = write_file(tmp, bytes, /*durable=*/true)) return std::unexpected(system_error(err, "cannot write", tmp));

  // The current version becomes the backup through a second name, so path never goes missing.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    const auto bak_link = with_suffix(path, ".bak.tmp");
    ::unlink(bak_link.c_str());
    if (::link(path.c_str(), bak_link.c_str()) == 0 && ::rename(bak_link.c_str(), bak.c_str()) != 0) {
      ::unlink(bak_link.c_str());  // no backup this time; an older one stays
    }
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    return std::unexpected(system_error(errno, "cannot replace", path));
  }
  sync_folder(path.parent_path());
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

std::string read_document_text(const std::filesystem::path& path) {
  for (const auto& candidate : {path, with_suffix(path, ".bak")}) {
    auto text = read_document(candidate);
    if (!text) continue;
    size_t first = leading_unicode_space(*text);
    if (first == text->size() || (*text)[first] != '{') continue;
    if (!is_valid_json_syntax(*text)) continue;
    return escape_line_separators(std::move(*text));
  }
  return "null";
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

void delete_profile_files(const StorePaths& paths, std::string_view id) {
  if (!is_valid_id(id)) return;
  const auto path = profile_path(paths, id);
  ::unlink(path.c_str());
  ::unlink(with_suffix(path, ".bak").c_str());
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

bool write_text_file(const std::filesystem::path& path, std::string_view text) {
  return write_file(path, text, /*durable=*/false) == 0;
}

bool is_valid_utf8(std::string_view bytes) { return is_well_formed_utf8(bytes); }

bool write_text_file_flushed(const std::filesystem::path& path, std::string_view text) {
  return write_file(path, text, /*durable=*/true) == 0;
}

}  // namespace tarvelle
