#include "qh_test_heap/heap_watch.hpp"

#include <gtest/gtest.h>

#include <new>

namespace {

// Bounds are stated in the bytes that code asks for; glibc rounds a block of 1 byte up to 24, the sanitizers'
// allocator does not. Calls of the operator functions themselves, which no optimiser may leave out.
TEST(HeapWatch, CountsTheSizesAskedForWhateverTheAllocatorRoundsThemTo) {
  const auto before = qh_test_heap::reset_heap_peak();
  void* one = ::operator new(1);
  void* seventeen = ::operator new[](17);
  void* nothrow = ::operator new(40, std::nothrow);
  EXPECT_EQ(qh_test_heap::heap_in_use() - before, 1 + 17 + 40);
  ::operator delete[](seventeen);
  EXPECT_EQ(qh_test_heap::heap_in_use() - before, 1 + 40);
  EXPECT_EQ(qh_test_heap::heap_peak() - before, 1 + 17 + 40);
  ::operator delete(one, std::size_t{1});
  ::operator delete(nothrow);
  EXPECT_EQ(qh_test_heap::heap_in_use(), before);
}

}  // namespace
