// The canvas painter: one texture per window, drawn again only when the frame or its inputs change, shown
// through the map transform, with the roster's hover regions where the canvas draws the rows.
#include "quillhaven/replay/view/canvas_painter.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillhaven::replay::view {
namespace {

namespace mr = krev_minimap_renderer;
using app::textures::GpuTexture;
using app::textures::RgbaImage;
using app::textures::Texture;
using window::DrawCommand;
using window::DrawCommands;

// Stands in for the GPU: it counts the calls and keeps a copy of the last picture, so the tests
// can tell a fresh upload from an update in place and read the pixels.
class FakeUploader final : public app::textures::TextureUploader {
 public:
  Texture upload(std::string_view, const RgbaImage& image) override {
    ++uploads;
    last = image;
    // The id is raised before use, so the first texture is 0x101 and next_id is the id of the
    // newest texture; paint() relies on that to find its draws. The release callback writes to
    // this object, so the uploader must outlive its textures.
    return std::make_shared<const GpuTexture>(reinterpret_cast<void*>(++next_id), image.width, image.height,
                                              [this] { ++released; });
  }
  bool update(const GpuTexture& texture, const RgbaImage& image) override {
    // A texture keeps the size it was made with. A picture of another size is refused and leaves
    // the counter and the last picture as they were.
    if (texture.width() != image.width || texture.height() != image.height) return false;
    ++updates;
    last = image;
    return true;
  }
  int uploads = 0;
  int updates = 0;
  int released = 0;
  std::uintptr_t next_id = 0x100;
  RgbaImage last;
};

// Each call allocates anew, so equal contents can be offered under a different pointer.
std::shared_ptr<const DrawCommands> commands_of(DrawCommands commands) {
  return std::make_shared<const DrawCommands>(std::move(commands));
}

class CanvasPainter : public testing::Test {
 public:
  // One GUI frame in which `window` paints `request` at the zoom and pan; returns the painter's result and
  // the number of draw commands that show texture `texture`.
  FramePaintResult paint(window::ReplayRendererWindow& on, const FramePaintRequest& request, float zoom = 1.0F,
                         Point pan = {}, int* texture_draws = nullptr) {
    // The lambda fills this by reference while the GUI frame runs, since the painter needs an open
    // ImGui window and its draw list.
    FramePaintResult result;
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1400, 900));
      ImGui::Begin("map", nullptr, ImGuiWindowFlags_NoDecoration);
      const ScreenRect region{{0, 0}, {1400, 900}};
      // The layout follows the roster and stats switches in `inputs`, so a test that flips one of
      // them also changes the size of the picture.
      const CanvasPlacement placement =
          place_canvas(region, inputs.options.show_team_rosters, inputs.options.show_stats_panel);
      ImDrawList* list = ImGui::GetWindowDrawList();
      MapFrame frame{on,           inputs, region, placement, map_transform(placement, pan, zoom), list, false, false,
                     std::nullopt, {},     {},     false};
      result = painter(frame, request);
      if (texture_draws != nullptr) {
        *texture_draws = 0;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
          // This counts draw commands, not images: ImGui merges neighbouring draws that share
          // texture and clip rectangle. Commands without elements draw nothing and are skipped.
          if (cmd.ElemCount > 0 && reinterpret_cast<std::uintptr_t>(cmd.TextureId) == uploader->next_id) {
            ++*texture_draws;
          }
        }
      }
      ImGui::End();
    });
    return result;
  }
  // Options, hidden trails and ranges are passed as pointers to the fixture's own members. A test
  // that edits them keeps the same addresses, so a change has to be noticed by content and not by
  // pointer.
  FramePaintRequest request(std::uint64_t identity) {
    FramePaintRequest r;
    r.commands = commands;
    r.frame_identity = identity;
    r.options = &inputs.options;
    r.hidden_trails = &hidden;
    r.range_overrides = &ranges;
    return r;
  }

  qh_test::HeadlessImGui gui{1400, 900};
  // Declared before the painter and thus destroyed after it, because releasing a texture still
  // writes to the uploader's counter.
  std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
  FramePainter painter = make_canvas_frame_painter(uploader);
  window::ReplayRendererWindow window;
  MapViewInputs inputs;
  std::set<std::string, std::less<>> hidden;
  std::map<std::uint32_t, window::SelfRanges> ranges;
  std::shared_ptr<const DrawCommands> commands = commands_of({DrawCommand{DrawCommand::Timer{{}, 12.0F}}});
};

