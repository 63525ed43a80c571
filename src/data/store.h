#pragma once
// The data folder's files: durable atomic replacement, document reading, profile ids.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/json.h"

namespace tarvelle {

// Where the store's files live, all under one data folder.
struct StorePaths {
  std::filesystem::path root;      // DataDir
  std::filesystem::path app_json;  // DataDir/app.json
  std::filesystem::path profiles;  // DataDir/profiles
  std::filesystem::path beat;      // DataDir/beat.txt
  std::filesystem::path theme;     // DataDir/theme.txt
  static StorePaths under(const std::filesystem::path& data_dir);
};

// How write_atomic writes: the documents keep a backup beside them; a file in a folder the
// desktop watches (an entry, an icon) gets its permission bits and a temporary name the
// watchers skip, and no backup.
struct AtomicWrite {
  std::optional<std::filesystem::perms> mode;  // none: the default for a new file (0666 less the umask)
  bool keep_backup = true;                     // the old version stays as path.bak
  bool hidden_temp = false;                    // ".name.tmp" instead of "name.tmp"
};

// Replaces path with bytes: the temporary file written and flushed, then renamed over path,
// so the target is never missing or partly written at any instant.
[[nodiscard]] Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes,
                                        const AtomicWrite& how = {});

// The whole file as UTF-8 text with one leading byte-order mark dropped; none when missing,
// unreadable or not valid UTF-8.
std::optional<std::string> read_document(const std::filesystem::path& path);

// parse_object of read_document.
std::optional<Json> read_object(const std::filesystem::path& path);

// The document as the page opens it (read_document_text), as an object: what the host reads of
// the documents it shares with the page, so both see the same version.
std::optional<Json> read_stored_object(const std::filesystem::path& path);

// The document's text for the page (falling back to path.bak), with U+2028/U+2029 escaped,
// or the four characters null. A save cut short between its steps is finished first: a missing
// document whose path.tmp is whole and newer than its path.bak is that .tmp.
std::string read_document_text(const std::filesystem::path& path);

// read_document_text, and a document that exists but cannot be read is first set aside as
// <name>.damaged-<UTC yyyymmddThhmmss>.json beside it (so is a backup that cannot be read when
// no document is left): the saves that follow would otherwise rotate it away. Never deleted.
struct PageDocument {
  std::string text;
  std::vector<std::filesystem::path> kept;  // where damaged files were set aside
};
PageDocument read_document_for_page(const std::filesystem::path& path, int64_t now_ms);
// The same setting aside without the reading, before the first replace of a document.
std::vector<std::filesystem::path> keep_damaged_document(const std::filesystem::path& path, int64_t now_ms);
// yyyymmddThhmmss in UTC.
std::string utc_stamp(int64_t now_ms);

bool is_valid_id(std::string_view id);
std::filesystem::path profile_path(const StorePaths& paths, std::string_view id);
// Deletes id.json, then id.json.bak (files not there count as deleted); the first that could
// not be removed is the error. id.json.tmp is left alone.
[[nodiscard]] Result<void> delete_profile_files(const StorePaths& paths, std::string_view id);

// Plain text files (beat.txt, theme.txt, tip.txt, window.txt): read whole as UTF-8 (no
// byte-order-mark step), written in place by create-or-truncate.
std::optional<std::string> read_text_file(const std::filesystem::path& path);
// Writes refuse anything but a regular file (a FIFO there never blocks the program).
[[nodiscard]] Result<void> write_text_file(const std::filesystem::path& path, std::string_view text);
// The same, flushed to disk before it returns: for files that must survive a power cut (beat.txt).
[[nodiscard]] Result<void> write_text_file_flushed(const std::filesystem::path& path, std::string_view text);
// Removes a stored file (beat.txt, a profile's files); ErrorKind::Missing when it is not there.
[[nodiscard]] Result<void> remove_stored_file(const std::filesystem::path& path);
// is_well_formed_utf8 (data/json.h).
bool is_valid_utf8(std::string_view bytes);

}  // namespace tarvelle
