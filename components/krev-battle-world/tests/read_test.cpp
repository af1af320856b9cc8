// Results read out of battle worlds: capture points, merged damage logs and the recording ship's name.

#include "krev_battle_world/read.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bw_test/fixtures.hpp"
#include "dovuzeruro/gettext/catalog.hpp"
#include "dovuzeruro/rpc/entity_defs.hpp"
#include "dovuzeruro/rpc/file_source.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;

TEST(ReadFunctions, CapturePointDataLeavesAnEmptyEntryWhereAPointIsMissing) {
  TestBattle t;
  auto& w = t.world;
  const CapturePointData a{.index = 0, .team_id = 1};
  const CapturePointData c{.index = 2, .team_id = 0, .is_enabled = true};
  const Entity point_a = w.spawn(CapturePoint{}, a);
  const Entity point_b = w.spawn(CapturePoint{}, CapturePointData{.index = 1});
  const Entity point_c = w.spawn(CapturePoint{}, c);
  const Entity point_d = w.spawn(CapturePoint{});
  // Point b is despawned below but stays in the list, and d is alive without any CapturePointData.
  // Both must give an empty entry, so that c is still found at position 2.
  w.res_mut<CapturePointList>() = {point_a, point_b, point_c, point_d};
  w.despawn(point_b);

  EXPECT_EQ(t.battle.capture_point_data(),
            (std::vector<std::optional<CapturePointData>>{a, std::nullopt, c, std::nullopt}));
  // Comparing addresses shows that the accessor returns the world's own resource and not a copy.
  EXPECT_EQ(&t.battle.battle_players(), &w.res<BattlePlayers>());
}

DamageLogEntry hit(float amount, std::uint32_t by, float clock) { return {amount, EntityId(by), clock}; }

// An entry is identified by the damaged entity, the other entity and the clock. The amount is left
// out, which is why 100 wins over 999 in the first case.
TEST(DamageLogMerge, DropsRepeatedEntriesAndSortsByClock) {
  struct Case {
    const char* name;
    // The order matters: the first recording to hold an entry supplies its amount.
    std::vector<DamageLog> logs;  // one per recording, in order
    DamageLog expected;
  };
  const Case cases[] = {
      {"an entry of two recordings is kept once, from the first, whatever its amount",
       {{{EntityId(5), {hit(100, 2, 1.0F)}}}, {{EntityId(5), {hit(999, 2, 1.0F), hit(50, 3, 1.0F)}}}},
       {{EntityId(5), {hit(100, 2, 1.0F), hit(50, 3, 1.0F)}}}},
      {"a repeat inside one recording is dropped too",
       {{{EntityId(5), {hit(1, 2, 1.0F), hit(7, 2, 1.0F)}}}},
       {{EntityId(5), {hit(1, 2, 1.0F)}}}},
      {"equal clocks keep recording order after the sort",
       {{{EntityId(5), {hit(1, 2, 3.0F), hit(2, 3, 1.0F)}}}, {{EntityId(5), {hit(3, 4, 3.0F), hit(4, 2, 0.5F)}}}},
       {{EntityId(5), {hit(4, 2, 0.5F), hit(2, 3, 1.0F), hit(1, 2, 3.0F), hit(3, 4, 3.0F)}}}},
      {"the damaged entity is part of the identity",
       {{{EntityId(5), {hit(1, 2, 1.0F)}}, {EntityId(6), {hit(1, 2, 1.0F)}}}},
       {{EntityId(5), {hit(1, 2, 1.0F)}}, {EntityId(6), {hit(1, 2, 1.0F)}}}},
      {"clocks count by their exact bits",
       {{{EntityId(5), {hit(1, 2, 0.0F)}}}, {{EntityId(5), {hit(2, 2, -0.0F)}}}},
       {{EntityId(5), {hit(2, 2, -0.0F), hit(1, 2, 0.0F)}}}},
      {"nothing in, nothing out", {{}, {}}, {}},
  };
  for (const Case& c : cases) {
    DamageLogMerge merge;
    // In the third case the entries arrive as clocks 3, 1, 3, 0.5. The sort gives 0.5, 1, 3, 3,
    // and the two at 3 keep their arrival order.
    for (const DamageLog& log : c.logs) merge.add(log);
    // finish() is called on an rvalue because it ends the merge; the object is not used
    // afterwards.
    const DamageLog merged = std::move(merge).finish();
    // In the case with 0.0 and -0.0 both entries survive, since their bits differ, and -0.0 comes
    // first although it was added second. A plain < would treat the two clocks as equal and leave
    // them in arrival order.
    EXPECT_EQ(merged, c.expected) << c.name;
  }
}

// The sample installation's two recordings of one battle (they carry the same world events).
class MergeDamageLogsSample : public ::testing::Test {
 protected:
  // Specs and recordings are loaded once for the whole suite and shared by its tests, which copy a
  // recording before changing it.
  static void SetUpTestSuite() {
    const std::filesystem::path sample = qh_test_paths::sample_dir();
    auto loaded = dovuzeruro::rpc::load_entity_specs(dovuzeruro::rpc::FolderFileSource(sample / "unpacked"));
    ASSERT_TRUE(loaded);
    specs_ = std::move(*loaded);
    for (const char* name :
         {"20260403_210509_first_battle_Rook.krevreplay", "20260403_210509_first_battle_Wren.krevreplay"}) {
      auto replay = krev_replays::ReplayFile::from_file(sample / "replays" / name);
      ASSERT_TRUE(replay) << name;
      // The tests rely on this order: index 0 is Rook and index 1 is Wren.
      replays_.push_back(std::move(*replay));
    }
  }
  static void TearDownTestSuite() {
    specs_.clear();
    replays_.clear();
  }

