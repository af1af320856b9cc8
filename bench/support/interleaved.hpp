#pragma once
// Measures a subject against its baseline in the same run: each benchmark iteration is one round of
// `per_round` calls of each, the two taking turns at going first so that neither always meets a warm or a
// cold machine. Reports both mean times, the ratio of the totals (subject over baseline) and the median of
// the rounds' ratios, which a burst of load on a shared machine moves less, with its quartiles.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace qh_bench {

// `before_round`, when given, runs before each round outside the measured time (for what the calls use up).
inline void interleaved(benchmark::State& state, int per_round, const std::function<void()>& subject,
                        const std::function<void()>& baseline, const std::function<void()>& before_round = {}) {
  using Clock = std::chrono::steady_clock;
  const auto timed = [per_round](const std::function<void()>& run) {
    const auto start = Clock::now();
    for (int i = 0; i < per_round; ++i) run();
    return Clock::now() - start;
  };
  Clock::duration subject_time{};
  Clock::duration baseline_time{};
  std::vector<double> ratios;
  bool subject_first = true;
  for (auto _ : state) {
    if (before_round) {
      state.PauseTiming();
      before_round();
      state.ResumeTiming();
    }
    Clock::duration s{};
    Clock::duration b{};
    if (subject_first) {
      s = timed(subject);
      b = timed(baseline);
    } else {
      b = timed(baseline);
      s = timed(subject);
    }
    subject_first = !subject_first;
    subject_time += s;
    baseline_time += b;
    if (b.count() > 0) ratios.push_back(static_cast<double>(s.count()) / static_cast<double>(b.count()));
  }
  const double calls = static_cast<double>(state.iterations()) * per_round;
  state.counters["subject_us"] = std::chrono::duration<double, std::micro>(subject_time).count() / calls;
  state.counters["baseline_us"] = std::chrono::duration<double, std::micro>(baseline_time).count() / calls;
  state.counters["ratio"] = static_cast<double>(subject_time.count()) / static_cast<double>(baseline_time.count());
  if (!ratios.empty()) {
    std::ranges::sort(ratios);
    state.counters["median_ratio"] = ratios[ratios.size() / 2];
    state.counters["q1_ratio"] = ratios[ratios.size() / 4];
    state.counters["q3_ratio"] = ratios[ratios.size() * 3 / 4];
  }
}

}  // namespace qh_bench
