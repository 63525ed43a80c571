// The log on Linux: standard error, which the session's journal keeps.
#include <cstdio>

#include "data/log_sink.h"

namespace tarvelle {

void write_log_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void set_log_folder(const std::filesystem::path&) {}

}  // namespace tarvelle
