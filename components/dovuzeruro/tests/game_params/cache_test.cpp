#include "dovuzeruro/game_params/cache.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <thread>

#include "dovuzeruro/game_params/decode.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "game_params/convert_pool.hpp"
#include "krev_core/temp_dir.hpp"
#include "python.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

namespace dovuzeruro::game_params {
namespace {

namespace fs = std::filesystem;

const std::vector<Param>& sample_params() {
  static const std::vector<Param> params = [] {
    std::ifstream in(qh_test_paths::sample_dir() / "unpacked/content/GameParams.data", std::ios::binary);
    auto load = unpickle_game_params(std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}});
    if (!load) throw std::runtime_error(load.error().to_string());
    share_crew_skill_tables(*load);  // as the provider holds them
    return *load;
  }();
  return params;
}

std::vector<std::uint8_t> header(std::uint32_t version) {
  std::vector<std::uint8_t> h = {'K', 'U', 'G', 'P'};
  for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
  return h;
}

TEST(GameParamsCache, EmptyListIsSixteenBytes) {
  auto bytes = GameParamsCache::build({});
  ASSERT_TRUE(bytes.has_value());
  const std::vector<std::uint8_t> expected = {0x4b, 0x55, 0x47, 0x50, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(*bytes, expected);
  auto back = GameParamsCache::validate(*bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->empty());
}

TEST(GameParamsCache, SampleBuildRoundTripsEqualWithSharedSkillTables) {
  const auto& params = sample_params();
  auto bytes = GameParamsCache::build(params);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
  auto back = GameParamsCache::validate(*bytes);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), params.size());
  for (std::size_t i = 0; i < params.size(); ++i) EXPECT_TRUE((*back)[i] == params[i]) << params[i].name;

  const Crew* first = nullptr;
  for (const Param& p : *back) {
    if (const auto* crew = std::get_if<Crew>(&p.data)) {
      if (first == nullptr) first = crew;
      EXPECT_EQ(crew->skills.get(), first->skills.get());
    }
  }
  // Writing is deterministic.
  EXPECT_EQ(*GameParamsCache::build(*back), *bytes);
}

// Copies of the sample records up to the payload size of a large installation, whose load spreads
// over several threads.
std::vector<Param> large_params() {
  const auto& sample = sample_params();
  const std::size_t copies = (std::size_t{8} << 20) / GameParamsCache::build(sample)->size() + 1;
  std::vector<Param> params;
  for (std::size_t k = 0; k < copies; ++k) params.insert(params.end(), sample.begin(), sample.end());
  return params;
}

TEST(GameParamsCache, LargeListRoundTripsEqualWithOneSharedSkillTable) {
  const auto params = large_params();
  auto bytes = GameParamsCache::build(params);
  ASSERT_TRUE(bytes.has_value());
  ASSERT_GT(bytes->size(), std::size_t{8} << 20);
  auto back = GameParamsCache::validate(*bytes);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), params.size());
  for (std::size_t i = 0; i < params.size(); ++i) ASSERT_TRUE((*back)[i] == params[i]) << i << " " << params[i].name;
  const SkillTable* first = nullptr;
  std::size_t crews = 0;
  for (const Param& p : *back) {
    if (const auto* crew = std::get_if<Crew>(&p.data)) {
      if (first == nullptr) first = &crew->skills;
      ASSERT_EQ(crew->skills.get(), first->get());
      ++crews;
    }
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->use_count(), static_cast<long>(crews));
}

TEST(GameParamsCache, LargeListWithOneBadRecordIsRejected) {
  const auto params = large_params();
  const auto good = *GameParamsCache::build(params);
  const std::size_t root = good.size() - 8;
  std::int32_t rel = 0;
  std::memcpy(&rel, good.data() + root, 4);
  const std::size_t array = root + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(rel));
  const std::size_t record = 368;
  for (const std::size_t bad : {std::size_t{0}, params.size() / 2, params.size() - 1}) {
    auto bytes = good;
    bytes[array + bad * record + 24] = 2;  // the tag of the optional species
    EXPECT_FALSE(GameParamsCache::validate(bytes).has_value()) << bad;
  }
  EXPECT_TRUE(GameParamsCache::validate(good).has_value());
}

