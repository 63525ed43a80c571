#pragma once
// The system's message table in words for a Win32 error code (system_text_win.cpp).
#include <string>

namespace tarvelle {

// One line of UTF-8 text, without the table's trailing line break; "error N" when the table
// has no entry.
std::string system_error_text(unsigned long code);

}  // namespace tarvelle
