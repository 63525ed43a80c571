#pragma once
// Pure rules of the Linux edge, kept apart from the toolkits so they can be tested alone.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelle::linux_edge {

// The file inside ui_folder that a page address names, or none when the address is not
// under scheme://host/, its path escapes the folder (".." segments, encoded separators,
// symbolic links leading out) or the file does not exist. Query and fragment are ignored.
std::optional<std::filesystem::path> resolve_ui_file(const std::filesystem::path& ui_folder,
                                                     std::string_view scheme, std::string_view host,
                                                     std::string_view address);

// The Content-Type for a file name, by its extension (ES modules need a JavaScript type).
std::string mime_type_for(std::string_view file_name);

// A tray menu text as the user must read it: the Windows rule "&&" is a literal ampersand
// and a lone "&" marks the mnemonic; dbusmenu marks mnemonics with "_" instead.
std::string dbusmenu_label(std::string_view text);

// A notice's body as the notification server shows it: a server that announces "body-markup"
// reads markup, so &, <, > and quotes are escaped for it; any other gets the text as it is.
std::string notice_body(std::string_view text, bool server_reads_markup);

// A safe file name from a page-suggested download name: the last path component, no
// control characters, never empty or a dot name.
std::string safe_download_name(std::string_view suggested);

// "name.ext", then "name (1).ext", "name (2).ext", ...: the n-th candidate for a file name.
std::string numbered_name(std::string_view name, int n);

}  // namespace tarvelle::linux_edge
