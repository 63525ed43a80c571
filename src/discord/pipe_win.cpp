// Discord endpoints as named pipes: overlapped I/O so that every wait has its bound, and only
// a server running as this user is spoken to.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "data/system_text.h"
#include "discord/pipe.h"

namespace tarvelle {
namespace {

HANDLE as_handle(Pipe::Native native) { return reinterpret_cast<HANDLE>(native); }

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE* put() { return &h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// Milliseconds left until the deadline, rounded up so a short remainder is not a busy loop.
DWORD wait_ms(IoDeadline deadline) {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<DWORD>(std::min<long long>(ms, 60 * 60 * 1000));
}

std::unexpected<Error> io_failure(DWORD code) {
  ErrorKind kind = ErrorKind::Other;
  switch (code) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
    case ERROR_HANDLE_EOF:
      kind = ErrorKind::Closed;
      break;
    default:
      break;
  }
  return std::unexpected(Error{kind, static_cast<int>(code), "use the Discord endpoint", {}, system_error_text(code)});
}

// One overlapped read or write, waited for until the deadline; on expiry the operation is
// cancelled and its end awaited, so the buffer is never written to after we return.
Result<DWORD> transfer(HANDLE pipe, bool write, void* data, DWORD size, IoDeadline deadline) {
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return io_failure(GetLastError());
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  DWORD moved = 0;
  const BOOL done = write ? WriteFile(pipe, data, size, nullptr, &overlapped)
                          : ReadFile(pipe, data, size, nullptr, &overlapped);
  if (!done) {
    const DWORD code = GetLastError();
    if (code != ERROR_IO_PENDING) return io_failure(code);
    if (WaitForSingleObject(event.get(), wait_ms(deadline)) != WAIT_OBJECT_0) {
      CancelIoEx(pipe, &overlapped);
      // The cancelled (or meanwhile finished) operation has to end before overlapped goes away.
      GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
      return fail_with(ErrorKind::TimedOut, "use the Discord endpoint", "Discord did not answer in time");
    }
  }
  if (!GetOverlappedResult(pipe, &overlapped, &moved, FALSE)) {
    const DWORD code = GetLastError();
    // A message-mode pipe hands over the part of a message that fits.
    if (code != ERROR_MORE_DATA) return io_failure(code);
  }
  return moved;
}

// The user a process runs as, as a SID copied out of its token.
std::unique_ptr<std::byte[]> process_user(HANDLE process) {
  Handle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, token.put())) return nullptr;
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return nullptr;
  auto buffer = std::make_unique<std::byte[]>(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.get(), size, &size)) return nullptr;
  return buffer;
}

// A pipe name anybody may create must not receive what the user works on: only a server
// process running as this user is accepted.
bool server_is_this_user(HANDLE pipe) {
  ULONG pid = 0;
  if (!GetNamedPipeServerProcessId(pipe, &pid)) return false;
  Handle server(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!server) return false;
  auto theirs = process_user(server.get());
  auto ours = process_user(GetCurrentProcess());
  if (!theirs || !ours) return false;
  PSID their_sid = reinterpret_cast<TOKEN_USER*>(theirs.get())->User.Sid;
  PSID our_sid = reinterpret_cast<TOKEN_USER*>(ours.get())->User.Sid;
  return EqualSid(their_sid, our_sid) != FALSE;
}

std::optional<Pipe> connect_pipe(const std::filesystem::path& name) {
  // Identification level only: the server may learn who we are, never act as us.
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  Pipe pipe(reinterpret_cast<Pipe::Native>(handle));
  if (!server_is_this_user(handle)) return std::nullopt;
  return pipe;
}

}  // namespace

void Pipe::close() noexcept {
  if (handle_ == INVALID) return;
  CloseHandle(as_handle(handle_));
  handle_ = INVALID;
}

Result<void> Pipe::write_all(std::span<const char> bytes, IoDeadline deadline) {
  if (!is_open()) return io_failure(ERROR_INVALID_HANDLE);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    auto sent = transfer(as_handle(handle_), true, const_cast<char*>(bytes.data()), chunk, deadline);
    if (!sent) return std::unexpected(sent.error());
    if (*sent == 0) return fail_with("use the Discord endpoint", "the endpoint took nothing");
    bytes = bytes.subspan(*sent);
  }
  return {};
}

Result<void> Pipe::read_exact(std::span<char> bytes, IoDeadline deadline) {
  if (!is_open()) return io_failure(ERROR_INVALID_HANDLE);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    auto got = transfer(as_handle(handle_), false, bytes.data(), chunk, deadline);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return fail_with(ErrorKind::Closed, "use the Discord endpoint", "the endpoint closed");
    bytes = bytes.subspan(*got);
  }
  return {};
}

std::optional<Pipe> open_discord_endpoint(int n, const std::vector<std::filesystem::path>& folders) {
  const std::wstring name = L"discord-ipc-" + std::to_wstring(n);
  for (const auto& folder : folders) {
    if (auto pipe = connect_pipe(folder / name)) return pipe;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> discord_endpoint_folders(const EnvLookup&) {
  // The client's pipes live in the one pipe namespace, whatever the environment says.
  return {std::filesystem::path(L"\\\\.\\pipe")};
}

std::vector<std::filesystem::path> discord_endpoint_folders() { return discord_endpoint_folders(nullptr); }

std::uint64_t current_process_id() { return GetCurrentProcessId(); }

}  // namespace tarvelle
