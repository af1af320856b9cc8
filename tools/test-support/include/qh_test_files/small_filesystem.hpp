#pragma once
// A filesystem of its own, small enough to fill for real: an ext4 image on a loop device (mkfs.ext4 and
// mount -o loop), else tmpfs. Mounting needs root; where it cannot be had, `mount` says why, for a skip.
// Unmounted (lazily, should a file still be open) when it goes.

#include "qh_test_run/output.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace qh_test {

class SmallFilesystem {
 public:
  // Mounts a filesystem of about `bytes` on `folder`/mnt (the image lies in `folder`).
  static std::unique_ptr<SmallFilesystem> mount(const std::filesystem::path& folder, std::uint64_t bytes,
                                                std::string& why_not) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) {
      why_not = "mounting a small filesystem needs root";
      return nullptr;
    }
    std::unique_ptr<SmallFilesystem> out(new SmallFilesystem(folder / "mnt"));
    std::error_code ec;
    fs::create_directories(out->root_, ec);
    const fs::path image = folder / "disk.img";
    if (fs::exists("/usr/sbin/mkfs.ext4") && fs::exists("/usr/bin/mount")) {
      std::ofstream{image};
      fs::resize_file(image, bytes, ec);
      if (!ec && program_output({"/usr/sbin/mkfs.ext4", "-q", "-F", "-m", "0", image.string()}) &&
          program_output({"/usr/bin/mount", "-o", "loop", image.string(), out->root_.string()})) {
        out->kind_ = "ext4";
        out->mounted_ = true;
        return out;
      }
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", out->root_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_not = std::string("neither a loop-mounted ext4 image nor tmpfs could be mounted: ") + std::strerror(errno);
      return nullptr;
    }
    out->kind_ = "tmpfs";
    out->mounted_ = true;
    return out;
  }

  ~SmallFilesystem() {
    if (mounted_) ::mount(nullptr, root_.c_str(), nullptr, MS_REMOUNT, nullptr);  // writable again, to empty it
    empty();
    // A loop device made by mount -o loop goes with its last unmount.
    if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;

  const std::filesystem::path& root() const { return root_; }
  const char* kind() const { return kind_; }

  // Takes every free block with a file of its own, until a write finds no room; the bytes written.
  std::uint64_t fill() {
    const std::filesystem::path path = root_ / "filler";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const std::vector<char> block(4096, 'x');
    std::uint64_t written = 0;
    for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) written += static_cast<std::uint64_t>(n);
    ::fsync(fd);
    ::close(fd);
    return written;
  }
  // Nothing can be written there any more (false when the remount fails).
  bool remount_read_only() {
    return ::mount(nullptr, root_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  // Gives the filler's room back.
  void empty() {
    std::error_code ec;
    std::filesystem::remove(root_ / "filler", ec);
    ::sync();
  }

 private:
  explicit SmallFilesystem(std::filesystem::path root) : root_(std::move(root)) {}

  std::filesystem::path root_;
  const char* kind_ = "";
  bool mounted_ = false;
};

}  // namespace qh_test
