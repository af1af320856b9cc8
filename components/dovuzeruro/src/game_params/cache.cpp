#include "dovuzeruro/game_params/cache.hpp"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include <spdlog/spdlog.h>
#include "dovuzeruro/pickle/value.hpp"
#include "game_params/archive.hpp"
#include "game_params/fields.hpp"
#include "game_params/read.hpp"
#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/panic.hpp"
#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"

namespace dovuzeruro::game_params::archive {

bool valid_utf8_slow(const std::uint8_t* p, std::size_t n) {
  return krev_core::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(p), n));
}

template <>
struct Codec<Species> : EnumCodec<Species, kSpeciesCount> {};
template <>
struct Codec<MountSpecies> : EnumCodec<MountSpecies, 9> {};
template <>
struct Codec<ComponentType> : EnumCodec<ComponentType, kComponentTypeCount> {};
template <>
struct Codec<AircraftCategory> : EnumCodec<AircraftCategory, 3> {};

// The record images the cache format fixes.
static_assert(Codec<Param>::size == 368 && Codec<Param>::align == 8);
static_assert(RecordCodec<Param>::offset<5> == 48);
static_assert(Codec<ParamData>::size == 320 && Codec<ParamData>::align == 8);
static_assert(Codec<Vehicle>::size == 312);
static_assert(Codec<VehicleConfigData>::size == 72);
static_assert(Codec<HullUpgradeConfig>::size == 84);
static_assert(Codec<ComponentMounts>::size == 16);
static_assert(Codec<Mount>::size == 64);
static_assert(Codec<HitLocation>::size == 28);
static_assert(Codec<CameraTrajectory>::size == 100);
static_assert(Codec<std::pair<std::string, CameraTrajectory>>::size == 108);
static_assert(Codec<TtxComponents>::size == 132);
static_assert(Codec<HullTtx>::size == 128);
static_assert(Codec<TorpedoLauncher>::size == 40);
static_assert(Codec<GunGroup>::size == 16);
static_assert(Codec<Gun>::size == 104);
static_assert(Codec<InnateSkill>::size == 16);
static_assert(Codec<InnateSkillBreakpoint>::size == 12);
static_assert(Codec<CrewSkillModifier>::size == 40);
static_assert(Codec<CrewPersonality>::size == 116);
static_assert(Codec<CrewSkill>::size == 196);
static_assert(Codec<CrewSkillLogicTrigger>::size == 156);
static_assert(Codec<AbilityCategory>::size == 116);
static_assert(Codec<Modernization>::size == 60);
static_assert(Codec<Exterior>::size == 52);
static_assert(Codec<Projectile>::size == 216 && Codec<Projectile>::align == 8);
static_assert(Codec<std::pair<std::string, HullUpgradeConfig>>::size == 92);
static_assert(Codec<std::pair<std::string, HullTtx>>::size == 136);
static_assert(Codec<std::map<std::uint32_t, float>>::leaf_size == 48);
static_assert(Codec<std::map<std::uint32_t, float>>::inner_size == 68);
static_assert(Codec<std::map<std::string, float>>::leaf_size == 68);
static_assert(Codec<std::map<std::string, float>>::inner_size == 88);

}  // namespace dovuzeruro::game_params::archive

namespace dovuzeruro::game_params {

namespace {

constexpr std::string_view kLogTarget = "dovuzeruro::game_params::cache";
constexpr std::size_t kHeader = 8;
// Below this many payload bytes handing work to other threads costs more than it saves.
constexpr std::size_t kParallelPayload = std::size_t{4} << 20;
constexpr std::size_t kBlock = 16;
constexpr std::size_t kPublish = 64;
constexpr std::size_t kChecksFailed = SIZE_MAX;

// The processors this process may run on. The machine's count overstates them for a process held to
// a few (taskset, a container's cpuset), and threads beyond them only take turns on the same cores and
// spread the records over more allocator heaps.
unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

// Threads kept for the life of the program: fresh threads would start with empty allocator heaps and
// pay for new pages on every load.
class ConvertPool {
 public:
  static ConvertPool& shared() {
    static ConvertPool pool(std::clamp<unsigned>(usable_processors(), 2, 8) - 1);
    return pool;
  }

  // Runs `job(0)` to `job(parts - 1)` on the workers while the calling thread runs `own`, then
  // helps with the jobs; returns when all are done and rethrows the first failure. It waits for
  // jobs, not for workers: on a busy machine a worker that wakes late finds nothing left. A second
  // caller meanwhile runs `own` and its jobs alone.
  void run(std::size_t parts, const std::function<void(std::size_t)>& job, const std::function<void()>& own) {
    std::unique_lock busy(busy_, std::try_to_lock);
    if (!busy) {
      own();
      for (std::size_t k = 0; k < parts; ++k) job(k);
      return;
    }
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(mutex_);
      generation = ++generation_ & 0xFFFFFFFF;
      job_ = &job;
      parts_ = parts;
      finished_ = 0;
      failure_ = nullptr;
      next_.store(generation << 32, std::memory_order_release);
    }
    wake_.notify_all();
    std::exception_ptr own_failure;
    try {
      own();
    } catch (...) {
      own_failure = std::current_exception();
    }
    work(generation, &job, parts);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return finished_ == parts_; });
    job_ = nullptr;
    if (own_failure) std::rethrow_exception(own_failure);
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

