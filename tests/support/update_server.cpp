/*
 * Runs a loopback HTTP server whose answers come from a table of paths. The constructor binds and
 * listens before it starts the acceptor thread, so clients can connect as soon as it returns.
 * accept_loop gives each connection a thread running handle, which reads a request head, records
 * it, copies the matching response and sends it. mutex_ guards the routes, the requests and
 * stopping_, while the atomic closing_ lets socket waits notice a stop without the lock. Shutdown
 * sets both flags, wakes and joins the acceptor, then joins the connection threads.
 */
#include "update_server.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvelle::test {
namespace {

#if defined(_WIN32)
using Native = SOCKET;
constexpr int NO_SIGNAL = 0;
void close_socket(Native s) { ::closesocket(s); }
bool interrupted() { return false; }
// Winsock wants starting once per user of it; it counts.
struct Winsock {
  Winsock() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) std::abort();
  }
  ~Winsock() { WSACleanup(); }
};
#else
using Native = int;
// A peer that went away is a failed send, not a SIGPIPE for the test program.
constexpr int NO_SIGNAL = MSG_NOSIGNAL;
void close_socket(Native s) { ::close(s); }
bool interrupted() { return errno == EINTR; }
struct Winsock {};
#endif

Native native(std::intptr_t s) { return static_cast<Native>(s); }

// Sockets stay out of the programs a test starts (the stand-in installer).
Native open_socket() {
#if defined(_WIN32)
  return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
#else
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

Native accept_socket(Native listening) {
#if defined(_WIN32)
  return ::accept(listening, nullptr, nullptr);  // takes the listening socket's no-inherit flag
#else
  return ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
#endif
}

bool would_block() {
#if defined(_WIN32)
  return WSAGetLastError() == WSAEWOULDBLOCK;
#else
  return errno == EAGAIN || errno == EWOULDBLOCK;
#endif
}

// Connections never block: every wait is a short select, so the server can stop whatever its
// client does (Wine's WinHTTP keeps the socket of a request it gave up on, unread).
void set_nonblocking(Native s) {
#if defined(_WIN32)
  u_long on = 1;
  ::ioctlsocket(s, FIONBIO, &on);
#else
  ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
#endif
}

// Waits until the socket can be read or written; false when the server stops meanwhile or
// the limit passes.
bool wait_ready(Native s, bool for_write, const std::atomic<bool>& stopping, std::chrono::seconds limit) {
  // The limit counts from this call, while each select below waits at most 50 ms, so a stop is
  // noticed soon even under a long limit.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!stopping && std::chrono::steady_clock::now() < end) {
    // select overwrites the set and may change the timeout, so both are built again in each round.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval slice{0, 50000};
    const int ready = ::select(static_cast<int>(s) + 1, for_write ? nullptr : &set, for_write ? &set : nullptr,
                               nullptr, &slice);
    if (ready > 0) return true;
    if (ready < 0 && !interrupted()) return false;
  }
  return false;
}

