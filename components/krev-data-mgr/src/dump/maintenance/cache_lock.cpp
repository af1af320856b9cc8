/*
 * Guards the cache folder between processes with flock, and lets threads of one process wait for
 * maintenance to finish. The CacheLock functions go through lock_in, which creates the folder and
 * asks a backend for a Held object; the lock lasts as long as that object. MaintenanceGate is
 * separate: a flag, a waiter count and one condition variable under a mutex.
 */
#include "krev_data_mgr/dump/cache_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace krev_data_mgr {

namespace {

krev_core::ErrorReport io_error(int error, std::string note) {
  return krev_core::ErrorReport(std::error_code(error, std::generic_category()).message()).context(std::move(note));
}

class FlockBackend final : public CacheLockBackend {
  class FlockHeld final : public Held {
   public:
    explicit FlockHeld(int fd) : fd_(fd) {}
    ~FlockHeld() override { ::close(fd_); }  // closing the last descriptor releases the flock

   private:
    int fd_;
  };

 public:
  std::expected<std::unique_ptr<Held>, krev_core::ErrorReport> lock(const std::filesystem::path& file,
                                                                    CacheLockMode mode, bool wait) override {
    // The file is created on first use and serves only as something to lock. O_CLOEXEC keeps a
    // program started by exec from inheriting the descriptor, which would hold the lock after this
    // process closed its own.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(io_error(errno, fmt::format("Failed to open {}", file.string())));
    // Ownership is taken before locking, so each failing return below closes the descriptor.
    auto held = std::make_unique<FlockHeld>(fd);
    const int operation = (mode == CacheLockMode::shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    while (::flock(fd, operation) != 0) {
      if (errno == EINTR) continue;
      // A null Held means "taken by someone else" and is not an error. It arises only when `wait`
      // is false, which is why try_acquire tests for it and acquire does not.
      if (errno == EWOULDBLOCK && !wait) return std::unique_ptr<Held>();
      return std::unexpected(io_error(errno, fmt::format("Failed to lock {}", file.string())));
    }
    return held;
  }
};

std::expected<std::unique_ptr<CacheLockBackend::Held>, krev_core::ErrorReport> lock_in(
    const std::filesystem::path& cache_root, CacheLockMode mode, CacheLockBackend& backend, bool wait,
    std::string_view file_name = CacheLock::kFileName) {
  std::error_code error;
  std::filesystem::create_directories(cache_root, error);
  if (error)
    return std::unexpected(
        krev_core::ErrorReport(error.message()).context(fmt::format("Failed to create {}", cache_root.string())));
  return backend.lock(cache_root / file_name, mode, wait);
}

}  // namespace

CacheLockBackend& platform_cache_lock_backend() {
  static FlockBackend backend;
  return backend;
}

// Waits until the lock is free. With flock each call opens the file anew, so two locks in one
// process conflict like those of two processes: a thread holding a shared lock that asks here for
// an exclusive one waits for itself.
std::expected<CacheLock, krev_core::ErrorReport> CacheLock::acquire(const std::filesystem::path& cache_root,
                                                                    CacheLockMode mode, CacheLockBackend& backend) {
  auto held = lock_in(cache_root, mode, backend, true);
  if (!held) return std::unexpected(std::move(held.error()));
  return CacheLock(std::move(*held), mode);
}

// Each build has its own lock file, ".1.2_34.lock" for the folder "1.2_34", so this lock neither
// blocks nor is blocked by the cache-wide one.
std::expected<CacheLock, krev_core::ErrorReport> CacheLock::acquire_build(const std::filesystem::path& cache_root,
                                                                          std::string_view build_folder,
                                                                          CacheLockBackend& backend) {
  auto held = lock_in(cache_root, CacheLockMode::exclusive, backend, true, fmt::format(".{}.lock", build_folder));
  if (!held) return std::unexpected(std::move(held.error()));
  return CacheLock(std::move(*held), CacheLockMode::exclusive);
}

std::expected<std::optional<CacheLock>, krev_core::ErrorReport> CacheLock::try_acquire(
    const std::filesystem::path& cache_root, CacheLockMode mode, CacheLockBackend& backend) {
  auto held = lock_in(cache_root, mode, backend, false);
  if (!held) return std::unexpected(std::move(held.error()));
  if (!*held) return std::optional<CacheLock>();
  return std::optional<CacheLock>(CacheLock(std::move(*held), mode));
}

void MaintenanceGate::open() {
  {
    // The flag changes under the mutex, so a thread between its check and its sleep cannot miss
    // it. Notifying after the unlock spares woken threads a wait for the mutex.
    const std::lock_guard lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}

bool MaintenanceGate::is_open() const {
  const std::lock_guard lock(mutex_);
  return open_;
}

void MaintenanceGate::wait() const { wait_until(std::chrono::steady_clock::time_point::max()); }

// Returns false only if the deadline passes with the gate still closed. The largest time point
// means no deadline and takes the untimed wait.
bool MaintenanceGate::wait_until(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  if (open_) return true;
  ++waiters_;
  // Wakes wait_for_waiters, which sleeps on the same condition variable for the count just raised.
  changed_.notify_all();
  bool opened = true;
  if (deadline == std::chrono::steady_clock::time_point::max())
    changed_.wait(lock, [this] { return open_; });
  else
    opened = changed_.wait_until(lock, deadline, [this] { return open_; });
  --waiters_;
  return opened;
}

// Counts only threads blocked at the moment; one that found the gate open returned before being
// counted. A `count` of 0 succeeds at once.
bool MaintenanceGate::wait_for_waiters(std::size_t count, std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [&] { return waiters_ >= count; });
}

MaintenanceGate& maintenance_finished() {
  static MaintenanceGate gate;
  return gate;
}

}  // namespace krev_data_mgr
