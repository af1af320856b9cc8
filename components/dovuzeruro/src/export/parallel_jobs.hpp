#pragma once
// Runs the independent jobs of one export step (the textures of a ship, each decoded and encoded, the bands
// of their PNGs) on the program's worker pool, whose threads stay for the program's life: fresh threads
// would start with empty allocator heaps and without their compressor.

#include <cstddef>

#include "game_params/convert_pool.hpp"

namespace dovuzeruro::model_export::detail {

// Calls job(0) to job(count - 1), each once, on the calling thread and the pool's workers, and returns when
// all are done. Jobs must not depend on each other's order; each writes only its own result. While the pool
// serves another run (a parameter load, or a job of this run), or once the program is ending, the calling
// thread runs them all. The first exception a job throws is rethrown here once every job has ended.
template <class Job>
void run_jobs(std::size_t count, const Job& job) {
  if (count > 1) {
    game_params::detail::ConvertPool::Use pool;
    if (pool) {
      pool->run(
          count, [&](std::size_t k, unsigned) { job(k); }, [] {});
      return;
    }
  }
  for (std::size_t k = 0; k < count; ++k) job(k);
}

}  // namespace dovuzeruro::model_export::detail
