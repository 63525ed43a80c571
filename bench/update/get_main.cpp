// bench_update_get URL [EXPECT]: http_get of URL with the real body limit; prints the size,
// the peak resident memory of this process, and whether the outcome was the EXPECTed one
// ("ok" or "fail", default "ok"). Exits 1 when it was not.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "update/http.h"

// How much of this process's memory sits in huge pages (Linux), for the record.
static long huge_kib() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string word;
  while (in >> word) {
    if (word == "AnonHugePages:") {
      long kib = 0;
      in >> kib;
      return kib;
    }
  }
  return -1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_update_get URL [ok|fail]\n");
    return 2;
  }
  bool want_ok = argc < 3 || std::strcmp(argv[2], "ok") == 0;
  auto body = tarvelle::http_get(argv[1]);
  long huge = huge_kib();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s %zu bytes, peak RSS %ld KiB (%ld KiB in huge pages)%s%s\n", body ? "ok" : "fail",
              body ? body->size() : 0, usage.ru_maxrss, huge, body ? "" : ": ",
              body ? "" : body.error().message.c_str());
  return body.has_value() == want_ok ? 0 : 1;
}
