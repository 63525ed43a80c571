/*
 * Builds the interface's address from one scheme and host, and tests shown addresses and message
 * senders against that prefix.
 */
#include "app/page_address.h"

#include "data/ascii.h"
#include "data/config.h"

namespace tarvelle {

// The closing slash matters to the prefix tests: without it, a longer host name starting with
// VirtualHost would match.
std::string page_origin_prefix() { return std::string(UiScheme) + "://" + std::string(VirtualHost) + "/"; }

std::string page_address() { return page_origin_prefix() + "index.html"; }

bool is_page_address(std::string_view uri) {
  const std::string origin = page_origin_prefix();
  return starts_with_ignoring_ascii_case(uri, origin) || starts_with_ignoring_ascii_case(uri, "blob:" + origin) ||
         uri == "about:blank" || uri == "about:srcdoc";
}

bool page_message_allowed(const PageMessage& message) {
  return message.main_frame && message.source.starts_with(page_origin_prefix());
}

}  // namespace tarvelle