  ~ConvertPool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    workers_.clear();
  }

 private:
  explicit ConvertPool(unsigned workers) {
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { serve(); });
  }

  // Takes jobs of one run until none is left. The run's number sits beside the next job's index, so
  // a worker still holding an ended run never takes a job of the next one.
  void work(std::uint64_t generation, const std::function<void(std::size_t)>* job, std::size_t parts) {
    while (true) {
      std::uint64_t next = next_.load(std::memory_order_acquire);
      do {
        if ((next >> 32) != generation || (next & 0xFFFFFFFF) >= parts) return;
      } while (!next_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel));
      std::exception_ptr failed;
      try {
        (*job)(next & 0xFFFFFFFF);
      } catch (...) {
        failed = std::current_exception();
      }
      std::lock_guard lock(mutex_);
      if (failed && !failure_) failure_ = failed;
      if (++finished_ == parts_) done_.notify_one();
    }
  }

  void serve() {
    pthread_setname_np(pthread_self(), "params-convert");
    krev_core::set_current_thread_name("params-convert");
    std::uint64_t seen = 0;
    while (true) {
      const std::function<void(std::size_t)>* job = nullptr;
      std::size_t parts = 0;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        job = job_;
        parts = parts_;
      }
      if (job != nullptr) work(seen & 0xFFFFFFFF, job, parts);
    }
  }

  std::mutex busy_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t parts_ = 0;
  std::size_t finished_ = 0;
  std::atomic<std::uint64_t> next_{0};  // the run's number, then the next job's index
  std::uint64_t generation_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::vector<std::jthread> workers_;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, CacheError> ParamArchive::write(const std::vector<Param>& params) {
  using namespace archive;
  Writer w;
  std::vector<Codec<Param>::Resolver> rs(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!Codec<Param>::serialize(w, params[i], rs[i])) return std::unexpected(CacheError{w.error});
  }
  w.pad(8);
  const std::size_t array = w.pos();
  w.buf.resize(array + params.size() * Codec<Param>::size, 0);
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::size_t at = array + i * Codec<Param>::size;
    Codec<Param>::resolve(w.buf.data() + at, at, rs[i], params[i]);
  }
  const std::size_t root = w.pos();
  w.buf.resize(root + 8, 0);
  put_rel(w.buf.data() + root, root, array);
  put_u32(w.buf.data() + root + 4, static_cast<std::uint32_t>(params.size()));
  if (w.buf.size() >= (std::size_t{1} << 31)) return std::unexpected(CacheError{"archive of 2^31 bytes or more"});
  return std::move(w.buf);
}

std::optional<std::vector<Param>> ParamArchive::read(std::span<const std::uint8_t> payload) {
  using namespace archive;
  if (payload.size() < 8 || payload.size() >= (std::size_t{1} << 31)) return std::nullopt;
  const std::size_t root = payload.size() - 8;
  if (root % 4 != 0) return std::nullopt;
  Checker c;
  c.data = payload.data();
  c.size = payload.size();
  c.end = root;
  auto array = c.target(root, root);
  const std::uint32_t count = c.u32(root + 4);
  // An empty list is written alone, so a payload cut to end on zero bytes cannot pass as one. A
  // non-empty array may end before the root (another writer may leave padding): the range checks
  // hold it below the root, and unreferenced bytes are not read.
  if (!array || (count == 0 && payload.size() != 8)) return std::nullopt;
  if (payload.size() < kParallelPayload) {
    if (!check_array<Param>(c, *array, count)) return std::nullopt;
    SharedLists shared;
    Converter v{payload.data(), &shared};
    std::vector<Param> out;
    convert_array(v, *array, count, out);
    return out;
  }
  if (count > c.size / Codec<Param>::size) return std::nullopt;

  // The check runs on this thread while the workers convert the records it has passed: a record's
  // conversion reads only its own image and what it points at, all checked with it or before it.
  std::atomic<std::size_t> checked{0};
  const auto publish = [&](std::size_t n) {
    checked.store(n, std::memory_order_release);
    checked.notify_all();
  };
  std::vector<Param> out(count);
  SharedLists shared;
  const auto convert = [&](std::size_t b) {
    const std::size_t first = b * kBlock;
    const std::size_t last = std::min<std::size_t>(count, first + kBlock);
    std::size_t ready = checked.load(std::memory_order_acquire);
    while (ready < last) {
      checked.wait(ready, std::memory_order_acquire);
      ready = checked.load(std::memory_order_acquire);
    }
    if (ready == kChecksFailed) return;
    Converter v{payload.data(), &shared};
    for (std::size_t i = first; i < last; ++i) Codec<Param>::convert(v, *array + i * Codec<Param>::size, out[i]);
  };
  bool ok = false;
  const auto check = [&] {
    // Waiting workers must learn of a failure however the check ends.
    struct Last {
      std::atomic<std::size_t>& checked;
      const bool& ok;
      std::size_t count;
      ~Last() {
        checked.store(ok ? count : kChecksFailed, std::memory_order_release);
        checked.notify_all();
      }
    } last{checked, ok, count};
    ok = c.enter(*array, count * Codec<Param>::size, Codec<Param>::align, [&] {
      for (std::size_t i = 0; i < count; ++i) {
        if (!Codec<Param>::check(c, *array + i * Codec<Param>::size)) return false;
        if ((i + 1) % kPublish == 0) publish(i + 1);
      }
      return true;
    });
  };
  // Records differ a hundredfold in size (ships against flags), so threads take small blocks in turn.
  ConvertPool::shared().run((count + kBlock - 1) / kBlock, convert, check);
  if (!ok) return std::nullopt;
  return out;
}

