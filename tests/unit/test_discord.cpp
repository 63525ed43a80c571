// Discord presence against a real Discord-side peer: Unix sockets in a temporary folder, or
// named pipes under a pipe name of the test's own on Windows.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <stddef.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "discord/ipc.h"
#include "discord/pipe.h"
#include "discord/presence.h"
#include "temp_dir.h"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using test::TempDir;

// Eighteen digits, inside the accepted range of 15 to 22. The second id differs in value but not
// in form, so a test that swaps the two sees the effect of the change and nothing else.
constexpr std::string_view APP_ID = "123456789012345678";
constexpr std::string_view OTHER_APP_ID = "876543210987654321";

// A protocol failure as the step it broke and its kind.
using Failure = std::pair<std::string, ErrorKind>;
// Drops all of the error but step and kind, so an expectation compares two plain values with ==
// and does not depend on message text.
Failure failure(const Error& error) { return {error.operation, error.kind}; }
// This and the next constant share the connect step, so the kind alone tells an id refused up
// front from a search that found nobody.
const Failure INVALID_ID{std::string(DISCORD_CONNECT), ErrorKind::Invalid};
const Failure NO_ENDPOINT{std::string(DISCORD_CONNECT), ErrorKind::Missing};
const Failure WRITE_CLOSED{std::string(DISCORD_WRITE), ErrorKind::Closed};
const Failure READ_CLOSED{std::string(DISCORD_READ), ErrorKind::Closed};  // end of data
const Failure READ_TIMED_OUT{std::string(DISCORD_READ), ErrorKind::TimedOut};
const Failure REPLY_TOO_LARGE{std::string(DISCORD_READ), ErrorKind::TooLarge};
const Failure CLOSED_BY_PEER{std::string(DISCORD_READ), ErrorKind::Refused};  // a close frame

// Writes each number lowest byte first by shifting, so the result does not depend on the machine's
// byte order: header(1, 2) gives 01 00 00 00 02 00 00 00. The length is whatever the caller claims
// and is not checked against a payload, which lets tests announce more bytes than they send.
std::string header(uint32_t opcode, uint32_t length) {
  std::string bytes;
  for (uint32_t value : {opcode, length}) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  return bytes;
}

// Polls until the condition holds; the guard only stops a broken test from hanging.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds guard = 10s) {
  // The steady clock keeps a change of the system time from cutting the wait short or stretching
  // it.
  auto end = std::chrono::steady_clock::now() + guard;
  // The condition is tested before the clock, so it runs at least once and a condition that
  // already holds returns true without sleeping.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// One whole frame as it came off the wire. The length field is kept beside the payload so that
// tests can compare the two.
struct Received {
  uint32_t opcode = 0;
  uint32_t length = 0;  // the length field as sent
  std::string payload;
  int connection = 0;  // which accepted connection, from 0
};

// What the peer does with one frame: answer these bytes (empty: stay silent), or hang up.
struct Answer {
  // The bytes go out before the hang-up is acted on, so setting both fields gives a reply that
  // breaks off and is followed by the end of the connection.
  std::string bytes;
  bool hang_up = false;
};
using Responder = std::function<Answer(const Received&)>;

// The usual good answer, a frame with opcode 1 and the two-byte body {}. It serves for the
// handshake as well as for commands, which is why it is the default responder.
Answer ready(const Received&) { return {header(1, 2) + "{}"}; }

// What every fake Discord records and counts, whatever carries its frames.
class FakeDiscordRecord {
 public:
  // Returns a copy made under the lock, so a test can walk through the frames while server threads
  // go on adding new ones.
  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Filters a copy, so the lock is no longer held during the loop. The frames keep their order of
  // arrival, which tests rely on when they index the result.
  std::vector<Received> with_opcode(uint32_t opcode) const {
    std::vector<Received> found;
    for (auto& frame : received()) {
      if (frame.opcode == opcode) found.push_back(frame);
    }
    return found;
  }
  // The counters are atomic, so tests can poll them without the lock, even while a responder is
  // blocking with it held.
  int accepted() const { return accepted_; }
  // Connections the client closed (or that this side hung up).
  int ended() const { return ended_; }

 protected:
  explicit FakeDiscordRecord(Responder responder) : responder_(std::move(responder)) {}

  // Records a whole frame and decides the answer; a frame cut short is a hang-up.
  Answer take(int connection, const char raw[8], std::optional<std::string> payload) {
    // A missing payload means the read failed, so raw may hold no valid bytes. Return before
    // touching it; nothing is recorded and the responder is not asked.
    if (!payload) return Answer{.bytes = {}, .hang_up = true};
    Received frame;
    frame.connection = connection;
    // Copied byte by byte since raw need not be aligned for a uint32_t. The value is taken in the
    // machine's own order, which matches the wire on a little-endian machine.
    std::memcpy(&frame.opcode, raw, 4);
    std::memcpy(&frame.length, raw + 4, 4);
    frame.payload = std::move(*payload);
    // Held until the responder returns. The frame is therefore recorded before its answer goes
    // out, so a client that has its reply can count on received() showing the frame. It also means
    // responders run one at a time and must not call received() themselves, as the mutex is not
    // recursive.
    std::lock_guard lock(mutex_);
    received_.push_back(frame);
    return responder_(frame);
  }

  // Mutable so that the const readers can lock it. It guards received_ and also serialises calls
  // to responder_.
  mutable std::mutex mutex_;
  Responder responder_;
  std::vector<Received> received_;
  std::atomic<int> accepted_{0};
  std::atomic<int> ended_{0};
  // Set by the destructors of the derived classes and read by their threads between short waits,
  // so shutdown needs no wake-up call.
  std::atomic<bool> stop_{false};
};

// Reads just the length from bytes 4 to 7, because the server has to know the body's size before
// take() can be handed a whole frame.
uint32_t length_field(const char raw[8]) {
  uint32_t length = 0;
  std::memcpy(&length, raw + 4, 4);
  return length;
}

#if defined(_WIN32)

// A pipe name of this test's own stands for an endpoint folder: the endpoints are
// "<name>\discord-ipc-N", so parallel tests never meet the real client or one another.
class EndpointFolder {
 public:
  // The process id separates test programs that run side by side, and the counter separates
  // folders within one program. Nothing is created in the system here: the path is a mere prefix
  // until a server opens a pipe under it.
  EndpointFolder() {
    static std::atomic<int> counter{0};
    path_ = L"\\\\.\\pipe\\tarvelle-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / fs::path(std::string(name)); }

 private:
  fs::path path_;
};

// An endpoint that exists but takes nobody: its one instance is in use.
class StaleEndpoint {
 public:
  explicit StaleEndpoint(const fs::path& name) {
    // One instance is the maximum, so once the holder below has connected, a further client finds
    // the pipe busy and cannot get in.
    server_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    EXPECT_NE(server_, INVALID_HANDLE_VALUE);
    holder_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(holder_, INVALID_HANDLE_VALUE);
  }
  ~StaleEndpoint() {
    CloseHandle(holder_);
    CloseHandle(server_);
  }
  // A copy would close both handles a second time.
  StaleEndpoint(const StaleEndpoint&) = delete;
  StaleEndpoint& operator=(const StaleEndpoint&) = delete;

