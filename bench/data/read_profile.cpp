// Reads a profile document as start-up does: the page's copy (read_document_text), then the
// host's own parse (read_object). Exits 0 only when both succeed.
#include <cstdio>

#include "data/store.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROFILE.json\n", argv[0]);
    return 2;
  }
  std::string text = tarvelle::read_document_text(argv[1]);
  auto object = tarvelle::read_object(argv[1]);
  return text != "null" && object ? 0 : 1;
}
