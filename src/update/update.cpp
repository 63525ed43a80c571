// Stand-in until the update subsystem lands.
#include "update/update.h"

#include "app/app_state.h"

namespace tarvelle {

std::optional<UrlParts> split_url(std::string_view) { return std::nullopt; }
std::string url_origin(std::string_view) { return "https://invalid"; }
std::optional<std::vector<uint32_t>> parse_version(std::string_view) { return std::nullopt; }
int compare_versions(const std::vector<uint32_t>&, const std::vector<uint32_t>&) { return 0; }
void start_update_check(AppState&) {}
void check_for_update(const std::string&, Desktop&, UpdateEvents&, const UpdateOptions&) {}
void start_update_install(AppState&) {}
void install_update(const UpdateInfo&, const std::string&, Desktop&, UpdateEvents&, const UpdateOptions&) {}

}  // namespace tarvelle
