#pragma once
// An open file descriptor that is closed when it goes, and a read-only open that retries when a signal
// interrupts it.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace krev_core {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      close_held();
      fd_ = other.release();
    }
    return *this;
  }
  ~FileDescriptor() { close_held(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Hands the descriptor over (to be closed by the caller, whose close reports its error).
  int release() { return std::exchange(fd_, -1); }

 private:
  void close_held() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd_ = -1;
};

// `path` opened for reading (close-on-exec); an empty descriptor with errno set when the open fails.
inline FileDescriptor open_for_reading(const char* path) {
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return FileDescriptor(fd);
}

}  // namespace krev_core
