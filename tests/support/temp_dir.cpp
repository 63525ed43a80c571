/*
 * Gives a test a private folder under the system's temporary directory, plus whole-file reads and
 * writes. The constructor either leaves path_ naming a folder it has just created or throws, and
 * the destructor removes that folder with everything in it.
 */
#include "temp_dir.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tarvelle::test {

TempDir::TempDir() {
  // A name nobody else holds: create_directory refuses one that exists.
  std::random_device seed;
  std::mt19937_64 random(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // Shifting out 16 of the 64 random bits leaves 48, which fill exactly twelve hex digits.
    std::snprintf(name, sizeof name, "tarvelle-test-%012llx", static_cast<unsigned long long>(random() >> 16));
    std::error_code ec;
    if (std::filesystem::create_directory(base / name, ec)) {
      path_ = base / name;
      return;
    }
    // False without an error means a folder of that name exists, so another name is drawn; a real
    // error would only repeat and ends the attempts.
    if (ec) throw std::runtime_error("cannot make a test folder: " + ec.message());
  }
  throw std::runtime_error("cannot make a test folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have made a folder read-only; give it back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tarvelle::test
