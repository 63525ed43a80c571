#include "app/page_address.h"

#include "data/config.h"

namespace tarvelle {

std::string page_origin_prefix() { return std::string(UiScheme) + "://" + std::string(VirtualHost) + "/"; }

std::string page_address() { return page_origin_prefix() + "index.html"; }

bool is_page_address(std::string_view uri) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto starts_with_ignoring_case = [&](std::string_view prefix) {
    if (uri.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (lower(uri[i]) != lower(prefix[i])) return false;
    return true;
  };
  const std::string origin = page_origin_prefix();
  return starts_with_ignoring_case(origin) || starts_with_ignoring_case("blob:" + origin) || uri == "about:blank" ||
         uri == "about:srcdoc";
}

bool page_message_allowed(const PageMessage& message) {
  return message.main_frame && message.source.starts_with(page_origin_prefix());
}

}  // namespace tarvelle
