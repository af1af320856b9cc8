/*
 * Maps a regular file read-only into memory and hands it out as a shared object that unmaps it on
 * destruction.
 */
#include "krev_core/mapped_file.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace krev_core {

std::expected<std::shared_ptr<const MappedFile>, std::string> MappedFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return std::unexpected(std::string(std::strerror(error)));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string("not a regular file"));
  }
  // An empty file skips mmap and yields a null pointer with size 0.
  const auto size = static_cast<std::size_t>(info.st_size);
  const void* data = nullptr;
  if (size != 0) {  // mmap refuses a length of 0
    data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(std::string(std::strerror(error)));
    }
  }
  ::close(fd);
  // The mapping stays valid after the descriptor is closed, so the object needs to keep only
  // address and size.
  return std::shared_ptr<const MappedFile>(new MappedFile(static_cast<const std::uint8_t*>(data), size));
}

MappedFile::~MappedFile() {
  // Size 0 means nothing was mapped.
  if (size_ != 0) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace krev_core