 private:
  HANDLE server_ = INVALID_HANDLE_VALUE;
  HANDLE holder_ = INVALID_HANDLE_VALUE;
};

// One overlapped transfer on a pipe end, waited for in short slices so that stop can end it.
bool overlapped_io(HANDLE h, bool write, char* data, DWORD size, const std::atomic<bool>& stop, DWORD& moved) {
  OVERLAPPED o{};
  // A manual-reset event, so it stays signalled after the wait loop has seen it and the final
  // GetOverlappedResult does not block on a finished transfer.
  o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // No byte count is asked for here. For an overlapped transfer the count is dependable only once
  // GetOverlappedResult has delivered it.
  BOOL done = write ? WriteFile(h, data, size, nullptr, &o) : ReadFile(h, data, size, nullptr, &o);
  // Pending is the one failure code that means the transfer has started. Any other leaves nothing
  // to wait for, so the loop and the result call are both skipped.
  bool ok = done || GetLastError() == ERROR_IO_PENDING;
  if (ok && !done) {
    while (WaitForSingleObject(o.hEvent, 10) == WAIT_TIMEOUT) {
      if (stop) {
        // Cancelling is only a request. The waiting GetOverlappedResult below must still run,
        // because the system may write to the OVERLAPPED and the buffer until the transfer has
        // really ended.
        CancelIoEx(h, &o);
        break;
      }
    }
  }
  ok = ok && GetOverlappedResult(h, &o, &moved, TRUE);
  CloseHandle(o.hEvent);
  return ok;
}

// Fills the whole buffer or fails, as a byte pipe may hand over fewer bytes than asked for. A size
// of 0 succeeds without any read, so a frame with an empty payload does not wait for bytes that
// will not come.
bool exact(HANDLE h, char* data, size_t size, const std::atomic<bool>& stop) {
  while (size > 0) {
    DWORD got = 0;
    if (!overlapped_io(h, false, data, static_cast<DWORD>(size), stop, got) || got == 0) return false;
    data += got;
    size -= got;
  }
  return true;
}

// The Discord side: instances of one pipe name, always two waiting for a client, every
// connection served on a thread of its own.
class FakeDiscord : public FakeDiscordRecord {
 public:
  explicit FakeDiscord(const fs::path& name, Responder responder = ready)
      : FakeDiscordRecord(std::move(responder)), name_(name) {
    // Both instances exist before the constructor returns, so a test can connect at once without
    // waiting for the server thread to run.
    for (auto& w : waiting_) listen(w);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeDiscord() {
    // The order matters. The server thread is joined first because it adds to connections_; then
    // that vector can be walked without a lock. The waiting pipes go last, when no thread uses
    // them any more.
    stop_ = true;
    thread_.join();
    for (auto& t : connections_) t.join();
    for (auto& w : waiting_) w.close();
  }

 private:
  // One pipe instance with its pending connect. While the connect is pending the object must stay
  // where it is, since the system holds the address of its OVERLAPPED.
  struct Waiting {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED o{};
    void close() {
      if (pipe != INVALID_HANDLE_VALUE) {
        // The pending connect is cancelled and then waited for before the handles are closed, so
        // the system has let go of the OVERLAPPED by the time this object is reused or destroyed.
        CancelIoEx(pipe, &o);
        DWORD ignored = 0;
        GetOverlappedResult(pipe, &o, &ignored, TRUE);
        CloseHandle(pipe);
      }
      if (event != nullptr) CloseHandle(event);
      pipe = INVALID_HANDLE_VALUE;
      event = nullptr;
    }
  };

  // In place: the system holds on to the OVERLAPPED until the wait ends.
  void listen(Waiting& w) {
    // Overwrites the old handles without closing them, so the caller must already have closed the
    // event and handed the pipe to someone else.
    w = Waiting{};
    w.pipe = CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE,
                              PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
    EXPECT_NE(w.pipe, INVALID_HANDLE_VALUE) << name_;
    w.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    w.o.hEvent = w.event;
    // A client that came before the wait began counts as connected at once.
    if (!ConnectNamedPipe(w.pipe, &w.o) && GetLastError() == ERROR_PIPE_CONNECTED) SetEvent(w.event);
  }

  void serve() {
    while (!stop_) {
      HANDLE events[2] = {waiting_[0].event, waiting_[1].event};
      // The 10 ms limit makes the loop look at stop_ again even when no client comes.
      const DWORD which = WaitForMultipleObjects(2, events, FALSE, 10);
      if (which != WAIT_OBJECT_0 && which != WAIT_OBJECT_0 + 1) continue;
      // The wait result encodes the index: WAIT_OBJECT_0 + 1 means that the client arrived on
      // waiting_[1].
      Waiting& slot = waiting_[which - WAIT_OBJECT_0];
      // Copied out before listen() resets the slot. From here the connection's own thread is the
      // one that closes this handle.
      HANDLE pipe = slot.pipe;
      CloseHandle(slot.event);
      listen(slot);  // a new instance waits before this one is served
      // The count before the increment becomes the id, so the first client is connection 0 and
      // accepted() then reads 1.
      const int id = accepted_++;
      connections_.emplace_back([this, id, pipe] { serve_connection(id, pipe); });
    }
  }

  void serve_connection(int id, HANDLE pipe) {
    for (;;) {
      char raw[8];
      std::optional<std::string> payload;
      // If the header does not arrive whole, raw stays partly unset. That is harmless because
      // payload is then empty and take() returns without reading raw.
      if (exact(pipe, raw, 8, stop_)) {
        std::string body(length_field(raw), '\0');
        if (exact(pipe, body.data(), body.size(), stop_)) payload = std::move(body);
      }
      Answer answer = take(id, raw, std::move(payload));
      if (!answer.bytes.empty()) {
        DWORD sent = 0;
        overlapped_io(pipe, true, answer.bytes.data(), static_cast<DWORD>(answer.bytes.size()), stop_, sent);
      }
      // A transfer ended by stop_ also makes take() ask for a hang-up; the second test covers a
      // stop that comes while an answer is being sent.
      if (answer.hang_up || stop_) break;
    }
    // Closed before it is counted, so a test that sees ended() rise knows that the handle is gone.
    CloseHandle(pipe);
    ++ended_;
  }

  fs::path name_;
  Waiting waiting_[2];
  std::vector<std::thread> connections_;  // touched by the server thread, then the destructor
  std::thread thread_;
};

// Both ends of one pipe: ours as the presence code opens it, and the peer's.
struct PipePair {
  Pipe ours;
  HANDLE peer = INVALID_HANDLE_VALUE;
  PipePair() {
    // The folder may end with the constructor: it is only a source of a unique name and the pipe
    // does not depend on it.
    EndpointFolder folder;
    const fs::path name = folder / "pair";
    peer = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 65536,
                            65536, 0, nullptr);
    // The client can open the pipe as soon as the instance exists, so no ConnectNamedPipe is
    // needed before data flows.
    ours = Pipe(reinterpret_cast<Pipe::Native>(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr)));
  }
  ~PipePair() { close_peer(); }
  bool write_peer(const char* data, size_t size) {
    static const std::atomic<bool> never{false};
    DWORD sent = 0;
    return overlapped_io(peer, true, const_cast<char*>(data), static_cast<DWORD>(size), never, sent) && sent == size;
  }
  void close_peer() {
    // Resetting the handle makes a second call do nothing, so a test may close the peer early and
    // leave the destructor to call this again.
    if (peer != INVALID_HANDLE_VALUE) CloseHandle(peer);
    peer = INVALID_HANDLE_VALUE;
  }
};

