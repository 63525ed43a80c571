#pragma once
// What the program entry asks of Windows: its command line, folders and own file name.
#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvelle::win_edge {

// The arguments of a command line split by the system's rules (CommandLineToArgvW: quotes
// group, backslashes before a quote escape), each as UTF-8 with ill-formed UTF-16 replaced
// by U+FFFD; the program's name first. Empty when the system cannot split it.
std::vector<std::string> split_command_line(const wchar_t* line);

// A known folder's path, with ill-formed UTF-16 replaced; empty when the lookup fails.
std::filesystem::path known_folder(REFKNOWNFOLDERID id);

// The running program's full file name as UTF-8; "" when it cannot be determined.
std::string module_file_name();

}  // namespace tarvelle::win_edge
