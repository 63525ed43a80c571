#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the update tests and benchmarks: fixed answers by
// path, every request recorded, one thread per connection, one request per connection.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarvelle::test {

struct ServedResponse {
  int status = 200;
  std::shared_ptr<const std::string> body = std::make_shared<std::string>();
  bool chunked = false;  // no Content-Length: the body goes in 64 KiB chunks
  bool stall = false;    // accept the request, then say nothing until the server stops
  std::optional<size_t> stall_after;  // send the head and this many body bytes, then stall
  size_t trickle = 0;  // bytes per second: the body goes slowly (until done or the server stops)
  std::vector<std::pair<std::string, std::string>> headers;
};

ServedResponse respond(int status, std::string body, bool chunked = false);

struct ReceivedRequest {
  std::string method;
  std::string target;  // as sent: "/path?query", or an absolute address through a proxy
  std::string path;    // without query, scheme or authority
  std::vector<std::pair<std::string, std::string>> headers;
};

class UpdateServer {
 public:
  UpdateServer();  // listens on an ephemeral port of 127.0.0.1; aborts when it cannot
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  uint16_t port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Unknown paths answer 404.
  void serve(const std::string& path, ServedResponse response);
  std::vector<ReceivedRequest> requests();
  size_t count(const std::string& path);

 private:
  // A socket: a descriptor on POSIX, a SOCKET on Windows; -1 when none.
  using Socket = std::intptr_t;

  void accept_loop();
  void handle(Socket socket);

  Socket listen_ = -1;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable stopped_cv_;
  bool stopping_ = false;
  std::map<std::string, ServedResponse> routes_;
  std::vector<ReceivedRequest> requests_;
  std::vector<std::thread> connections_;
  std::atomic<bool> closing_{false};  // ends every wait of the connections
  std::thread acceptor_;
};

}  // namespace tarvelle::test
