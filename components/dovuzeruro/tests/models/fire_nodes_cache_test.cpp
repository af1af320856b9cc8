/*
 * Checks the cache that keeps fire section positions per hull in a JSON file for one build. The
 * tests follow an entry from insert through save and load to get, then the ways in which each step
 * can refuse. A load that cannot use the file gives no error but an empty cache and a debug event,
 * so the log is what tells a miss from a valid empty file. The last test runs saves and loads of
 * one folder at the same time and relies on a file being replaced as a whole.
 */
#include "dovuzeruro/models/fire_nodes_cache.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <latch>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using dovuzeruro::models::FireSectionCache;

// Passed to each LogCapture. It has to match the name the cache logs under, or the tests that
// count events would see none.
constexpr const char* kTarget = "dovuzeruro::models::fire_nodes_cache";

// Binary mode keeps the line ends as they are, so the layout is compared byte for byte. A file
// that cannot be opened reads as empty text and fails the comparison.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The temporary stream is closed at the end of the statement, so the whole text is in the file
// before the next call reads it.
void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

TEST(FireSectionCache, SavesPrettyJsonAndLoadsItBack) {
  krev_core::TempDir dir;
  const auto folder = dir.path() / "fire_sections" / "1234";  // made by save

  FireSectionCache empty;
  empty.build = 1234;
  ASSERT_TRUE(empty.save(folder));
  EXPECT_EQ(slurp(folder / "fire_sections.json"), "{\n  \"version\": 1,\n  \"build\": 1234,\n  \"sections\": {}\n}");
  {
    qh_test::LogCapture log({kTarget});
    const auto back = FireSectionCache::load(folder, 1234);
    EXPECT_TRUE(back.sections.empty());
    // Empty sections alone would also fit a miss. The silent log proves that the file was really
    // accepted.
    EXPECT_TRUE(log.events().empty());
  }

  FireSectionCache cache = FireSectionCache::load(folder, 1234);
  // Printed as a double, 0.1F would read 0.10000000149011612, so it shows whether the 32-bit value
  // is what gets shortened. 1.0F shows that whole numbers keep their ".0".
  ASSERT_TRUE(cache.insert("ships/a.model", 3, std::vector<float>{0.1F, -37.5F, 1.0F}));
  // The largest finite float, so the text must neither round up past the range nor lose digits on
  // the way back.
  ASSERT_TRUE(cache.insert("ships/b.model", 1, std::vector<float>{3.4028235e38F}));
  ASSERT_TRUE(cache.save(folder));
  // Each float in its shortest text that reads back as the same 32-bit value.
  EXPECT_EQ(slurp(folder / "fire_sections.json"),
            "{\n  \"version\": 1,\n  \"build\": 1234,\n  \"sections\": {\n    \"ships/a.model\": [\n      0.1,\n"
            "      -37.5,\n      1.0\n    ],\n    \"ships/b.model\": [\n      3.4028235e+38\n    ]\n  }\n}");
  const auto back = FireSectionCache::load(folder, 1234);
  EXPECT_EQ(back.version, 1u);
  EXPECT_EQ(back.build, 1234u);
  EXPECT_EQ(back.sections, cache.sections);
}

