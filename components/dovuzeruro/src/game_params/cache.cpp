/*
 * Turns a list of Param records into a versioned cache file and back, and deletes cache files that
 * are no longer wanted. Writing puts a header before the archive payload and renames a finished
 * temporary file into place. Reading tests the header, then the payload, and returns records only
 * if the whole check passed. Large payloads are converted by a shared thread pool while the
 * calling thread is still checking, paced by an atomic count of checked records. The pool also
 * remembers which worker made each block, so that release can free records on the threads that
 * allocated them.
 */
#include "dovuzeruro/game_params/cache.hpp"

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
#include "game_params/convert_pool.hpp"
#include "game_params/fields.hpp"
#include "game_params/read.hpp"
#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/panic.hpp"
#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"

namespace krev_core::archive {

// These specialisations must come before the assertions below, whose use of the record codecs
// would otherwise instantiate the general template for the enums.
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
// A change to a field list that moves this offset or alters a size below stops the build, instead
// of letting existing files be read with the wrong layout.
static_assert(RecordCodec<Param>::offset<5> == 48);
static_assert(Codec<ParamData>::size == 320 && Codec<ParamData>::align == 8);
static_assert(Codec<Vehicle>::size == 312);
static_assert(Codec<VehicleConfigData>::size == 72);
static_assert(Codec<HullUpgradeConfig>::size == 84);
static_assert(Codec<ComponentMounts>::size == 16);
static_assert(Codec<Mount>::size == 64);
static_assert(Codec<HitLocation>::size == 28);
static_assert(Codec<CameraTrajectory>::size == 100);
// A string takes 8 bytes in the image, so the pair is 8 + 100 = 108.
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

}  // namespace krev_core::archive

namespace dovuzeruro::game_params {

namespace detail {

// Constant initialisation gives these their values before any static constructor or thread can
// run.
constinit std::atomic<std::size_t> pool_uses{0};
constinit std::atomic<bool> pool_started{false};
constinit std::atomic<bool> pool_stopping{false};

// Built on first use, which the language makes safe across threads. The calling thread works too,
// hence the minus one: 16 processors give 7 workers, a single one still gives 1.
ConvertPool& ConvertPool::shared() {
  static ConvertPool pool(std::clamp<unsigned>(usable_processors(), 2, 8) - 1);
  return pool;
}

}  // namespace detail

namespace {

constexpr std::string_view kLogTarget = "dovuzeruro::game_params::cache";
// Four bytes of magic and four of version.
constexpr std::size_t kHeader = 8;
// Below this many payload bytes handing work to other threads costs more than it saves.
constexpr std::size_t kParallelPayload = std::size_t{4} << 20;
// Records a thread takes at a time, which is also the unit in which owners are remembered, so read
// and release must use the same value.
constexpr std::size_t kBlock = 16;
// Checked records between two wake-ups of the workers; a multiple of kBlock, so each step frees
// whole blocks.
constexpr std::size_t kPublish = 64;
// Larger than any record count, so it also ends the wait of every worker.
constexpr std::size_t kChecksFailed = SIZE_MAX;

}  // namespace

// Lays out the data the records point to, then the array of fixed-size records, then an 8-byte
// root. The first pass leaves in `rs` what the second needs to fill in each record's references.
std::expected<std::vector<std::uint8_t>, CacheError> ParamArchive::write(const std::vector<Param>& params) {
  using namespace archive;
  Writer w;
  std::vector<Codec<Param>::Resolver> rs(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!Codec<Param>::serialize(w, params[i], rs[i])) return std::unexpected(CacheError{w.error});
  }
  // The record image needs 8-byte alignment.
  w.pad(8);
  const std::size_t array = w.pos();
  // The buffer reaches its full array size before the loop, so nothing moves while records are
  // resolved into it.
  w.buf.resize(array + params.size() * Codec<Param>::size, 0);
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::size_t at = array + i * Codec<Param>::size;
    Codec<Param>::resolve(w.buf.data() + at, at, rs[i], params[i]);
  }
  // The root is the last 8 bytes, an offset to the array and the record count, so a reader finds
  // it from the size alone. Records are 368 bytes, a multiple of 8, which keeps it aligned.
  const std::size_t root = w.pos();
  w.buf.resize(root + 8, 0);
  put_rel(w.buf.data() + root, root, array);
  put_u32(w.buf.data() + root + 4, static_cast<std::uint32_t>(params.size()));
  // The reader refuses the same size, so an archive it would reject for length is never returned.
  if (w.buf.size() >= (std::size_t{1} << 31)) return std::unexpected(CacheError{"archive of 2^31 bytes or more"});
  return std::move(w.buf);
}

