/*
 * Playback is run here as one blocking call on a sample installation, and what it leaves in the
 * shared state is then checked. The fixture fills the inputs, keeps its own handles to the shared
 * state, the open flag and the command sender, and gives up the inputs when the run starts. Time
 * moves only when the playback loop sleeps, and each sleep calls a script that can look at the
 * state, send commands or close the window, so a test speaks to the loop between turns. The same
 * state then shows how a session viewer without playback of its own gets icons, fonts and map from
 * the cache. Without the sample installation these tests are skipped.
 */
#include "quillhaven/replay/playback/playback_thread.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"
#include "quillhaven/replay/playback/cached_assets.hpp"
#include "quillhaven/replay/window/opener.hpp"
#include "qh_collab_ui/rendering/rendering.hpp"

namespace quillhaven::replay::playback {
namespace {

namespace rw = window;
constexpr std::uint32_t kSampleBuild = 8123456;

// Time stands still except while the loop sleeps, so no test waits in real time and a run takes
// the same steps on a fast and a slow machine.
class TurnClock final : public LoopClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleep(std::chrono::milliseconds duration) override {
    // The time moves first, then the script sees the number of the sleep under way, and only then
    // is the count raised. The first sleep is therefore turn 0, and after n sleeps turn is n.
    now_ += duration;
    if (script) script(turn);
    ++turn;
  }
  // May stay empty: calling an empty std::function would throw, hence the check in sleep.
  std::function<void(int)> script;
  // Counts finished sleeps over the fixture's whole life and is not reset between runs, so 0 means
  // that no loop ever slept.
  int turn = 0;

 private:
  std::chrono::steady_clock::time_point now_{};
};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The build is loaded on the first call and kept for the whole test program, a failed load
// included, which stays null. Tests share this one object and its lock, so a lock taken on it must
// be given back.
const data::game_data::SharedBuildData& sample_build() {
  static const data::game_data::SharedBuildData build = [] {
    auto data = data::game_data::from_live_install(qh_test_paths::sample_dir(), kSampleBuild, "en",
                                                   std::make_shared<const std::string>("null"), std::nullopt);
    return data ? std::make_shared<data::game_data::SharedBuild>(std::move(*data)) : nullptr;
  }();
  return build;
}

krev_replays::ReplayFile sample_replay(std::string_view stem) {
  auto replay = krev_replays::ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" /
                                                    (std::string(stem) + ".krevreplay"));
  EXPECT_TRUE(replay);
  return std::move(*replay);
}

// Changes only this one key and writes the JSON out again, so the rest of the metadata stays
// valid. The given text must itself be JSON, because parse throws otherwise.
std::string with_version(const std::string& meta, const std::string& version) {
  auto json = nlohmann::json::parse(meta);
  json["clientVersionFromExe"] = version;
  return json.dump();
}

class PlaybackThread : public testing::Test {
 public:
  // Can be called again within a test: run moves the inputs away, so every further run needs them
  // filled anew. It does not touch merge_replays.
  void SetUp() override {
    if (!sample_build()) GTEST_SKIP() << "no sample installation";
    const auto rook = sample_replay("20260403_210509_first_battle_Rook");
    // A new channel for each set of inputs: the receiving end goes into the playback, the sending
    // end stays here for the scripts.
    auto [tx, rx] = rw::command_channel();
    commands = std::move(tx);
    inputs.command_rx = std::move(rx);
    inputs.meta_json = bytes(rook.raw_meta);
    inputs.packet_data.assign(rook.packet_data.begin(), rook.packet_data.end());
    inputs.map_name = bytes(rook.meta.mapName);
    inputs.duration_hint = static_cast<float>(rook.meta.duration);
    inputs.game_data = sample_build();
    // The state and the flag are handed over as copies of the handles, so the fixture still
    // reaches both after the inputs are moved away.
    inputs.shared = shared;
    inputs.open = open;
  }
  // Must come before run. A given version replaces the one in the metadata only; the packets stay
  // as recorded.
  void add_merge(std::string_view stem, std::optional<std::string> version = std::nullopt) {
    const auto replay = sample_replay(stem);
    inputs.merge_replays.emplace_back(bytes(version ? with_version(replay.raw_meta, *version) : replay.raw_meta),
                                      std::vector<std::uint8_t>(replay.packet_data.begin(), replay.packet_data.end()));
  }
  // Blocks until playback ends. The script runs before the flag is cleared, so it still gets the
  // last turn: run(3) calls it for turns 0, 1 and 2, and turn 2 closes the window.
  void run(int turns, std::function<void(int)> script = {}) {
    clock.script = [&, turns, script = std::move(script)](int turn) {
      if (script) script(turn);
      if (turn + 1 >= turns) open->store(false);
    };
    run_replay_playback(std::move(inputs), clock);
  }
  rw::RendererSharedState state() const { return shared->copy(); }

