// The baseline of the click-to-durable benchmark: write_atomic of a file's bytes, N times,
// printing each duration in ms.   bench_write_atomic TARGET SOURCE [N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "data/store.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: bench_write_atomic TARGET SOURCE [N]\n", stderr);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  int n = argc > 3 ? std::atoi(argv[3]) : 10;
  for (int i = 0; i < n; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    if (!tarvelle::write_atomic(argv[1], text)) {
      std::fputs("bench_write_atomic: write failed\n", stderr);
      return 1;
    }
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
    std::printf("%.2f\n", took.count());
  }
  return 0;
}
