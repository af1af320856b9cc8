// The frame painter: a window's frame drawn into its draw list in every GUI frame through the annotation
// canvas's painter, with the window's textures and the roster hover regions handed back.
#include "quillhaven/replay/view/frame_painter.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillhaven::replay::view {
namespace {

using app::textures::GpuTexture;
using window::DrawCommand;
using window::DrawCommands;

// Makes a texture whose handle is just a number to compare against. Its release callback does
// nothing, so no graphics context is needed.
app::textures::Texture texture(std::uintptr_t id, std::uint32_t w, std::uint32_t h) {
  return std::make_shared<const GpuTexture>(reinterpret_cast<void*>(id), w, h, [] {});
}

// The painter, window and inputs live as long as the fixture, so several paint calls in one test
// act as consecutive GUI frames of the same window. A test changes `commands` or `inputs` before
// it calls paint.
class FramePainterInWindow : public testing::Test {
 public:
  // One GUI frame painting `request`; returns the result and the window's draw list vertices.
  FramePaintResult paint(const FramePaintRequest& request, std::vector<ImDrawVert>* vertices = nullptr,
                         bool* repaint_requested = nullptr) {
    FramePaintResult result;
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      // The ImGui window covers exactly the map region, so vertex positions in the draw list can
      // be compared with the region's edges.
      ImGui::SetNextWindowSize(ImVec2(1400, 900));
      ImGui::Begin("map", nullptr, ImGuiWindowFlags_NoDecoration);
      const CanvasPlacement placement =
          place_canvas(region, inputs.options.show_team_rosters, inputs.options.show_stats_panel);
      ImDrawList* list = ImGui::GetWindowDrawList();
      MapFrame frame{window,       inputs, region, placement, map_transform(placement, {}, 1.0F), list, false, false,
                     std::nullopt, {},     {},     false};
      result = painter(frame, request);
      // Read after the painter has run, since painting is what sets it on the frame.
      if (repaint_requested != nullptr) *repaint_requested = frame.repaint_requested;
      // The vertices are copied while the frame is still being built, because ImGui reuses a
      // window's draw list in the next frame.
      if (vertices != nullptr) vertices->assign(list->VtxBuffer.begin(), list->VtxBuffer.end());
      ImGui::End();
    });
    return result;
  }
  // Built anew for each paint, so it picks up the commands a test has just put in place. The
  // options pointer refers to the fixture's own inputs, and the members not set here keep their
  // defaults.
  FramePaintRequest request() {
    FramePaintRequest r;
    r.commands = commands;
    r.options = &inputs.options;
    return r;
  }

  // Declared first, so it is built before the members below and destroyed after them.
  qh_test::HeadlessImGui gui{1400, 900};
  FramePainter painter = make_frame_painter({});
  window::ReplayRendererWindow window;
  MapViewInputs inputs;
  ScreenRect region{{0, 0}, {1400, 900}};
  std::shared_ptr<const DrawCommands> commands =
      std::make_shared<const DrawCommands>(DrawCommands{DrawCommand{DrawCommand::Timer{{}, 12.0F}}});
};

TEST_F(FramePainterInWindow, PaintsTheBackgroundAndTheGridInEveryFrame) {
  // The second pass paints the same commands again, which shows that an unchanged picture is still
  // drawn in full.
  for (int i = 0; i < 2; ++i) {
    std::vector<ImDrawVert> vertices;
    paint(request(), &vertices);
    const ImU32 background = IM_COL32(kBackground[0], kBackground[1], kBackground[2], 255);
    const ImU32 grid_line = IM_COL32(255, 255, 255, 64);
    int background_corners = 0;
    int grid = 0;
    for (const ImDrawVert& v : vertices) {
      // A filled rectangle over the whole region has four corners, two at x 0 and two at x 1400.
      // Checking x as well as the colour leaves out any smaller shape in the background colour.
      background_corners += v.col == background && (v.pos.x == 0 || v.pos.x == 1400) ? 1 : 0;
      grid += v.col == grid_line ? 1 : 0;
    }
    EXPECT_GE(background_corners, 4) << "the background fills the map view's whole area";
    // Each line adds at least four vertices, so eighteen lines give 72 or more.
    EXPECT_GE(grid, 18 * 4) << "the grid's eighteen lines";
  }
}

