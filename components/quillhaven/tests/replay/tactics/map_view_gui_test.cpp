// A tactics board's map in a real window (under Xvfb in CTest): the sample map with its grid, capture
// points of both teams and of none (one selected), a ship marker with range circles and a few shapes,
// written as a PNG for a look by eye.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/app/textures/gl_textures.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/replay/tactics/map_view.hpp"

#include "../../support/screen.hpp"
#include "dovuzeruro/game_params/items.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

namespace {

using namespace quillhaven;
namespace gp = dovuzeruro::game_params;
namespace annotation = qh_collab_ui::annotation;

// A ship of the sample build that has main battery and detection ranges.
std::pair<std::uint64_t, gp::ShipRanges> ship_with_guns(const data::game_data::SharedBuild& build) {
  // Without metadata the result is the empty pair, whose id 0 the test takes as "no ship".
  const auto& metadata = build.data.game_metadata;
  if (!metadata) return {};
  for (const gp::SharedParam& param : metadata->params()) {
    // An entry may be null and may describe something other than a ship; both end up as a null
    // vehicle and are passed over.
    const auto* vehicle = param ? std::get_if<gp::Vehicle>(&param->data) : nullptr;
    if (vehicle == nullptr) continue;
    const gp::ShipRanges ranges = gp::ship_ranges(*vehicle, metadata.get(), std::nullopt);
    // Both ranges are required because the test reads them without a further check and divides by
    // them. The first match in list order is taken.
    if (ranges.main_battery_m && ranges.detection_km) return {param->id.value, ranges};
  }
  return {};
}

// The board's state and annotations are filled in by hand, then drawn in a real window, so this
// covers texture upload and painting, which the headless tests replace or leave out.
TEST(BoardMapOnScreen, DrawsTheSampleMapWithCapturePointsAndAnnotations) {
  auto data = data::game_data::from_live_install(qh_test_paths::sample_dir(), 8123456, "en",
                                                 std::make_shared<const std::string>("null"), std::nullopt);
  // Comes before the window is opened, so a machine without the sample files needs no display for
  // this test.
  if (!data) GTEST_SKIP() << "no sample installation";
  auto build = std::make_shared<data::game_data::SharedBuild>(std::move(*data));

  app::shell::WindowOptions options;
  // The board's window below has the same size and fills this one.
  options.width = 900;
  options.height = 760;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> window = std::move(*opened);

  replay::session_steps::TacticsBoard board;
  board.board_id = 3;
  board.game_data = build;
  board.asset_cache =
      std::make_shared<replay::assets::LockedAssetCache>(replay::assets::minimap_asset_loaders(nullptr));
  // Kept in a variable of its own type because the frame loop calls release_unused on it; the
  // board shares the same object.
  auto uploader = std::make_shared<app::textures::GlTextureUploader>();
  board.texture_uploader = uploader;
  const replay::assets::MapData map =
      board.asset_cache->cache->map_data("spaces/10_sample", build->data.vfs, build->data.version);
  // Both are needed: the picture is what gets uploaded and the size is read on the way to the
  // layout below.
  ASSERT_TRUE(map.image) << "the sample map has a picture";
  ASSERT_TRUE(map.info) << "and a size";
  const std::int32_t space = map.info->space_size;
  const auto [ship_id, ranges] = ship_with_guns(*build);
  ASSERT_NE(ship_id, 0U) << "the sample build has a ship with guns";

  board.state->with([&](replay::board_state::TacticsBoardState& s) {
    s.map_name = "spaces/10_sample";
    s.map_image = map.image;
    s.map_info = map.info;
    // Asks the map view to upload the picture. The view clears the flag once it has, which is
    // checked at the end.
    s.map_image_dirty = true;
    // World 0 is the centre, so a quarter of the width is halfway to the edge. On a map of 768
    // units the points sit 192 from the centre with a radius of about 55.
    const float q = static_cast<float>(space) / 4.0F;
    const float r = static_cast<float>(space) / 14.0F;
    s.cap_points = {{.id = 1, .index = 0, .team_id = 0, .world_x = -q, .world_z = q, .radius = r, .frozen = true},
                    {.id = 2, .index = 1, .team_id = -1, .world_x = 0, .world_z = 0, .radius = r * 1.3F},
                    {.id = 3, .index = 2, .team_id = 1, .world_x = q, .world_z = -q, .radius = r, .frozen = true}};
    // An id, not an index. It names the one point that is not frozen.
    s.selected_cap = 2;
  });
  board.annotations->with([&](qh_collab_ui::AnnotationLayer& l) {
    qh_collab_ui::ShipAnnotationConfig config;
    config.param_id = ship_id;
    // Factors that bring the sample ship's ranges onto this small map: a fifth and a third of its width.
    const float map_metres = static_cast<float>(space) * 30.0F;
    // The wanted range divided by the ship's own, so that range times factor comes out right. On a
    // map of 768 units, 23040 m wide, guns of 15000 m need 4608 / 15000 = 0.3072.
    config.gm_coeff = map_metres / 5.0F / *ranges.main_battery_m;
    // The detection range is in kilometres, hence the 1000.
    config.vis_coeff = map_metres / 3.0F / (*ranges.detection_km * 1000.0F);
    config.range_filter.detection = true;
    config.range_filter.main_battery = true;
    l.annotations = {
        annotation::Ship{{250, 520}, 0.6F, "Cruiser", true, config},
        annotation::Line{{420, 180}, {620, 260}, {240, 230, 50, 255}, 3},
        annotation::Circle{{560, 560}, 60, {230, 50, 50, 255}, 2, false},
        annotation::Rectangle{{150, 150}, {50, 30}, 0.3F, {50, 120, 230, 255}, 2, true},
    };
    // Ids and owners run parallel to the annotations, so there must be one of each for every
    // shape.
    l.ids = {1, 2, 3, 4};
    l.owners = {0, 0, 0, 0};
    // Gives the picture an active tool as well, which the board names in its corner.
    l.tool = qh_collab_ui::tool::Freehand{};
  });

  app::shell::Screenshot shot;
  // The first frames let the window settle and the textures arrive; just the last of the four is
  // captured.
  for (int i = 0; i < 4; ++i) {
    window->frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(900, 760));
          ImGui::Begin("Tactics Board", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
          board.state->with([&](replay::board_state::TacticsBoardState& s) { replay::tactics::map_view(board, s); });
          ImGui::End();
        },
        i == 3 ? &shot : nullptr);
    // Called between frames, when the frame's own drawing code has finished with its textures.
    uploader->release_unused();
  }
  board.state->with([](replay::board_state::TacticsBoardState& s) {
    EXPECT_TRUE(s.map_texture) << "the map went to the GPU";
    EXPECT_FALSE(s.map_image_dirty);
    // Leaves just this lambda when it fails, which is enough to protect the lines below that use
    // the pointer.
    ASSERT_TRUE(s.ship_icon_textures);
    EXPECT_FALSE(s.ship_icon_textures->empty()) << "the build's ship icons were uploaded once";
    EXPECT_TRUE(s.ship_icon_refs.contains("Cruiser")) << "ship markers find their class icon";
  });
  // A window that stayed empty or a map that was never drawn gives a handful of colours, far below
  // this limit.
  EXPECT_GT(qh_test::distinct_colours(shot), 200u) << "the picture looks blank";
  std::string error;
  // Written to the build folder. `error` is filled in when the file cannot be saved and is printed
  // with the failure.
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-tactics-board-map.png", error))
      << error;
}

}  // namespace