  // The version comes from the first sample recording whatever list is passed, so an empty list or
  // one with a bad version still has a version to merge with.
  DamageLog merge(const std::vector<const krev_replays::ReplayFile*>& replays) const {
    const auto version = krev_core::GameVersion::from_client_exe(replays_[0].meta.clientVersionFromExe);
    EXPECT_TRUE(version);
    return merge_damage_logs(*provider_, nullptr, *version, specs_, replays);
  }

  std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> provider_ = fake_provider();
  static inline std::vector<dovuzeruro::rpc::EntitySpec> specs_;
  static inline std::vector<krev_replays::ReplayFile> replays_;
};

TEST_F(MergeDamageLogsSample, TwoRecordingsOfOneBattleGiveTheLogOfOne) {
  const krev_replays::ReplayFile& rook = replays_[0];
  const krev_replays::ReplayFile& wren = replays_[1];

  // One recording read by hand into a world, its lists put in clock order.
  auto battle = BattleWorld::create(rook.meta, *provider_);
  ASSERT_TRUE(battle);
  ASSERT_TRUE(battle->process_stream(specs_, rook.packet_data));
  // Guards the comparisons below: had nothing been read, two empty logs would agree and the test
  // would pass for no reason.
  ASSERT_GT(battle->world().res<BattleClock>().value, 0.0F);  // the stream was read
  DamageLog single = battle->world().res<DamageLog>();
  for (auto& [id, entries] : single) {
    // The sort has to be stable, because the merge keeps entries of equal clock in recording
    // order.
    std::ranges::stable_sort(entries, [](const auto& a, const auto& b) { return a.clock < b.clock; });
  }

  EXPECT_EQ(merge({&rook}), single);
  // Both recordings carry the same events, so the second adds only repeats and the log stays that
  // of one.
  EXPECT_EQ(merge({&rook, &wren}), single);
  EXPECT_EQ(merge({&wren, &rook}), merge({&wren}));
  EXPECT_TRUE(merge({}).empty());
}

TEST_F(MergeDamageLogsSample, ABrokenRecordingAddsWhatItHasAndABadVersionNothing) {
  // Set up before the merge so that the skip message is caught.
  qh_test::LogCapture logs({"krev_battle_world::world"});
  krev_replays::ReplayFile cut = replays_[1];
  cut.packet_data.resize(cut.packet_data.size() / 2 + 3);
  krev_replays::ReplayFile bad_version = replays_[1];
  bad_version.meta.clientVersionFromExe = "bad";

  // What is left of the cut recording repeats entries Rook already has. The null pointer and the
  // bad version add nothing, and neither of them stops the merge.
  EXPECT_EQ(merge({&replays_[0], &cut, nullptr, &bad_version}), merge({&replays_[0]}));
  const auto messages = logs.messages();
  // Only messages with this prefix are counted, so anything logged about the cut recording does
  // not disturb the result.
  ASSERT_EQ(
      std::ranges::count_if(messages,
                            [](const std::string& m) {
                              return m.starts_with("damage log merge skips a replay: invalid client version \"bad\"");
                            }),
      1);
}

TEST(RecordingShipDisplayName, NamesTheFirstOwnShipOrGivesTheSpectatorText) {
  const auto provider = fake_provider();
  // Only the destroyer gets a name. The cruiser is left without one, which is what the third case
  // needs.
  provider->set_translations(dovuzeruro::gettext::MessageCatalog::from_map({{"IDS_PASD001", "Destroyer One"}}));
  const UiTextLookup english = [](std::string_view key) -> std::optional<std::string> {
    if (key == "ui.replay.spectator") return "Spectator";
    return std::nullopt;
  };
  // With no text for the key, the key itself comes back as the result.
  const UiTextLookup none = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  struct Case {
    const char* name;
    std::vector<krev_replays::VehicleInfoMeta> vehicles;
    const UiTextLookup* ui;
    std::string expected;
  };
  const Case cases[] = {
      {"own known ship", {{"Ally", kCruiserId, 2, 1}, {"Self", kDestroyerId, 1, 0}}, &english, "Destroyer One"},
      {"first own entry has an unknown ship",
       {{"Self", kUnknownShipId, 1, 0}, {"Other", kDestroyerId, 2, 0}},
       &english,
       "Spectator"},
      {"own ship without a name", {{"Self", kCruiserId, 1, 0}}, &english, "Spectator"},
      {"spectator", {{"Ally", kDestroyerId, 1, 1}, {"Enemy", kBattleshipId, 2, 2}}, &english, "Spectator"},
      {"no interface text", {}, &none, "ui.replay.spectator"},
  };
  // The last number of a vehicle entry marks the player's own ship when it is 0. The first such
  // entry decides alone: in the second case a later own entry has a known, named ship, yet the
  // result is the spectator text.
  for (const Case& c : cases) {
    krev_replays::ReplayMeta meta = test_meta();
    meta.vehicles = c.vehicles;
    EXPECT_EQ(recording_ship_display_name(meta, *provider, *c.ui), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace krev_battle_world