// Sends the whole buffer, in as many pieces as the socket takes. Each time the send buffer is full
// it waits up to 60 seconds, so a slow client that keeps reading is not cut off. On false, part of
// the data may already have gone out.
bool send_all(Native s, const char* data, size_t size, const std::atomic<bool>& stopping) {
  while (size > 0) {
    // Winsock takes the length as an int, so a piece is at most 1 MiB.
    const int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
    const auto sent = ::send(s, data, chunk, NO_SIGNAL);
    if (sent < 0) {
      if (interrupted()) continue;
      if (would_block() && wait_ready(s, true, stopping, std::chrono::seconds(60))) continue;
      return false;
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Expects a head that contains a blank line, as handle ensures, so the first search finds a line
// end. The target is kept as sent; for one ending in "/x?y=1" after a scheme and authority, path
// becomes "/x".
ReceivedRequest parse_request(const std::string& head) {
  ReceivedRequest request;
  size_t line_end = head.find("\r\n");
  std::string line = head.substr(0, line_end);
  size_t space1 = line.find(' ');
  size_t space2 = line.find(' ', space1 + 1);
  request.method = line.substr(0, space1);
  request.target = line.substr(space1 + 1, space2 - space1 - 1);
  std::string path = request.target;
  if (auto scheme = path.find("://"); scheme != std::string::npos) {
    auto slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  request.path = path.substr(0, path.find('?'));
  size_t at = line_end + 2;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    std::string header = head.substr(at, end - at);
    size_t colon = header.find(':');
    std::string value = colon == std::string::npos ? "" : header.substr(colon + 1);
    // For an empty or all-space value the search gives npos, and erase then clears the string.
    value.erase(0, value.find_first_not_of(' '));
    request.headers.emplace_back(header.substr(0, colon), value);
    at = end + 2;
  }
  return request;
}

}  // namespace

ServedResponse respond(int status, std::string body, bool chunked) {
  ServedResponse response;
  response.status = status;
  response.body = std::make_shared<const std::string>(std::move(body));
  response.chunked = chunked;
  return response;
}

UpdateServer::UpdateServer() {
  [[maybe_unused]] static Winsock winsock;
  const Native s = open_socket();
  listen_ = static_cast<Socket>(s);
  // Port 0 lets the system pick a free port; getsockname below reads back which one it chose.
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (listen_ == -1 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s, 64) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("test server");
    std::abort();
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

UpdateServer::~UpdateServer() {
  {
    // Setting the flag under the mutex keeps a stalled connection from checking it, missing the
    // notification and then sleeping for good.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  closing_ = true;
  stopped_cv_.notify_all();
  // One connection of our own wakes the acceptor, which then sees that we are stopping.
  const Native waker = open_socket();
  sockaddr_in address = loopback(port_);
  (void)::connect(waker, reinterpret_cast<sockaddr*>(&address), sizeof address);
  acceptor_.join();
  close_socket(waker);

  // With the acceptor joined, nothing adds to connections_ any more. The mutex must stay free
  // here, because connection threads may need it to finish.
  for (auto& connection : connections_) connection.join();
  close_socket(native(listen_));
}

void UpdateServer::serve(const std::string& path, ServedResponse response) {
  std::lock_guard lock(mutex_);
  // Serving a path again replaces its answer; a request already being handled keeps the copy it
  // took.
  routes_[path] = std::move(response);
}

std::vector<ReceivedRequest> UpdateServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t UpdateServer::count(const std::string& path) {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(
      std::count_if(requests_.begin(), requests_.end(), [&](const auto& r) { return r.path == path; }));
}

void UpdateServer::accept_loop() {
  for (;;) {
    const Native s = accept_socket(native(listen_));
    std::lock_guard lock(mutex_);
    // accept waits without the lock, so the flag is read only after it returns. The destructor's
    // waking connection, or a client that arrives just then, is closed unanswered.
    if (stopping_) {
      if (static_cast<Socket>(s) != -1) close_socket(s);
      return;
    }
    if (static_cast<Socket>(s) == -1) continue;
    connections_.emplace_back([this, s] {
      handle(static_cast<Socket>(s));
      // handle returns from many places and closes nothing, so the socket is closed once, here.
      close_socket(s);
    });
  }
}

void UpdateServer::handle(Socket socket) {
  const Native fd = native(socket);
  set_nonblocking(fd);
  std::string head;
  char buffer[4096];
  // The blank line can arrive split over two reads, so the search covers all that has been
  // gathered so far.
  while (head.find("\r\n\r\n") == std::string::npos) {
    // A client that sends no request head gets ten seconds.
    if (!wait_ready(fd, false, closing_, std::chrono::seconds(10))) return;
    const auto got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (interrupted() || would_block())) continue;
    if (got <= 0) return;
    head.append(buffer, static_cast<size_t>(got));
  }
  ReceivedRequest request = parse_request(head);
  ServedResponse response;
  {
    std::lock_guard lock(mutex_);
    // Recorded before any byte of the answer goes out, so a client that has its response finds the
    // request already counted.
    requests_.push_back(request);
    auto route = routes_.find(request.path);
    // The copy shares the body through its pointer, so a large body is not duplicated and sending
    // needs no lock.
    response = route != routes_.end() ? route->second : respond(404, "not found");
  }
  auto stall = [this] {
    std::unique_lock lock(mutex_);
    stopped_cv_.wait(lock, [this] { return stopping_; });
  };
  if (response.stall) return stall();
  const std::string& body = *response.body;
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += response.chunked ? "Transfer-Encoding: chunked\r\n"
                          : "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  const auto send_all = [&](const char* data, size_t size) { return test::send_all(fd, data, size, closing_); };
  if (!send_all(out.data(), out.size())) return;
  // At 50000 bytes a second a slice is 5000 bytes. Below 10 the slice is held at one byte, which
  // keeps the loop moving and makes ten bytes a second the slowest pace.
  if (response.trickle > 0) {
    // A tenth of a second per slice, so a slow download is slow from its first byte.
    const size_t slice = std::max<size_t>(1, response.trickle / 10);
    for (size_t at = 0; at < body.size(); at += slice) {
      if (!send_all(body.data() + at, std::min(slice, body.size() - at))) return;
      std::unique_lock lock(mutex_);
      // Waiting on the condition variable instead of sleeping lets shutdown cut the pause short.
      if (stopped_cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) return;
    }
    return;
  }
  if (response.stall_after) {
    // Unless the response is chunked, the head has already promised the full length, so the client
    // keeps waiting for the rest.
    send_all(body.data(), std::min(*response.stall_after, body.size()));
    return stall();
  }
  if (!response.chunked) {
    send_all(body.data(), body.size());
    return;
  }
  constexpr size_t CHUNK = 65536;
  // Each chunk is its size in hex, a line end, the data and another line end. A body of 70000
  // bytes goes out as chunks of 10000 and 1170 hex.
  for (size_t at = 0; at < body.size(); at += CHUNK) {
    size_t size = std::min(CHUNK, body.size() - at);
    char size_line[32];
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", size);
    if (!send_all(size_line, std::strlen(size_line)) || !send_all(body.data() + at, size) || !send_all("\r\n", 2)) {
      return;
    }
  }
  // The zero-size chunk ends the body; an empty body consists of this alone.
  send_all("0\r\n\r\n", 5);
}

}  // namespace tarvelle::test
