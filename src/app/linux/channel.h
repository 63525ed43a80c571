#pragma once
// The link between tarvelle and tarvelle-window: length-prefixed JSON messages over a
// socket pair, read and written from the GLib main loop of each side.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/desktop.h"
#include "app/linux/frame.h"
#include "data/error.h"
#include "data/json.h"

namespace tarvelle::linux_edge {

class Channel {
 public:
  // The message may be changed by the handler (a body can be moved out of it).
  using OnMessage = std::function<void(Json&)>;
  using OnClosed = std::function<void()>;
  // Takes ownership of fd (made non-blocking). Callbacks run on the main loop.
  Channel(int fd, OnMessage on_message, OnClosed on_closed);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Queues one message, with a body that is copied once into the frame and never escaped.
  // Closed when the link is closed or fails while writing (on_closed has then run); TooLarge
  // or Invalid when the message cannot be framed (nothing is queued).
  [[nodiscard]] Result<void> send(const Json& message, std::optional<std::string_view> body = std::nullopt);
  bool is_open() const { return fd_ >= 0; }
  // Blocks until everything queued is written or the link fails (used just before exit).
  void flush_blocking();
  // Reads and handles messages here, without the main loop, until done() holds, the link
  // closes or timeout_ms pass. Used to take in what the other side already sent before a
  // step that must not lose it. TimedOut when timeout_ms pass first.
  [[nodiscard]] Result<void> pump_until(const std::function<bool()>& done, int timeout_ms);

 private:
  static int on_io(int fd, unsigned condition, void* self);
  void read_ready();
  void write_ready();
  void sent(size_t n);
  void close_link();
  void update_watch();

  int fd_ = -1;
  unsigned watch_ = 0;
  bool watching_out_ = false;
  FrameDecoder decoder_;
  std::string out_;
  size_t out_sent_ = 0;  // how much of out_ is written already
  OnMessage on_message_;
  OnClosed on_closed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Members of link messages: a rectangle as [left, top, width, height], a true flag.
Json rect_json(const Rect& r);
std::optional<Rect> rect_from(const Json* value);
bool flag(const Json& message, std::string_view name);

// Runs work on the main loop once the current handler has returned.
void run_later(std::function<void()> work);

}  // namespace tarvelle::linux_edge
