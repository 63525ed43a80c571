#pragma once
// ShellFolders that touch nothing of the user's: the shortcut folders inside a test folder,
// and the autostart entry in the test folder (Linux) or in a registry key of its own that is
// removed again at the end (Windows).
#include <filesystem>

#include "app/shell.h"

namespace tarvelle::test {

class ScratchShell {
 public:
  explicit ScratchShell(const std::filesystem::path& dir);
  ~ScratchShell();
  ScratchShell(const ScratchShell&) = delete;
  ScratchShell& operator=(const ScratchShell&) = delete;
  const ShellFolders& folders() const { return folders_; }

 private:
  ShellFolders folders_;
};

}  // namespace tarvelle::test