// A pulsing range asks for the next frame while the playback runs; paused, the picture stands still and the
// window draws nothing more.
TEST_F(FramePainterInWindow, APulseAsksForFramesOnlyWhilePlaying) {
  DrawCommand::ConsumableRange range;
  range.pos = {100, 100};
  range.radius = 40;
  range.alpha = 0.3F;
  commands = std::make_shared<const DrawCommands>(DrawCommands{DrawCommand{range}});
  for (const bool playing : {true, false}) {
    SCOPED_TRACE(playing ? "playing" : "paused");
    inputs.playing = playing;
    // Starts as the opposite of what is expected, so a flag that paint failed to write would fail
    // the check: false while playing, where true is expected, and true while paused.
    bool repaint = !playing;
    paint(request(), nullptr, &repaint);
    EXPECT_EQ(repaint, playing);
  }
}

TEST(FramePainterParts, IconMapsAndHoverRegionsComeFromTheWindowAndTheFrame) {
  app::textures::RendererIconTextures textures;
  textures.ships.emplace("Destroyer", texture(0x51, 24, 24));
  textures.ship_outlines.emplace("Destroyer", texture(0x52, 28, 28));
  textures.death_causes.emplace("torpedo", texture(0x53, 16, 16));
  // An entry whose texture is null must count as no icon, so the lookup further down finds nothing
  // under this key.
  textures.planes.emplace("missing", nullptr);
  const FrameIcons icons = frame_icons(textures);
  // The silhouette is not among the icon maps; it is handed in separately and comes out unchanged
  // in the set.
  const qh_collab_ui::IconTextureSet set = icons.set(qh_collab_ui::TextureRef{0x60, 90, 120});
  EXPECT_EQ(qh_collab_ui::find_icon(set.ship_icons, "Destroyer"), (qh_collab_ui::TextureRef{0x51, 24, 24}));
  EXPECT_EQ(qh_collab_ui::find_icon(set.ship_outlines, "Destroyer"), (qh_collab_ui::TextureRef{0x52, 28, 28}));
  // The death cause textures are what the canvas looks up as weapon icons.
  EXPECT_EQ(qh_collab_ui::find_icon(set.weapon_icons, "torpedo"), (qh_collab_ui::TextureRef{0x53, 16, 16}));
  EXPECT_FALSE(qh_collab_ui::find_icon(set.plane_icons, "missing"));
  EXPECT_EQ(set.silhouette, (qh_collab_ui::TextureRef{0x60, 90, 120}));

  // The second half turns the canvas's hover lists into the view's regions. The two ids differ, 11
  // and 501, so a mix-up between entity and player would show.
  qh_collab_ui::FrameDrawResult drawn;
  qh_collab_ui::RosterPlayerHover player;
  player.rect = {{1, 2}, {3, 4}};
  player.entity_id = 11;
  player.player_value = 501;
  drawn.player_hovers.push_back(player);
  qh_collab_ui::RosterConsumableHover slot;
  slot.slot.icon_key = "PCY010_RegenCrew";
  slot.rect = {{5, 6}, {7, 8}};
  slot.entity_id = 11;
  drawn.consumable_hovers.push_back(slot);
  const FramePaintResult result = paint_result(drawn);
  ASSERT_EQ(result.roster_rows.size(), 1U);
  EXPECT_EQ(result.roster_rows[0].rect, player.rect);
  EXPECT_EQ(result.roster_rows[0].entity_id, 11U);
  EXPECT_EQ(result.roster_rows[0].player_key, 501U);
  ASSERT_EQ(result.consumables.size(), 1U);
  EXPECT_EQ(result.consumables[0].key, "PCY010_RegenCrew");
  EXPECT_EQ(result.consumables[0].rect, slot.rect);
  EXPECT_EQ(result.consumables[0].entity_id, 11U);
}

}  // namespace
}  // namespace quillhaven::replay::view
