/*
 * Carries JSON messages over a non-blocking socket from the GLib main loop. Sending appends a
 * frame to out_ and writes at once what the socket takes; the rest waits until the watch reports
 * it writable. Reading drains the socket into the decoder, then hands the messages it can decode
 * to the handler. A handler may close or destroy the channel, so code that goes on after a
 * callback keeps a copy of alive_ and checks it before touching members.
 */
#include "app/linux/channel.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvelle::linux_edge {

Channel::Channel(int fd, OnMessage on_message, OnClosed on_closed)
    : fd_(fd), on_message_(std::move(on_message)), on_closed_(std::move(on_closed)) {
  int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  update_watch();
}

Channel::~Channel() {
  *alive_ = false;
  if (watch_ != 0) g_source_remove(watch_);
  if (fd_ >= 0) close(fd_);
}

// Writability is watched only while bytes are queued: a socket with room is always writable and
// would wake the loop without end. GLib fixes the condition when the source is made, so a change
// means a new source.
void Channel::update_watch() {
  bool want_out = !out_.empty();
  if (watch_ != 0 && want_out == watching_out_) return;
  if (watch_ != 0) g_source_remove(watch_);
  watch_ = 0;
  if (fd_ < 0) return;
  auto condition = static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR | (want_out ? G_IO_OUT : 0));
  watch_ = g_unix_fd_add(fd_, condition,
                         [](int fd, GIOCondition c, void* self) -> gboolean {
                           return Channel::on_io(fd, c, self);
                         },
                         this);
  // A handler may run a nested loop (a modal message box) that must still hear this link.
  if (GSource* source = g_main_context_find_source_by_id(nullptr, watch_)) g_source_set_can_recurse(source, TRUE);
  watching_out_ = want_out;
}

int Channel::on_io(int, unsigned condition, void* self) {
  auto* channel = static_cast<Channel*>(self);
  // This copy outlives the channel: the destructor sets the shared flag to false, which can still
  // be read here after a callback has destroyed the object.
  auto alive = channel->alive_;
  if (condition & G_IO_OUT) channel->write_ready();
  if (!*alive || channel->fd_ < 0) return G_SOURCE_REMOVE;
  // A hang-up goes through the read path too, so bytes that arrived before it are still handled.
  if (condition & (G_IO_IN | G_IO_HUP | G_IO_ERR)) channel->read_ready();
  // The watch was replaced or removed while handling; this source is no longer ours.
  return G_SOURCE_CONTINUE;
}

Result<void> Channel::send(const Json& message, std::optional<std::string_view> body) {
  if (fd_ < 0) return fail_with(ErrorKind::Closed, "send to the other process", "the link is closed");
  std::string text = to_json_text(message);
  // The frame's length counts the JSON, the NUL and the body, but not its own 4 bytes: 20 bytes of
  // JSON with a body of 100 give 121, and 125 bytes are queued.
  size_t size = text.size() + (body ? 1 + body->size() : 0);
  if (text.empty()) return fail_with(ErrorKind::Invalid, "send to the other process", "the message is not valid JSON");
  if (size > MAX_FRAME)
    return fail_with(ErrorKind::TooLarge, "send to the other process",
                     "the message is " + std::to_string(size) + " bytes, over the limit of " +
                         std::to_string(MAX_FRAME));
  if (!body) {
    out_ += encode_frame(text);
  } else {
    out_.reserve(out_.size() + 4 + size);
    auto n = static_cast<uint32_t>(size);
    const char length[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                            static_cast<char>(n)};
    out_.append(length, 4).append(text).append(1, '\0').append(*body);
  }
  write_ready();
  if (fd_ < 0) return fail_with(ErrorKind::Closed, "send to the other process", "the link broke");
  return {};
}

// Sent bytes are dropped once all is out, not moved after every write (a large document
// would be shifted again and again).
void Channel::sent(size_t n) {
  out_sent_ += n;
  if (out_sent_ == out_.size()) {
    out_.clear();
    out_sent_ = 0;
  }
}

