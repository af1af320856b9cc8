#pragma once
// How many processors the running process may use: its affinity, which a container, taskset or a job object
// narrows below the machine's count; and how much processor time it has used.

namespace qh_platform {

// The processors this process may run on; at least 1 (also when the platform cannot tell).
unsigned usable_processors();

// User and system time of every thread of this process so far, in seconds.
double process_processor_seconds();

}  // namespace qh_platform
