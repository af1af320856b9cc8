/*
 * Replaces the global operator new and delete with malloc and free, keeping one process-wide count
 * of requests and one size cap that AllocationCap lowers for its lifetime.
 */
#include "allocation_watch.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> cap{SIZE_MAX};
std::atomic<std::size_t> count{0};
}  // namespace

namespace dovuzeruro::test_support {
AllocationCap::AllocationCap(std::size_t bytes) { cap = bytes; }
// Lifts the cap entirely instead of restoring an earlier one, so caps must not be nested.
AllocationCap::~AllocationCap() { cap = SIZE_MAX; }
std::size_t allocation_count() { return count.load(); }
}  // namespace dovuzeruro::test_support

// Every allocation of the binary goes through malloc and free, these pairs included.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  // Counted before the cap check, so refused requests count too.
  count.fetch_add(1, std::memory_order_relaxed);
  if (n > cap.load(std::memory_order_relaxed)) throw std::bad_alloc();
  // malloc(0) may return null, which would look like a failure here.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
