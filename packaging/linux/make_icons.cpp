// Build tool: draws the program icon for the hicolor icon theme with the program's own drawing
// code, in the colours of a first start: NxN/apps/tarvelle.png for each size given and
// scalable/apps/tarvelle.svg.
//   tarvelle-make-icons OUTPUT_FOLDER SIZE...
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "draw/icon.h"

namespace fs = std::filesystem;

namespace {

bool write_file(const fs::path& path, const void* bytes, size_t size) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  out.close();
  if (!out) std::fprintf(stderr, "tarvelle-make-icons: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: tarvelle-make-icons OUTPUT_FOLDER SIZE...\n", stderr);
    return 2;
  }
  const fs::path out = argv[1];
  const tarvelle::ThemeColors theme{};
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < 1 || size > 4096) {
      std::fprintf(stderr, "tarvelle-make-icons: %s is no icon size\n", argv[i]);
      return 2;
    }
    auto png = tarvelle::build_icon_png(static_cast<int>(size), theme);
    if (!png) {
      std::fprintf(stderr, "tarvelle-make-icons: %s\n", png.error().describe().c_str());
      return 1;
    }
    const std::string side = std::to_string(size);
    if (!write_file(out / (side + "x" + side) / "apps" / "tarvelle.png", png->data(), png->size())) return 1;
  }
  const std::string svg = tarvelle::build_icon_svg(theme);
  return write_file(out / "scalable" / "apps" / "tarvelle.svg", svg.data(), svg.size()) ? 0 : 1;
}
