// The store's file operations on Windows: CreateFileW/WriteFile/FlushFileBuffers,
// CreateHardLinkW, MoveFileExW, DeleteFileW.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "data/file_io.h"
#include "data/system_text.h"

namespace tarvelle::file_io {

namespace fs = std::filesystem;

namespace {

// Not in mingw-w64 10's headers: the extended rename of SetFileInformationByHandle (Windows 10
// 1709 and later), whose first member holds flags instead of a BOOLEAN.
constexpr FILE_INFO_BY_HANDLE_CLASS FILE_RENAME_INFO_EX_CLASS = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD RENAME_REPLACE_IF_EXISTS = 0x1;
constexpr DWORD RENAME_POSIX_SEMANTICS = 0x2;
struct RenameInfoEx {
  DWORD flags;
  HANDLE root_directory;
  DWORD file_name_length;  // in bytes
  WCHAR file_name[1];
};

// One WriteFile or ReadFile moves at most this much.
constexpr DWORD IO_CHUNK = 1u << 30;

ErrorKind kind_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ErrorKind::Missing;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return ErrorKind::Exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ErrorKind::NoSpace;
    default:
      return ErrorKind::Other;
  }
}

std::unexpected<Error> fail(DWORD code, std::string operation, const fs::path& path) {
  return std::unexpected(
      Error{kind_of(code), static_cast<int>(code), std::move(operation), path, system_error_text(code)});
}

std::unexpected<Error> not_regular(std::string operation, const fs::path& path) {
  return std::unexpected(
      Error{ErrorKind::NotRegular, ERROR_INVALID_PARAMETER, std::move(operation), path, "Not a regular file"});
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // Close errors of a written file carry delayed write failures; 0 when it closed cleanly.
  DWORD close() {
    if (!valid()) return 0;
    const BOOL ok = CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return ok ? 0 : GetLastError();
  }

 private:
  HANDLE h_;
};

// A regular file on a disk: not a folder, device, pipe, console or reparse point.
bool is_regular(HANDLE file) {
  if (GetFileType(file) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return false;
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// The rename with POSIX semantics on an open handle: it also replaces a target that another
// program holds open with delete sharing, which MoveFileExW refuses.
DWORD posix_rename(const fs::path& from, const fs::path& to) {
  Handle file(CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return GetLastError();
  const std::wstring& name = to.native();
  const size_t size = offsetof(RenameInfoEx, file_name) + (name.size() + 1) * sizeof(WCHAR);
  std::vector<std::byte> buffer(size);
  auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
  info->flags = RENAME_REPLACE_IF_EXISTS | RENAME_POSIX_SEMANTICS;
  info->root_directory = nullptr;
  info->file_name_length = static_cast<DWORD>(name.size() * sizeof(WCHAR));
  std::memcpy(info->file_name, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  if (!SetFileInformationByHandle(file.get(), FILE_RENAME_INFO_EX_CLASS, info, static_cast<DWORD>(size))) {
    return GetLastError();
  }
  return 0;
}

}  // namespace

Result<EntryKind> entry_kind(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return EntryKind::Missing;
    return fail(code, "inspect", path);
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Special;
  return EntryKind::Regular;
}

Result<int64_t> modified_time(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return fail(GetLastError(), "inspect", path);
  const uint64_t ticks = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  return static_cast<int64_t>(ticks) * 100;  // 100 ns ticks since 1601
}

Result<void> write_regular_file(const fs::path& path, std::string_view bytes, bool flush, std::optional<fs::perms>) {
  // A link at path is refused rather than followed; the check after opening catches what
  // changed in between and anything that opens but is not a file on a disk.
  if (auto kind = entry_kind(path); kind && *kind != EntryKind::Missing && *kind != EntryKind::Regular) {
    return not_regular("write", path);
  }
  Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    // A folder at path refuses the open with "access denied": say what is really in the way.
    if (code == ERROR_ACCESS_DENIED && entry_kind(path).value_or(EntryKind::Missing) == EntryKind::Folder) {
      return not_regular("write", path);
    }
    return fail(code, "write", path);
  }
  if (!is_regular(file.get())) return not_regular("write", path);
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > IO_CHUNK ? IO_CHUNK : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return fail(GetLastError(), "write", path);
    if (written == 0) return fail(ERROR_WRITE_FAULT, "write", path);
    bytes.remove_prefix(written);
  }
  // The data reaches the disk before the file may take the document's name.
  if (flush && !FlushFileBuffers(file.get())) return fail(GetLastError(), "write", path);
  if (const DWORD code = file.close(); code != 0) return fail(code, "write", path);
  return {};
}

Result<std::string> read_regular_file(const fs::path& path) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED && entry_kind(path).value_or(EntryKind::Missing) == EntryKind::Folder) {
      return not_regular("read", path);
    }
    return fail(code, "read", path);
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return not_regular("read", path);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return fail(GetLastError(), "read", path);
  std::string text;
  try {
    // One more byte than the size tells the end without a second call in the common case.
    size_t capacity = static_cast<size_t>(size.QuadPart) + 1;
    size_t filled = 0;
    DWORD error = 0;
    for (;;) {
      if (filled == capacity) capacity *= 2;
      DWORD got = 0;
      text.resize_and_overwrite(capacity, [&](char* buffer, size_t) {
        const size_t room = capacity - filled;
        const DWORD want = room > IO_CHUNK ? IO_CHUNK : static_cast<DWORD>(room);
        if (!ReadFile(file.get(), buffer + filled, want, &got, nullptr)) {
          error = GetLastError();
          got = 0;
        }
        return filled + got;
      });
      if (error != 0) return fail(error, "read", path);
      if (got == 0) break;
      filled += got;
    }
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY, "read", path);
  }
  return text;
}

