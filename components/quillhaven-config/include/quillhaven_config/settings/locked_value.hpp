#pragma once
// A value behind one reader-writer lock, with a count of write accesses: the save task compares counts to
// see whether anything may have changed.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace quillhaven_config::settings {

template <class T>
class LockedValue {
 public:
  std::shared_lock<std::shared_mutex> read() const { return std::shared_lock(lock_); }
  // Counts the access first, then waits for the exclusive lock.
  std::unique_lock<std::shared_mutex> write() {
    write_accesses_.fetch_add(1);
    return std::unique_lock(lock_);
  }
  // The exclusive lock without counting: only for moves that leave the value as it was (a dock taken out
  // to be drawn and put back unchanged), so the save task does not write it again.
  std::unique_lock<std::shared_mutex> write_uncounted() { return std::unique_lock(lock_); }
  std::uint64_t write_accesses() const { return write_accesses_.load(); }
  // Only while holding read() or write().
  T& value() { return value_; }
  const T& value() const { return value_; }

 private:
  mutable std::shared_mutex lock_;
  std::atomic<std::uint64_t> write_accesses_{0};
  T value_;
};

}  // namespace quillhaven_config::settings
