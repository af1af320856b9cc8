// The game data session against the sample installation and a counting stand-in loader.

#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace quillhaven::game_data {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kSampleBuild = 8123456;

SharedBuildData handle(std::uint32_t build, std::string constants = "null") {
  BuildData data(build, dovuzeruro::data::VirtualPath(nullptr));
  data.versioned_constants = std::make_shared<const std::string>(std::move(constants));
  return std::make_shared<SharedBuild>(std::move(data));
}

std::vector<std::uint32_t> numbers(const GameDataRegistry& registry) {
  std::vector<std::uint32_t> out;
  for (const auto& h : registry.loaded_builds()) out.push_back(h->data.build);
  return out;
}

TEST(GameDataRegistry, KeepsCurrentAndTwoRecentBuildsInUseOrder) {
  GameDataRegistry registry("/g", "en", "");
  EXPECT_TRUE(registry.loaded_builds().empty());
  registry.set_current(1, handle(1));
  registry.insert_build(10, handle(10));
  registry.insert_build(20, handle(20));
  EXPECT_EQ(numbers(registry), (std::vector<std::uint32_t>{1, 10, 20}));

  ASSERT_TRUE(registry.cached_build(10));  // a hit becomes the most recent
  EXPECT_EQ(numbers(registry), (std::vector<std::uint32_t>{1, 20, 10}));
  ASSERT_TRUE(registry.cached_build(1));  // the current one leaves the order alone
  EXPECT_EQ(numbers(registry), (std::vector<std::uint32_t>{1, 20, 10}));

  const auto evicted = registry.cached_build(20).value();
  registry.cached_build(10);
  registry.insert_build(30, handle(30));  // 20 is least recent and leaves
  EXPECT_EQ(numbers(registry), (std::vector<std::uint32_t>{1, 10, 30}));
  EXPECT_EQ(evicted->data.build, 20U);  // a handed-out handle stays valid
  EXPECT_FALSE(registry.cached_build(20));

  registry.set_current(30, handle(30));  // taken out of the recent list; the old current is gone
  EXPECT_EQ(numbers(registry), (std::vector<std::uint32_t>{30, 10}));

  const GameDataRegistry copy = registry;  // copies share the loaded builds
  copy.insert_build(40, handle(40));
  EXPECT_EQ(numbers(registry), (std::vector<std::uint32_t>{30, 10, 40}));
}

TEST(GameDataRegistry, LoadsABuildOnceAndRemembersOneThatIsMissing) {
  krev_core::TempDir dir;
  fs::create_directories(dir.path() / "bin" / "100");
  fs::create_directories(dir.path() / "bin" / "200");
  GameDataRegistry registry(dir.path(), "en", "");
  std::atomic<int> loads{0};
  std::vector<std::string> fallbacks;
  std::mutex fallbacks_mutex;
  registry.load_live = [&](const fs::path&, std::uint32_t build, std::string_view,
                           std::shared_ptr<const std::string> fallback,
                           std::optional<krev_core::GameVersion>) -> std::expected<BuildData, krev_core::ErrorReport> {
    ++loads;
    {
      std::lock_guard lock(fallbacks_mutex);
      fallbacks.push_back(*fallback);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (build == 200) return std::unexpected(krev_core::ErrorReport("broken archives"));
    BuildData data(build, dovuzeruro::data::VirtualPath(nullptr));
    data.versioned_constants = std::make_shared<const std::string>("{\"of\":" + std::to_string(build) + "}");
    return data;
  };
  qh_test::LogCapture log({"quillhaven::data::krev_data"});

  EXPECT_FALSE(registry.resolve({15, 2, 0, 0}));  // no build number: nothing is looked up
  EXPECT_EQ(loads, 0);

  std::vector<std::jthread> threads;
  std::vector<SharedBuildData> results(4);
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = registry.resolve({15, 2, 0, 100}).value_or(nullptr); });
  }
  threads.clear();
  EXPECT_EQ(loads, 1);
  for (const auto& result : results) EXPECT_EQ(result, results[0]);
  ASSERT_TRUE(results[0]);

  EXPECT_FALSE(registry.resolve_build(300));  // not installed, not loaded
  EXPECT_FALSE(registry.resolve_build(300));
  EXPECT_FALSE(registry.resolve_build(200));  // installed, but the load fails
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(fallbacks.back(), "{\"of\":100}");  // the nearest older build's constants stand in
  EXPECT_EQ(fallbacks.front(), "null");

  const auto messages = log.messages();
  EXPECT_EQ(std::ranges::count(messages, "Build 300 was already looked for and is not available"), 1);
  EXPECT_EQ(std::ranges::count(messages, "Could not load data for build 200 from live install: broken archives"), 1);
}

