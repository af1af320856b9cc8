#pragma once
// Counts the bytes held through operator new, so that a benchmark can report the peak extra memory of one
// run. Include it in exactly one source file of a benchmark binary: it replaces the global operator new and
// delete of that binary (the blocks still come from the binary's malloc).
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace qh_bench::heap {

inline std::atomic<std::int64_t> in_use{0};
inline std::atomic<std::int64_t> peak{0};

inline void* take(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  const auto now = in_use.fetch_add(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed) +
                   static_cast<std::int64_t>(malloc_usable_size(block));
  auto seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return block;
}

inline void give(void* block) {
  if (block == nullptr) return;
  in_use.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
  std::free(block);
}

// Starts a measurement: the peak becomes the bytes in use now.
inline std::int64_t reset_peak() {
  const auto now = in_use.load();
  peak.store(now);
  return now;
}

}  // namespace qh_bench::heap

void* operator new(std::size_t size) {
  if (void* block = qh_bench::heap::take(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* block = qh_bench::heap::take(size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return qh_bench::heap::take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return qh_bench::heap::take(size); }
void operator delete(void* block) noexcept { qh_bench::heap::give(block); }
void operator delete[](void* block) noexcept { qh_bench::heap::give(block); }
void operator delete(void* block, std::size_t) noexcept { qh_bench::heap::give(block); }
void operator delete[](void* block, std::size_t) noexcept { qh_bench::heap::give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { qh_bench::heap::give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { qh_bench::heap::give(block); }