// Returns nothing if any check fails. Small payloads are checked completely and then converted on
// this thread; larger ones take the parallel path below.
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
    if (!check_array<Param>(c, *array, count, root)) return std::nullopt;
    SharedLists shared;
    Converter v{payload.data(), &shared};
    std::vector<Param> out;
    convert_array(v, *array, count, out);
    return out;
  }
  // Tested before `out` is sized, so a damaged count cannot ask for a huge allocation. A payload
  // of 4 MiB admits at most 4194304 / 368 = 11397 records.
  if (count > c.size / Codec<Param>::size) return std::nullopt;

  // The check runs on this thread while the workers convert the records it has passed: a record's
  // conversion reads only its own image and what it points at, all checked with it or before it.
  std::atomic<std::size_t> checked{0};
  const auto publish = [&](std::size_t n) {
    checked.store(n, std::memory_order_release);
    checked.notify_all();
  };
  // Sized once, so threads can fill separate elements without the vector moving.
  std::vector<Param> out(count);
  // Rounded up: 100 records make 7 blocks, the last with 4. The check then publishes 64 and
  // finally 100.
  const std::size_t blocks = (count + kBlock - 1) / kBlock;
  std::vector<std::uint8_t> owners(blocks);
  SharedLists shared;
  const auto convert = [&](std::size_t b, unsigned worker) {
    owners[b] = static_cast<std::uint8_t>(worker);
    const std::size_t first = b * kBlock;
    const std::size_t last = std::min<std::size_t>(count, first + kBlock);
    std::size_t ready = checked.load(std::memory_order_acquire);
    // A wake-up may still fall short of this block's end, so the count is read again until it
    // covers the block.
    while (ready < last) {
      checked.wait(ready, std::memory_order_acquire);
      ready = checked.load(std::memory_order_acquire);
    }
    // After a failed check the records stay empty; read discards the list.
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
    // `last` refers to `ok`, so its destructor sees the result assigned here. It also publishes
    // the full count when that is not a multiple of kPublish.
    ok = c.enter(*array, count * Codec<Param>::size, Codec<Param>::align, [&] {
      for (std::size_t i = 0; i < count; ++i) {
        if (!Codec<Param>::check(c, *array + i * Codec<Param>::size)) return false;
        if ((i + 1) % kPublish == 0) publish(i + 1);
      }
      return true;
    });
  };
  // Records differ a hundredfold in size (ships against flags), so threads take small blocks in turn.
  detail::ConvertPool::Use pool;
  if (pool) {
    pool->run(blocks, convert, check);
  } else {
    // The check must run first here: with one thread, a conversion waiting for it would never end.
    check();
    for (std::size_t b = 0; b < blocks; ++b) convert(b, 0);
  }
  if (!ok) return std::nullopt;
  // Freed where it was made: a block freed on another thread goes back to its maker's heap the slow
  // way, and the next load's workers pay for walking those returns.
  if (pool) pool->remember(out.data(), out.size(), std::move(owners));
  return out;
}

// Frees a list from read on the threads that made its records. Without a pool or remembered
// owners, the local list is simply destroyed on this thread.
void GameParamsCache::release(std::vector<Param>&& params) {
  // Moving a vector keeps its buffer, so the address still matches the one given to remember.
  std::vector<Param> list(std::move(params));
  detail::ConvertPool::Use pool(detail::ConvertPool::Use::Start::no);
  auto owners = pool ? pool->take(list.data(), list.size()) : std::nullopt;
  if (!owners || owners->empty()) return;
  // With owners 0, 2, 1, 2 this is 2, and worker 2 clears blocks 1 and 3, records 16 to 31 and 48
  // to 63.
  const unsigned last = *std::max_element(owners->begin(), owners->end());
  std::vector<std::atomic<bool>> claimed(last + 1);
  // Each maker's blocks go once, on the first thread to claim them.
  const auto free_of = [&](unsigned worker) {
    // The exchange returns false to one thread only, so no block is cleared twice. A worker above
    // `last` made nothing.
    if (worker > last || claimed[worker].exchange(true, std::memory_order_acq_rel)) return;
    for (std::size_t b = 0; b < owners->size(); ++b) {
      if ((*owners)[b] != worker) continue;
      const std::size_t end = std::min(list.size(), (b + 1) * kBlock);
      for (std::size_t i = b * kBlock; i < end; ++i) list[i] = Param{};
    }
  };
  // This thread frees the loading thread's blocks, then those of workers not yet awake.
  pool->each(free_of, [&] {
    for (unsigned worker = 0; worker <= last; ++worker) free_of(worker);
  });
}