#else

using EndpointFolder = TempDir;

// The name must fit into sun_path with a byte to spare; the zeroed structure then supplies the
// terminator. The length is passed out separately because bind needs the size of the part in use,
// counted here without that terminator.
sockaddr_un socket_address(const fs::path& path, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& name = path.native();
  memcpy(address.sun_path, name.data(), std::min(name.size(), sizeof address.sun_path - 1));
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  return address;
}

// A socket file nobody listens on any more, as a crashed client leaves behind.
class StaleEndpoint {
 public:
  explicit StaleEndpoint(const fs::path& path) {
    socklen_t length = 0;
    sockaddr_un address = socket_address(path, length);
    // Bound but not put into the listening state. Binding creates the file and closing the
    // descriptor does not remove it, so a later connect finds the file and is refused.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    close(fd);
  }
};

// The Discord side: accepts on one socket path, records every frame, answers as told.
class FakeDiscord : public FakeDiscordRecord {
 public:
  // Listening starts before the thread does, so a client that connects right after construction
  // waits in the backlog instead of being refused.
  explicit FakeDiscord(const fs::path& path, Responder responder = ready) : FakeDiscordRecord(std::move(responder)) {
    socklen_t length = 0;
    sockaddr_un address = socket_address(path, length);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(listener_, 0);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0) << path;
    EXPECT_EQ(listen(listener_, 16), 0);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeDiscord() {
    // Once the thread is joined nobody else touches open_, so the sockets can be closed without a
    // lock. Those closed here are not added to ended_. The socket file stays behind, so a new
    // server on the same path needs it removed first.
    stop_ = true;
    thread_.join();
    for (auto& [id, fd] : open_) close(fd);
    close(listener_);
  }

 private:
  void serve() {
    while (!stop_) {
      // Rebuilt on every round, as connections come and go. Entry 0 is the listener, so entry i
      // belongs to ids[i - 1].
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      std::vector<int> ids;
      for (auto& [id, fd] : open_) {
        fds.push_back({fd, POLLIN, 0});
        ids.push_back(id);
      }
      // The 10 ms limit bounds how long a stop goes unnoticed. A time-out and an error both lead
      // back to the check of stop_.
      if (poll(fds.data(), fds.size(), 10) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // The new socket joins the poll set in the next round, so the loop below still works on
        // matching fds and ids.
        if (fd >= 0) open_[accepted_++] = fd;
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        // Anything reported counts, not just readable data: a client that closed must reach
        // serve_one() too, where the failed read turns into a hang-up. An id comes up at most once
        // in a round, so erasing it there does not upset this loop.
        if (fds[i].revents != 0) serve_one(ids[i - 1]);
      }
    }
  }

  void serve_one(int id) {
    int fd = open_.at(id);
    char raw[8];
    std::optional<std::string> payload;
    // MSG_WAITALL blocks until all eight bytes are there, so a smaller count means that the stream
    // ended or failed. One thread serves all the connections, so a half-sent frame holds up the
    // others meanwhile.
    if (recv(fd, raw, 8, MSG_WAITALL) == 8) {
      std::string body(length_field(raw), '\0');
      if (body.empty() || recv(fd, body.data(), body.size(), MSG_WAITALL) == static_cast<ssize_t>(body.size())) {
        payload = std::move(body);
      }
    }
    Answer answer = take(id, raw, std::move(payload));
    // The client may have closed by now. MSG_NOSIGNAL turns that into an ignored error instead of
    // a SIGPIPE that would end the test program.
    if (!answer.bytes.empty()) send(fd, answer.bytes.data(), answer.bytes.size(), MSG_NOSIGNAL);
    if (answer.hang_up) {
      // Close, forget, then count: once ended() has risen, the descriptor is closed and will not
      // be polled again.
      close(fd);
      open_.erase(id);
      ++ended_;
    }
  }

  int listener_ = -1;
  std::map<int, int> open_;  // connection id -> socket, touched by the server thread only
  std::thread thread_;
};

// Both ends of one socket pair: ours as the presence code holds it, and the peer's.
struct PipePair {
  Pipe ours;
  int peer = -1;
  PipePair() {
    int fds[2];
    // The non-blocking flag applies to both ends, so write_peer() below has to wait for room by
    // polling.
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds), 0);
    ours = Pipe(fds[0]);
    peer = fds[1];
  }
  ~PipePair() { close_peer(); }
  bool write_peer(const char* data, size_t size) {
    size_t done = 0;
    // A send may take only part of the data. A full buffer shows as EAGAIN and leads back to the
    // poll; other errors end the write with false.
    while (done < size) {
      pollfd entry{peer, POLLOUT, 0};
      poll(&entry, 1, 1000);
      ssize_t n = send(peer, data + done, size - done, MSG_NOSIGNAL);
      if (n <= 0 && errno != EAGAIN) return false;
      if (n > 0) done += static_cast<size_t>(n);
    }
    return true;
  }
  void close_peer() {
    if (peer >= 0) close(peer);
    // Marks the end as closed, so the destructor's call does not close a descriptor number that
    // may have been reused since.
    peer = -1;
  }
};

#endif

fs::path endpoint(const EndpointFolder& dir, int n) { return dir / ("discord-ipc-" + std::to_string(n)); }

// ---------------------------------------------------------------------------------------------
// Frames and payloads

TEST(DiscordFrame, EncodesOpcodeAndByteLengthLittleEndian) {
  // The expected heads are built with an explicit size of 8, because they contain zero bytes at
  // which a plain literal would stop. In the last case 0x04030201 becomes 1 2 3 4 and the length
  // 0x0102, 258 in decimal, becomes 2 1 0 0.
  struct Case {
    uint32_t opcode;
    std::string payload;
    std::string head;
  } cases[] = {
      {0, "", std::string("\0\0\0\0\0\0\0\0", 8)},
      {1, "{}", std::string("\1\0\0\0\2\0\0\0", 8)},
      // "ñé" is two letters but four UTF-8 bytes.
      {1, "\xC3\xB1\xC3\xA9", std::string("\1\0\0\0\4\0\0\0", 8)},
      {0x04030201, std::string(0x0102, 'x'), std::string("\1\2\3\4\2\1\0\0", 8)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_frame(c.opcode, c.payload), c.head + c.payload) << c.opcode;
  }
}

