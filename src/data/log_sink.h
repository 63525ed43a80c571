#pragma once
// Where the program's log lines go: one sink per platform. Standard error on Linux, which the
// session's journal keeps; on Windows, where a GUI program has none, the file tarvelle.log in
// the data folder (with one previous file kept) and the debugger's output (log_sink_win.cpp).
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tarvelle {

inline constexpr std::string_view LOG_FILE_NAME = "tarvelle.log";
inline constexpr std::string_view LOG_PREVIOUS_NAME = "tarvelle.log.1";
// A log file does not grow past this: the line that would pass it starts a new file, and the
// full one replaces the previous file.
inline constexpr uint64_t LOG_FILE_LIMIT = 1024 * 1024;

inline bool log_file_full(uint64_t size, uint64_t line_bytes) { return size > 0 && size + line_bytes > LOG_FILE_LIMIT; }

// One whole line (its line break included), written at once so threads never interleave.
void write_log_line(std::string_view line);
// From now on the log file lives in this folder, where the platform keeps one; empty: none.
void set_log_folder(const std::filesystem::path& folder);

}  // namespace tarvelle
