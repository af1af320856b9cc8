#include "quillhaven/ui/inspector/hover_preview/replay_preview.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "fuzz/sample_build.hpp"
#include "krev_minimap_renderer/assets/map.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quillhaven::ui::inspector::hover_preview {
namespace {

using O = PreviewOutcome;

// A bake the test controls: each call waits until the test releases its path, then gives the
// outcome set for it.
class ScriptedBaker {
 public:
  PreviewBaker baker() {
    return [this](const std::filesystem::path& path, const auto&, const auto&, const std::atomic<bool>& cancel) {
      std::unique_lock lock(mutex_);
      started_.push_back(path.string());
      cancels_[path.string()] = &cancel;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_.contains(path.string()); });
      if (path.string() == "throws") throw std::runtime_error("bake broke");
      auto found = outcomes_.find(path.string());
      return found != outcomes_.end() ? found->second : O{O::Unreadable{}};
    };
  }
  // Lets every bake started so far finish.
  void release_all() {
    std::lock_guard lock(mutex_);
    for (const auto& path : started_) released_.insert(path);
    changed_.notify_all();
  }
  void set(const std::string& path, O outcome) {
    std::lock_guard lock(mutex_);
    outcomes_[path] = std::move(outcome);
  }
  void release(const std::string& path) {
    std::lock_guard lock(mutex_);
    released_.insert(path);
    changed_.notify_all();
  }
  void wait_started(std::size_t count) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(20), [&] { return started_.size() >= count; }));
  }
  bool cancelled(const std::string& path) {
    std::lock_guard lock(mutex_);
    return cancels_.at(path)->load();
  }
  std::vector<std::string> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  std::set<std::string> released_;
  std::map<std::string, O> outcomes_;
  std::map<std::string, const std::atomic<bool>*> cancels_;
};

class PreviewRequests : public ::testing::Test {
 protected:
  // The bakes' threads are joined before the baker they call goes.
  ~PreviewRequests() override { bake.release_all(); }

  PreviewLookup ask(const std::string& path, double now, std::uint64_t generation = 0) {
    return request_replay_preview(cache, bakes, {path, generation}, now, nullptr, nullptr, bake.baker());
  }
  // Waits until every bake thread has ended: none is then in flight.
  void settle() {
    bakes.wait_all();
    ASSERT_FALSE(cache->copy().in_flight);
  }
  // Hovers `path` long enough, lets its bake finish and returns the cached outcome.
  PreviewLookup bake_fully(const std::string& path, double& now) {
    (void)ask(path, now);
    now += 0.5;
    EXPECT_TRUE(std::holds_alternative<PreviewLookup::Loading>(ask(path, now).value));
    bake.release(path);
    settle();
    return ask(path, now);
  }

  SharedPreviewCache cache = util::threads::make_shared_locked<PreviewCache>();
  ScriptedBaker bake;
  PreviewBakes bakes;
};

template <class T>
bool holds(const PreviewLookup& lookup) {
  if constexpr (std::is_same_v<T, PreviewLookup::Loading> || std::is_same_v<T, PreviewLookup::Waiting>) {
    return std::holds_alternative<T>(lookup.value);
  } else {
    const auto* outcome = std::get_if<PreviewOutcome>(&lookup.value);
    return outcome != nullptr && std::holds_alternative<T>(outcome->value);
  }
}

TEST_F(PreviewRequests, ShortHoverWaitsAndStartsNothing) {
  EXPECT_TRUE(holds<PreviewLookup::Waiting>(ask("a", 10.0)));
  EXPECT_TRUE(holds<PreviewLookup::Waiting>(ask("a", 10.29)));
  // Another generation of the same file is another key: its wait starts over.
  EXPECT_TRUE(holds<PreviewLookup::Waiting>(ask("a", 10.31, 1)));
  EXPECT_TRUE(holds<PreviewLookup::Waiting>(ask("a", 10.5, 0)));
  EXPECT_TRUE(bake.started().empty());
}