// A build that is not installed comes from its dump in the game-data cache: the folder the loader was
// asked for, per case.
TEST(GameDataRegistry, LoadsABuildThatIsNotInstalledFromItsDumpInTheCache) {
  const auto entry = [](const char* version, int build, const char* dir) {
    return std::string("[[builds]]\nversion = \"") + version + "\"\nbuild = " + std::to_string(build) + "\ndir = \"" +
           dir + "\"\ndumped_at = \"x\"\n";
  };
  struct Case {
    const char* name;
    std::string index;                                  // builds.toml; none when empty
    std::vector<std::pair<std::string, bool>> folders;  // name, holds metadata.toml
    krev_core::GameVersion wanted;
    std::optional<std::string> loaded_from;
  };
  const Case cases[] = {
      {"indexed exactly", entry("14.1.0", 9999, "dump_a"), {{"dump_a", true}}, {14, 1, 0, 9999}, "dump_a"},
      {"nearest build of the version",
       entry("14.1.0", 9998, "14.1.0_9998"),
       {{"14.1.0_9998", true}},
       {14, 1, 0, 9999},
       "14.1.0_9998"},
      {"no build of another version",
       entry("14.1.0", 9998, "14.1.0_9998"),
       {{"14.1.0_9998", true}},
       {14, 2, 0, 9999},
       std::nullopt},
      {"legacy folder without an index", "", {{"14.1.0_9999", true}}, {14, 1, 0, 9999}, "14.1.0_9999"},
      {"legacy folder without metadata", "", {{"14.1.0_9999", false}}, {14, 1, 0, 9999}, std::nullopt},
      {"an index of other builds only",
       entry("14.2.0", 5, "14.2.0_5"),
       {{"14.1.0_9999", true}},
       {14, 1, 0, 9999},
       std::nullopt},
      {"an index entry outside the cache", entry("14.1.0", 9999, ".."), {}, {14, 1, 0, 9999}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    krev_core::TempDir game;
    krev_core::TempDir cache;
    if (!c.index.empty()) std::ofstream(cache.path() / "builds.toml") << c.index;
    for (const auto& [name, metadata] : c.folders) {
      fs::create_directories(cache.path() / name);
      if (metadata) std::ofstream(cache.path() / name / "metadata.toml") << "";
    }
    GameDataRegistry registry(game.path(), "en", cache.path().string());
    std::vector<fs::path> asked;
    registry.load_dump =
        [&](const fs::path& folder, std::uint32_t build, std::string_view, std::shared_ptr<const std::string>,
            std::optional<krev_core::GameVersion>) -> std::expected<BuildData, krev_core::ErrorReport> {
      asked.push_back(folder);
      return BuildData(build, dovuzeruro::data::VirtualPath(nullptr));
    };
    const auto found = registry.resolve(c.wanted);
    if (!c.loaded_from) {
      EXPECT_FALSE(found);
      EXPECT_TRUE(asked.empty());
      EXPECT_TRUE(registry.is_unavailable(c.wanted.build));
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ((*found)->data.build, c.wanted.build) << "stored under the requested build";
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0], cache.path() / *c.loaded_from);
    EXPECT_EQ(registry.cached_build(c.wanted.build), found);
  }
}

TEST(GameDataLoad, LoadsTheSampleInstallation) {
  const auto outcome = load_krev_files({qh_test_paths::sample_dir(), "en", false, "", nullptr});
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  const auto& loaded = std::get<task::BackgroundTaskResult::DataLoaded>(outcome->value);
  EXPECT_EQ(loaded.new_dir, qh_test_paths::sample_dir());
  EXPECT_EQ(loaded.available_builds, std::vector<std::uint32_t>{kSampleBuild});
  const auto current = loaded.krev_data->cached_build(kSampleBuild).value();
  std::shared_lock lock(current->lock);
  ASSERT_TRUE(current->data.game_metadata);
  EXPECT_FALSE(current->data.game_metadata->params().empty());
  EXPECT_FALSE(current->data.game_metadata->entity_specs().empty());
  ASSERT_TRUE(current->data.constants);
  EXPECT_TRUE(current->data.constants_mismatch);  // the built-in document is made for another build
  EXPECT_EQ(current->data.vfs.join("content/GameParams.data")->exists(), true);
}

TEST(GameDataLoad, ABuildOfAKnownVersionGetsThatVersionsConsumableNumbering) {
  // The merged document numbers rls 70; the version's own table replaces the whole map.
  const auto document = std::make_shared<const std::string>(R"({"CONSUMABLE_IDS":{"rls":70}})");
  const auto versioned = from_live_install(qh_test_paths::sample_dir(), kSampleBuild, "en", document,
                                           krev_core::GameVersion{12, 9, 3, kSampleBuild});
  ASSERT_TRUE(versioned) << versioned.error().to_string();
  const auto& ids = versioned->constants->consumable_ids;
  EXPECT_EQ(ids.at(4), "torpedoBoosters");
  EXPECT_EQ(ids.at(7), "smokeGenerator");
  EXPECT_FALSE(ids.contains(70));
  EXPECT_EQ(ids.size(), 45U);

  // Without a version the build keeps what its constants file and the document say.
  const auto unversioned = from_live_install(qh_test_paths::sample_dir(), kSampleBuild, "en", document, std::nullopt);
  ASSERT_TRUE(unversioned) << unversioned.error().to_string();
  EXPECT_EQ(unversioned->constants->consumable_ids.at(4), "artilleryBoosters");
  EXPECT_EQ(unversioned->constants->consumable_ids.at(70), "rls");
}