// The steps build on each other: the counters are never reset, so each expected number includes
// the steps before it.
TEST_F(CanvasPainter, DrawsAgainOnlyWhenTheFrameOrItsInputsChange) {
  paint(window, request(1));
  paint(window, request(1));
  EXPECT_EQ(uploader->uploads, 1);
  EXPECT_EQ(uploader->updates, 0) << "the same frame is not drawn again";
  // Same contents and identity, new pointer: a painter that compared pointers would draw again
  // here.
  commands = commands_of(*commands);
  paint(window, request(1));
  EXPECT_EQ(uploader->updates, 0) << "a copy of the frame under the same identity is the same frame";
  // 280 for the left column, 768 for the map and 280 for the right column make 1328; the height is
  // a strip of 32 above the 768 of the map.
  EXPECT_EQ(uploader->last.width, 1328U) << "rosters on: both columns";
  EXPECT_EQ(uploader->last.height, 800U);

  paint(window, request(1), 3.0F, {200, 100});
  EXPECT_EQ(uploader->updates, 0) << "zoom and pan only change what part is shown";

  paint(window, request(2));
  EXPECT_EQ(uploader->updates, 1) << "a new frame updates the texture in place";
  // Changed in place under the same identity, so only the content of the set differs from the last
  // paint.
  hidden.insert("Rook");
  paint(window, request(2));
  EXPECT_EQ(uploader->updates, 2);
  ranges[7] = {true, false, false, false, false, false};
  paint(window, request(2));
  EXPECT_EQ(uploader->updates, 3);
  FramePaintRequest dead_off = request(2);
  dead_off.show_dead_ships = false;
  paint(window, dead_off);
  EXPECT_EQ(uploader->updates, 4);

  inputs.options.show_team_rosters = false;
  paint(window, request(2));
  EXPECT_EQ(uploader->uploads, 2) << "another layout has another size: a new texture";
  EXPECT_EQ(uploader->last.width, 1048U) << "the stats panel alone: one column on the right";
  EXPECT_EQ(uploader->released, 1);
  // Four bytes a pixel in RGBA order, so byte 3 is the alpha of the first pixel.
  EXPECT_EQ(uploader->last.data.size(), 1048U * 800U * 4U);
  EXPECT_EQ(uploader->last.data[3], 255) << "opaque picture";
}

TEST_F(CanvasPainter, ShowsTheMapSquareZoomedOverTheWholePicture) {
  int draws = 0;
  paint(window, request(1), 1.0F, {}, &draws);
  EXPECT_EQ(draws, 1) << "unzoomed: the picture once";
  paint(window, request(1), 2.0F, {100, 100}, &draws);
  EXPECT_EQ(draws, 2) << "zoomed: the picture, then its visible map part over the map square";
}

TEST_F(CanvasPainter, EachWindowHasItsTextureAndAClosedWindowGivesItBack) {
  window::ReplayRendererWindow other;
  paint(window, request(1));
  paint(other, request(1));
  EXPECT_EQ(uploader->uploads, 2);
  // `other` stays in scope to the end of the test, so the release counted below comes from
  // painting the remaining window after the flag went false, not from a destructor.
  other.open->store(false);
  paint(window, request(1));
  EXPECT_EQ(uploader->released, 1);
  EXPECT_EQ(uploader->uploads, 2);
}

TEST_F(CanvasPainter, FilterSeesTheFramesShipsAndDeadShipsFollowTheSwitch) {
  DrawCommand::ShipIcon ship;
  ship.entity_id = 7;
  commands = commands_of({DrawCommand{ship}, DrawCommand{DrawCommand::DeadShipIcon{}}});
  std::vector<std::size_t> seen;
  ShipIds ships_seen;
  // The filter returns true for each command, so it only records. It holds references to this
  // test's locals, so the painter must not run after the body ends.
  auto filtered = make_canvas_frame_painter(
      uploader, [&](const FramePaintRequest&, const DrawCommand& command, const ShipIds& ships) {
        seen.push_back(command.value.index());
        ships_seen = ships;
        return true;
      });
  painter = filtered;
  FramePaintRequest r = request(1);
  r.show_dead_ships = false;
  paint(window, r);
  ASSERT_EQ(seen.size(), 1U) << "the dead ship icon never reaches the filter";
  // The variant index tells which kind of command arrived: the live ship icon, first in the list.
  EXPECT_EQ(seen[0], commands->front().value.index());
  EXPECT_EQ(ships_seen, (ShipIds{7}));
}

