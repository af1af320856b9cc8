#pragma once
// Linked into a test binary, heap_watch.cpp replaces its global operator new and delete, so that a test can
// see the most memory the code under test held at once.

#include <cstdint>

namespace qh_test_heap {

// Bytes held through operator new right now, on every thread.
std::int64_t heap_in_use();
// Starts a measurement: the peak becomes what is held now, which is returned.
std::int64_t reset_heap_peak();
// The most bytes held at once since the last reset.
std::int64_t heap_peak();

}  // namespace qh_test_heap