std::expected<std::vector<std::uint8_t>, CacheError> GameParamsCache::build(const std::vector<Param>& params) {
  auto payload = ParamArchive::write(params);
  if (!payload) return std::unexpected(CacheError{"failed to serialize game params: " + payload.error().to_string()});
  std::vector<std::uint8_t> out;
  out.reserve(payload->size() + kHeader);
  out.insert(out.end(), GAME_PARAMS_CACHE_MAGIC.begin(), GAME_PARAMS_CACHE_MAGIC.end());
  // Lowest byte first, as validate reads it: a version of 258 would be stored as 2, 1, 0, 0.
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
  // The length test above must come first, since this reads the leading bytes.
  if (!std::equal(GAME_PARAMS_CACHE_MAGIC.begin(), GAME_PARAMS_CACHE_MAGIC.end(), bytes.begin())) {
    log->debug("game-params cache rejected: missing KUGP magic (pre-versioned format)");
    return std::nullopt;
  }
  // Each byte is widened before the shift; as a plain int, a high top byte shifted by 24 would
  // reach the sign bit.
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
  // A failed build returns here, before any file is created.
  auto bytes = KREV_TRY(build(params));
  // A unique sibling, flushed and renamed over the target: a crash leaves the old file or the new one.
  std::random_device rd;
  // In the target's own folder, because a rename replaces a file in one step only within a file
  // system.
  const std::filesystem::path tmp =
      path.parent_path() / (path.filename().string() + "." + std::to_string(rd()) + std::to_string(rd()) + ".tmp");
  // The "x" makes the open fail if the name exists, so another writer's file is never truncated.
  std::FILE* f = std::fopen(tmp.c_str(), "wbx");
  if (f == nullptr) return std::unexpected(CacheError{"cannot create " + tmp.string()});
  // The order matters: fflush hands the buffered bytes to the system, and only then can fsync put
  // them on disk, all before the rename.
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
  // Kept apart from the writes so that the file is closed even when one of them failed.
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

// cleanup_stale_caches parses this name, so the two must change together.
std::filesystem::path game_params_cache_path(const std::filesystem::path& folder, std::uint32_t build) {
  return folder / ("game_params_" + std::to_string(build) + ".bin");
}

namespace {

// The build number between `prefix` and `suffix` of a cache file's name.
std::optional<std::uint32_t> build_of(std::string_view name, std::string_view prefix, std::string_view suffix) {
  // The length test keeps prefix and suffix from overlapping, which would wrap the subtraction
  // below. In "game_params_123.bin", 19 - 12 - 4 leaves the 3 digits.
  if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
    return std::nullopt;
  return read::parse_u32_key(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

template <class Pred>
void remove_matching(const std::filesystem::path& folder, Pred&& doomed) {
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty range, so nothing is
  // removed.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && doomed(name)) std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace

void cleanup_stale_caches(const std::filesystem::path& folder, std::span<const std::uint32_t> keep) {
  remove_matching(folder, [&](const std::string& name) {
    // A name without a build number goes whatever `keep` holds.
    if (name == "game_params.bin") return true;
    // Fetched constants of a build no longer installed go with its parameters.
    auto build = build_of(name, "game_params_", ".bin");
    if (!build) build = build_of(name, "constants_", ".json");
    // Names that yield no build number are left alone. An empty `keep` removes every file that has
    // one.
    return build && std::find(keep.begin(), keep.end(), *build) == keep.end();
  });
}

// Matches on prefix and suffix without parsing a number, and leaves the constants files in place.
void clear_all_game_params_caches(const std::filesystem::path& folder) {
  remove_matching(folder, [](const std::string& name) {
    return name == "game_params.bin" || (name.starts_with("game_params_") && name.ends_with(".bin"));
  });
}

}  // namespace dovuzeruro::game_params
