// A Discord client stand-in in a process of its own, for the presence tests:
//   discord_peer PIPE FOLDER
// serves one connection on the pipe PIPE, answers each frame with a small reply, writes each
// frame as "OPCODE PAYLOAD" into FOLDER\frameN, and ends when the client closes. FOLDER\listening
// appears once the pipe is there.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "write_whole.h"

namespace {

bool read_exact(HANDLE pipe, char* data, DWORD size) {
  while (size > 0) {
    DWORD got = 0;
    if (!ReadFile(pipe, data, size, &got, nullptr) || got == 0) return false;
    data += got;
    size -= got;
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring folder = argv[2];
  HANDLE pipe = CreateNamedPipeW(argv[1], PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  if (!write_whole(folder + L"\\listening", "")) return 3;
  if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 4;
  for (int n = 0;; ++n) {
    char head[8];
    if (!read_exact(pipe, head, 8)) break;  // the client closed
    uint32_t opcode = 0, length = 0;
    std::memcpy(&opcode, head, 4);
    std::memcpy(&length, head + 4, 4);
    if (length > (1u << 20)) return 5;
    std::string payload(length, '\0');
    if (!read_exact(pipe, payload.data(), length)) return 5;
    if (!write_whole(folder + L"\\frame" + std::to_wstring(n), std::to_string(opcode) + " " + payload)) return 3;
    const char reply[] = "\1\0\0\0\2\0\0\0{}";
    DWORD sent = 0;
    if (!WriteFile(pipe, reply, 10, &sent, nullptr) || sent != 10) return 6;
  }
  CloseHandle(pipe);
  return 0;
}