void Channel::write_ready() {
  while (fd_ >= 0 && out_sent_ < out_.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would end the
    // process.
    ssize_t n = ::send(fd_, out_.data() + out_sent_, out_.size() - out_sent_, MSG_NOSIGNAL);
    if (n > 0) {
      sent(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    close_link();
    return;
  }
  update_watch();
}

void Channel::flush_blocking() {
  while (fd_ >= 0 && out_sent_ < out_.size()) {
    pollfd p{fd_, POLLOUT, 0};
    // The 2000 ms limit one wait, not the whole flush. When it runs out, the unsent bytes stay
    // queued.
    if (poll(&p, 1, 2000) <= 0) return;
    ssize_t n = ::send(fd_, out_.data() + out_sent_, out_.size() - out_sent_, MSG_NOSIGNAL);
    if (n > 0) {
      sent(static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

// Success means only that the waiting ended without a timeout or a poll error: it is also returned
// when the link closed or a handler destroyed the channel, so the caller must check which it was.
Result<void> Channel::pump_until(const std::function<bool()>& done, int timeout_ms) {
  auto alive = alive_;
  flush_blocking();
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  while (*alive && fd_ >= 0 && !done()) {
    // The clock counts microseconds. The time left is worked out anew on each pass, so an
    // interrupted poll or a message that does not satisfy done() never extends the deadline.
    gint64 left = (deadline - g_get_monotonic_time()) / 1000;
    if (left <= 0)
      return fail_with(ErrorKind::TimedOut, "wait for the other process",
                       "no answer within " + std::to_string(timeout_ms) + " ms");
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      const int code = errno;
      return fail_with("wait for the other process", std::strerror(code), code);
    }
    if (ready > 0) read_ready();
  }
  return {};
}

// The socket is emptied before any message is handled, and the link is closed last, so messages
// sent just before the peer closed still reach the handler.
void Channel::read_ready() {
  char chunk[65536];
  bool closed = false;
  for (;;) {
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      decoder_.feed(std::string_view(chunk, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    closed = true;  // end of file or a broken link
    break;
  }
  // One frame at a time from the decoder: a nested loop inside a handler reads on from
  // the same decoder, so messages keep their order.
  auto alive = alive_;
  while (auto payload = decoder_.next()) {
    // A payload that does not decode to an object is skipped and the link stays open; only an
    // oversized frame makes the decoder fail.
    if (auto object = decode_message(std::move(*payload))) on_message_(*object);
    if (!*alive || fd_ < 0) return;
  }
  if (decoder_.failed()) closed = true;
  if (closed) close_link();
}

// All state is reset before on_closed_ runs, since that callback may destroy the channel. The
// check of fd_ makes a second call do nothing, so on_closed_ runs at most once.
void Channel::close_link() {
  if (fd_ < 0) return;
  if (watch_ != 0) g_source_remove(watch_);
  watch_ = 0;
  close(fd_);
  fd_ = -1;
  out_.clear();
  out_sent_ = 0;
  auto alive = alive_;
  if (on_closed_) on_closed_();
  (void)alive;
}

Json rect_json(const Rect& r) { return Json::array({r.left, r.top, r.width, r.height}); }

// Exactly four integers are accepted; [0, 0, 800.5, 600] gives nullopt.
std::optional<Rect> rect_from(const Json* value) {
  if (!value || !value->is_array() || value->size() != 4) return std::nullopt;
  for (const auto& v : *value)
    if (!v.is_number_integer()) return std::nullopt;
  return Rect{(*value)[0].get<int32_t>(), (*value)[1].get<int32_t>(), (*value)[2].get<int32_t>(),
              (*value)[3].get<int32_t>()};
}

bool flag(const Json& message, std::string_view name) {
  const Json* v = json_member(message, name);
  return v && v->is_boolean() && v->get<bool>();
}

void run_later(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  // GLib calls the last function when the source is destroyed, so the work is freed whether or not
  // it ever ran.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](void* data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](void* data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tarvelle::linux_edge
