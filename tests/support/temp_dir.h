/*
 * Ties a folder's life to one object that cannot be copied, so no two owners remove the same path;
 * operator/ joins names to it, for use with the file helpers below.
 */
#pragma once
// A fresh folder per test, removed afterwards.
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvelle::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tarvelle::test