// The threads of this process.
std::size_t task_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(GameParamsCache, LargeLoadStartsNoMoreThreadsThanItsProcessors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, whose pool is not started yet
  const auto bytes = *GameParamsCache::build(large_params());
  EXPECT_EXIT(
      {
        // Held to two processors of a larger machine, the load converts on this thread and one more.
        cpu_set_t all;
        CPU_ZERO(&all);
        sched_getaffinity(0, sizeof all, &all);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
          if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++kept;
          }
        }
        sched_setaffinity(0, sizeof two, &two);
        const std::size_t before = task_count();
        const bool loaded = GameParamsCache::validate(bytes).has_value();
        std::_Exit(loaded ? static_cast<int>(task_count() - before) : 100);
      },
      ::testing::ExitedWithCode(1), "");
}

const std::vector<std::uint8_t>& large_bytes() {
  static const auto bytes = *GameParamsCache::build(large_params());
  return bytes;
}

// A load of the large list that must succeed.
std::vector<Param> load_large() {
  auto list = GameParamsCache::validate(large_bytes());
  if (!list) throw std::runtime_error("the large list did not load");
  return std::move(*list);
}

// Whatever list release is given, it frees every record exactly once (the sanitizers of the debug
// build see a double or missed free): lists it converted, lists changed since so that what it knows of
// them no longer fits, and lists it never saw.
TEST(GameParamsCacheRelease, FreesEveryKindOfListOnce) {
  const auto& expected = large_params();
  const std::size_t all = expected.size();
  const std::size_t small = sample_params().size();
  struct Case {
    const char* name;
    std::size_t size;
    std::function<std::vector<Param>()> make;
  };
  const Case cases[] = {
      {"loaded", all, [] { return load_large(); }},
      {"loaded then reordered in place", all,
       [] {
         auto list = load_large();
         std::reverse(list.begin(), list.end());
         return list;
       }},
      {"loaded then shortened in place", all - 17,
       [] {
         auto list = load_large();
         list.resize(list.size() - 17);
         return list;
       }},
      {"a copy of a loaded list", all, [] { return std::vector<Param>(load_large()); }},
      {"derived, never loaded", all, [] { return large_params(); }},
      {"small, loaded on one thread", small,
       [] { return *GameParamsCache::validate(*GameParamsCache::build(sample_params())); }},
      {"empty", 0, [] { return std::vector<Param>{}; }},
  };
  for (const Case& c : cases) {
    auto list = c.make();
    EXPECT_EQ(list.size(), c.size) << c.name;
    GameParamsCache::release(std::move(list));
  }
  // A list dropped without release leaves nothing that a later load and release trip over.
  for (int k = 0; k < 6; ++k) load_large();
  auto list = load_large();
  EXPECT_TRUE(list == expected);
  GameParamsCache::release(std::move(list));
}

// The provider keeps the records where the load put them and hands the list to release once the
// last record anyone holds is dropped; what was read from them until then stays as it was.
TEST(GameParamsCacheRelease, ProviderKeepsTheLoadedListUntilItsLastRecordGoes) {
  const auto& expected = large_params();
  auto list = load_large();
  const Param* records = list.data();
  auto provider = GameMetadataProvider::from_parts(std::move(list), {});
  ASSERT_EQ(provider->params().size(), expected.size());
  EXPECT_EQ(provider->params().front().get(), records);
  EXPECT_EQ(provider->params().back().get(), records + expected.size() - 1);
  const SharedParam kept = provider->params()[expected.size() / 2];
  const auto by_name = provider->game_param_by_name(expected.back().name);
  provider.reset();
  EXPECT_TRUE(*kept == expected[expected.size() / 2]);
  ASSERT_TRUE(by_name.has_value());
  EXPECT_TRUE(**by_name == expected.back());
}

