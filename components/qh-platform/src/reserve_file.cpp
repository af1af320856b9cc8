#include "qh_platform/reserve_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace qh_platform {

namespace {

// Opened without following a link; -1 (errno set) for anything but a regular single-link file of this user.
int open_reserve(const std::filesystem::path& path, bool create, bool& created) {
  created = false;
  int fd = -1;
  if (create) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    created = fd >= 0;
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) {
    struct stat seen {};
    // Looked at before it is opened: opening a device or a pipe can have effects of its own.
    if (::lstat(path.c_str(), &seen) != 0) return -1;
    if (!S_ISREG(seen.st_mode)) {
      errno = EEXIST;
      return -1;
    }
    fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
}

// A reserve reads as zeros only; a file of that name that holds anything else is someone's data.
bool holds_only_zeros(int fd, off_t size) {
  std::array<char, 1 << 16> block{};
  for (off_t at = 0; at < size;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n <= 0 || !std::all_of(block.begin(), block.begin() + n, [](char c) { return c == 0; })) return false;
    at += n;
  }
  return true;
}

}  // namespace

std::error_code keep_reserve(const std::filesystem::path& path, std::uint64_t bytes, std::uint64_t spare_bytes) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return {errno, std::system_category()};
  if (disk.f_flag & ST_RDONLY) return {};
  bool created = false;
  const int fd = open_reserve(path, true, created);
  if (fd < 0) return {errno, std::system_category()};
  struct stat st {};
  ::fstat(fd, &st);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  int error = 0;
  if (!holds_only_zeros(fd, st.st_size)) {
    error = EEXIST;
  } else if (size < bytes) {
    // Allocated, not written: the blocks count as used, read as zeros and hold nothing.
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    error = free < (bytes - size) + spare_bytes ? ENOSPC : ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
    // A part of the reserve would only take room from what the disk is for.
    if (error != 0 && ::ftruncate(fd, st.st_size) == 0 && created) ::unlink(path.c_str());
  }
  ::close(fd);
  return {error, std::system_category()};
}

bool release_reserve(const std::filesystem::path& path) {
  bool created = false;
  const int fd = open_reserve(path, false, created);
  if (fd < 0) return false;
  struct stat st {};
  const bool zeros = ::fstat(fd, &st) == 0 && st.st_size > 0 && holds_only_zeros(fd, st.st_size);
  // Committed before it is used: ext4 hands freed blocks out again only once the journal has taken the
  // truncation, so a write at once could still find the disk full.
  const bool released = zeros && ::ftruncate(fd, 0) == 0 && ::fsync(fd) == 0;
  ::close(fd);
  return released;
}

}  // namespace qh_platform
