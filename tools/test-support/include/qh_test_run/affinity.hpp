#pragma once
// The processors a test process may run on, and a scope that holds it to fewer of them (as taskset or a
// container would), put back when the scope ends.

#include <sched.h>

#include <cstddef>
#include <vector>

namespace qh_test {

inline std::vector<int> allowed_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> allowed;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) allowed.push_back(cpu);
  }
  return allowed;
}

class NarrowedAffinity {
 public:
  // The first `count` of the allowed processors; held() tells whether the process now runs on them alone.
  explicit NarrowedAffinity(std::size_t count) {
    CPU_ZERO(&original_);
    if (sched_getaffinity(0, sizeof(original_), &original_) != 0) return;
    const std::vector<int> allowed = allowed_processors();
    if (count == 0 || count > allowed.size()) return;
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    for (std::size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &narrowed);
    held_ = sched_setaffinity(0, sizeof(narrowed), &narrowed) == 0;
  }
  ~NarrowedAffinity() {
    if (held_) (void)sched_setaffinity(0, sizeof(original_), &original_);
  }
  NarrowedAffinity(const NarrowedAffinity&) = delete;
  NarrowedAffinity& operator=(const NarrowedAffinity&) = delete;

  bool held() const { return held_; }

 private:
  cpu_set_t original_;
  bool held_ = false;
};

}  // namespace qh_test
