// The display options column, headless: which rows show for which ship and state, what counts as a
// display change, the camera rings and lighting groups greyed and inert while off, resets and presets.
#include "quillhaven/armor_viewer/display_controls/display_options.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string_view>

namespace {

using namespace quillhaven::armor_viewer;
using namespace quillhaven::armor_viewer::tab;
using namespace quillhaven::state::armor_viewer;
using namespace quillhaven::armor_viewer::display_controls;
namespace gp = dovuzeruro::game_params;
using Clock = std::chrono::steady_clock;

// An engaged but default-made `outer` is all it takes to give a profile a zoom path in these
// tests; no points are filled in. With false the trajectory stays as its default constructor
// leaves it.
gp::CameraTrajectory camera(bool with_zoom_path) {
  gp::CameraTrajectory trajectory;
  if (with_zoom_path) trajectory.outer.emplace();
  return trajectory;
}

// The tests set fields of `pane` and `ship` directly, draw a frame, then look for text in what
// ImGui drew and read the same fields back. Rows are found by their drawn text, so a changed label
// breaks the lookups as well as the checks.
class DisplayOptions : public testing::Test {
 protected:
  // The locale is fixed because rows are looked up by their English text. One hull mesh makes the
  // hull rows possible. The first profile has a zoom path and the second has none, and the second
  // name holds "##" and "%s", which ImGui would cut off as an ID or read as a format if it were
  // passed as a plain label.
  DisplayOptions() {
    quillhaven_i18n::set_current_locale("en");
    pane = ArmorPane::create(2, {});
    ship.hull_meshes.emplace_back();
    ship.cameras = {{"Main", camera(true)}, {"Secondary##x %s", camera(false)}};
    pane.weapon_group = "Main";
  }
  // `changed` is overwritten on each call, so after several frames it tells only about the last
  // one. The window is tall and has no decoration, which keeps the rows at predictable places from
  // the top left corner.
  void draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 1100));
    ImGui::Begin("display", nullptr, ImGuiWindowFlags_NoDecoration);
    changed = armor_display_toggles_ui(pane, ship, legend_output, legend_state, now);
    ImGui::End();
  }
  void frame() {
    gui.frame([&] { draw(); });
  }
  // Draws a fresh frame first, so a field set on the line before already counts. `skip` passes
  // over that many earlier matches, and a match may lie inside a longer text.
  bool shown(std::string_view text, std::size_t skip = 0) {
    frame();
    return qh_test::drawn_text_centre(text, skip).has_value();
  }
  // Clicks at `where`; true when the column reported a display change in any of the click's frames.
  bool click_at(ImVec2 where) {
    bool any = false;
    // The pointer first arrives with the button up, then presses, then releases. A widget may
    // react to the press or to the release, and `changed` is replaced every frame, so the results
    // are gathered in `any`.
    for (const bool down : {false, true, false}) {
      gui.frame([&] { draw(); }, where, down);
      any = any || changed;
    }
    return any;
  }
  // A missing text fails the test through the expectation and also gives false. An
  // `EXPECT_FALSE(click(...))` therefore can't pass quietly just because the row was absent.
  bool click(std::string_view text) {
    frame();
    const auto where = qh_test::drawn_text_centre(text);
    EXPECT_TRUE(where) << text;
    return where && click_at(*where);
  }
  // The small button right after a slider's label.
  ImVec2 button_after(std::string_view label) {
    frame();
    // The label must be on screen, as the result is dereferenced unchecked. Half the text width
    // leads from its centre to its right edge, then one item spacing and 6 more points land inside
    // the button: centre 100, width 60 and spacing 8 give x = 144.
    const ImVec2 centre = *qh_test::drawn_text_centre(label);
    const float half = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x / 2;
    return ImVec2(centre.x + half + ImGui::GetStyle().ItemSpacing.x + 6, centre.y);
  }
  // ImGui draws disabled items with their alpha scaled down, so a text colour whose alpha byte is
  // below 255 means the row is disabled. This relies on enabled text being fully opaque.
  bool greyed(std::string_view text) {
    frame();
    const auto colour = qh_test::drawn_text_colour(text);
    EXPECT_TRUE(colour) << text;
    return colour && ((*colour >> IM_COL32_A_SHIFT) & 0xFF) < 0xFF;
  }

  qh_test::HeadlessImGui gui{800, 1200};
  ArmorPane pane;
  LoadedArmorShip ship;
  std::optional<bool> legend_output;
  // The column's input: empty means there is no legend, otherwise whether it shows. The column's
  // answer goes to `legend_output` instead.
  std::optional<bool> legend_state;
  // A fixed time handed to the column, so a recorded moment can be compared for equality.
  Clock::time_point now = Clock::time_point(std::chrono::seconds(1000));
  bool changed = false;
};

