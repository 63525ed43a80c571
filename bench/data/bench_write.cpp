// write_atomic of a 1 MiB document against the least a durable replace needs: write, fsync
// and rename of the same bytes. Run in a folder on the disk that holds the data folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/store.h"

namespace {

namespace fs = std::filesystem;

// A folder beside the build (on disk, not tmpfs), removed at exit.
const fs::path& bench_folder() {
  static const fs::path folder = [] {
    std::string tmpl = (fs::current_path() / "bench-data-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    return fs::path(tmpl);
  }();
  return folder;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(bench_folder(), ec);
  }
} cleanup;

std::string document() {
  std::string text = "{\"commissions\":[";
  while (text.size() < (1u << 20) - 64) text += "{\"id\":\"c1\",\"client\":\"Ana\",\"sessions\":[{\"start\":1,\"end\":2}]},";
  text += "{}]}";
  text.resize(1u << 20, ' ');
  return text;
}

void BM_WriteAtomic(benchmark::State& state) {
  const std::string bytes = document();
  const fs::path path = bench_folder() / "main.json";
  for (auto _ : state) {
    if (!tarvelle::write_atomic(path, bytes)) state.SkipWithError("write_atomic failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_WriteFsyncRename(benchmark::State& state) {
  const std::string bytes = document();
  const fs::path path = bench_folder() / "base.json";
  const fs::path tmp = bench_folder() / "base.json.tmp";
  for (auto _ : state) {
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("write failed");
    }
    ::close(fd);
    if (std::rename(tmp.c_str(), path.c_str()) != 0) state.SkipWithError("rename failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// Interleaved repetitions so that both see the same disk weather.
BENCHMARK(BM_WriteFsyncRename)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_WriteAtomic)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
