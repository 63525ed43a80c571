#pragma once
// The interface page's address, and which addresses and senders count as the interface's own.
// Nothing here needs the rest of the host, so a desktop edge can use it alone.
#include <string>
#include <string_view>

#include "app/desktop.h"

namespace tarvelle {

// The interface's page address and the origin its messages must come from.
std::string page_address();
std::string page_origin_prefix();  // scheme://host/

// Whether the web view may show this address: the interface's own origin (scheme and host in
// any case), a blob of it, or a blank document. Everything else is refused.
bool is_page_address(std::string_view uri);

// Only the interface's own page, in its main frame, may send commands.
bool page_message_allowed(const PageMessage& message);

}  // namespace tarvelle