TEST_F(DisplayOptions, HullRowsFollowTheShipsHullAndItsShownParts) {
  // With both parts hidden the "Ship Hull" box is unticked, so one click has to turn both entries
  // on, and the opaque row appears with them.
  pane.hull_part_visibility = {{"a", false}, {"b", false}};
  EXPECT_TRUE(shown("Ship Hull"));
  EXPECT_FALSE(shown("Opaque Hull")) << "every part hidden";
  EXPECT_TRUE(click("Ship Hull"));
  EXPECT_TRUE(pane.hull_part_visibility.at("a"));
  EXPECT_TRUE(pane.hull_part_visibility.at("b"));
  EXPECT_TRUE(shown("Opaque Hull"));
  EXPECT_TRUE(click("Opaque Hull"));
  EXPECT_TRUE(pane.hull_opaque);

  // An empty map must stay empty after the click: the box switches entries that exist and adds
  // none.
  pane.hull_part_visibility.clear();
  (void)click("Ship Hull");
  EXPECT_TRUE(pane.hull_part_visibility.empty()) << "no part gains an entry";

  ship.hull_meshes.clear();
  // The entry left at true shows that the missing meshes alone take the hull rows away. "Armor
  // Opacity" is still there, so the column itself was drawn.
  pane.hull_part_visibility = {{"a", true}};
  EXPECT_FALSE(shown("Ship Hull"));
  EXPECT_FALSE(shown("Opaque Hull"));
  EXPECT_TRUE(shown("Armor Opacity"));
}

TEST_F(DisplayOptions, WaterlineOpacityGoesInTheFrameTheWaterlineGoes) {
  // "Opacity" is drawn once more inside "Armor Opacity", after the waterline's row.
  ASSERT_TRUE(pane.show_waterline);
  EXPECT_TRUE(shown("Opacity", 1));
  EXPECT_TRUE(click("Waterline"));
  EXPECT_FALSE(pane.show_waterline);
  // Looks at the release frame of the click without drawing another. `shown` would draw a new
  // frame and hide a row that lingered for one frame too long.
  EXPECT_FALSE(qh_test::drawn_text_centre("Opacity", 1)) << "the click's own frame";
  for (const std::string_view box : {"Plate Edges", "0 mm Plates", "Ship center", "Show camera rings"}) {
    EXPECT_TRUE(click(box)) << box;
  }
  // One click each: plate edges were on and are now off, while the other three were off and are
  // now on.
  EXPECT_FALSE(pane.show_plate_edges);
  EXPECT_TRUE(pane.show_zero_mm);
  EXPECT_TRUE(pane.show_ship_center);
  EXPECT_TRUE(pane.show_camera_rings);
}

TEST_F(DisplayOptions, LegendBoxWritesItsSlotOnlyAndOnlyWhereThereIsALegend) {
  EXPECT_FALSE(shown("Show Armor Thickness Legend"));
  // The legend is showing, so unticking the box must write false to the output slot. Comparing
  // with an engaged optional tells that false apart from a slot nobody wrote to.
  legend_state = true;
  EXPECT_FALSE(click("Show Armor Thickness Legend")) << "not a display change";
  EXPECT_EQ(legend_output, std::optional<bool>(false));
}

TEST_F(DisplayOptions, CameraRingsControlsAreInertWhileTheRingsAreOff) {
  // Away from 0, the value the reset button writes, so a reset that slipped through while the
  // rings are off would show in the exact comparison below.
  pane.camera_height = -0.7F;
  EXPECT_TRUE(greyed("Camera height"));
  EXPECT_FALSE(click("Secondary##x %s"));
  EXPECT_EQ(pane.weapon_group, "Main");
  EXPECT_FALSE(click_at(button_after("Camera height")));
  EXPECT_EQ(pane.camera_height, -0.7F);

  pane.show_camera_rings = true;
  EXPECT_FALSE(greyed("Camera height"));
  EXPECT_TRUE(click_at(button_after("Camera height")));
  EXPECT_EQ(pane.camera_height, 0.0F);
  pane.camera_fov = 0.4F;
  EXPECT_TRUE(click_at(button_after("Camera FOV")));
  EXPECT_EQ(pane.camera_fov, 0.0F);

  // "Main" is already chosen, so clicking it reports nothing, whereas choosing the other profile
  // further down does.
  EXPECT_FALSE(click("Main")) << "the chosen profile";
  EXPECT_TRUE(shown("Show zoom path")) << "the chosen profile has a zoom path";
  EXPECT_FALSE(shown("Regular FOV"));
  EXPECT_TRUE(click("Show zoom path"));
  EXPECT_TRUE(shown("Regular FOV"));
  EXPECT_TRUE(click("Max FOV"));
  EXPECT_TRUE(pane.zoom_path_max_fov);
  EXPECT_TRUE(click("Secondary##x %s")) << "a profile name is shown and chosen as it is";
  EXPECT_EQ(pane.weapon_group, "Secondary##x %s");
  EXPECT_FALSE(shown("Show zoom path")) << "that profile has no zoom path";
}

