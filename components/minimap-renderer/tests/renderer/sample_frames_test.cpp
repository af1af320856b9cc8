// Frames of the sample replays, built the way the video job builds them: the battle played packet by packet,
// a frame whenever the clock moved on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_core/error_report.hpp"
#include "krev_minimap_renderer/assets/map.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"
#include "test_world.hpp"

namespace krev_minimap_renderer {
namespace {

namespace fs = std::filesystem;
namespace gp = dovuzeruro::game_params;

// The game data needed to play one replay, kept together because the battle world is created from
// the provider and a pointer to the constants. In the test it is declared before the world and the
// renderer, so it is destroyed after them.
struct Sample {
  dovuzeruro::data::BuildVfs vfs;
  std::shared_ptr<gp::GameMetadataProvider> provider;
  dovuzeruro::rpc::GameConstants constants;
};

// The sample game data; ships that the replays name but the parameters lack join as cruisers, so that
// every player resolves.
std::optional<Sample> sample_build(const krev_replays::ReplayMeta& meta) {
  const fs::path root = qh_test_paths::sample_dir();
  auto builds = dovuzeruro::data::find_game_builds(root);
  // Only the first build found is used. A failure at this or a later loading step returns nothing,
  // which the test reports as a failed assertion.
  if (!builds || builds->empty()) return std::nullopt;
  auto vfs = dovuzeruro::data::build_game_vfs(root, builds->front(), true);
  if (!vfs) return std::nullopt;
  auto sample = gp::GameMetadataProvider::from_vfs(*vfs);
  if (!sample) return std::nullopt;
  std::vector<gp::Param> params;
  // The parameters are copied by value because the new provider takes ownership of its own list,
  // to which the missing ships can be added.
  for (const gp::SharedParam& param : (*sample)->params()) params.push_back(*param);
  for (const auto& vehicle : meta.vehicles) {
    if ((*sample)->game_param_by_id(gp::GameParamId{vehicle.shipId})) continue;
    // Several players may sail the same missing ship. The first check only knows the original
    // provider, so this one looks through the ships already added and keeps an id from being
    // listed twice.
    if (std::ranges::any_of(params, [&](const gp::Param& p) { return p.id.value == vehicle.shipId; })) continue;
    params.push_back({gp::GameParamId{vehicle.shipId}, "PXSR" + std::to_string(vehicle.shipId % 1000), "Sample ship",
                      gp::ParamSpecies{gp::Species::Cruiser}, "USA", gp::ParamData{gp::Vehicle{}}});
  }
  const auto specs = (*sample)->entity_specs();
  // The entity specs are carried over to the new provider, since the packet parser is built from
  // them later.
  auto provider = gp::GameMetadataProvider::from_parts(std::move(params), {specs.begin(), specs.end()});
  return Sample{*vfs, std::move(provider), dovuzeruro::rpc::GameConstants::from_vfs(*vfs)};
}

using qh_test_paths::sample_replays;

TEST(SampleFrames, EveryReplayGivesOrderedFramesWithItsShips) {
  const auto files = sample_replays();
  // Without this check a missing sample directory would let the test pass with no replay looked
  // at.
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    auto replay = krev_replays::ReplayFile::from_file(file);
    ASSERT_TRUE(replay) << krev_core::format_error_chain(replay.error());
    auto sample = sample_build(replay->meta);
    ASSERT_TRUE(sample);
    auto world = krev_battle_world::BattleWorld::create(replay->meta, *sample->provider, &sample->constants);
    ASSERT_TRUE(world) << world.error().to_string();
    const auto space = assets::load_map_metadata(replay->meta.mapName, sample->vfs);
    ASSERT_TRUE(space);

    MinimapRenderer renderer(static_cast<std::uint32_t>(*space), sample->provider, world->version(), {});
    krev_replays::PacketParser parser(sample->provider->entity_specs(), world->version());
    // The cursor only views the replay's packet data, so the replay must stay alive and unchanged
    // while packets are parsed.
    std::span<const std::uint8_t> cursor(replay->packet_data);
    float next_frame = 0;
    std::size_t frames = 0;
    std::set<std::uint32_t> ships_drawn;
    std::set<std::size_t> variants;
    while (true) {
      auto packet = parser.parse_packet(cursor);
      ASSERT_TRUE(packet);
      // Two levels are checked: a failed result is a parse error and fails the test, while an
      // empty packet inside a good result marks the end of the data.
      if (!*packet) break;
      world->process_packet(std::move(**packet));
      const auto view = world->view();
      // Packets are all applied to the world, but frames are built only when at least 5 s of
      // battle clock have passed since the last one. The first is due from clock 0.
      if (view.clock() < next_frame) continue;
      next_frame = view.clock() + 5;
      // The clock is set before drawing because ship positions are interpolated from history only
      // when one is given. The refreshes come first too, since the drawing relies on the tables
      // they fill.
      renderer.clock_override = view.clock();
      renderer.refresh_vehicle_info(view);
      renderer.refresh_plane_icons(view);
      renderer.refresh_vehicle_params(view);
      const auto list = renderer.draw_commands(view);
      ++frames;
      // One marker per placed ship that is not sunk yet, faint where the placement is not current.
      std::set<std::uint32_t> placed;
      for (const auto& [id, placement] : view.minimap_placements()) {
        const auto death = view.ship_deaths().find(id);
        // A death recorded for a later clock does not count yet. The comparison is strict, so a
        // ship that sinks exactly at the frame's clock has no marker any more.
        if (death == view.ship_deaths().end() || death->second.clock > view.clock()) placed.insert(id.value());
      }
      std::set<std::uint32_t> marked;
      int last = 0;
      for (const auto& command : list) {
        variants.insert(command.index());
        // Steps may repeat but never go back, which fixes the drawing order: later commands lie on
        // top of earlier ones.
        EXPECT_GE(mm_test::step_of(command.index()), last);
        last = mm_test::step_of(command.index());
        if (const auto* ship = command.get_if<DrawCommand::ShipIcon>()) {
          ships_drawn.insert(ship->entity_id);
          marked.insert(ship->entity_id);
          // Visibility 0 means the placement is current and the marker is opaque; otherwise it is
          // drawn at 0.4.
          EXPECT_EQ(ship->opacity, ship->visibility == 0 ? 1.0F : 0.4F);
          EXPECT_TRUE(std::isfinite(ship->pos.x) && std::isfinite(ship->pos.y));
          // The sample ships sail inside their maps, so every marker lands on the picture.
          EXPECT_TRUE(ship->pos.x >= 0 && ship->pos.x <= 768 && ship->pos.y >= 0 && ship->pos.y <= 768)
              << "ship " << ship->entity_id << " at (" << ship->pos.x << ", " << ship->pos.y << ") clock "
              << view.clock();
          EXPECT_TRUE(ship->visibility == 0 || ship->visibility == 2);
        }
      }
      // Comparing the sets finds both a placed ship without a marker and a marker for a ship that
      // is sunk or not placed.
      EXPECT_EQ(marked, placed) << "clock " << view.clock();
      // The sample ships sail in sight from the first second to the twentieth.
      if (view.clock() >= 1 && view.clock() <= 20) {
        EXPECT_GE(marked.size(), 2U) << "clock " << view.clock();
      }
      // Building the same frame again changes nothing but the trails.
      auto again = renderer.draw_commands(view);
      // Trails are taken out of both lists before they are compared, as drawing a frame may record
      // new trail points and so change the next one.
      std::erase_if(again, [](const DrawCommand& c) { return c.get_if<DrawCommand::Trail>() != nullptr; });
      auto first = list;
      std::erase_if(first, [](const DrawCommand& c) { return c.get_if<DrawCommand::Trail>() != nullptr; });
      EXPECT_EQ(first, again);
    }
    // With at least 5 s between frames, five of them need a battle of 20 s or more.
    EXPECT_GE(frames, 5U);
    EXPECT_TRUE(renderer.vehicle_info_done);
    EXPECT_TRUE(renderer.self_entity && renderer.self_team);
    EXPECT_GE(ships_drawn.size(), 2U);
    // These numbers are positions in the command's list of alternatives, so adding or moving an
    // alternative there means updating them here.
    for (std::size_t v : {5U, 6U, 10U, 12U, 21U, 23U, 26U, 33U}) EXPECT_TRUE(variants.contains(v)) << "variant " << v;
  }
}

}  // namespace
}  // namespace krev_minimap_renderer
