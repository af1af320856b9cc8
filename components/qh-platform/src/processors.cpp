#include "qh_platform/processors.hpp"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace qh_platform {

unsigned usable_processors() {
  // The set is sized for the machine's processors and more, so that a large machine still fits in it.
  const unsigned machine = std::max(std::thread::hardware_concurrency(), 1U);
  const std::size_t slots = std::max<std::size_t>(machine * 2, CPU_SETSIZE);
  cpu_set_t* set = CPU_ALLOC(slots);
  if (set == nullptr) return 1;
  const std::size_t bytes = CPU_ALLOC_SIZE(slots);
  CPU_ZERO_S(bytes, set);
  int count = 0;
  if (sched_getaffinity(0, bytes, set) == 0) count = CPU_COUNT_S(bytes, set);
  CPU_FREE(set);
  return count > 0 ? static_cast<unsigned>(count) : 1U;
}

double process_processor_seconds() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0.0;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace qh_platform