// The limit itself passes and one more fails. Opcodes 2 and 7 pass as well: the header parser
// judges the length alone, and a close frame is turned into an error later, by read_frame().
TEST(DiscordFrame, ReplyHeaderLengthLimit) {
  struct Case {
    uint32_t opcode, length;
    bool accepted;
  } cases[] = {
      {1, 0, true},       {2, 17, true},           {7, DISCORD_REPLY_LIMIT, true},
      {1, DISCORD_REPLY_LIMIT + 1, false},          {1, 0xFFFFFFFF, false},
  };
  for (const auto& c : cases) {
    std::string raw = header(c.opcode, c.length);
    auto parsed = parse_frame_header(std::span<const char, 8>(raw.data(), 8));
    ASSERT_EQ(parsed.has_value(), c.accepted) << c.length;
    if (parsed) {
      EXPECT_EQ(parsed->opcode, c.opcode);
      EXPECT_EQ(parsed->length, c.length);
    } else {
      EXPECT_EQ(failure(parsed.error()), REPLY_TOO_LARGE);
    }
  }
}

// The activity goes into the command exactly as given, and no activity becomes a JSON null. The
// nonce is a number written as a string.
TEST(DiscordFrame, PayloadTexts) {
  EXPECT_EQ(handshake_payload(APP_ID), R"({"v":1,"client_id":"123456789012345678"})");
  EXPECT_EQ(activity_payload(4242, R"({"details":"Logo","state":" "})", 1700000000123),
            R"({"cmd":"SET_ACTIVITY","args":{"pid":4242,"activity":{"details":"Logo","state":" "}},)"
            R"("nonce":"1700000000123"})");
  EXPECT_EQ(activity_payload(7, std::nullopt, 0),
            R"({"cmd":"SET_ACTIVITY","args":{"pid":7,"activity":null},"nonce":"0"})");
}

#if defined(_WIN32)
// The lookup answers each variable name with a folder, so the result would differ from the fixed
// namespace if the environment were consulted.
TEST(DiscordFolders, ThePipeNamespaceWhateverTheEnvironment) {
  const auto lookup = [](const char*) -> const char* { return "C:\\Temp"; };
  EXPECT_EQ(discord_endpoint_folders(lookup), std::vector<fs::path>{fs::path(L"\\\\.\\pipe")});
  EXPECT_EQ(discord_endpoint_folders(), std::vector<fs::path>{fs::path(L"\\\\.\\pipe")});
}
#else
TEST(DiscordFolders, RuntimeFolderThenTemporaryFolders) {
  using Env = std::map<std::string, std::string>;
  // The folders come in the order XDG_RUNTIME_DIR, TMPDIR, TMP, TEMP, then /tmp. Unset and empty
  // variables are skipped and a repeated folder keeps its first place: /run/user/0, /tmp,
  // /run/user/0 and the closing /tmp leave just /run/user/0 and /tmp.
  struct Case {
    Env env;
    std::vector<fs::path> folders;
  } cases[] = {
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TMPDIR", "/a"}, {"TMP", "/b"}, {"TEMP", "/c"}},
       {"/run/user/1000", "/a", "/b", "/c", "/tmp"}},
      {{}, {"/tmp"}},
      {{{"XDG_RUNTIME_DIR", ""}, {"TEMP", "/c"}}, {"/c", "/tmp"}},
      {{{"XDG_RUNTIME_DIR", "/run/user/0"}, {"TMPDIR", "/tmp"}, {"TMP", "/run/user/0"}},
       {"/run/user/0", "/tmp"}},
  };
  for (const auto& c : cases) {
    // Behaves like getenv, with a null pointer for an unset name. The returned text belongs to the
    // case's map, which outlives the call.
    auto lookup = [&](const char* name) -> const char* {
      auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(discord_endpoint_folders(lookup), c.folders);
  }
}

#endif

// ---------------------------------------------------------------------------------------------
// Finding the endpoint and the handshake

TEST(DiscordConnect, NoServerAnywhereFails) {
  EndpointFolder dir;
  EXPECT_EQ(failure(connect_discord(APP_ID, {dir.path()}).error()), NO_ENDPOINT);
  // Stale endpoints at every number are refused just the same.
  std::vector<std::unique_ptr<StaleEndpoint>> stale;
  // Fills all ten numbers, 0 to 9, so the search cannot end early at a number that is merely
  // absent.
  for (int n = 0; n < 10; ++n) stale.push_back(std::make_unique<StaleEndpoint>(endpoint(dir, n)));
  EXPECT_EQ(failure(connect_discord(APP_ID, {dir.path()}).error()), NO_ENDPOINT);
}

TEST(DiscordConnect, InvalidIdOpensNothing) {
  EndpointFolder dir;
  FakeDiscord server(endpoint(dir, 0));
  // An empty id, one of 14 digits, and one whose quotes would add keys of their own to the
  // handshake JSON if it were inserted as it stands.
  for (std::string_view id : {"", "12345678901234", R"(1234567890123456","v":2,"x":")"}) {
    EXPECT_EQ(failure(connect_discord(id, {dir.path()}).error()), INVALID_ID) << id;
  }
  // The server is ready to accept, so a count of zero shows that the id is checked before any
  // endpoint is opened.
  EXPECT_EQ(server.accepted(), 0);
}

TEST(DiscordConnect, FirstListeningNumberWinsAndLaterOnesAreNeverOpened) {
  EndpointFolder dir;
  // Number 0 does not exist and number 1 refuses, so the search has to get past both kinds of
  // failure before it reaches number 2.
  StaleEndpoint stale(endpoint(dir, 1));
  std::vector<std::unique_ptr<FakeDiscord>> later;
  for (int n = 3; n < 10; ++n) later.push_back(std::make_unique<FakeDiscord>(endpoint(dir, n)));
  FakeDiscord two(endpoint(dir, 2));

  auto connection = connect_discord(APP_ID, {dir.path()});
  ASSERT_TRUE(connection.has_value());
  EXPECT_EQ(connection->application_id, APP_ID);
  // No waiting is needed: the connect returned after the handshake's reply, and the server records
  // a frame before it answers.
  auto frames = two.received();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].opcode, DISCORD_OP_HANDSHAKE);
  EXPECT_EQ(frames[0].payload, R"({"v":1,"client_id":"123456789012345678"})");
  for (const auto& server : later) EXPECT_EQ(server->accepted(), 0);
}