// Release never waits for threads that another load, or the job calling it, holds.
TEST(GameParamsCacheRelease, WorksWhileThePoolIsHeldAndFromAnyThread) {
  const auto& expected = large_params();
  auto first = load_large();
  // Another run holds the pool until this thread has released a list and loaded one more.
  std::latch entered(1);
  std::latch done(1);
  std::thread holder([&] {
    detail::ConvertPool::Use pool;
    pool->run(
        1,
        [&](std::size_t, unsigned) {
          entered.count_down();
          done.wait();
        },
        [] {});
  });
  entered.wait();
  GameParamsCache::release(std::move(first));
  auto during = load_large();
  EXPECT_TRUE(during == expected);
  done.count_down();
  holder.join();
  GameParamsCache::release(std::move(during));

  // From jobs of a run, on the workers and on the thread that started it.
  std::vector<std::vector<Param>> lists;
  for (int k = 0; k < 4; ++k) lists.push_back(load_large());
  {
    detail::ConvertPool::Use pool;
    ASSERT_TRUE(pool);
    pool->run(
        lists.size(), [&](std::size_t k, unsigned) { GameParamsCache::release(std::move(lists[k])); }, [] {});
  }

  // From a thread that did not load it, while another thread loads and releases.
  auto mine = load_large();
  std::thread other([&] {
    for (int k = 0; k < 3; ++k) {
      auto list = load_large();
      EXPECT_TRUE(list == expected);
      GameParamsCache::release(std::move(list));
    }
  });
  std::thread releaser([&] { GameParamsCache::release(std::move(mine)); });
  for (int k = 0; k < 3; ++k) {
    auto list = load_large();
    EXPECT_TRUE(list == expected);
    GameParamsCache::release(std::move(list));
  }
  releaser.join();
  other.join();
}

// Lists held by statics are released at exit whichever goes first, the pool or the list; releasing a
// list before any load starts no threads.
TEST(GameParamsCacheRelease, ReleasesAtExitBeforeAndAfterThePoolGoes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, whose pool is not started yet
  large_bytes();
  struct Held {
    std::vector<Param> list;
    ~Held() { GameParamsCache::release(std::move(list)); }
  };
  EXPECT_EXIT(
      {
        // A list the pool never converted is freed here, without starting its threads.
        const std::size_t threads = task_count();
        GameParamsCache::release(large_params());
        if (task_count() != threads) std::_Exit(101);
        static Held before;  // made before the pool, so destroyed after it
        before.list = load_large();
        static Held after{load_large()};
        std::exit(before.list.size() == after.list.size() ? 0 : 100);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(GameParamsCache, RejectsHeadersWithTheirDebugTexts) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* line;  // null: rejected silently
  };
  auto with = [](std::vector<std::uint8_t> a, std::vector<std::uint8_t> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {{}, "game-params cache rejected: byte sequence shorter than header"},
      {{'K', 'U', 'G', 'P', 17, 0, 0}, "game-params cache rejected: byte sequence shorter than header"},
      {with({'Q', 'U', 'G', 'P', 16, 0, 0, 0}, std::vector<std::uint8_t>(8, 0)),
       "game-params cache rejected: missing KUGP magic (pre-versioned format)"},
      {with(header(16), std::vector<std::uint8_t>(8, 0)),
       "game-params cache rejected: format version mismatch file_version=16 current=17"},
      {with(header(18), std::vector<std::uint8_t>(8, 0)),
       "game-params cache rejected: format version mismatch file_version=18 current=17"},
      {header(17), nullptr},
  };
  for (const auto& c : cases) {
    qh_test::LogCapture log({"dovuzeruro::game_params::cache"});
    EXPECT_FALSE(GameParamsCache::validate(c.bytes).has_value());
    if (c.line != nullptr) {
      EXPECT_EQ(log.messages(), std::vector<std::string>{c.line});
    } else {
      EXPECT_TRUE(log.messages().empty());
    }
  }
}

// Two records laid out by hand with Python's struct module, following the archive's rules; GAP
// unused bytes lie between the record array and the root, whose offset is ROOT_SHIFT off.
std::string hand_made(int gap = 0, int root_shift = 0) {
  return "GAP = " + std::to_string(gap) + "\nROOT_SHIFT = " + std::to_string(root_shift) + "\n" + R"(
import struct, sys
def text_inline(s):
    b = s.encode()
    return b + b"\xff" * (8 - len(b))
def text_long(length, at, image):
    return struct.pack("<Ii", (length & 0x3F) | 0x80 | ((length >> 6) << 8), at - image)
data = bytearray(b"PBXX001_Fort" + b"PAUU001_Unit")
array = len(data)
def param(at, pid, index, name_at, nation, species, kind, body):
    rec = bytearray(368)
    struct.pack_into("<Q", rec, 0, pid)
    rec[8:16] = text_inline(index)
    rec[16:24] = text_long(12, name_at, at + 16)
    if species is not None:
        rec[24] = 1
        rec[28] = 0
        rec[29] = species
    rec[40:48] = text_inline(nation)
    rec[48] = kind
    rec[52:52 + len(body)] = body
    return rec
data += param(array, 7, "PBXX001", 0, "Neutral", None, 10, struct.pack("<If", 5, 0.1))
data += param(array + 368, 1, "PAUU001", 12, "Common", 39, 6, b"")
data += bytes([0xA5]) * GAP
root = len(data)
data += struct.pack("<iI", array - root + ROOT_SHIFT, 2)
sys.stdout.buffer.write(bytes(data))
)";
}