TEST(GameDataLoad, TheBuiltInConstantsDescribeOneBuild) {
  const auto json = nlohmann::ordered_json::parse(default_battle_constants());
  std::vector<std::string> members;
  for (const auto& [name, value] : json.items()) members.push_back(name);
  const std::vector<std::string> expected{"INIT_ECONOMICS_INDICES",
                                          "CLIENT_BUILDING_INTERACTION_DETAILS",
                                          "CLIENT_PUBLIC_RESULTS_INDICES",
                                          "COMMON_ECONOMICS",
                                          "FINISH_REASONS",
                                          "SHARED_DATA_CONSTANTS",
                                          "PLAYER_PRIVATE_RESULTS",
                                          "DEATH_REASONS",
                                          "BOT_NUM_MEMBER_MAP",
                                          "CLIENT_VEH_INTERACTION_DETAILS",
                                          "UNIT_TYPES",
                                          "CONSUMABLE_IDS",
                                          "COMMON_RESULTS",
                                          "PLAYER_NUM_MEMBER_MAP",
                                          "BATTLE_STAGES",
                                          "INIT_ECONOMICS",
                                          "BATTLE_TYPES",
                                          "COMMON_ECONOMICS_INDICES",
                                          "SHIP_TYPES",
                                          "SUBTOTAL_ECONOMICS_INDICES",
                                          "PLAYER_FULL_RESULTS",
                                          "VERSION",
                                          "OBSERVER_NUM_MEMBER_MAP",
                                          "RIBBONS",
                                          "SKILLS_BY_SHIP_TYPE",
                                          "DAMAGE_STATS",
                                          "CLIENT_PUBLIC_RESULTS",
                                          "GAME_MODES",
                                          "PLAYER_PRIVATE_RESULTS_INDICES",
                                          "SUBTOTAL_ECONOMICS"};
  EXPECT_EQ(members, expected);
  EXPECT_EQ(json["VERSION"]["VERSION"], "15.2");
  EXPECT_EQ(constants_document_build(default_battle_constants()), 12116141U);
  EXPECT_EQ(json["CLIENT_PUBLIC_RESULTS"].size(), 503U);
  EXPECT_EQ(json["DAMAGE_STATS"], nlohmann::ordered_json::object());
  // Each index table names every field of its list at that field's position, and nothing else.
  for (const std::string stem : {"CLIENT_PUBLIC_RESULTS", "PLAYER_PRIVATE_RESULTS", "COMMON_ECONOMICS",
                                 "INIT_ECONOMICS", "SUBTOTAL_ECONOMICS"}) {
    const auto& list = json[stem];
    const auto& indices = json[stem + "_INDICES"];
    ASSERT_TRUE(list.is_array() && indices.is_object()) << stem;
    EXPECT_EQ(indices.size(), list.size()) << stem;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto at = indices.find(list[i].get<std::string>());
      ASSERT_NE(at, indices.end()) << stem << " " << list[i];
      EXPECT_EQ(*at, i) << stem << " " << list[i];
    }
  }
}

TEST(GameDataLoad, RejectsFoldersThatAreNoInstallation) {
  krev_core::TempDir dir;
  fs::create_directories(dir.path() / "nobin");
  fs::create_directories(dir.path() / "nobuilds" / "bin" / "notanumber");
  // The invalid-folder error comes first as the cause, under the context of what is wrong.
  const std::string cause =
      "Invalid Brinmoor directory specified. Make sure it's set to the game's root directory (containing "
      "Brinmoor.exe).";
  const std::pair<fs::path, std::string> cases[] = {
      {dir.path() / "missing", "Brinmoor directory does not exist: " + cause},
      {dir.path() / "nobin",
       "Invalid Brinmoor directory. Make sure it's set to the game's root directory (containing Brinmoor.exe).: " +
           cause},
      {dir.path() / "nobuilds", "no game builds found in bin/ directory: " + cause},
  };
  for (const auto& [folder, text] : cases) {
    const auto outcome = load_krev_files({folder, "en", false, "", nullptr});
    ASSERT_FALSE(outcome) << folder;
    EXPECT_EQ(outcome.error().to_string(), text);
  }
}

}  // namespace
}  // namespace quillhaven::game_data