TEST(CanvasHoverRegions, FollowTheCanvasRowsThroughTheTransform) {
  // The roster starts at x 1048, y 32 and is 280 wide. Its first row is 4 in from either side,
  // 1052 to 1324, and spans y 50 to 110.
  DrawCommand::TeamRoster roster{{}, 1048, 32, 280, 768, true};
  roster.rows.resize(2);
  roster.rows[0].entity_id = 11;
  roster.rows[0].player_value = 501;
  roster.rows[0].consumables.resize(2);
  roster.rows[0].consumables[0].icon_key = "PCY009_CrashCrewPremium";
  roster.rows[0].consumables[1].icon_key = "PCY010_RegenCrew";
  roster.rows[1].entity_id = 12;
  MapTransform t;
  t.origin = {10, 20};
  t.scale = 0.5F;
  // A canvas point lands at origin + scale x point, so the first row's corner (1052, 50) becomes
  // (536, 45) on screen.
  const auto result = canvas_hover_regions({DrawCommand{roster}}, 1.0F, t);
  ASSERT_EQ(result.roster_rows.size(), 2U);
  EXPECT_EQ(result.roster_rows[0].rect,
            (ScreenRect{{10 + 0.5F * 1052, 20 + 0.5F * 50}, {10 + 0.5F * 1324, 20 + 0.5F * 110}}));
  EXPECT_EQ(result.roster_rows[0].entity_id, 11U);
  EXPECT_EQ(result.roster_rows[0].player_key, 501U);
  EXPECT_EQ(result.roster_rows[1].entity_id, 12U);
  // Only the first row has consumables, so both regions carry entity 11.
  ASSERT_EQ(result.consumables.size(), 2U);
  EXPECT_EQ(result.consumables[1].key, "PCY010_RegenCrew");
  EXPECT_EQ(result.consumables[1].entity_id, 11U);
  // This gives 1216 and, below, 83 in canvas units; the 20-unit slot then covers (618, 61.5) to
  // (628, 71.5) on screen.
  const float slot_x = 1052 + 272 - 130 + 22;
  const float slot_y = 50 + 15 + 13 + 6 - 1;
  EXPECT_EQ(result.consumables[1].rect, (ScreenRect{{10 + 0.5F * slot_x, 20 + 0.5F * slot_y},
                                                    {10 + 0.5F * (slot_x + 20), 20 + 0.5F * (slot_y + 20)}}));
  EXPECT_TRUE(canvas_hover_regions({}, 1.0F, t).roster_rows.empty());
}

TEST(VisibleMapPart, CoversTheZoomedMapAndNothingOutsideIt) {
  struct Case {
    const char* what;
    float zoom;
    Point pan;
    Point map_min, map_max;  // the visible map units
  };
  // The view starts at pan / zoom and spans 768 / zoom map units, cut to 0..768. For the pan past
  // the edge, x runs from 1000 / 2 = 500 to 884, cut to 768, and y from -25, cut to 0, to (768 -
  // 50) / 2 = 359.
  const Case cases[] = {
      {"whole map", 1.0F, {0, 0}, {0, 0}, {768, 768}},
      {"lower right quarter", 2.0F, {768, 768}, {384, 384}, {768, 768}},
      {"a pan past the edge shows the map's end only", 2.0F, {1000, -50}, {500, 0}, {768, 359}},
      {"deepest zoom", 10.0F, {0, 0}, {0, 0}, {76.8F, 76.8F}},
  };
  for (const Case& c : cases) {
    MapTransform t;
    t.origin = {5, 7};
    t.scale = 0.75F;
    t.zoom = c.zoom;
    t.pan = c.pan;
    t.left_inset = 280.0F;
    const auto part = visible_map_part(t, 1328.0F);
    ASSERT_TRUE(part) << c.what;
    // Texture coordinates are fractions of the whole 1328 x 800 picture, so the map's offsets of
    // 280 and 32 come first. The lower right quarter starts at u = 664 / 1328 = 0.5 and v = 416 /
    // 800 = 0.52.
    EXPECT_NEAR(part->uv_min.x, (280.0F + c.map_min.x) / 1328.0F, 1e-5) << c.what;
    EXPECT_NEAR(part->uv_max.x, (280.0F + c.map_max.x) / 1328.0F, 1e-5) << c.what;
    EXPECT_NEAR(part->uv_min.y, (32.0F + c.map_min.y) / 800.0F, 1e-5) << c.what;
    EXPECT_NEAR(part->uv_max.y, (32.0F + c.map_max.y) / 800.0F, 1e-5) << c.what;
    const Point at_min = t.map_to_screen(c.map_min);
    EXPECT_NEAR(part->screen.min.x, at_min.x, 1e-3) << c.what;
    EXPECT_NEAR(part->screen.min.y, at_min.y, 1e-3) << c.what;
    // With origin 5 and scale 0.75 the map square lies between x = 215 and x = 791 whatever the
    // zoom; a part beyond that would cover the roster columns.
    EXPECT_GE(part->screen.min.x, 5 + 0.75F * 280 - 1e-3) << c.what << ": never left of the map square";
    EXPECT_LE(part->screen.max.x, 5 + 0.75F * (280 + 768) + 1e-3) << c.what;
  }
  MapTransform gone;
  // A pan of 800 starts beyond the map's 768 units, so the result is an empty optional and not an
  // empty rectangle.
  gone.pan = {800, 0};
  EXPECT_FALSE(visible_map_part(gone, 768.0F)) << "panned wholly off the map";
}

}  // namespace
}  // namespace quillhaven::replay::view
