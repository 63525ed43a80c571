// bench_update_sha256 [BYTES]: the digest of BYTES (default the body limit) held in memory,
// the same bytes bench/update/run.sh writes to tmpfs for sha256sum.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "update/sha256.h"
#include "update/update.h"

int main(int argc, char** argv) {
  size_t size = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : tarvelle::HTTP_BODY_LIMIT;
  std::string bytes(size, 'T');
  std::printf("%s\n", tarvelle::sha256_hex(bytes).c_str());
}