TEST(FireSectionCache, AnyUnusableFileIsAnEmptyCacheForTheRequestedBuild) {
  // Each case is a file that load must turn down, with the start of the event it must log. A bad
  // UTF-8 byte counts as unreadable, like a missing file, while wrong JSON or a wrong member type
  // is unparseable. The large build number is 2^32 + 7: cut to 32 bits it would become 7, the very
  // build asked for, and the file would be taken by mistake.
  struct Case {
    const char* what;
    std::optional<std::string> text;  // none: no file
    std::string event;
  } cases[] = {
      {"missing", std::nullopt, "fire-section cache miss: unreadable path="},
      {"not UTF-8", "{\"version\": 1, \"build\": 7, \"sections\": {\"\xff\": []}}",
       "fire-section cache miss: unreadable path="},
      {"not JSON", "{\"version\": 1,", "fire-section cache miss: unparseable path="},
      {"no sections", "{\"version\": 1, \"build\": 7}", "fire-section cache miss: unparseable path="},
      {"repeated member", "{\"version\": 1, \"build\": 7, \"sections\": {}, \"build\": 7}",
       "fire-section cache miss: unparseable path="},
      {"null position", "{\"version\": 1, \"build\": 7, \"sections\": {\"h\": [1.0, null]}}",
       "fire-section cache miss: unparseable path="},
      {"text version", "{\"version\": \"1\", \"build\": 7, \"sections\": {}}",
       "fire-section cache miss: unparseable path="},
      {"build beyond 32 bits", "{\"version\": 1, \"build\": 4294967303, \"sections\": {}}",
       "fire-section cache miss: unparseable path="},
      {"not an object", "[1, 2]", "fire-section cache miss: unparseable path="},
      // The build is compared first.
      {"other build and version", "{\"version\": 2, \"build\": 8, \"sections\": {\"h\": [1.0]}}",
       "fire-section cache miss: build changed cached_build=8 requested_build=7"},
      {"other version", "{\"version\": 2, \"build\": 7, \"sections\": {\"h\": [1.0]}}",
       "fire-section cache miss: derivation changed cached_version=2 current_version=1"},
  };
  for (const auto& c : cases) {
    krev_core::TempDir dir;
    if (c.text) write(dir.path() / "fire_sections.json", *c.text);
    qh_test::LogCapture log({kTarget});
    const auto cache = FireSectionCache::load(dir.path(), 7);
    // Version and build are the current ones even where the file held others, so nothing of a
    // rejected file reaches the caller.
    EXPECT_EQ(cache.version, 1u) << c.what;
    EXPECT_EQ(cache.build, 7u) << c.what;
    EXPECT_TRUE(cache.sections.empty()) << c.what;
    const auto events = log.events();
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_EQ(events[0].level, spdlog::level::debug) << c.what;
    // Only the start is compared, since some messages go on with a path in a temporary folder that
    // differs from run to run.
    EXPECT_EQ(events[0].message.substr(0, c.event.size()), c.event) << c.what;
  }
  // Unknown members are ignored.
  krev_core::TempDir dir;
  write(dir.path() / "fire_sections.json", "{\"note\": [], \"version\": 1, \"build\": 7, \"sections\": {\"h\": [2]}}");
  EXPECT_EQ(FireSectionCache::load(dir.path(), 7).sections.at("h"), std::vector<float>{2.0F});
}

TEST(FireSectionCache, GetNeedsTheExpectedCountAndInsertRefusesBadGeometry) {
  FireSectionCache cache;
  ASSERT_TRUE(cache.insert("three", 3, std::vector<float>{1, 2, 3}));
  ASSERT_TRUE(cache.insert("none", 0, std::vector<float>{}));
  qh_test::LogCapture log({kTarget});

  EXPECT_EQ(cache.get("three", 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(cache.get("absent", 3), std::nullopt);
  // A stored entry with no positions is a silent miss when none are expected. Asked for with count
  // 1 further down, the same entry is a count mismatch and is logged.
  EXPECT_EQ(cache.get("none", 0), std::nullopt);
  EXPECT_TRUE(log.events().empty());
  EXPECT_EQ(cache.get("three", 2), std::nullopt);
  EXPECT_EQ(cache.get("none", 1), std::nullopt);
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{
                "fire-section cache miss: node count changed hull=three expected_nodes=2 cached_nodes=3",
                "fire-section cache miss: node count changed hull=none expected_nodes=1 cached_nodes=0"}));

  const auto short_list = cache.insert("three", 3, std::vector<float>{5, 6});
  ASSERT_FALSE(short_list);
  EXPECT_EQ(short_list.error().to_string(), "hull has 3 fire sections, geometry has 2");
  // A position that JSON cannot hold would make the saved file unreadable.
  EXPECT_FALSE(cache.insert("three", 3, std::vector<float>{5, NAN, 7}));
  EXPECT_FALSE(cache.insert("three", 3, std::vector<float>{5, INFINITY, 7}));
  // Three inserts were refused, for a short list, a NaN and an infinity. A refused insert must
  // leave the old entry whole.
  EXPECT_EQ(cache.get("three", 3), (std::vector<float>{1, 2, 3}));
  // A valid insert replaces the entry, even with a different count.
  ASSERT_TRUE(cache.insert("three", 2, std::vector<float>{8, 9}));
  EXPECT_EQ(cache.get("three", 2), (std::vector<float>{8, 9}));
}