// The records that hand_made() lays out.
std::vector<Param> hand_made_records() {
  return {Param{GameParamId{7}, "PBXX001", "PBXX001_Fort", std::nullopt, "Neutral", ParamData{Building{5, 0.1F}}},
          Param{GameParamId{1}, "PAUU001", "PAUU001_Unit", ParamSpecies{Species::FireControl}, "Common",
                ParamData{Unit{}}}};
}

TEST(ParamArchive, ReadsAPayloadThatOurWriterDidNotMake) {
  const auto payload = testing::run_python(hand_made());
  auto params = ParamArchive::read(payload);
  ASSERT_TRUE(params.has_value());
  EXPECT_TRUE(*params == hand_made_records());
  // Our writer lays the same records out byte for byte the same way.
  EXPECT_EQ(*ParamArchive::write(*params), payload);

  struct Mutation {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
  };
  constexpr std::size_t kFirst = 24;
  constexpr std::size_t kSecond = 24 + 368;
  const Mutation mutations[] = {
      {"ParamData tag 11", kFirst + 48, 11},
      {"Species 86", kSecond + 29, 86},
      {"optional tag 2", kSecond + 24, 2},
      {"ParamSpecies tag 2", kSecond + 28, 2},
      {"Unit optional tag 2", kSecond + 52, 2},
      {"long text of 8 bytes", kFirst + 16, 0x88},
      {"invalid UTF-8", 0, 0xFF},
      {"invalid UTF-8 inside a text", 5, 0xC3},
      {"invalid UTF-8 at a text's end", 11, 0x80},
      {"root offset into the root", payload.size() - 8, 0},
  };
  for (const auto& m : mutations) {
    auto bad = payload;
    bad[m.offset] = m.value;
    EXPECT_FALSE(ParamArchive::read(bad).has_value()) << m.name;
  }
  EXPECT_FALSE(ParamArchive::read(std::span(payload.data(), payload.size() - 1)).has_value());
}

