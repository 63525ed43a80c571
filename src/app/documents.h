#pragma once
// Storing the page's documents and the host's own changes to them: damaged files kept, every
// failure told to the user (the page when it is there, a notice otherwise) and to standard error.
#include <expected>
#include <filesystem>
#include <string_view>

#include "app/app_state.h"

namespace tarvelle {

// write_atomic, preceded the first time in this run by setting a damaged document aside.
[[nodiscard]] Result<void> store_document(AppState& state, const std::filesystem::path& path, std::string_view text);

// A save the page asked for: "saved" or "saveFailed" goes back to it. doc is "profile" or "app".
void answer_save(AppState& state, std::string_view doc, std::string_view id, const Result<void>& result);

// The host's own change of a document (the timer's stop) could not be stored.
void report_host_save_failure(AppState& state, std::string_view id, const Error& error);

// The document the page opens, damaged files set aside first and remembered for the page.
std::string document_for_page(AppState& state, const std::filesystem::path& path, std::string_view key);

}  // namespace tarvelle
