#include "update_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tarvelle::test {
namespace {

bool send_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool send_all(int fd, const std::string& text) { return send_all(fd, text.data(), text.size()); }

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
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    std::perror("test server");
    std::abort();
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

UpdateServer::~UpdateServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_cv_.notify_all();
  char byte = 0;
  (void)!::write(wake_[1], &byte, 1);
  acceptor_.join();
  for (auto& connection : connections_) connection.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void UpdateServer::serve(const std::string& path, ServedResponse response) {
  std::lock_guard lock(mutex_);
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
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] {
      handle(fd);
      ::close(fd);
    });
  }
}

void UpdateServer::handle(int fd) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, 10000);
    if (ready <= 0) return;
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<size_t>(got));
  }
  ReceivedRequest request = parse_request(head);
  ServedResponse response;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    auto route = routes_.find(request.path);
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
  if (!send_all(fd, out)) return;
  if (response.trickle > 0) {
    // A tenth of a second per slice, so a slow download is slow from its first byte.
    const size_t slice = std::max<size_t>(1, response.trickle / 10);
    for (size_t at = 0; at < body.size(); at += slice) {
      if (!send_all(fd, body.data() + at, std::min(slice, body.size() - at))) return;
      std::unique_lock lock(mutex_);
      if (stopped_cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) return;
    }
    return;
  }
  if (response.stall_after) {
    send_all(fd, body.data(), std::min(*response.stall_after, body.size()));
    return stall();
  }
  if (!response.chunked) {
    send_all(fd, body);
    return;
  }
  constexpr size_t CHUNK = 65536;
  for (size_t at = 0; at < body.size(); at += CHUNK) {
    size_t size = std::min(CHUNK, body.size() - at);
    char size_line[32];
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", size);
    if (!send_all(fd, size_line) || !send_all(fd, body.data() + at, size) || !send_all(fd, "\r\n", 2)) return;
  }
  send_all(fd, "0\r\n\r\n", 5);
}

}  // namespace tarvelle::test
