// Starts a program and prints the milliseconds from its exec to the X server's notice that
// its first real top-level window is mapped (not override-redirect, at least 50x50 pixels),
// then the program's pid, and exits leaving the program running. Exit code 1 on a timeout.
//   bench_map_time SECONDS PROGRAM [ARGS...]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

extern char** environ;

namespace {

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

bool big_enough(xcb_connection_t* c, xcb_window_t w) {
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
  return g && g->width >= 50 && g->height >= 50;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: bench_map_time SECONDS PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  double limit = std::atof(argv[1]) * 1000.0;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fputs("bench_map_time: cannot open the display\n", stderr);
    return 2;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // Top-level windows are the root's children: their maps arrive as substructure notices.
  uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_void_cookie_t done = xcb_change_window_attributes_checked(c, screen->root, XCB_CW_EVENT_MASK, &mask);
  if (xcb_generic_error_t* e = xcb_request_check(c, done)) {
    std::free(e);
    std::fputs("bench_map_time: cannot watch the root window\n", stderr);
    return 2;
  }
  double t0 = now_ms();
  pid_t pid = -1;
  // The program's output goes nowhere: whoever reads ours must see its end when we exit.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid, argv[2], &actions, nullptr, argv + 2, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::perror("bench_map_time: spawn");
    return 2;
  }
  int fd = xcb_get_file_descriptor(c);
  while (now_ms() - t0 < limit) {
    xcb_generic_event_t* ev = xcb_poll_for_event(c);
    if (!ev) {
      if (xcb_connection_has_error(c)) break;
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fd, &set);
      timeval tv{0, 20000};
      select(fd + 1, &set, nullptr, nullptr, &tv);
      continue;
    }
    double t = now_ms();
    bool found = false;
    if ((ev->response_type & 0x7F) == XCB_MAP_NOTIFY) {
      auto* map = reinterpret_cast<xcb_map_notify_event_t*>(ev);
      found = !map->override_redirect && big_enough(c, map->window);
    }
    std::free(ev);
    if (found) {
      std::printf("%.1f %d\n", t - t0, static_cast<int>(pid));
      std::fflush(stdout);
      xcb_disconnect(c);
      return 0;
    }
  }
  std::printf("timeout %d\n", static_cast<int>(pid));
  xcb_disconnect(c);
  return 1;
}
