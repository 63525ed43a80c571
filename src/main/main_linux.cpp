// Stand-in entry until the Linux desktop lands.
#include <cstdio>

int main() {
  std::fputs("tarvelle: the desktop edge is not built yet\n", stderr);
  return 1;
}