// The value runs from the profile's narrowest field of view (0) to its widest (1).
TEST_F(DisplayOptions, CameraFovReadsAsItsShareOfTheProfilesSpanAndKeepsItsFractions) {
  pane.show_camera_rings = true;
  const struct {
    float value;
    const char* shown;
  } cases[] = {{0.0F, "0%"}, {0.25F, "25%"}, {0.5F, "50%"}, {1.0F, "100%"}};
  // The last case leaves the value at 1.0, which the lookup of "100%" after the loop depends on.
  for (const auto& c : cases) {
    pane.camera_fov = c.value;
    EXPECT_TRUE(shown(c.shown)) << c.value;
  }

  // Pressed at a third of the slider: a third of the span, unrounded; inside 0 to 1 whatever the drag. The
  // value stands right of the slider's frame, in room for "100%".
  frame();
  const auto percent = qh_test::drawn_text_centre("100%");
  ASSERT_TRUE(percent);
  const float value_width = ImGui::CalcTextSize("100%").x;
  const float inner = ImGui::GetStyle().ItemInnerSpacing.x;
  // The slider gives up the width of "100%" and one inner spacing to the value on its right.
  // Starting from the centre of that text, half its width, the spacing and the slider's own width
  // lead back to the slider's left edge.
  const float width = ImGui::FindWindowByName("display")->ItemWidthDefault - value_width - inner;
  const float left = percent->x - value_width / 2 - inner - width;
  for (const float x : {left + width * 0.37F, left - 200, left + width + 300}) {
    gui.frame([&] { draw(); }, {x, percent->y}, false);
    gui.frame([&] { draw(); }, {x, percent->y}, true);
    gui.frame([&] { draw(); }, {x, percent->y}, false);
    EXPECT_GE(pane.camera_fov, 0.0F);
    EXPECT_LE(pane.camera_fov, 1.0F);
  }
  gui.frame([&] { draw(); }, {left + width * 0.37F, percent->y}, true);
  // A range instead of 0.37, because ImGui's slider maps the pointer across its width less the
  // grab and padding, so the value differs a little from the plain share of the width.
  EXPECT_GT(pane.camera_fov, 0.2F);
  EXPECT_LT(pane.camera_fov, 0.5F);
  EXPECT_NE(pane.camera_fov * 100, std::round(pane.camera_fov * 100)) << "not held to whole percents";
}

TEST_F(DisplayOptions, AStoredProfileTheShipLacksFallsToItsFirstAndNoProfilesNoPerspective) {
  pane.weapon_group = "Artillery";
  EXPECT_TRUE(shown("Camera perspective"));
  // Drawing the column writes the fallback into the pane itself: "Artillery" is not among the
  // cameras, so the first name replaces it.
  EXPECT_EQ(pane.weapon_group, "Main");

  ship.cameras.clear();
  EXPECT_FALSE(shown("Camera perspective"));
  EXPECT_FALSE(shown("Show zoom path"));
  EXPECT_TRUE(shown("Camera height")) << "the group stays, with an empty selector";
  // With an empty camera list there is no first name to fall back to, and the stored one is left
  // alone.
  EXPECT_EQ(pane.weapon_group, "Main");
}

TEST_F(DisplayOptions, PerspectiveSwitchesTheViewAndShowsItsRows) {
  EXPECT_FALSE(shown("View FOV"));
  // Cleared so that the true checked below can only come from the click.
  pane.viewport.needs_redraw = false;
  EXPECT_TRUE(click("Camera perspective"));
  EXPECT_TRUE(pane.camera_perspective);
  EXPECT_TRUE(pane.saved_orbit_camera) << "the orbit camera is kept to come back to";
  EXPECT_TRUE(pane.viewport.needs_redraw);
  EXPECT_TRUE(shown("View FOV"));
  EXPECT_TRUE(click("Through center"));
  EXPECT_EQ(pane.perspective_camera.projection,
            quillhaven::armor_common::armor_viewer_state::PerspectiveProjection::ThroughCenter);
  // Choosing the projection already in use reports no change, just as with the camera profiles.
  EXPECT_FALSE(click("Through center"));
  EXPECT_TRUE(click("Camera perspective"));
  EXPECT_FALSE(pane.camera_perspective);
  EXPECT_FALSE(shown("Projection"));
}