TEST(ParamArchive, AcceptsUnusedBytesBeforeTheRootWithinItsBounds) {
  struct Case {
    const char* name;
    int gap;
    int root_shift;
    bool accepted;
  };
  const Case cases[] = {
      {"root 4 bytes past a multiple of 8", 4, 0, true},
      {"root at a multiple of 8", 8, 0, true},
      {"root 4 bytes past a multiple of 8, wider gap", 12, 0, true},
      {"root off a multiple of 4", 2, 0, false},
      {"array reaching into the root", 4, 8, false},
      {"array off a multiple of 8", 12, 4, false},
  };
  std::vector<std::string> scripts;
  for (const auto& c : cases) scripts.push_back(hand_made(c.gap, c.root_shift));
  const auto payloads = testing::run_python_each(scripts);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    auto params = ParamArchive::read(payloads[i]);
    ASSERT_EQ(params.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(*params == hand_made_records());
    }
  }
}

// An empty list's offset is held to the allowed range like any data's: after the data of the fields before it
// and before the record that holds it.
TEST(ParamArchive, AnEmptyListPointsWithinItsAllowedRange) {
  const std::vector<Param> params = {Param{GameParamId{3}, "PCXM001", "PCXM001_Mod1", std::nullopt, "Common",
                                           ParamData{Modernization{}}}};
  const auto written = *ParamArchive::write(params);
  const auto i32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  const std::size_t root = written.size() - 8;
  const auto record = static_cast<std::size_t>(static_cast<std::int64_t>(root) + i32(written, root));
  const std::size_t ship_levels = record + 52 + 12;  // the payload's contents start at 52
  const std::size_t name_end = 12;                   // the long name's bytes open the payload
  ASSERT_EQ(static_cast<std::int64_t>(ship_levels) + i32(written, ship_levels), name_end) << "as the writer puts it";
  struct Case {
    const char* name;
    std::int64_t target;
    bool accepted;
  };
  const Case cases[] = {
      {"where the writer was", name_end, true},
      {"at its own field", static_cast<std::int64_t>(ship_levels), false},
      {"inside its record", static_cast<std::int64_t>(record + 8), false},
      {"over the bytes of the name before it", 0, false},
      {"past the root", static_cast<std::int64_t>(written.size() + 8), false},
  };
  for (const auto& c : cases) {
    auto bytes = written;
    const auto rel = static_cast<std::int32_t>(c.target - static_cast<std::int64_t>(ship_levels));
    std::memcpy(bytes.data() + ship_levels, &rel, 4);
    const auto back = ParamArchive::read(bytes);
    EXPECT_EQ(back.has_value(), c.accepted) << c.name;
    if (back) {
      EXPECT_TRUE(*back == params) << c.name;
    }
  }
}

// The first sample record of each kind and a second crew sharing the first one's skill table: every
// kind of value an archive holds, in a payload small enough to damage densely.
std::vector<Param> one_of_each_kind() {
  std::vector<Param> out;
  std::vector<int> seen(std::variant_size_v<ParamData>);
  for (const Param& p : sample_params()) {
    const int limit = std::holds_alternative<Crew>(p.data) ? 2 : 1;
    if (seen[p.data.index()]++ < limit) out.push_back(p);
  }
  return out;
}

TEST(ParamArchive, SurvivesDamagedPayloads) {
  const auto params = one_of_each_kind();
  ASSERT_EQ(params.size(), std::variant_size_v<ParamData> + 1);
  auto bytes = *ParamArchive::write(params);
  // No crash and no partial list, whatever byte is damaged or wherever the payload is cut.
  for (std::size_t i = 0; i < bytes.size(); i += 23) {
    bytes[i] ^= 0x5A;
    auto r = ParamArchive::read(bytes);
    bytes[i] ^= 0x5A;
    if (r) {
      EXPECT_EQ(r->size(), params.size()) << i;
    }
  }
  for (std::size_t n = 0; n < bytes.size(); n += 97) {
    EXPECT_FALSE(ParamArchive::read(std::span(bytes.data(), n)).has_value()) << n;
  }
}