  rw::SharedState shared = util::threads::make_shared_locked<rw::RendererSharedState>();
  rw::Flag open = rw::make_flag(true);
  // This sender and the receiver in the inputs below come from different channels and only fill
  // the members; SetUp replaces both with a matching pair.
  rw::CommandSender commands = rw::command_channel().first;
  rw::PlaybackInputs inputs{rw::command_channel().second, {}, {}, {}, {}, {}, {}, {}, {}, 0};
  TurnClock clock;
};

TEST_F(PlaybackThread, LoadsASampleBattleShowsItAndSeeks) {
  add_merge("20260403_210509_first_battle_Wren");
  std::optional<rw::RendererFrame> after_load;
  run(3, [&](int turn) {
    if (turn == 0) {
      // The loop sleeps only once loading has succeeded, so turn 0 already finds the first frame.
      // The command sent here is read in a later turn, which is why the run is longer than one
      // turn.
      after_load = state().frame;
      rw::send_command(commands, rw::PlaybackCommand::seek(after_load->game_duration / 2));
    }
  });
  const auto s = state();
  ASSERT_TRUE(s.load_status.ready()) << (s.load_status.failed() ? *s.load_status.failed() : "loading");
  ASSERT_TRUE(after_load);
  EXPECT_EQ(after_load->frame_index, 0U);
  EXPECT_GT(after_load->total_frames, 10U);  // the real count, no more the estimate
  ASSERT_TRUE(s.frame);
  // A seek may land between two stored frames, so the clock may be up to one frame interval past
  // the target but not before it; 0.01 leaves room for rounding.
  EXPECT_GE(s.frame->clock, after_load->game_duration / 2);
  EXPECT_LT(s.frame->clock, after_load->game_duration / 2 + kPrePassFrameInterval + 0.01F);
  EXPECT_FALSE(s.frame->commands.empty());
  EXPECT_EQ(s.frame->total_frames, after_load->total_frames);
  EXPECT_EQ(s.game_version, sample_replay("20260403_210509_first_battle_Rook").meta.clientVersionFromExe);
  ASSERT_TRUE(s.end_clock);
  EXPECT_EQ(*s.end_clock, after_load->game_duration);
  ASSERT_TRUE(s.assets);
  EXPECT_TRUE(s.assets->map_image);
  EXPECT_TRUE(s.map_extent);
  EXPECT_EQ(s.self_player_ids.size(), 2U);  // both recording players
  EXPECT_FALSE(s.player_builds.empty());
  ASSERT_TRUE(s.timeline_events);
  EXPECT_FALSE(s.timeline_events->empty());
  ASSERT_TRUE(s.armor_bridge_index);
  EXPECT_FALSE(s.armor_bridge_index->empty());
}

// Joins the rows of the roster commands in drawing order; a frame drawn without rosters gives an
// empty list.
std::vector<krev_minimap_renderer::RosterRow> roster_rows(const rw::RendererFrame& frame) {
  std::vector<krev_minimap_renderer::RosterRow> rows;
  for (const auto& command : frame.commands) {
    if (const auto* roster = command.get_if<krev_minimap_renderer::DrawCommand::TeamRoster>()) {
      rows.insert(rows.end(), roster->rows.begin(), roster->rows.end());
    }
  }
  return rows;
}

