#pragma once
// Coordination between the writers of the game-data cache and its sweep.
//
// A sweep deletes every store object that no metadata.toml names, so an object a dump or download has
// stored but not yet recorded must never meet a sweep. Two guards keep them apart:
// - the lock file <cache_root>/.lock: writers hold it shared, the sweep exclusive, so a second program's
//   sweep waits for this program's writers and the other way round;
// - the process-wide gate maintenance_finished(): this program's writers start only once the start-up
//   maintenance has run (or was not needed).
// A build folder has one writer at a time besides: its own lock file <cache_root>/.<folder>.lock, held
// exclusive. Each holder opens the file anew, so two writers of one program exclude each other as two
// programs do.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "krev_core/error_report.hpp"

namespace krev_data_mgr {

enum class CacheLockMode {
  shared,     // dumps, downloads, repairs: anything that stores objects and then records them
  exclusive,  // the sweep
};

// The operating system's side of a cache lock. The POSIX back end uses flock; a Windows one would use
// LockFileEx on the same file.
class CacheLockBackend {
 public:
  // An open, locked file; the lock goes with it.
  class Held {
   public:
    virtual ~Held() = default;
  };
  virtual ~CacheLockBackend() = default;
  // Blocks until the lock is granted; `wait` false gives an empty pointer when it is not free now.
  virtual std::expected<std::unique_ptr<Held>, krev_core::ErrorReport> lock(const std::filesystem::path& file,
                                                                            CacheLockMode mode, bool wait) = 0;
};

// The back end of this platform.
CacheLockBackend& platform_cache_lock_backend();

// A held lock on <cache_root>/.lock; released when destroyed. The cache folder is created when missing.
// Never taken on the GUI thread: a sweep may hold it for a while.
class CacheLock {
 public:
  static constexpr const char* kFileName = ".lock";

  [[nodiscard]] static std::expected<CacheLock, krev_core::ErrorReport> acquire(
      const std::filesystem::path& cache_root, CacheLockMode mode,
      CacheLockBackend& backend = platform_cache_lock_backend());
  // None when another holder keeps it from being granted at once.
  [[nodiscard]] static std::expected<std::optional<CacheLock>, krev_core::ErrorReport> try_acquire(
      const std::filesystem::path& cache_root, CacheLockMode mode,
      CacheLockBackend& backend = platform_cache_lock_backend());

  // The exclusive lock of one build folder (a plain folder name such as 14.1.0_123); blocks while another
  // writer of that folder holds it.
  [[nodiscard]] static std::expected<CacheLock, krev_core::ErrorReport> acquire_build(
      const std::filesystem::path& cache_root, std::string_view build_folder,
      CacheLockBackend& backend = platform_cache_lock_backend());

  CacheLockMode mode() const { return mode_; }

 private:
  CacheLock(std::unique_ptr<CacheLockBackend::Held> held, CacheLockMode mode) : held_(std::move(held)), mode_(mode) {}
  std::unique_ptr<CacheLockBackend::Held> held_;
  CacheLockMode mode_;
};

// A one-shot gate: closed until open() is called once, then open for ever.
class MaintenanceGate {
 public:
  void open();
  bool is_open() const;
  // Blocks until the gate is open. Only background threads wait.
  void wait() const;
  // False when the deadline passed first.
  bool wait_until(std::chrono::steady_clock::time_point deadline) const;
  // Until `count` threads are blocked in wait() or wait_until(): how a test knows a writer is held back.
  bool wait_for_waiters(std::size_t count, std::chrono::steady_clock::time_point deadline) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::size_t waiters_ = 0;
  bool open_ = false;
};

// "maintenance finished": opened by the start-up cache maintenance at its end, also after failures, and
// right away when there is no cache folder to maintain. Dumps, downloads and plans wait on it.
MaintenanceGate& maintenance_finished();

}  // namespace krev_data_mgr
