// Plays the Discord client's side of its local pipe for the end-to-end tests: listens on
// \\.\pipe\discord-ipc-N, answers every frame, and appends each frame it receives to a log as
// one line "opcode payload". The line "listening" comes first, once the pipe exists.
//   discord_peer.exe LOG [N]
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// A byte pipe may deliver less than was asked for, so the loop goes on until all size bytes are
// in. A failed or empty read gives false, which the caller takes as the end of the connection.
bool read_exact(HANDLE pipe, void* buffer, DWORD size) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    DWORD got = 0;
    if (!ReadFile(pipe, bytes, size, &got, nullptr) || got == 0) return false;
    bytes += got;
    size -= got;
  }
  return true;
}

// Header and payload leave in one WriteFile, both numbers with their low byte first: opcode 1 with
// the 47-byte READY reply starts 01 00 00 00 2F 00 00 00.
bool write_frame(HANDLE pipe, uint32_t opcode, const std::string& payload) {
  std::string frame(8, '\0');
  const uint32_t length = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) {
    frame[i] = static_cast<char>((opcode >> (8 * i)) & 0xFF);
    frame[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  }
  frame += payload;
  DWORD written = 0;
  return WriteFile(pipe, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr) && written == frame.size();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  FILE* log = _wfopen(argv[1], L"ab");
  if (!log) return 2;
  const std::wstring name = L"\\\\.\\pipe\\discord-ipc-" + std::wstring(argc > 2 ? argv[2] : L"0");
  bool announced = false;
  for (;;) {
    HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return 3;
    // Written once, and only after a pipe exists, so whoever reads the line can connect. Pipes
    // made for later connections add no second line.
    if (!announced) {
      std::fputs("listening\n", log);
      std::fflush(log);
      announced = true;
    }
    // A client may connect between CreateNamedPipeW and this call; ERROR_PIPE_CONNECTED then means
    // success.
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
      CloseHandle(pipe);
      continue;
    }
    for (;;) {
      unsigned char header[8];
      if (!read_exact(pipe, header, 8)) break;
      // The top byte is widened to unsigned before its shift, because as an int a value of 0x80 or
      // more would reach the sign bit.
      uint32_t opcode = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
      uint32_t length = header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
      // Checked before the payload is allocated. Exactly 1048576 bytes still pass; a longer claim
      // ends this connection, not the program.
      if (length > (1u << 20)) break;
      std::string payload(length, '\0');
      if (length > 0 && !read_exact(pipe, payload.data(), length)) break;
      std::fprintf(log, "%u %s\n", opcode, payload.c_str());
      // Flushed per frame, so the log can be followed while the program runs.
      std::fflush(log);
      const std::string reply = opcode == 0 ? R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})"
                                            : R"({"cmd":"SET_ACTIVITY","evt":null,"data":null})";
      if (!write_frame(pipe, 1, reply)) break;
    }
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
  }
}
