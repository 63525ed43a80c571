#pragma once
// What can stand where a stored file belongs: FIFOs, sockets, links, folders; a full disk; and
// a bound on work that would otherwise hang on them.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarvelle::test {

enum class Special { Fifo, Socket, Link, Folder };
std::string special_name(Special kind);
// Makes the entry at path (a link points to link_target, which must exist).
void make_special(Special kind, const std::filesystem::path& path, const std::filesystem::path& link_target = {});

// Runs work on a thread and waits at most limit. A writer stuck opening one of the FIFOs is
// released by opening them for reading, so the test fails instead of hanging. False on time-out.
bool finishes_within(std::chrono::milliseconds limit, const std::vector<std::filesystem::path>& fifos,
                     std::function<void()> work);

// A small tmpfs mounted on a folder for as long as it lives (needs root; mounted() says
// whether it could be made, why() why not).
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& folder, size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Takes every free block with one file; free() gives them back.
  void fill();
  void free();

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace tarvelle::test
