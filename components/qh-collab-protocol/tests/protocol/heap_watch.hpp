#pragma once
// Linked into a test or fuzz binary, heap_watch.cpp counts the bytes held through operator new, so that a test can
// see the most the decoder held at once.

#include <cstdint>

namespace qh_collab_protocol::protocol::test {

// Starts a measurement and returns the bytes held now.
std::int64_t reset_heap_peak();
// The most bytes held at once since the last reset.
std::int64_t heap_peak();

}  // namespace qh_collab_protocol::protocol::test