TEST(DiscordConnect, LastNumberIsReachedAfterNineFailures) {
  EndpointFolder dir;
  FakeDiscord nine(endpoint(dir, 9));
  ASSERT_TRUE(connect_discord(APP_ID, {dir.path()}).has_value());
  EXPECT_EQ(nine.accepted(), 1);
}

// The order to prove is first/0, second/0, first/1. The stale endpoint makes first/0 fail, so the
// live server at second/0 must win although first/1 listens too.
TEST(DiscordConnect, EveryFolderIsTriedForANumberBeforeTheNextNumber) {
  EndpointFolder first, second;
  FakeDiscord one_in_first(endpoint(first, 1));
  StaleEndpoint stale(endpoint(first, 0));
  FakeDiscord zero_in_second(endpoint(second, 0));
  ASSERT_TRUE(connect_discord(APP_ID, {first.path(), second.path()}).has_value());
  EXPECT_EQ(zero_in_second.accepted(), 1);
  EXPECT_EQ(one_in_first.accepted(), 0);
}

TEST(DiscordConnect, RefusedHandshakeFailsWithoutTryingOtherNumbers) {
  struct Case {
    const char* name;
    Responder responder;
    Failure error;
  } cases[] = {
      {"close frame", [](const Received&) { return Answer{header(2, 2) + "{}"}; }, CLOSED_BY_PEER},
      {"hang up", [](const Received&) { return Answer{.bytes = {}, .hang_up = true}; }, READ_CLOSED},
      {"half a header", [](const Received&) { return Answer{"\1\0\0", true}; }, READ_CLOSED},
      {"oversized reply", [](const Received&) { return Answer{header(1, 0xFFFFFFFF)}; },
       REPLY_TOO_LARGE},
  };
  for (const auto& c : cases) {
    EndpointFolder dir;
    // Number 0 takes the connection and then spoils the handshake, while number 1 would answer
    // properly. In the close-frame and oversized cases the server keeps its end open, so there a
    // rise of ended() comes from the client closing.
    FakeDiscord zero(endpoint(dir, 0), c.responder);
    FakeDiscord one(endpoint(dir, 1));
    auto connection = connect_discord(APP_ID, {dir.path()});
    ASSERT_FALSE(connection.has_value()) << c.name;
    EXPECT_EQ(failure(connection.error()), c.error) << c.name;
    EXPECT_EQ(one.accepted(), 0) << c.name;
    // No handle is left open: the peer sees the connection end.
    EXPECT_TRUE(eventually([&] { return zero.ended() == 1; })) << c.name;
  }
}

TEST(DiscordConnect, SilentServerTimesOutAndIsClosed) {
  EndpointFolder dir;
  // An empty answer without a hang-up keeps the connection open and mute, so only the client's own
  // 100 ms bound can end the wait.
  FakeDiscord silent(endpoint(dir, 0), [](const Received&) { return Answer{}; });
  auto connection = connect_discord(APP_ID, {dir.path()}, 100ms);
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(failure(connection.error()), READ_TIMED_OUT);
  EXPECT_TRUE(eventually([&] { return silent.ended() == 1; }));
}

#if defined(_WIN32)
// The peer is another process of this user (a small program of ours): it passes the check on
// the pipe's server process and receives the handshake and the activity.
TEST(DiscordConnect, PeerInAnotherProcessOfThisUser) {
  EndpointFolder dir;
  TempDir record;
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  const fs::path peer = fs::path(std::wstring(self, length)).parent_path() / "discord_peer.exe";
  // Each path is quoted because it may contain spaces. The string must be writable, as
  // CreateProcessW may change the command line it is given.
  std::wstring command = L"\"" + peer.native() + L"\" \"" + endpoint(dir, 0).native() + L"\" \"" +
                         record.path().native() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(peer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process));
  CloseHandle(process.hThread);
  // The file is the helper's sign that its pipe exists; connecting before that could find no
  // endpoint.
  ASSERT_TRUE(eventually([&] { return fs::exists(record / "listening"); }));
  {
    // The inner scope drops the connection before the wait for the process begins, so the helper
    // is not waited for with our end still open.
    auto connection = connect_discord(APP_ID, {dir.path()});
    ASSERT_TRUE(connection.has_value()) << connection.error().describe();
    ASSERT_TRUE(send_activity(*connection, R"({"details":"Logo"})").has_value());
  }
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  // Starts as a failure, so if the exit code cannot be fetched the check below does not pass by
  // accident.
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(test::read_file(record / "frame0"), "0 " + handshake_payload(APP_ID));
  const std::string activity = test::read_file(record / "frame1");
  // Compared only up to the start of the nonce, whose value changes from run to run.
  EXPECT_TRUE(activity.starts_with(R"(1 {"cmd":"SET_ACTIVITY","args":{"pid":)" + std::to_string(current_process_id()) +
                                   R"(,"activity":{"details":"Logo"}},"nonce":")"))
      << activity;
}
#else
TEST(DiscordConnect, PeerOfAnotherUserIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  EndpointFolder dir;
  // The child gives up root before it binds, so the other user must be allowed to create a socket
  // file in this folder.
  fs::permissions(dir.path(), fs::perms::all);
  socklen_t length = 0;
  // Worked out before the fork, so the child has a finished address and needs no allocation.
  sockaddr_un address = socket_address(endpoint(dir, 0), length);
  // The first pipe tells the parent whether the child listens; the second keeps the child alive
  // until the parent closes its writing end.
  int ready[2], release[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls here: the parent has other threads.
    close(release[1]);
    char byte = 1;
    int fd = -1;
    // The group goes first, since after setuid the process no longer has the right to change it.
    bool ok = setgid(65534) == 0 && setuid(65534) == 0 &&
              (fd = socket(AF_UNIX, SOCK_STREAM, 0)) >= 0 &&
              bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0;
    byte = ok ? 1 : 0;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    // Blocks until the parent closes the writing end. The child had to close its own copy of that
    // end first, or the end of data would never arrive.
    while (read(release[0], &byte, 1) > 0) {
    }
    // Leaves without running exit handlers or the test framework's clean-up, which belong to the
    // parent.
    _exit(0);
  }
  // With the parent's copy closed, a child that dies early gives end of data on the read below
  // instead of a hang.
  close(ready[1]);
  close(release[0]);
  char byte = 0;
  bool listening = read(ready[0], &byte, 1) == 1 && byte == 1;
  if (listening) {
    // The other user's socket holds number 0, so a successful connect counted here shows that the
    // search went past it to number 1.
    FakeDiscord ours(endpoint(dir, 1));
    EXPECT_TRUE(connect_discord(APP_ID, {dir.path()}).has_value());
    EXPECT_EQ(ours.accepted(), 1);
  }
  // Must come before waitpid, because this is what lets the child leave its read and exit.
  close(release[1]);
  close(ready[0]);
  waitpid(child, nullptr, 0);
  if (!listening) GTEST_SKIP() << "the other user could not listen in the temporary folder";
}