TEST_F(PreviewRequests, OutcomesAreCachedAndFailuresAreNotBakedAgain) {
  double now = 1.0;
  bake.set("a", O{O::NoMap{"spaces/00_x"}});
  const auto first = bake_fully("a", now);
  ASSERT_TRUE(holds<O::NoMap>(first));
  EXPECT_EQ(std::get<O::NoMap>(std::get<PreviewOutcome>(first.value).value).map_name, "spaces/00_x");
  // Unreadable (the default) is cached as well, and hovering it again answers at once.
  ASSERT_TRUE(holds<O::Unreadable>(bake_fully("b", now)));
  EXPECT_TRUE(holds<O::Unreadable>(ask("b", now + 5)));
  EXPECT_TRUE(holds<O::NoMap>(ask("a", now + 6)));
  EXPECT_EQ(bake.started(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(PreviewRequests, NewBakeCancelsTheOldOneAndItsResultIsDropped) {
  double now = 0;
  (void)ask("a", now);
  now = 0.3;
  ASSERT_TRUE(holds<PreviewLookup::Loading>(ask("a", now)));
  bake.wait_started(1);
  ASSERT_TRUE(holds<PreviewLookup::Loading>(ask("a", now)));  // still the running job
  (void)ask("b", now);
  now = 1.0;
  ASSERT_TRUE(holds<PreviewLookup::Loading>(ask("b", now)));
  bake.wait_started(2);
  EXPECT_TRUE(bake.cancelled("a"));
  EXPECT_FALSE(bake.cancelled("b"));
  bake.set("a", O{O::NoMap{"late"}});
  bake.release("a");
  bake.release("b");
  settle();
  const auto entries = cache->copy().entries;
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].key.path, "b");
  // Asking for A again waits for the debounce, then bakes anew.
  EXPECT_TRUE(holds<PreviewLookup::Waiting>(ask("a", now)));
}

TEST_F(PreviewRequests, KeepsTheEightMostRecentlyUsed) {
  double now = 0;
  for (int i = 0; i < 9; ++i) {
    (void)bake_fully("r" + std::to_string(i), now);
    now += 1;
  }
  EXPECT_EQ(cache->copy().entries.size(), kPreviewCacheEntries);
  EXPECT_TRUE(holds<PreviewLookup::Waiting>(ask("r0", now)));
  EXPECT_TRUE(holds<O::Unreadable>(ask("r1", now)));
  EXPECT_EQ(cache->copy().entries.front().key.path, "r1");
}

TEST_F(PreviewRequests, ABakeThatThrowsLeavesNoEntryAndNothingInFlight) {
  double now = 0;
  (void)ask("throws", now);
  now = 1;
  ASSERT_TRUE(holds<PreviewLookup::Loading>(ask("throws", now)));
  bake.release("throws");
  settle();
  EXPECT_TRUE(cache->copy().entries.empty());
  EXPECT_EQ(bakes.size(), 0U);
}

// Ended bakes are joined as the popup asks again; the owner going cancels a running bake and waits for it.
TEST(PreviewBakeThreads, EndedBakesAreJoinedAndTheLastOneIsCancelledAndAwaited) {
  const auto cache = util::threads::make_shared_locked<PreviewCache>();
  std::atomic<int> returned{0};
  // Like the real bake, this one runs until its cancel flag is set.
  const PreviewBaker until_cancelled = [&](const std::filesystem::path& path, const auto&, const auto&,
                                           const std::atomic<bool>& cancel) {
    if (path == "endless") {
      while (!cancel.load()) std::this_thread::yield();
    }
    ++returned;
    return O{O::Cancelled{}};
  };
  {
    PreviewBakes bakes;
    (void)request_replay_preview(cache, bakes, {"quick", 0}, 0, nullptr, nullptr, until_cancelled);
    ASSERT_TRUE(holds<PreviewLookup::Loading>(
        request_replay_preview(cache, bakes, {"quick", 0}, 1, nullptr, nullptr, until_cancelled)));
    bakes.wait_all();
    EXPECT_EQ(returned, 1);
    EXPECT_EQ(bakes.size(), 0U);

    (void)request_replay_preview(cache, bakes, {"endless", 0}, 2, nullptr, nullptr, until_cancelled);
    ASSERT_TRUE(holds<PreviewLookup::Loading>(
        request_replay_preview(cache, bakes, {"endless", 0}, 3, nullptr, nullptr, until_cancelled)));
    EXPECT_EQ(bakes.size(), 1U);
  }
  EXPECT_EQ(returned, 2) << "the running bake outlived its owner";
  EXPECT_FALSE(cache->copy().in_flight);
}

// The sample installation as the preview reaches it.
class SampleGameData final : public PreviewGameData {
 public:
  std::shared_ptr<const PreviewBuild> resolve(const krev_core::GameVersion&) const override {
    const auto* build = bw_sample::sample_build();
    if (build == nullptr) return nullptr;
    return std::make_shared<const PreviewBuild>(
        PreviewBuild{build->provider, std::make_shared<const dovuzeruro::rpc::GameConstants>(build->constants)});
  }
};
class NoGameData final : public PreviewGameData {
 public:
  std::shared_ptr<const PreviewBuild> resolve(const krev_core::GameVersion&) const override { return nullptr; }
};
class SampleMaps final : public MinimapAssetCache {
 public:
  std::shared_ptr<const MinimapMapAssets> map_assets(std::string_view map_name) const override {
    const auto& root = qh_test_paths::sample_dir();
    auto builds = dovuzeruro::data::find_game_builds(root);
    if (!builds || builds->empty()) return nullptr;
    auto vfs = dovuzeruro::data::build_game_vfs(root, builds->front(), false);
    if (!vfs) return nullptr;
    auto space = krev_minimap_renderer::assets::load_map_metadata(map_name, *vfs);
    auto image = krev_minimap_renderer::assets::load_minimap_image(map_name, *vfs);
    if (!space || !image) return nullptr;
    return std::make_shared<const MinimapMapAssets>(MinimapMapAssets{
        std::make_shared<const krev_minimap_renderer::RgbImage>(std::move(*image)), static_cast<std::uint32_t>(*space)});
  }
};
class NoMaps final : public MinimapAssetCache {
 public:
  std::shared_ptr<const MinimapMapAssets> map_assets(std::string_view) const override { return nullptr; }
};

TEST(RenderReplayPreview, BakesASampleReplayAndNamesWhatIsMissing) {
  const auto replays = qh_test_paths::sample_replays();
  if (replays.empty() || bw_sample::sample_build() == nullptr) GTEST_SKIP() << "sample data missing";
  const auto data = std::make_shared<SampleGameData>();
  const auto maps = std::make_shared<SampleMaps>();
  std::atomic<bool> go{false};

  const auto ready = render_replay_preview(replays.front(), data, maps, go);
  const auto* baked = std::get_if<O::Ready>(&ready.value);
  ASSERT_NE(baked, nullptr);
  EXPECT_FALSE(baked->preview->frames.empty());
  EXPECT_NE(baked->preview->map->image, nullptr);

  EXPECT_TRUE(std::holds_alternative<O::Unreadable>(
      render_replay_preview(qh_test_paths::sample_dir() / "missing.krevreplay", data, maps, go).value));
  const auto no_data = render_replay_preview(replays.front(), std::make_shared<NoGameData>(), maps, go);
  ASSERT_TRUE(std::holds_alternative<O::NoGameData>(no_data.value));
  EXPECT_NE(std::get<O::NoGameData>(no_data.value).version.build, 0U);
  const auto no_map = render_replay_preview(replays.front(), data, std::make_shared<NoMaps>(), go);
  ASSERT_TRUE(std::holds_alternative<O::NoMap>(no_map.value));
  EXPECT_FALSE(std::get<O::NoMap>(no_map.value).map_name.empty());

  std::atomic<bool> stop{true};
  EXPECT_TRUE(std::holds_alternative<O::Cancelled>(render_replay_preview(replays.front(), data, maps, stop).value));
}

TEST(RenderReplayPreview, UsesTheFixedDrawingOptions) {
  const auto o = preview_render_options();
  EXPECT_EQ(o.range_filter, nullptr);
  const bool flags[] = {o.show_hp_bars,        o.show_tracers,          o.show_torpedoes,      o.show_planes,
                        o.show_smoke,          o.show_score,            o.show_timer,          o.show_kill_feed,
                        o.show_player_names,   o.show_ship_names,       o.show_capture_points, o.show_buildings,
                        o.show_weather_zones,  o.show_camera_direction, o.show_consumables,    o.show_armament,
                        o.show_trails,         o.show_dead_trails,      o.show_speed_trails,   o.show_ship_config,
                        o.show_dead_ship_names, o.show_battle_result,   o.show_buffs,          o.show_chat,
                        o.show_advantage,      o.show_score_timer,      o.show_stats_panel,    o.show_team_rosters};
  const bool expected[] = {true, true,  true,  true,  true,  true, true, true, true, true, true,  true,  true,  true,
                           true, true,  false, true,  false, false, false, true, true, true, true, true, false, false};
  for (std::size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(flags[i], expected[i]) << "flag " << i + 1;
}

}  // namespace
}  // namespace quillhaven::ui::inspector::hover_preview