TEST(FireSectionCache, SaveReportsTheStepThatFailed) {
  krev_core::TempDir dir;
  FireSectionCache cache;
  cache.build = 5;
  // A plain file cannot have a folder below it, so creating the target folder has to fail.
  write(dir.path() / "file", "x");
  const auto under_file = cache.save(dir.path() / "file" / "below");
  ASSERT_FALSE(under_file);
  // rfind with position 0 finds the text only at the very start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(under_file.error().to_string().rfind("could not create folder ", 0), 0u);

  // A folder in the target's place cannot be renamed over: the save fails and leaves no temporary file.
  fs::create_directories(dir.path() / "kept" / "fire_sections.json" / "inside");
  const auto taken = cache.save(dir.path() / "kept");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().to_string().rfind("could not rename ", 0), 0u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path() / "kept")) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"fire_sections.json"});
}

TEST(FireSectionCache, ConcurrentSavesOfOneBuildLeaveOneWholeFile) {
  krev_core::TempDir dir;
  const auto folder = dir.path() / "1234";
  constexpr int kWriters = 6;
  // Large enough that each file takes many writes, and different per writer, so a file that one writer
  // renamed while another was still writing it would load as neither.
  std::vector<FireSectionCache> caches(kWriters);
  for (int w = 0; w < kWriters; ++w) {
    caches[w].build = 1234;
    for (int h = 0; h < 1500; ++h) {
      const std::vector<float> positions = {static_cast<float>(w), static_cast<float>(h), -1.5F, 0.25F};
      ASSERT_TRUE(caches[w].insert(fmt::format("content/gameplay/w{}/h{}/h{}.model", w, h, h), 4, positions));
    }
  }
  // True if the loaded sections equal those of one of the writers. Each cache holds 1500 hulls, so
  // the empty cache of a failed load matches none and counts as not whole.
  const auto whole = [&](const FireSectionCache& loaded) {
    return std::ranges::any_of(caches, [&](const FireSectionCache& c) { return c.sections == loaded.sections; });
  };

  // Only the first round begins without a file. In the later ones the reader meets a file that is
  // being replaced.
  for (int round = 0; round < 4; ++round) {
    // One more than the writers, for the reader, so that all seven threads start together.
    std::latch start(kWriters + 1);
    std::atomic<int> running = kWriters;
    std::atomic<int> failed_saves = 0;
    std::atomic<int> partial_loads = 0;
    {
      // The jthreads join when this block ends, so the counters and the folder are checked below
      // with no thread still running.
      std::vector<std::jthread> threads;
      for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
          start.arrive_and_wait();
          if (!caches[w].save(folder)) ++failed_saves;
          // Counted down after a failed save too, otherwise the reader's loop would never end.
          --running;
        });
      }
      // A reader meanwhile sees no file yet, or one writer's whole file.
      threads.emplace_back([&] {
        start.arrive_and_wait();
        while (running.load() > 0) {
          // Has to be asked before the load. The other way round, a file that appeared between the
          // two steps would make a rightly empty load look like a partial one.
          const bool present = fs::exists(folder / "fire_sections.json");
          const auto loaded = FireSectionCache::load(folder, 1234);
          if (present && !whole(loaded)) ++partial_loads;
        }
      });
    }
    EXPECT_EQ(failed_saves.load(), 0) << "round " << round;
    EXPECT_EQ(partial_loads.load(), 0) << "round " << round;
    EXPECT_TRUE(whole(FireSectionCache::load(folder, 1234))) << "round " << round;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Just the target may be left: no writer's temporary file remains beside it.
    EXPECT_EQ(names, std::vector<std::string>{"fire_sections.json"}) << "round " << round;
  }
}

}  // namespace