Result<void> replace_keeping_backup(const fs::path& target, const fs::path& replacement, const fs::path& backup) {
  // A folder is never replaced by a document.
  if (entry_kind(target).value_or(EntryKind::Missing) == EntryKind::Folder) return not_regular("replace", target);
  // The current version gets the backup's name through a second link (a copy where the volume
  // has no links), then the new version takes target's name in one rename: target is present at
  // every instant, whatever kills the program in between. (ReplaceFileW may be two moves.)
  const auto backup_kind = entry_kind(backup);
  if (backup_kind && (*backup_kind == EntryKind::Missing || *backup_kind == EntryKind::Regular)) {
    fs::path second = backup;
    second += ".tmp";
    if (entry_kind(second).value_or(EntryKind::Missing) != EntryKind::Folder) DeleteFileW(second.c_str());
    const bool made = CreateHardLinkW(second.c_str(), target.c_str(), nullptr) ||
                      CopyFileW(target.c_str(), second.c_str(), /*fail_if_exists=*/TRUE);
    if (made && !MoveFileExW(second.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      DeleteFileW(second.c_str());  // no backup this time; an older one stays
  }
  auto renamed = rename_replacing(replacement, target);
  if (renamed || renamed.error().code != ERROR_ACCESS_DENIED) return renamed;
  // Some systems refuse to rename over a file another program holds open, even with delete
  // sharing, yet let ReplaceFileW move it: the last resort, as it may take two steps.
  if (ReplaceFileW(target.c_str(), replacement.c_str(), nullptr, 0, nullptr, nullptr)) return {};
  return renamed;
}

Result<void> rename_replacing(const fs::path& from, const fs::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  const DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED && posix_rename(from, to) == 0) return {};
  return fail(code, "replace", to);
}

Result<void> move_aside(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move refuses a name in use.
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return {};
  const DWORD code = GetLastError();
  return fail(code, "move aside", kind_of(code) == ErrorKind::Exists ? to : from);
}

Result<void> remove_file(const fs::path& path) {
  if (DeleteFileW(path.c_str())) return {};
  return fail(GetLastError(), "remove", path);
}

void flush_folder(const fs::path&) {
  // NTFS journals its folder entries: a completed rename survives a power cut without help.
}

}  // namespace tarvelle::file_io