#endif

// ---------------------------------------------------------------------------------------------
// SET_ACTIVITY and the replies

TEST(DiscordActivity, PayloadCarriesPidNonceAndActivityBytes) {
  EndpointFolder dir;
  FakeDiscord server(endpoint(dir, 0));
  auto connection = connect_discord(APP_ID, {dir.path()});
  ASSERT_TRUE(connection.has_value());
  // Accented letters, a dash and an emoji take several bytes each in UTF-8, so a length counted in
  // letters would not match the payload.
  const std::string activity = R"({"details":"Retrato – señora Müller 🎨","state":" "})";
  // Taken before and after the two sends, so the nonces can be checked against a range without
  // knowing their exact values.
  int64_t before = discord_nonce();
  ASSERT_TRUE(send_activity(*connection, activity).has_value());
  ASSERT_TRUE(send_activity(*connection, std::nullopt).has_value());
  int64_t after = discord_nonce();

  auto frames = server.with_opcode(DISCORD_OP_FRAME);
  ASSERT_EQ(frames.size(), 2u);
  const std::string prefix = R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + std::to_string(current_process_id());
  const std::string expected_args[] = {R"(,"activity":)" + activity + R"(},"nonce":")",
                                       R"(,"activity":null},"nonce":")"};
  for (int i = 0; i < 2; ++i) {
    const std::string& payload = frames[i].payload;
    EXPECT_EQ(frames[i].length, payload.size());  // bytes, not letters
    ASSERT_TRUE(payload.starts_with(prefix + expected_args[i])) << payload;
    // What remains is the number, a quote and a closing brace; the last two characters are cut off
    // before it is parsed.
    std::string nonce = payload.substr(prefix.size() + expected_args[i].size());
    ASSERT_TRUE(nonce.ends_with("\"}")) << payload;
    int64_t value = std::stoll(nonce.substr(0, nonce.size() - 2));
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
  }
  EXPECT_EQ(frames[0].connection, 0);
  EXPECT_EQ(frames[1].connection, 0);
}

TEST(DiscordActivity, ReplyOfExactlyTheLimitIsReadAndOneMoreIsRefused) {
  EndpointFolder dir;
  for (uint32_t length : {DISCORD_REPLY_LIMIT, DISCORD_REPLY_LIMIT + 1}) {
    // The handshake gets the normal answer, so the length under test applies only to the replies
    // to commands.
    FakeDiscord server(endpoint(dir, 0), [length](const Received& frame) {
      if (frame.opcode == DISCORD_OP_HANDSHAKE) return ready(frame);
      // The oversized reply brings no payload: reading any would wait out the time-out.
      return Answer{header(1, length) + (length <= DISCORD_REPLY_LIMIT ? std::string(length, 'x') : "")};
    });
    // A generous bound, as the reply at the limit may be large and should not fail on a slow
    // machine.
    auto connection = connect_discord(APP_ID, {dir.path()}, 60s);
    ASSERT_TRUE(connection.has_value());
    auto sent = send_activity(*connection, "{}");
    if (length <= DISCORD_REPLY_LIMIT) {
      EXPECT_TRUE(sent.has_value());
      // The stream stays in step: the next command gets its own reply.
      EXPECT_TRUE(send_activity(*connection, "{}").has_value());
    } else {
      ASSERT_FALSE(sent.has_value());
      EXPECT_EQ(failure(sent.error()), REPLY_TOO_LARGE);
    }
#if !defined(_WIN32)
    fs::remove(endpoint(dir, 0));  // a pipe name goes away with its server
#endif
  }
}

// Reads one reply made of `bytes`; the peer closes after writing unless told.
Result<void> read_reply(const std::string& bytes, bool peer_stays = false) {
  PipePair pair;
  // Writing runs on its own thread so that a reply larger than the system's buffer can drain while
  // read_frame() reads. The join before the return keeps pair and bytes alive for as long as the
  // thread uses them.
  std::thread writer([&] {
    pair.write_peer(bytes.data(), bytes.size());
    if (!peer_stays) pair.close_peer();
  });
  // A peer that stays is meant to run into the time-out, so the bound is short. Otherwise the
  // close ends the read, and ten seconds is only a guard.
  auto result = read_frame(pair.ours, peer_stays ? 100ms : 10s);
  writer.join();
  return result;
}

TEST(DiscordReplies, MalformedRepliesFailCleanly) {
  // Success depends on framing, not on content: an unknown opcode with a garbage body passes, and
  // so does an error reply, whose 22 bytes include the trailing space. The s suffix keeps zero
  // bytes inside a literal.
  struct Case {
    const char* name;
    std::string bytes;
    bool peer_stays;
    std::optional<Failure> error;  // none: success
  } cases[] = {
      {"nothing", "", false, READ_CLOSED},
      {"three bytes", "\1\0\0", false, READ_CLOSED},
      {"seven header bytes", header(1, 0).substr(0, 7), false, READ_CLOSED},
      {"short payload", header(1, 10) + "abcd", false, READ_CLOSED},
      {"huge length", header(1, 0xFFFFFFFF) + "{}", false, REPLY_TOO_LARGE},
      {"close frame", header(2, 0), false, CLOSED_BY_PEER},
      {"close frame with garbage", header(2, 3) + "\xFF\0x"s, false, CLOSED_BY_PEER},
      {"unknown opcode, garbage body", header(0xFFFFFFFF, 4) + "\xFF\xFE\0{"s, false, std::nullopt},
      {"error reply", header(1, 22) + R"({"evt":"ERROR","x":1} )", false, std::nullopt},
      {"silent after header", header(1, 5), true, READ_TIMED_OUT},
      {"silent before anything", "", true, READ_TIMED_OUT},
  };
  for (const auto& c : cases) {
    auto result = read_reply(c.bytes, c.peer_stays);
    if (c.error) {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(failure(result.error()), *c.error) << c.name;
    } else {
      EXPECT_TRUE(result.has_value()) << c.name;
    }
  }
}

