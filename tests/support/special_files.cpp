/*
 * Creates the awkward things a file operation may meet: a FIFO, socket, link or folder where a
 * file belongs, work that never returns, and a disk with no space left. On Windows only the folder
 * can be made and the small disk merely gives its reason for being absent. Elsewhere a test mounts
 * a SmallDisk, fills it, runs the operation and frees it again, and the destructor takes the mount
 * away.
 */
#include "special_files.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <future>
#include <stdexcept>
#include <thread>

namespace tarvelle::test {

std::string special_name(Special kind) {
  switch (kind) {
    case Special::Fifo: return "FIFO";
    case Special::Socket: return "socket";
    case Special::Link: return "symbolic link";
    case Special::Folder: return "folder";
  }
  return "?";
}

#if defined(_WIN32)

// NTFS has no FIFOs or socket files, and Wine makes no symbolic links: a folder is what can
// stand in a file's place here.
void make_special(Special kind, const std::filesystem::path& path, const std::filesystem::path&) {
  // Throws rather than skipping, so a test that asks for an unsupported kind cannot pass by
  // accident.
  if (kind != Special::Folder) throw std::runtime_error("no " + special_name(kind) + " on this system");
  std::filesystem::create_directory(path);
}

bool finishes_within(std::chrono::milliseconds limit, const std::vector<std::filesystem::path>&,
                     std::function<void()> work) {
  // A separate thread has to be forced: with a deferred launch the work would not start until
  // get(), and the wait would never report it ready.
  auto done = std::async(std::launch::async, std::move(work));
  if (done.wait_for(limit) == std::future_status::ready) {
    // get() passes on an exception thrown by the work, so a failure inside it reaches the test
    // instead of counting as finished.
    done.get();
    return true;
  }
  return false;
}

SmallDisk::SmallDisk(const std::filesystem::path& folder, size_t) : folder_(folder) {
  why_ = "no small disk can be mounted for a test on Windows";
}

SmallDisk::~SmallDisk() = default;
void SmallDisk::fill() {}
void SmallDisk::free() {}

#else

void make_special(Special kind, const std::filesystem::path& path, const std::filesystem::path& link_target) {
  switch (kind) {
    case Special::Fifo:
      if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo: " + std::string(std::strerror(errno)));
      return;
    case Special::Socket: {
      int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // One byte less than the field is copied, and the address was zeroed above, so the path
      // stays terminated.
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      // bind is what creates the socket file. Nobody listens on it, so the file exists without a
      // program behind it.
      bool ok = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      if (s >= 0) close(s);  // the name stays behind, as a dead program's socket does
      if (!ok) throw std::runtime_error("socket " + path.string());
      return;
    }
    case Special::Link:
      std::filesystem::create_symlink(link_target, path);
      return;
    case Special::Folder:
      std::filesystem::create_directory(path);
      return;
  }
}

// Returns true when the work ends within the limit, and passes on its exception. On a timeout it
// first frees work stuck on one of the fifos, then returns false; an exception from such late work
// is not passed on.
bool finishes_within(std::chrono::milliseconds limit, const std::vector<std::filesystem::path>& fifos,
                     std::function<void()> work) {
  auto done = std::async(std::launch::async, std::move(work));
  if (done.wait_for(limit) == std::future_status::ready) {
    done.get();
    return true;
  }
  // Open every FIFO for reading (and keep it open until the writer is through) so a stuck
  // open returns; the work then ends and the future's destructor does not wait for ever.
  std::vector<int> readers;
  for (const auto& fifo : fifos) {
    // O_NONBLOCK lets this open return at once though no writer is there yet; without it the
    // rescue could block just like the work it is meant to free.
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) readers.push_back(fd);
  }
  done.wait_for(std::chrono::seconds(10));
  for (int fd : readers) close(fd);
  return false;
}

// A refused mount does not throw: mounted_ is left alone and why_ holds the reason. The folder
// exists either way.
SmallDisk::SmallDisk(const std::filesystem::path& folder, size_t bytes) : folder_(folder) {
  std::filesystem::create_directories(folder);
  std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_ = "cannot mount a small tmpfs here (" + std::string(std::strerror(errno)) +
           "); the full-disk case needs root with the right to mount";
  }
}

SmallDisk::~SmallDisk() {
  // A lazy unmount takes the folder out of the tree at once, even if a file on it is still open.
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::fill() {
  int fd = open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("filler: " + std::string(std::strerror(errno)));
  std::string block(4096, 'f');
  // A short write still returns more than 0, so the loop goes on until the disk takes nothing
  // more. With 100 bytes left it may end early, and the single-byte loop below then uses up what
  // remains.
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // The last partial block too.
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

// Deleting the filler gives its space back, so the same disk can show recovery after a failed
// write. With no filler there, nothing happens.
void SmallDisk::free() { std::filesystem::remove(folder_ / "filler"); }

#endif

}  // namespace tarvelle::test
