// The page's documents on disk: kept when damaged, and no failure goes unsaid.
#include "app/documents.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "app/app_settings.h"
#include "app/texts.h"
#include "app/tray.h"
#include "data/store.h"

namespace tarvelle {

namespace {

// Normalised by text alone, without touching the disk, so "data/./a" and "data/a" share one entry
// in documents_checked.
std::string path_key(const std::filesystem::path& path) { return path.lexically_normal().string(); }

Json save_failed_message(std::string_view doc, std::string_view id, const Error& error) {
  Json message = Json::object();
  message["type"] = "saveFailed";
  message["doc"] = std::string(doc);
  message["id"] = std::string(id);
  // The page gets a text even when the error carries no message of its own, since describe() fills
  // in.
  message["error"] = error.message.empty() ? error.describe() : error.message;
  // Lets the page tell a full disk from other failures without reading the text.
  message["full"] = error.kind == ErrorKind::NoSpace;
  return message;
}

void notice_save_failure(AppState& state, const Error& error) {
  std::string reason = error.kind == ErrorKind::NoSpace
                           ? std::string(host_text(state, Text::SaveDiskFull))
                           : error.message;
  show_balloon(state, host_text(state, Text::SaveFailedTitle), host_text(state, Text::SaveFailedBody, {{"reason", reason}}));
}

// When the file was last written, in ms since 1970; 0 when the system cannot tell.
int64_t modified_ms(const std::filesystem::path& path) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return 0;
  const auto since_1970 = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::file_clock::to_sys(written).time_since_epoch());
  return std::max<int64_t>(0, since_1970.count());
}

}  // namespace

Result<void> store_document(AppState& state, const std::filesystem::path& path, std::string_view text) {
  if (state.documents_checked.insert(path_key(path)).second) {
    for (const auto& kept : keep_damaged_document(path, state.clock.now_ms()))
      log_error_text("kept the damaged file " + path_text(kept));
  }
  return write_atomic(path, text);
}

void answer_save(AppState& state, std::string_view doc, std::string_view id, const Result<void>& result) {
  if (result) {
    post_to_ui(state, Json::object({{"type", "saved"}, {"doc", std::string(doc)}, {"id", std::string(id)}}));
    return;
  }
  log_error(result.error());
  if (!post_to_ui(state, save_failed_message(doc, id, result.error()))) notice_save_failure(state, result.error());
}

void report_host_save_failure(AppState& state, std::string_view id, const Error& error) {
  log_error(error);
  // A stalled run retries every minute: one notice for a run of failures, not one a minute.
  const bool told = std::exchange(state.host_save_failing, true);
  if (!post_to_ui(state, save_failed_message("profile", id, error)) && !told) notice_save_failure(state, error);
}

std::string document_for_page(AppState& state, const std::filesystem::path& path, std::string_view key) {
  auto document = read_document_for_page(path, state.clock.now_ms());
  state.documents_checked.insert(path_key(path));
  for (const auto& kept : document.kept) log_error_text("kept the damaged file " + path_text(kept));
  if (!document.kept.empty()) {
    DamagedDocument damaged{document.kept.front(), std::nullopt};
    // Something was set aside and still a document opened: the backup, the save before the last.
    if (document.text != "null") damaged.previous_ms = modified_ms(std::filesystem::path(path) += ".bak");
    state.damaged_documents[std::string(key)] = std::move(damaged);
  }
  return std::move(document.text);
}

}  // namespace tarvelle
