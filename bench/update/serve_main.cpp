// bench_update_serve: serves /exact (the body limit), /over (one byte more) and /chunked (the
// limit without a declared length) on 127.0.0.1; prints the port, runs until stdin closes.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "update_server.h"

int main() {
  constexpr size_t LIMIT = 209715200;
  tarvelle::test::UpdateServer server;
  server.serve("/exact", tarvelle::test::respond(200, std::string(LIMIT, 'T')));
  server.serve("/over", tarvelle::test::respond(200, std::string(LIMIT + 1, 'T')));
  server.serve("/chunked", tarvelle::test::respond(200, std::string(LIMIT, 'T'), true));
  std::printf("%u\n", server.port());
  std::fflush(stdout);
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
}
