#pragma once
// How many processors the running process may use: its affinity, which a container, taskset or a job object
// narrows below the machine's count.

namespace qh_platform {

// The processors this process may run on; at least 1 (also when the platform cannot tell).
unsigned usable_processors();

}  // namespace qh_platform
