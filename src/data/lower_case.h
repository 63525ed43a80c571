#pragma once
// The full Unicode lower-case mapping, from tables generated out of the Unicode Character
// Database at build time (the same on every platform; Windows has no ICU to lend).
#include <string>
#include <string_view>

namespace tarvelle {

// Without language rules (U+0130 becomes "i" and U+0307), final sigma included: a capital
// sigma after a cased letter and not before one becomes U+03C2. Ill-formed UTF-8 becomes
// U+FFFD as utf16.h reads it.
std::string to_lower_full(std::string_view text);

}  // namespace tarvelle