TEST_F(DisplayOptions, LightingRedrawsAndMarksItsDirectionWithoutADisplayChange) {
  pane.viewport.needs_redraw = false;
  EXPECT_FALSE(greyed("Light azimuth"));
  // The click returns false though it takes effect: lighting asks for a redraw and stamps the time
  // instead of reporting a display change.
  EXPECT_FALSE(click("Enable lighting"));
  EXPECT_FALSE(pane.lighting.enabled);
  EXPECT_EQ(pane.light_changed_at, std::optional<Clock::time_point>(now));
  EXPECT_TRUE(pane.viewport.needs_redraw);
  EXPECT_TRUE(greyed("Light azimuth"));
  const LightingSettings before = pane.lighting;
  EXPECT_FALSE(click("Studio"));
  EXPECT_EQ(pane.lighting, before) << "presets are inert while lighting is off";

  pane.lighting.enabled = true;
  // The stamp and the redraw flag are still set from the earlier click, so both are cleared before
  // the preset has to set them again.
  pane.light_changed_at.reset();
  pane.viewport.needs_redraw = false;
  EXPECT_FALSE(click("Studio"));
  EXPECT_EQ(pane.lighting.azimuth_deg, 120.0F);
  EXPECT_EQ(pane.lighting.rim_power, 4.0F);
  EXPECT_TRUE(pane.lighting.enabled);
  EXPECT_TRUE(pane.light_changed_at);
  EXPECT_TRUE(pane.viewport.needs_redraw);
}

TEST_F(DisplayOptions, PickingAColourRedrawsButLeavesTheLightDirection) {
  pane.viewport.needs_redraw = false;
  (void)click_at(button_after("Key color"));
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_FALSE(g.OpenPopupStack.empty()) << "the colour picker opened";
  // ImGui fills in the pop-up's window only once the pop-up has begun, hence the null check before
  // its position is used.
  const ImGuiWindow* picker = g.OpenPopupStack.back().Window;
  ASSERT_NE(picker, nullptr);
  const std::array<float, 3> before = pane.lighting.key_color;
  // Inside the picker's saturation and value square, towards its dark corner.
  EXPECT_FALSE(click_at(ImVec2(picker->Pos.x + 60, picker->Pos.y + 100)));
  EXPECT_NE(pane.lighting.key_color, before);
  EXPECT_TRUE(pane.viewport.needs_redraw);
  // Changing a colour redraws the view but leaves the time of the last light change unset, unlike
  // switching the lighting on or off.
  EXPECT_FALSE(pane.light_changed_at);
}

TEST(LightingPresets, WriteEveryFieldButEnabled) {
  LightingSettings lighting;
  // Differs from the default, so a preset that wrote this field would fail the comparisons with
  // objects that also hold false.
  lighting.enabled = false;
  apply_lighting_preset(lighting, LightingPreset::Flat);
  // The expected result starts from the defaults and lists what Flat changes. Comparing whole
  // objects also catches a preset that touches some other field.
  LightingSettings flat;
  flat.enabled = false;
  flat.flat_intensity = 1.0F;
  flat.key_intensity = 0.0F;
  flat.key_color = {1.0F, 1.0F, 1.0F};
  flat.rim_strength = 0.0F;
  flat.specular_strength = 0.0F;
  EXPECT_EQ(lighting, flat) << "direction stays at 135 and 45 degrees";

  apply_lighting_preset(lighting, LightingPreset::Studio);
  EXPECT_EQ(lighting.flat_color, (std::array<float, 3>{0.9F, 0.93F, 1.0F}));
  EXPECT_EQ(lighting.key_color, (std::array<float, 3>{1.0F, 0.98F, 0.95F}));
  EXPECT_EQ(lighting.shininess, 48.0F);
  EXPECT_EQ(lighting.specular_strength, 0.5F);
  EXPECT_EQ(lighting.elevation_deg, 35.0F);

  // Applied on top of Studio, so a field the preset skipped would keep its Studio value, such as
  // an elevation of 35 where the default is 45.
  apply_lighting_preset(lighting, LightingPreset::InGame);
  LightingSettings in_game;
  in_game.enabled = false;
  EXPECT_EQ(lighting, in_game) << "the defaults are the in-game preset";
}

}  // namespace