TEST(DiscordReplies, RandomBytesNeverCrashOrHang) {
  // A fixed seed gives the same byte strings on each run, so a failure can be repeated.
  std::mt19937 random(20261220);
  for (int round = 0; round < 300; ++round) {
    // From 0 to 39 bytes. Bytes 4 to 7 form the length, lowest first, so clearing 5 to 7 below
    // leaves a length of 0 to 255, which sometimes fits into the at most 31 bytes after the
    // header.
    std::string bytes(random() % 40, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    // Keep some lengths small enough that a payload can follow.
    if (bytes.size() >= 8 && round % 2 == 0) bytes[5] = bytes[6] = bytes[7] = 0;
    auto result = read_reply(bytes);
    // Either outcome is allowed. If the read succeeded, though, there must have been a full header
    // with an accepted length, an opcode other than close and all the payload it announced.
    if (result) {
      ASSERT_GE(bytes.size(), 8u);
      std::string head = bytes.substr(0, 8);
      auto parsed = parse_frame_header(std::span<const char, 8>(head.data(), 8));
      ASSERT_TRUE(parsed.has_value());
      EXPECT_NE(parsed->opcode, DISCORD_OP_CLOSE);
      EXPECT_GE(bytes.size(), 8u + parsed->length);
    }
  }
}

TEST(DiscordReplies, WritingToAVanishedPeerFailsWithoutSignal) {
  PipePair pair;
  pair.close_peer();
  // A SIGPIPE would end the test program here.
  auto written = write_frame(pair.ours, DISCORD_OP_FRAME, "{}");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(failure(written.error()), WRITE_CLOSED);
}

// ---------------------------------------------------------------------------------------------
// The presence worker

PresenceOptions options_for(const EndpointFolder& dir, std::chrono::milliseconds backoff = 20ms) {
  PresenceOptions options;
  options.backoff = backoff;
  // Only the test's own folder is searched, so a Discord client running on the machine is neither
  // found nor disturbed.
  options.endpoint_folders = {dir.path()};
  // Long enough that a busy machine never turns a live peer into a silent one; the tests of
  // silence set their own short bound.
  options.io_timeout = 10s;
  return options;
}

// Cuts out the text between the activity key and the nonce, so a clear gives null. A frame of
// another shape gives a question mark, which makes the comparison fail visibly.
std::string activity_of(const Received& frame) {
  auto start = frame.payload.find(R"("activity":)");
  // Searched from the end, so the same characters inside the activity cannot cut it short.
  auto end = frame.payload.rfind(R"(},"nonce")");
  if (start == std::string::npos || end == std::string::npos) return "?";
  // Skips the 11 characters of the key with its quotes and colon.
  start += 11;
  return frame.payload.substr(start, end - start);
}

std::vector<std::string> activities(const FakeDiscord& server) {
  std::vector<std::string> sent;
  for (const auto& frame : server.with_opcode(DISCORD_OP_FRAME)) sent.push_back(activity_of(frame));
  return sent;
}

// Waits for the worker to finish `count` passes in all.
void settle(const Presence& presence, uint64_t count) {
  // The count runs from the worker's start, not from the last call, so successive calls pass 1, 2,
  // 3. A failed assertion here returns from this helper only; the calling test goes on.
  ASSERT_TRUE(eventually([&] { return presence.passes() >= count; })) << presence.passes();
}

TEST(DiscordPresence, PublishesReusesTheConnectionAndClearsOverIt) {
  EndpointFolder dir;
  FakeDiscord server(endpoint(dir, 0));
  Presence presence(options_for(dir));
  set_presence(presence, std::string(APP_ID), R"({"details":"A"})");
  // Waiting for each pass keeps the next call from replacing this state before it is sent; the
  // test needs all three sends.
  settle(presence, 1);
  // No id given means that the one set before stays in force, so the connection can be reused.
  set_presence(presence, std::nullopt, R"({"details":"B"})");
  settle(presence, 2);
  set_presence(presence, std::nullopt, std::nullopt);
  settle(presence, 3);

  EXPECT_EQ(server.accepted(), 1);
  EXPECT_EQ(server.with_opcode(DISCORD_OP_HANDSHAKE).size(), 1u);
  EXPECT_EQ(activities(server), (std::vector<std::string>{R"({"details":"A"})", R"({"details":"B"})", "null"}));
  EXPECT_EQ(presence.wanted_app_id(), APP_ID);
  EXPECT_EQ(presence.calls(), 3u);
}

TEST(DiscordPresence, NothingIsOpenedForAClearOrAnInvalidId) {
  struct Case {
    const char* name;
    std::optional<std::string> app_id;
    std::optional<std::string> activity;
  } cases[] = {
      {"timer stopped before any presence", std::nullopt, std::nullopt},
      {"clear while not connected", std::string(APP_ID), std::nullopt},
      {"14 digits", "12345678901234", "{}"},
      {"23 digits", "12345678901234567890123", "{}"},
      {"a letter", "1234567890123456a8", "{}"},
      {"a sign", "-12345678901234567", "{}"},
  };
  for (const auto& c : cases) {
    EndpointFolder dir;
    FakeDiscord server(endpoint(dir, 0));
    Presence presence(options_for(dir));
    set_presence(presence, c.app_id, c.activity);
    settle(presence, 1);
    // No retry follows either: the worker stays idle through several back-off periods.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(presence.passes(), 1u) << c.name;
    EXPECT_EQ(server.accepted(), 0) << c.name;
  }
}

TEST(DiscordPresence, AnInvalidIdClosesTheOpenConnection) {
  EndpointFolder dir;
  FakeDiscord server(endpoint(dir, 0));
  Presence presence(options_for(dir));
  set_presence(presence, std::string(APP_ID), "{}");
  settle(presence, 1);
  set_presence(presence, "12345", "{}");
  settle(presence, 2);
  EXPECT_TRUE(eventually([&] { return server.ended() == 1; }));
  // The handshake and the first activity. No clear is sent before the close.
  EXPECT_EQ(server.received().size(), 2u);
}

TEST(DiscordPresence, NewApplicationIdReplacesTheConnection) {
  // With an activity the new id needs a new connection. Without one the old connection is still
  // closed, but nothing is opened, as there is nothing to publish.
  for (bool with_activity : {true, false}) {
    EndpointFolder dir;
    FakeDiscord server(endpoint(dir, 0));
    Presence presence(options_for(dir));
    set_presence(presence, std::string(APP_ID), R"({"details":"A"})");
    settle(presence, 1);
    std::optional<std::string> next;
    if (with_activity) next = R"({"details":"B"})";
    set_presence(presence, std::string(OTHER_APP_ID), next);
    settle(presence, 2);

    EXPECT_TRUE(eventually([&] { return server.ended() == 1; })) << "the old connection is closed";
    auto handshakes = server.with_opcode(DISCORD_OP_HANDSHAKE);
    if (with_activity) {
      ASSERT_EQ(handshakes.size(), 2u);
      EXPECT_EQ(handshakes[1].payload, handshake_payload(OTHER_APP_ID));
      EXPECT_EQ(handshakes[1].connection, 1);
      EXPECT_EQ(activities(server), (std::vector<std::string>{R"({"details":"A"})", R"({"details":"B"})"}));
    } else {
      EXPECT_EQ(handshakes.size(), 1u);
      EXPECT_EQ(server.accepted(), 1);
      EXPECT_EQ(activities(server), (std::vector<std::string>{R"({"details":"A"})"}));
    }
  }
}

TEST(DiscordPresence, QuickCallsCoalesceToAtMostTwoSends) {
  EndpointFolder dir;
  // The handshake is answered only after the fifth call, so however the threads are scheduled
  // the worker can have taken at most one earlier state by then.
  std::promise<void> calls_made;
  std::shared_future<void> gate = calls_made.get_future().share();
  FakeDiscord server(endpoint(dir, 0), [gate](const Received& frame) {
    if (frame.opcode == DISCORD_OP_HANDSHAKE) gate.wait();
    return ready(frame);
  });
  Presence presence(options_for(dir));
  for (int i = 1; i <= 5; ++i) {
    set_presence(presence, std::string(APP_ID), R"({"n":)" + std::to_string(i) + "}");
  }
  // Must come before the first look at the server's frames: the waiting responder holds the
  // record's lock, so activities() would block for as long as the gate is shut.
  calls_made.set_value();
  ASSERT_TRUE(eventually([&] {
    auto sent = activities(server);
    return !sent.empty() && sent.back() == R"({"n":5})";
  }));
  ASSERT_TRUE(eventually([&] { return presence.passes() >= 1; }));
  // Gives a surplus send time to show up before the count is checked.
  std::this_thread::sleep_for(50ms);
  auto sent = activities(server);
  // If the worker took the first state before the rest arrived, the sends are n 1 and n 5; if it
  // woke late, n 5 alone.
  EXPECT_LE(sent.size(), 2u);
  EXPECT_EQ(sent.back(), R"({"n":5})");
  EXPECT_EQ(server.with_opcode(DISCORD_OP_HANDSHAKE).size(), 1u);
}

TEST(DiscordPresence, RetriesAfterBackOffUntilDiscordAppears) {
  EndpointFolder dir;
  Presence presence(options_for(dir, 10ms));
  set_presence(presence, std::string(APP_ID), R"({"details":"A"})");
  settle(presence, 3);  // three searches found nothing
  FakeDiscord server(endpoint(dir, 0));
  ASSERT_TRUE(eventually([&] { return activities(server).size() == 1; }));
  EXPECT_EQ(activities(server)[0], R"({"details":"A"})");
  // Once published, the worker waits for new wishes and does not retry.
  uint64_t passes = presence.passes();
  std::this_thread::sleep_for(60ms);
  // One extra pass is allowed because the server records the activity before the worker finishes
  // the pass that sent it, so the count read above may not include that pass yet.
  EXPECT_LE(presence.passes(), passes + 1);
  EXPECT_EQ(server.accepted(), 1);
}

TEST(DiscordPresence, SilentDiscordTimesOutThenBacksOffAndRetries) {
  EndpointFolder dir;
  // Only the first connection meets silence; the retry arrives as connection 1 and is answered.
  FakeDiscord server(endpoint(dir, 0), [](const Received& frame) {
    return frame.connection == 0 ? Answer{} : ready(frame);
  });
  PresenceOptions options = options_for(dir, 10ms);
  // Each test run waits this long for real, so it is far shorter than the usual ten seconds, yet
  // leaves the second connection time to answer.
  options.io_timeout = 200ms;
  Presence presence(options);
  set_presence(presence, std::string(APP_ID), R"({"details":"A"})");
  ASSERT_TRUE(eventually([&] { return activities(server).size() == 1; }));
  EXPECT_EQ(server.ended(), 1);  // the silent connection was dropped
  EXPECT_EQ(server.accepted(), 2);
  EXPECT_EQ(activities(server)[0], R"({"details":"A"})");
  EXPECT_EQ(server.received().back().connection, 1);
}

TEST(DiscordPresence, NewWishEndsTheBackOffAtOnce) {
  EndpointFolder dir;
  // The first handshake is hung up on, which sends the worker into an hour of back-off.
  FakeDiscord server(endpoint(dir, 0), [](const Received& frame) {
    return frame.connection == 0 ? Answer{.bytes = {}, .hang_up = true} : ready(frame);
  });
  Presence presence(options_for(dir, std::chrono::hours(1)));
  set_presence(presence, std::string(APP_ID), R"({"details":"A"})");
  // Waits until the first attempt has failed, so the new wish meets a worker that is in its
  // back-off or about to enter it. With an hour to wait, the second activity can arrive in time
  // only if the call wakes the worker.
  ASSERT_TRUE(eventually([&] { return server.ended() == 1; }));
  set_presence(presence, std::string(APP_ID), R"({"details":"B"})");
  ASSERT_TRUE(eventually([&] { return activities(server).size() == 1; }));
  EXPECT_EQ(activities(server)[0], R"({"details":"B"})");
}

TEST(DiscordPresence, FailedClearIsNotRetried) {
  EndpointFolder dir;
  // Discord takes the activity, then hangs up on the clear.
  FakeDiscord server(endpoint(dir, 0), [](const Received& frame) {
    // Tells the clear from the handshake and the first activity by its null, so only the clear is
    // hung up on.
    bool clear = frame.payload.find(R"("activity":null)") != std::string::npos;
    return clear ? Answer{.bytes = {}, .hang_up = true} : ready(frame);
  });
  Presence presence(options_for(dir, 10ms));
  set_presence(presence, std::string(APP_ID), "{}");
  settle(presence, 1);
  set_presence(presence, std::nullopt, std::nullopt);
  settle(presence, 2);
  ASSERT_TRUE(eventually([&] { return server.ended() == 1; }));
  // No back-off and no further pass: nothing is wanted any more.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(presence.passes(), 2u);
  EXPECT_EQ(server.accepted(), 1);
  // The clear is listed although it got no reply, since the server records a frame before it
  // decides the answer.
  EXPECT_EQ(activities(server), (std::vector<std::string>{"{}", "null"}));
}

TEST(DiscordPresence, WithoutWorkerOnlyRecords) {
  EndpointFolder dir;
  FakeDiscord server(endpoint(dir, 0));
  PresenceOptions options = options_for(dir);
  options.start_worker = false;
  Presence presence(options);
  set_presence(presence, std::string(APP_ID), "{}");
  // The call without an id replaces the activity but leaves the recorded id as it was.
  set_presence(presence, std::nullopt, R"({"a":1})");
  EXPECT_EQ(presence.calls(), 2u);
  EXPECT_EQ(presence.wanted_app_id(), APP_ID);
  EXPECT_EQ(presence.wanted_activity(), R"({"a":1})");
  // Time in which a worker started by mistake would have made a pass or opened a connection.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(presence.passes(), 0u);
  EXPECT_EQ(server.accepted(), 0);
}

TEST(DiscordPresence, ValidIds) {
  // Both edges are tested from each side: 14 digits fail and 15 pass, 22 pass and 23 fail.
  struct Case {
    std::string_view id;
    bool valid;
  } cases[] = {{"", false},
               {"12345678901234", false},
               {"123456789012345", true},
               {"1234567890123456789012", true},
               {"12345678901234567890123", false},
               {"12345678901234567x", false},
               {"１２３４５６７８９０１２３４５", false}};  // full-width digits are not ASCII
  for (const auto& c : cases) EXPECT_EQ(is_valid_discord_app_id(c.id), c.valid) << c.id;
}

}  // namespace
}  // namespace tarvelle