TEST(ParamArchive, SmallTablesLoadAsOrdinaryTables) {
  Vehicle ship;
  ship.armor = ArmorMap{{1, {{2, 0.5F}}}, {7, {}}, {300, {{1, 1.0F}, {2, 2.0F}}}};
  std::unordered_map<std::string, HitLocation> hits;
  for (int i = 0; i < 12; ++i) hits["location_with_a_long_name_" + std::to_string(i)].max_hp = static_cast<float>(i);
  ship.hit_locations = hits;
  const std::vector<Param> params = {
      Param{GameParamId{5}, "PASB001", "PASB001_Ship", std::nullopt, "Nation", ParamData{ship}}};
  auto back = ParamArchive::read(*ParamArchive::write(params));
  ASSERT_TRUE(back.has_value());
  ASSERT_TRUE(*back == params);

  // Tables of a few entries and of many both find every key, and grow as usual when added to.
  auto& armor = *std::get<Vehicle>((*back)[0].data).armor;
  auto& locations = *std::get<Vehicle>((*back)[0].data).hit_locations;
  for (const float limit : {armor.max_load_factor(), locations.max_load_factor()}) EXPECT_EQ(limit, 1.0F);
  for (const auto& [key, value] : *ship.armor) EXPECT_EQ(armor.at(key), value);
  for (const auto& [key, value] : hits) EXPECT_EQ(locations.at(key), value);
  for (std::uint32_t key = 1000; key < 1040; ++key) armor[key][key] = 3.0F;
  EXPECT_LE(armor.load_factor(), armor.max_load_factor());
  EXPECT_EQ(armor.size(), 43U);
  for (std::uint32_t key = 1000; key < 1040; ++key) EXPECT_EQ(armor.at(key).at(key), 3.0F);
  EXPECT_EQ(armor.at(300).at(2), 2.0F);
}

TEST(GameParamsCache, WritesFilesAtomicallyAndCleansUp) {
  krev_core::TempDir temp;
  const fs::path& dir = temp.path();
  ASSERT_FALSE(dir.empty());
  const fs::path path = game_params_cache_path(dir, 8123456);
  EXPECT_EQ(path.filename(), "game_params_8123456.bin");
  EXPECT_FALSE(GameParamsCache::read_file(path).has_value());

  ASSERT_TRUE(GameParamsCache::write_file(path, sample_params()).has_value());
  ASSERT_TRUE(GameParamsCache::write_file(path, sample_params()).has_value());  // replaces
  auto back = GameParamsCache::read_file(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->size(), sample_params().size());
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1U);  // no temporary sibling left

  for (const char* name : {"game_params.bin", "game_params_1.bin", "game_params_x.bin", "game_params_2.bin",
                           "other.bin", "constants_1.json", "constants_2.json", "constants_x.json"}) {
    std::ofstream(dir / name) << "x";
  }
  const std::uint32_t keep[] = {2, 8123456};
  cleanup_stale_caches(dir, keep);
  EXPECT_FALSE(fs::exists(dir / "game_params.bin"));
  EXPECT_FALSE(fs::exists(dir / "game_params_1.bin"));
  EXPECT_TRUE(fs::exists(dir / "game_params_x.bin"));
  EXPECT_TRUE(fs::exists(dir / "game_params_2.bin"));
  EXPECT_FALSE(fs::exists(dir / "constants_1.json"));
  EXPECT_TRUE(fs::exists(dir / "constants_2.json"));
  EXPECT_TRUE(fs::exists(dir / "constants_x.json"));
  EXPECT_TRUE(fs::exists(path));
  clear_all_game_params_caches(dir);
  EXPECT_FALSE(fs::exists(dir / "game_params_x.bin"));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(dir / "other.bin"));
  EXPECT_TRUE(fs::exists(dir / "constants_2.json"));  // constants stay
}

}  // namespace
}  // namespace dovuzeruro::game_params
