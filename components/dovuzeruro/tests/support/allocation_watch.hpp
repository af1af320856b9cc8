#pragma once
// Linked into a test binary, allocation_watch.cpp replaces the binary's global operator new, so
// that tests can watch what the code under test allocates.

#include <cstddef>

namespace dovuzeruro::test_support {

// While one lives, any request larger than `bytes` throws std::bad_alloc: a test sees at once
// that a count from a file sizes memory, instead of reserving gigabytes first.
class AllocationCap {
 public:
  explicit AllocationCap(std::size_t bytes);
  ~AllocationCap();
  AllocationCap(const AllocationCap&) = delete;
  AllocationCap& operator=(const AllocationCap&) = delete;
};

// The number of operator new calls so far, on every thread.
std::size_t allocation_count();

}  // namespace dovuzeruro::test_support