// The rosters read two tables of the whole battle that loading gathers: the hits each ship dealt and each
// ship's maximum health, and the timeline knows the recording player's team for the event panel's colours.
TEST_F(PlaybackThread, TheRostersShowTheBattlesDamageAndTheTimelineItsTeam) {
  // Has to be set before the run, because the frame kept at turn 0 must already hold the rosters.
  shared->with([](rw::RendererSharedState& s) { s.render_options.show_team_rosters = true; });
  std::optional<rw::RendererFrame> first;
  run(3, [&](int turn) {
    if (turn == 0) {
      first = state().frame;
      // Seeking to the full duration puts every hit of the battle behind the clock, so the damage
      // shown is the final one.
      rw::send_command(commands, rw::PlaybackCommand::seek(first->game_duration));
    }
  });
  ASSERT_TRUE(first);
  for (const auto& row : roster_rows(*first)) EXPECT_EQ(row.damage_known, 0U) << row.player_name;
  const auto s = state();
  ASSERT_TRUE(s.frame);
  const auto rows = roster_rows(*s.frame);
  // The sample's first player hits the second once, for 1234.5.
  const auto rook = std::ranges::find(rows, std::string("Rook"), &krev_minimap_renderer::RosterRow::player_name);
  // Stops the test before the iterator is dereferenced, should the name be missing.
  ASSERT_NE(rook, rows.end());
  EXPECT_EQ(rook->damage_known, 1U);
  EXPECT_FLOAT_EQ(rook->damage, 1234.5F);
  for (const auto& row : rows) {
    if (row.player_name != "Rook") {
      EXPECT_EQ(row.damage_known, 0U) << row.player_name;
    }
  }
  // The recording player's team as the battle world numbers it (Rook is on the first team).
  EXPECT_EQ(s.self_team, std::optional<std::uint64_t>(0));
}

// Once loading has cloned the build's handles, playing takes no game-data lock: a writer holding the build (a
// reload of the game data) never stalls the window's playback.
TEST_F(PlaybackThread, PlaysOnWhileTheGameDataIsLockedForWriting) {
  // Not locked yet: loading reads the build, and a writer already holding it would block the load.
  std::unique_lock<std::shared_mutex> writer(sample_build()->lock, std::defer_lock);
  run(4, [&](int turn) {
    if (turn == 0) {
      // Turn 0 comes after loading, so from here on the writer holds the build. Playback that
      // still wanted a read lock would never return, so a broken rule shows as a hang and not as a
      // failed expectation.
      writer.lock();
      rw::send_command(commands, rw::PlaybackCommand::seek(20));
    }
    if (turn == 1) rw::send_command(commands, rw::PlaybackCommand::seek(0));  // a rebuild
  });
  // Throws if the lock was never taken, so a run that did not reach turn 0 cannot pass unnoticed.
  writer.unlock();
  EXPECT_EQ(state().frame->frame_index, 0U);
  EXPECT_EQ(clock.turn, 4);
}

