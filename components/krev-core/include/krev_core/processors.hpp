#pragma once
// How many processors this process may run on.

#include <sched.h>

#include <algorithm>
#include <thread>

namespace krev_core {

// The processors this process may run on. The machine's count overstates them for a process held to a few
// (taskset, a container's cpuset), and threads beyond them only take turns on the same cores.
inline unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace krev_core
