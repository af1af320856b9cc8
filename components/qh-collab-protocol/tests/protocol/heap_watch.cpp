/*
 * Replaces the binary's global operator new and delete so that they pass through take and give,
 * which keep the bytes held and their peak in two atomics shared by all threads. A test calls
 * reset_heap_peak, does its work and subtracts the returned value from heap_peak. Blocks taken
 * directly from malloc are not counted.
 */
#include "heap_watch.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> most{0};

void* take(std::size_t size) noexcept {
  // malloc(0) may return null, which the callers would take for lack of memory, so one byte is
  // requested instead.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  // Counts the block's usable size, which can exceed the request; give reads the same figure, so
  // the two cancel out.
  const auto added = static_cast<std::int64_t>(malloc_usable_size(block));
  const auto now = held.fetch_add(added, std::memory_order_relaxed) + added;
  auto seen = most.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, and the loop ends once the peak is at least now.
  while (now > seen && !most.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return block;
}

void give(void* block) noexcept {
  if (block == nullptr) return;
  // The size has to be read before free, while the block is still valid.
  held.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

namespace qh_collab_protocol::protocol::test {
std::int64_t reset_heap_peak() {
  const auto now = held.load();
  most.store(now);
  return now;
}
std::int64_t heap_peak() { return most.load(); }
}  // namespace qh_collab_protocol::protocol::test

// Every form of new takes its block from malloc, so every form of delete gives it back with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (void* block = take(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void operator delete(void* block) noexcept { give(block); }
void operator delete[](void* block) noexcept { give(block); }
void operator delete(void* block, std::size_t) noexcept { give(block); }
void operator delete[](void* block, std::size_t) noexcept { give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { give(block); }
#pragma GCC diagnostic pop