TEST_F(PlaybackThread, FailuresEndTheLoadWithTheirText) {
  struct Case {
    const char* name;
    std::function<void(PlaybackThread&)> prepare;
    // Only the start is compared, since the parser's own message may follow it.
    std::string expected_prefix;
  };
  const std::vector<Case> cases = {
      {"no game parameters",
       [](PlaybackThread& t) {
         // A build over an empty file tree has a version but no game parameters.
         t.inputs.game_data = std::make_shared<data::game_data::SharedBuild>(
             data::game_data::BuildData(kSampleBuild, dovuzeruro::data::VirtualPath(nullptr)));
       },
       "Game metadata not loaded"},
      {"metadata not JSON", [](PlaybackThread& t) { t.inputs.meta_json = bytes("{not json"); },
       "Failed to parse replay: "},
      {"a merge replay not JSON",
       [](PlaybackThread& t) { t.inputs.merge_replays.emplace_back(bytes("[1,"), std::vector<std::uint8_t>{}); },
       "Failed to parse merge replay: "},
      {"a version text that does not parse",
       [](PlaybackThread& t) {
         const auto meta = std::string(t.inputs.meta_json.begin(), t.inputs.meta_json.end());
         // The metadata stays well-formed JSON, so the failure comes from reading the version and
         // not from the JSON parser.
         t.inputs.meta_json = bytes(with_version(meta, "fourteen"));
       },
       "Failed to parse replay: invalid client version \"fourteen\""},
      {"a merge replay of another version",
       [](PlaybackThread& t) { t.add_merge("20260403_210509_first_battle_Wren", "0, 1, 2, 3"); },
       "merge replay version mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each case, so the failure text of the case before cannot satisfy this one.
    // It must be made before SetUp, which copies the handle into the inputs.
    shared = util::threads::make_shared_locked<rw::RendererSharedState>();
    // SetUp leaves this list alone, so a merge replay from an earlier case has to be removed here.
    inputs.merge_replays.clear();
    SetUp();
    c.prepare(*this);
    run(5);
    const auto s = state();
    ASSERT_TRUE(s.load_status.failed());
    EXPECT_TRUE(s.load_status.failed()->starts_with(c.expected_prefix)) << *s.load_status.failed();
    // The count runs on over the cases, so a single turn in any case so far would show. As no turn
    // comes, the open flag also stays true for the next case.
    EXPECT_EQ(clock.turn, 0);  // no loop
  }
}

// A window's icons, fonts and map come from the program's cache, which already held this build's and loads
// nothing again.
TEST_F(PlaybackThread, TakesItsAssetsFromTheCache) {
  auto loads = std::make_shared<std::atomic<int>>(0);
  auto loaders = assets::minimap_asset_loaders(nullptr);
  // The capture copies the real loader before the assignment replaces it, so the wrapper calls the
  // original and not itself.
  loaders.icons = [loads, inner = loaders.icons](assets::IconKind kind, const assets::BuildVfs& fs) {
    ++*loads;
    return inner(kind, fs);
  };
  auto cache = std::make_shared<assets::LockedAssetCache>(std::move(loaders));
  const std::string map_name(inputs.map_name.begin(), inputs.map_name.end());
  BuildAssets warm;
  {
    // The read lock covers the build's files and version, the mutex covers the cache. Both end
    // with this block, before playback starts and needs them itself.
    std::shared_lock read(sample_build()->lock);
    const std::lock_guard lock(cache->mutex);
    warm = assets_from_cache(*cache->cache, sample_build()->data.vfs, sample_build()->data.version, map_name);
  }
  // Warming has already raised the count, so the check compares before and after instead of
  // expecting a fixed number.
  const int loads_before = loads->load();
  inputs.asset_cache = cache;

  run(2);
  const auto s = state();
  ASSERT_TRUE(s.load_status.ready());
  EXPECT_EQ(loads->load(), loads_before);
  ASSERT_TRUE(s.assets);
  EXPECT_EQ(s.assets->ships, warm.assets.ships);
  EXPECT_EQ(s.assets->map_image, warm.assets.map_image);
  ASSERT_TRUE(s.game_fonts);
  EXPECT_EQ(s.game_fonts->primary, warm.fonts->primary);
}

// The texts a measurement from (100, 300) to (400, 300) gets on a map of the given extent, as the map view
// hands the window's extent to the painter: its tick numbers, then its distance label.
std::vector<std::string> measurement_texts(const std::optional<rw::MapInfo>& extent) {
  // Stays empty without an extent, and the painter then labels the length in map pixels.
  std::optional<float> space_size;
  if (extent) space_size = static_cast<float>(extent->space_size);
  qh_collab_ui::ShapeList shapes;
  const qh_collab_ui::annotation::Measurement measurement{{100.0F, 300.0F}, {400.0F, 300.0F}, {255, 255, 0, 255}, 2.0F};
  qh_collab_ui::draw_annotation({}, measurement, qh_collab_ui::MapTransform{}, nullptr, space_size, shapes);
  std::vector<std::string> texts;
  for (const auto& shape : shapes.shapes()) {
    if (const auto* text = std::get_if<qh_collab_ui::TextShape>(&shape)) texts.emplace_back(shapes.text(*text));
  }
  // Outlined text is drawn several times over; each text once is what a reader sees.
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

// A member who joined a session and has the host's map in its own game data measures on the host's replay
// in kilometres with the same ticks and label as the host's own window; without that map it keeps map pixels.
TEST_F(PlaybackThread, AJoinersViewerMeasuresInKilometresAsTheHostsWindowDoes) {
  // Copied before the run, which moves the inputs away.
  const std::string map_name(inputs.map_name.begin(), inputs.map_name.end());
  run(2);
  const auto host = state();
  ASSERT_TRUE(host.map_extent);
  const std::vector<std::string> host_texts = measurement_texts(host.map_extent);
  ASSERT_FALSE(host_texts.empty());
  EXPECT_TRUE(host_texts.back().ends_with(" km")) << host_texts.back();
  EXPECT_GT(host_texts.size(), 1U) << "tick numbers before the label";

  auto cache = std::make_shared<assets::LockedAssetCache>(assets::minimap_asset_loaders(nullptr));
  // Opens a window the way a joiner does: it gets a title, the host's version, its own build and
  // the announced map name, but no replay. The map has to come from the build and the cache.
  const auto open_viewer = [&](std::string announced) {
    return rw::open_session_renderer({"Host - Sample", {}, host.game_version.value_or(""), sample_build(),
                                      std::move(announced)},
                                     {}, {}, session_asset_source(cache));
  };
  // The copy is taken while the opened window still exists, so the snapshot can be used after the
  // window is gone.
  const auto viewer = open_viewer(map_name)->shared->copy();
  EXPECT_EQ(viewer.map_extent, host.map_extent);
  EXPECT_EQ(measurement_texts(viewer.map_extent), host_texts);
  ASSERT_TRUE(viewer.assets);
  EXPECT_TRUE(viewer.assets->map_image) << "the host sent no picture: this build's own stands in";

  struct Case {
    std::string map_name;
    const char* why;
  };
  for (const Case& c : {Case{"spaces/99_not_in_this_build", "a map this build lacks"},
                        Case{"spaces/../unpacked", "a name that climbs out of the maps"}, Case{"", "no name"}}) {
    const auto other = open_viewer(c.map_name)->shared->copy();
    EXPECT_FALSE(other.map_extent) << c.why;
    // The line runs from x 100 to x 400, so it is 300 pixels long. Without an extent there are no
    // tick numbers, and the label is the only text.
    EXPECT_EQ(measurement_texts(other.map_extent), std::vector<std::string>{"300 px"}) << c.why;
  }
}

// A session window of the current build gets the same shared sets as the playback windows; a build without
// game parameters or no cache gives none.
TEST(SessionAssetSource, HandsOutTheCachesSetsOfTheCurrentBuild) {
  // This test does not use the fixture, so it has to check for the installation itself.
  if (!sample_build()) GTEST_SKIP() << "no sample installation";
  auto cache = std::make_shared<assets::LockedAssetCache>(assets::minimap_asset_loaders(nullptr));
  const auto source = session_asset_source(cache);
  // An empty map name still gives icons and fonts, since these depend on the build alone.
  const rw::SessionAssets first = source(sample_build(), "");
  ASSERT_TRUE(first.icons.ships);
  EXPECT_FALSE(first.icons.ships->empty());
  EXPECT_TRUE(first.icons.crew_skills);
  ASSERT_TRUE(first.fonts);
  EXPECT_EQ(source(sample_build(), "").icons.ships, first.icons.ships) << "loaded once, shared after";

  const auto bare = std::make_shared<data::game_data::SharedBuild>(
      data::game_data::BuildData(kSampleBuild, dovuzeruro::data::VirtualPath(nullptr)));
  EXPECT_FALSE(source(bare, "").icons.ships);
  EXPECT_FALSE(session_asset_source(nullptr)(sample_build(), "").icons.ships);
}

}  // namespace
}  // namespace quillhaven::replay::playback
