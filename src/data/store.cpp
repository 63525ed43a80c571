// Stand-in: replaced by the data store.
#include "data/store.h"

#include <fstream>
#include <sstream>

namespace tarvelle {

StorePaths StorePaths::under(const std::filesystem::path& d) {
  return {d, d / "app.json", d / "profiles", d / "beat.txt", d / "theme.txt"};
}
std::expected<void, Error> write_atomic(const std::filesystem::path& path, std::string_view bytes) {
  if (!write_text_file(path, bytes)) return std::unexpected(Error{5, "write failed"});
  return {};
}
std::optional<std::string> read_document(const std::filesystem::path& path) { return read_text_file(path); }
std::optional<Json> read_object(const std::filesystem::path& path) {
  auto t = read_document(path);
  if (!t) return std::nullopt;
  return parse_object(*t);
}
std::string read_document_text(const std::filesystem::path& path) {
  auto t = read_document(path);
  return t ? *t : "null";
}
bool is_valid_id(std::string_view id) { return !id.empty() && id.size() <= 64; }
std::filesystem::path profile_path(const StorePaths& p, std::string_view id) {
  return p.profiles / (std::string(id) + ".json");
}
void delete_profile_files(const StorePaths&, std::string_view) {}
std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
bool write_text_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}
bool is_valid_utf8(std::string_view) { return true; }

}  // namespace tarvelle
