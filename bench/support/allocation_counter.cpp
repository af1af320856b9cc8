/*
 * Replaces the global operator new and delete with malloc and free, adding one to the calling
 * thread's own count at each new; deletes never lower it.
 */
#include "allocation_counter.hpp"

#include <cstdlib>
#include <new>

namespace {

thread_local std::uint64_t allocations = 0;

}  // namespace

std::uint64_t qh_bench::thread_allocations() { return allocations; }

// g++ cannot see that the pair below matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would look like a failure, so one byte is requested instead.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
