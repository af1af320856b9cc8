#pragma once
// Counts the allocations of the calling thread. Linking support/allocation_counter.cpp into a benchmark
// replaces its operator new; the count is a plain thread-local, so counting costs the allocating
// benchmarks next to nothing.

#include <cstdint>

namespace qh_bench {

std::uint64_t thread_allocations();

}  // namespace qh_bench