std::expected<std::vector<std::uint8_t>, CacheError> GameParamsCache::build(const std::vector<Param>& params) {
  auto payload = ParamArchive::write(params);
  if (!payload) return std::unexpected(CacheError{"failed to serialize game params: " + payload.error().to_string()});
  std::vector<std::uint8_t> out;
  out.reserve(payload->size() + kHeader);
  out.insert(out.end(), GAME_PARAMS_CACHE_MAGIC.begin(), GAME_PARAMS_CACHE_MAGIC.end());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(GAME_PARAMS_CACHE_VERSION >> (8 * i)));
  out.insert(out.end(), payload->begin(), payload->end());
  return out;
}

std::optional<std::vector<Param>> GameParamsCache::validate(std::span<const std::uint8_t> bytes) {
  auto log = krev_core::logging::get(kLogTarget);
  if (bytes.size() < kHeader) {
    log->debug("game-params cache rejected: byte sequence shorter than header");
    return std::nullopt;
  }
  if (!std::equal(GAME_PARAMS_CACHE_MAGIC.begin(), GAME_PARAMS_CACHE_MAGIC.end(), bytes.begin())) {
    log->debug("game-params cache rejected: missing KUGP magic (pre-versioned format)");
    return std::nullopt;
  }
  const std::uint32_t version = std::uint32_t{bytes[4]} | std::uint32_t{bytes[5]} << 8 | std::uint32_t{bytes[6]} << 16 |
                                std::uint32_t{bytes[7]} << 24;
  if (version != GAME_PARAMS_CACHE_VERSION) {
    log->debug("game-params cache rejected: format version mismatch file_version={} current={}", version,
               GAME_PARAMS_CACHE_VERSION);
    return std::nullopt;
  }
  return ParamArchive::read(bytes.subspan(kHeader));
}

std::optional<std::vector<Param>> GameParamsCache::read_file(const std::filesystem::path& path) {
  auto bytes = krev_core::read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return validate(*bytes);
}

std::expected<void, CacheError> GameParamsCache::write_file(const std::filesystem::path& path,
                                                            const std::vector<Param>& params) {
  auto bytes = KREV_TRY(build(params));
  // A unique sibling, flushed and renamed over the target: a crash leaves the old file or the new one.
  std::random_device rd;
  const std::filesystem::path tmp =
      path.parent_path() / (path.filename().string() + "." + std::to_string(rd()) + std::to_string(rd()) + ".tmp");
  std::FILE* f = std::fopen(tmp.c_str(), "wbx");
  if (f == nullptr) return std::unexpected(CacheError{"cannot create " + tmp.string()});
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!written || !closed) {
    std::filesystem::remove(tmp, ec);
    return std::unexpected(CacheError{"cannot write " + tmp.string()});
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return std::unexpected(CacheError{"cannot replace " + path.string()});
  }
  return {};
}

std::filesystem::path game_params_cache_path(const std::filesystem::path& folder, std::uint32_t build) {
  return folder / ("game_params_" + std::to_string(build) + ".bin");
}

namespace {

// The build number between `prefix` and `suffix` of a cache file's name.
std::optional<std::uint32_t> build_of(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
    return std::nullopt;
  return read::parse_u32_key(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

template <class Pred>
void remove_matching(const std::filesystem::path& folder, Pred&& doomed) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && doomed(name)) std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace

void cleanup_stale_caches(const std::filesystem::path& folder, std::span<const std::uint32_t> keep) {
  remove_matching(folder, [&](const std::string& name) {
    if (name == "game_params.bin") return true;
    // Fetched constants of a build no longer installed go with its parameters.
    auto build = build_of(name, "game_params_", ".bin");
    if (!build) build = build_of(name, "constants_", ".json");
    return build && std::find(keep.begin(), keep.end(), *build) == keep.end();
  });
}

void clear_all_game_params_caches(const std::filesystem::path& folder) {
  remove_matching(folder, [](const std::string& name) {
    return name == "game_params.bin" || (name.starts_with("game_params_") && name.ends_with(".bin"));
  });
}

}  // namespace dovuzeruro::game_params
