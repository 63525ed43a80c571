#pragma once
// The few file operations the store needs from the system. store.cpp decides what to do with
// them (which names, which order, what counts as a document); each platform implements them
// (store_posix.cpp, store_win.cpp). Every failure carries the operation, the path and the
// system's message.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "data/error.h"

namespace tarvelle::file_io {

// What stands at a path; a symbolic link is reported as a link, never followed.
enum class EntryKind { Missing, Regular, Folder, Link, Special /* FIFO, socket, device */ };

// The kind of the entry at path; an error only when the system cannot tell (no permission).
[[nodiscard]] Result<EntryKind> entry_kind(const std::filesystem::path& path);

// When the entry at path was last written, in nanoseconds from a fixed origin (only compared).
[[nodiscard]] Result<int64_t> modified_time(const std::filesystem::path& path);

// Creates or truncates the regular file at path and writes all bytes, flushed to the disk
// before it returns when flush is set. Never follows a link at path, never waits on a FIFO or
// device, and refuses (ErrorKind::NotRegular) anything that is not a regular file. With mode,
// the file gets those permission bits (POSIX; Windows files have none to set).
[[nodiscard]] Result<void> write_regular_file(const std::filesystem::path& path, std::string_view bytes,
                                              bool flush, std::optional<std::filesystem::perms> mode = std::nullopt);

// The whole content of the regular file at path, opened without waiting on a FIFO or device;
// ErrorKind::Missing when nothing is there, NotRegular for anything but a regular file.
[[nodiscard]] Result<std::string> read_regular_file(const std::filesystem::path& path);

// Puts replacement in the place of target, which exists: target's current version becomes
// backup (an older backup is replaced) whenever that can be made, and target is never missing
// meanwhile. Where no backup can be made the replace still happens, without one.
[[nodiscard]] Result<void> replace_keeping_backup(const std::filesystem::path& target,
                                                  const std::filesystem::path& replacement,
                                                  const std::filesystem::path& backup);

// Renames from to to, replacing a file that has that name.
[[nodiscard]] Result<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives from the name to, but never takes a name that is in use (ErrorKind::Exists then).
[[nodiscard]] Result<void> move_aside(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the entry at path, which is not a folder; ErrorKind::Missing when nothing is there.
[[nodiscard]] Result<void> remove_file(const std::filesystem::path& path);

// Makes the renames inside folder durable; best effort (some systems need nothing here).
void flush_folder(const std::filesystem::path& folder);

}  // namespace tarvelle::file_io
