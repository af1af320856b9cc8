/*
 * Draws the armor viewer's display options with ImGui and writes each edit straight into the pane
 * it is given. A frame enters through the function made by display_toggles_port, which adds the
 * current time and calls armor_display_toggles_ui; that calls the row functions from top to
 * bottom. Rows report edits by setting bool references to true and never clear them, so one flag
 * can gather the result of many rows. Lighting edits take a separate path: they mark the viewport
 * for redraw and stay out of the returned value, as does the thickness legend, which answers
 * through its own optional output.
 */
#include "quillhaven/armor_viewer/display_controls/display_options.hpp"

#include "plain_widgets.hpp"
#include "quillhaven/app/ui_text/value_slider.hpp"
#include "quillhaven/armor_viewer/tab/pane_dock.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace quillhaven::armor_viewer::display_controls {

namespace {

// Width of the empty item placed before a row that belongs to the checkbox above it.
constexpr float kIndent = 20.0F;
constexpr float kColumnMinWidth = 160.0F;
constexpr const char* kResetGlyph = "\uE038";

// One complete set of light values plus the translation key of its button. It has no on/off field,
// so applying a preset leaves lighting.enabled as it was.
struct PresetValues {
  LightingPreset preset;
  std::string_view key;
  float flat_intensity;
  std::array<float, 3> flat_color;
  float key_intensity;
  std::array<float, 3> key_color;
  float azimuth_deg;
  float elevation_deg;
  float rim_strength;
  float rim_power;
  float specular_strength;
  float shininess;
};

// The position in this table is the numeric value of the LightingPreset, because
// apply_lighting_preset indexes it directly. The order here is also the order of the buttons on
// screen.
constexpr std::array<PresetValues, 3> kPresets = {{
    {LightingPreset::InGame,
     "ui.armor.lighting_preset_ingame",
     0.5F,
     {1.0F, 1.0F, 1.0F},
     0.6F,
     {1.0F, 0.97F, 0.92F},
     135.0F,
     45.0F,
     0.15F,
     3.0F,
     0.2F,
     24.0F},
    {LightingPreset::Flat,
     "ui.armor.lighting_preset_flat",
     1.0F,
     {1.0F, 1.0F, 1.0F},
     0.0F,
     {1.0F, 1.0F, 1.0F},
     135.0F,
     45.0F,
     0.0F,
     3.0F,
     0.0F,
     24.0F},
    {LightingPreset::Studio,
     "ui.armor.lighting_preset_studio",
     0.3F,
     {0.9F, 0.93F, 1.0F},
     0.9F,
     {1.0F, 0.98F, 0.95F},
     120.0F,
     35.0F,
     0.3F,
     4.0F,
     0.5F,
     48.0F},
}};
// Checks the two ends of the table: InGame must be 0 and Studio must be the last index, 3 - 1 = 2.
// The order of the entries between them, and each entry's own preset field, must be kept right by
// hand.
static_assert(static_cast<std::size_t>(LightingPreset::InGame) == 0 &&
              static_cast<std::size_t>(LightingPreset::Studio) == kPresets.size() - 1);

// Makes an owned string, so callers can append an id to it and get a null-terminated c_str() for
// ImGui.
std::string text(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

// A translated label with a fixed id, so a translation never changes which widget state it finds.
std::string labelled(std::string_view key, std::string_view id) { return text(key) + "###" + std::string(id); }

// Passes both ends of the view, so the text needs no terminating null and a percent sign in a
// translation is not read as a format.
void plain_text(std::string_view line) { ImGui::TextUnformatted(line.data(), line.data() + line.size()); }

// The translation key doubles as the widget id, so one key must not be used for two checkboxes in
// the same ImGui id scope.
bool checkbox(std::string_view key, bool& value) { return ImGui::Checkbox(labelled(key, key).c_str(), &value); }

// A slider that keeps its value inside the range however it was entered.
bool slider(const std::string& label, float& value, float min, float max, const char* format = "%.3f") {
  // Without AlwaysClamp, ImGui would accept a typed number outside min and max.
  return app::ui_text::value_slider(label.c_str(), value, min, max, format, ImGuiSliderFlags_AlwaysClamp);
}

// The small reset button after a slider.
bool reset_button(const char* id) {
  ImGui::SameLine();
  // The glyph is the same for each reset button, so the id after "##", which ImGui does not
  // display, is what tells them apart.
  return ImGui::SmallButton((std::string(kResetGlyph) + "##" + id).c_str());
}

// Compares against the first member of each camera entry, which is the profile name.
bool names_profile(const LoadedArmorShip& ship, const std::string& profile) {
  return std::ranges::any_of(ship.cameras, [&](const auto& camera) { return camera.first == profile; });
}

// A stored profile the ship lacks becomes the ship's first one.
void settle_profile(const LoadedArmorShip& ship, std::string& profile) {
  // With no cameras the stored name is left alone, which also keeps front() from being called on
  // an empty container. The replacement does not set a changed flag.
  if (!ship.cameras.empty() && !names_profile(ship, profile)) profile = ship.cameras.front().first;
}

}  // namespace

void apply_lighting_preset(state::armor_viewer::LightingSettings& lighting, LightingPreset preset) {
  // There is no bounds check, so preset must be one of the values the table covers.
  const PresetValues& values = kPresets[static_cast<std::size_t>(preset)];
  lighting.flat_intensity = values.flat_intensity;
  lighting.flat_color = values.flat_color;
  lighting.key_intensity = values.key_intensity;
  lighting.key_color = values.key_color;
  lighting.azimuth_deg = values.azimuth_deg;
  lighting.elevation_deg = values.elevation_deg;
  lighting.rim_strength = values.rim_strength;
  lighting.rim_power = values.rim_power;
  lighting.specular_strength = values.specular_strength;
  lighting.shininess = values.shininess;
}

// Drawn only while the waterline is shown. The slider stops at 0.05, so it cannot take the opacity
// down to zero; hiding is left to the checkbox.
void waterline_opacity_row(float& opacity, bool& changed) {
  // An empty item followed by SameLine with zero spacing shifts the row right by exactly kIndent,
  // without changing the indent of later rows.
  ImGui::Dummy(ImVec2(kIndent, 0));
  ImGui::SameLine(0, 0);
  plain_text(quillhaven_i18n::text("ui.armor.opacity"));
  ImGui::SameLine();
  if (slider("##waterline_opacity", opacity, 0.05F, 1.0F, "%.2f")) changed = true;
}

void opaque_hull_row(bool& hull_opaque, bool& changed) {
  ImGui::Dummy(ImVec2(kIndent, 0));
  ImGui::SameLine(0, 0);
  if (checkbox("ui.armor.opaque_hull", hull_opaque)) changed = true;
}

void armor_opacity_row(float& opacity, bool& changed) {
  plain_text(quillhaven_i18n::text("ui.armor.armor_opacity"));
  ImGui::SameLine();
  if (slider("##armor_opacity", opacity, 0.1F, 1.0F, "%.2f")) changed = true;
}

void perspective_fov_row(float& fov_deg, bool& changed) {
  if (slider(labelled("ui.armor.perspective_fov", "perspective_fov"), fov_deg, 30.0F, 120.0F)) changed = true;
}

// Draws the title and both choices on one line; the lambda calls SameLine before each button for
// that reason.
void perspective_projection_row(PerspectiveProjection& projection, bool& changed) {
  plain_text(quillhaven_i18n::text("ui.armor.perspective_projection"));
  const auto radio = [&](std::string_view key, PerspectiveProjection value) {
    ImGui::SameLine();
    // RadioButton returns true for any click, so the second test keeps a click on the active
    // choice from counting as a change.
    if (ImGui::RadioButton(labelled(key, key).c_str(), projection == value) && projection != value) {
      projection = value;
      changed = true;
    }
  };
  radio("ui.armor.perspective_proj_game", PerspectiveProjection::Game);
  radio("ui.armor.perspective_proj_center", PerspectiveProjection::ThroughCenter);
}

// Draws the ship's camera names side by side and stores the clicked one in profile. A name that
// matches no camera leaves all of them unselected, which is why camera_rings_controls settles the
// profile first.
void camera_profile_selector(const LoadedArmorShip& ship, std::string& profile, bool& changed) {
  ImGui::PushID("camera_profiles");
  for (std::size_t i = 0; i < ship.cameras.size(); ++i) {
    const std::string& name = ship.cameras[i].first;
    const bool selected = name == profile;
    if (i > 0) ImGui::SameLine();
    // The index serves as id, so two cameras with equal names would still be separate widgets.
    // Each PushID needs its PopID on every path through the loop.
    ImGui::PushID(static_cast<int>(i));
    if (plain_selectable(name, selected) && !selected) {
      profile = name;
      changed = true;
    }
    ImGui::PopID();
  }
  ImGui::PopID();
  // Keeps the row's line even with no profile to show.
  if (ship.cameras.empty()) ImGui::Dummy(ImVec2(0, ImGui::GetTextLineHeight()));
}

void camera_fov_row(float& camera_fov, bool& changed) {
  // The value is the place between the profile's narrowest and widest field of view, so it reads as a
  // share of that span; the share is not rounded to what the text shows.
  float percent = camera_fov * 100.0F;
  // The stored value runs from 0 to 1 and the slider from 0 to 100: 0.25 shows as 25%, and
  // dragging to 37.4 shows 37% but stores 0.374. The doubled percent sign in the format prints
  // one.
  if (app::ui_text::value_slider(labelled("ui.armor.camera_fov", "camera_fov").c_str(), percent, 0.0F, 100.0F, "%.0f%%",
                                 ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat)) {
    camera_fov = std::clamp(percent / 100.0F, 0.0F, 1.0F);
    changed = true;
  }
  if (reset_button("camera_fov_reset")) {
    // Zero is the narrowest end of the profile's span.
    camera_fov = 0.0F;
    changed = true;
  }
}

void camera_height_row(float& camera_height, bool& changed) {
  if (slider(labelled("ui.armor.camera_height", "camera_height"), camera_height, -1.0F, 1.0F)) changed = true;
  if (reset_button("camera_height_reset")) {
    // Zero is the middle of the slider's range from -1 to 1.
    camera_height = 0.0F;
    changed = true;
  }
}

void zoom_path_options_row(bool& regular_fov, bool& max_fov, bool& changed) {
  ImGui::Dummy(ImVec2(kIndent, 0));
  ImGui::SameLine(0, 0);
  if (checkbox("ui.armor.zoom_path_regular_fov", regular_fov)) changed = true;
  ImGui::SameLine();
  if (checkbox("ui.armor.zoom_path_max_fov", max_fov)) changed = true;
}

// Draws the camera rows even when disabled, greyed out and not clickable, so the layout does not
// jump when the rings are switched. The profile is settled in that state too.
void camera_rings_controls(bool enabled, const LoadedArmorShip& ship, tab::ArmorPane& pane, bool& changed) {
  ImGui::BeginDisabled(!enabled);
  settle_profile(ship, pane.weapon_group);
  camera_profile_selector(ship, pane.weapon_group, changed);
  camera_fov_row(pane.camera_fov, changed);
  camera_height_row(pane.camera_height, changed);
  // Looked up after the selector has run, so a profile clicked in this frame already decides
  // whether the zoom path options appear.
  const auto selected = std::ranges::find_if(ship.cameras, [&](const auto& c) { return c.first == pane.weapon_group; });
  // The end check covers a ship without cameras. The zoom path checkbox is offered only when the
  // chosen camera's outer member tests true.
  if (selected != ship.cameras.end() && selected->second.outer) {
    if (checkbox("ui.armor.show_camera_zoom_path", pane.show_zoom_path)) changed = true;
    if (pane.show_zoom_path) zoom_path_options_row(pane.zoom_path_regular_fov, pane.zoom_path_max_fov, changed);
  }
  ImGui::EndDisabled();
}

void lighting_presets_row(state::armor_viewer::LightingSettings& lighting, bool& lighting_changed,
                          bool& direction_changed) {
  for (std::size_t i = 0; i < kPresets.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    if (ImGui::Button(labelled(kPresets[i].key, kPresets[i].key).c_str())) {
      apply_lighting_preset(lighting, kPresets[i].preset);
      lighting_changed = true;
      // A preset also carries azimuth and elevation, so it counts as a change of direction. The
      // flag is set even if the angles happen to be equal to the old ones.
      direction_changed = true;
    }
  }
}

void lighting_colors_row(state::armor_viewer::LightingSettings& lighting, bool& lighting_changed) {
  // Reduces each editor to a color swatch without number fields or label; the titles are drawn as
  // separate text before them.
  constexpr ImGuiColorEditFlags kFlags = ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                         ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_Float;
  plain_text(quillhaven_i18n::text("ui.armor.lighting_key_color"));
  ImGui::SameLine();
  if (ImGui::ColorEdit3("##key_color", lighting.key_color.data(), kFlags)) lighting_changed = true;
  ImGui::SameLine();
  plain_text(quillhaven_i18n::text("ui.armor.lighting_ambient_color"));
  ImGui::SameLine();
  if (ImGui::ColorEdit3("##ambient_color", lighting.flat_color.data(), kFlags)) lighting_changed = true;
}

// Presets are drawn before the sliders, and the rows point into the same settings, so a clicked
// preset shows in the sliders within the same frame.
void lighting_controls(bool enabled, state::armor_viewer::LightingSettings& lighting, bool& lighting_changed,
                       bool& direction_changed) {
  ImGui::BeginDisabled(!enabled);
  lighting_presets_row(lighting, lighting_changed, direction_changed);
  // One slider: its label key, the setting it edits, its range, and whether that setting turns the
  // light. Only azimuth and elevation do. rim_power has no row, so here it changes only through a
  // preset.
  struct Row {
    std::string_view key;
    float* value;
    float min;
    float max;
    bool direction;
  };
  const Row rows[] = {
      {"ui.armor.lighting_flat", &lighting.flat_intensity, 0.0F, 1.5F, false},
      {"ui.armor.lighting_intensity", &lighting.key_intensity, 0.0F, 1.5F, false},
      {"ui.armor.lighting_azimuth", &lighting.azimuth_deg, 0.0F, 360.0F, true},
      {"ui.armor.lighting_elevation", &lighting.elevation_deg, -90.0F, 90.0F, true},
      {"ui.armor.lighting_rim", &lighting.rim_strength, 0.0F, 1.0F, false},
      {"ui.armor.lighting_specular", &lighting.specular_strength, 0.0F, 1.0F, false},
      {"ui.armor.lighting_shininess", &lighting.shininess, 1.0F, 128.0F, false},
  };
  for (const Row& row : rows) {
    if (!slider(labelled(row.key, row.key), *row.value, row.min, row.max)) continue;
    lighting_changed = true;
    if (row.direction) direction_changed = true;
  }
  lighting_colors_row(lighting, lighting_changed);
  ImGui::EndDisabled();
}

// Returns true when an option other than the legend or the lighting was edited in this frame. The
// time comes in as an argument and is stored only when the light's direction changes.
bool armor_display_toggles_ui(tab::ArmorPane& pane, const LoadedArmorShip& ship, std::optional<bool>& legend_output,
                              std::optional<bool> legend_state, std::chrono::steady_clock::time_point now) {
  // An item without height that keeps the content at least this wide, however short the translated
  // labels are.
  ImGui::Dummy(ImVec2(kColumnMinWidth, 0));
  bool changed = false;
  // An empty legend_state leaves the checkbox out. legend_output is written only on a click, so an
  // untouched output means no request from the user.
  if (legend_state) {
    bool shown = *legend_state;
    if (checkbox("ui.armor.show_armor_thickness", shown)) legend_output = shown;
  }
  if (checkbox("ui.armor.plate_edges", pane.show_plate_edges)) changed = true;
  if (checkbox("ui.armor.waterline", pane.show_waterline)) changed = true;
  if (pane.show_waterline) waterline_opacity_row(pane.waterline_opacity, changed);
  if (checkbox("ui.armor.zero_mm_plates", pane.show_zero_mm)) changed = true;
  if (checkbox("ui.armor.ship_center", pane.show_ship_center)) changed = true;
  if (!ship.hull_meshes.empty()) {
    // The one checkbox stands for all hull parts and is ticked if at least one is visible. With
    // two of five parts visible it shows as ticked, so a click hides all five and the next click
    // shows all five.
    const bool any_visible =
        std::ranges::any_of(pane.hull_part_visibility, [](const auto& entry) { return entry.second; });
    bool hull = any_visible;
    if (checkbox("ui.armor.ship_hull", hull)) {
      for (auto& [part, visible] : pane.hull_part_visibility) visible = hull;
      changed = true;
    }
    // Uses the visibility from before the click, so the opaque row appears or disappears one frame
    // after the hull is toggled.
    if (any_visible) opaque_hull_row(pane.hull_opaque, changed);
  }
  armor_opacity_row(pane.armor_opacity, changed);

  ImGui::Separator();
  plain_text(quillhaven_i18n::text("ui.armor.camera_rings"));
  if (checkbox("ui.armor.show_camera_rings", pane.show_camera_rings)) changed = true;
  camera_rings_controls(pane.show_camera_rings, ship, pane, changed);
  if (!ship.cameras.empty()) {
    settle_profile(ship, pane.weapon_group);
    // The checkbox edits a copy, and the switch itself goes through set_camera_perspective. The
    // test below reads the pane again to see the resulting state.
    bool perspective = pane.camera_perspective;
    if (checkbox("ui.armor.camera_perspective", perspective)) {
      tab::set_camera_perspective(pane, perspective);
      changed = true;
    }
    if (pane.camera_perspective) {
      perspective_fov_row(pane.perspective_camera.fov_deg, changed);
      perspective_projection_row(pane.perspective_camera.projection, changed);
    }
  }

  ImGui::Separator();
  plain_text(quillhaven_i18n::text("ui.armor.lighting"));
  bool lighting_changed = false;
  bool direction_changed = false;
  // Switching the light on or off raises both flags, so it also updates light_changed_at.
  if (checkbox("ui.armor.lighting_enabled", pane.lighting.enabled)) {
    lighting_changed = true;
    direction_changed = true;
  }
  lighting_controls(pane.lighting.enabled, pane.lighting, lighting_changed, direction_changed);
  if (lighting_changed) pane.viewport.needs_redraw = true;
  if (direction_changed) {
    // Records when the direction last changed; color and strength edits leave this time alone and
    // only ask for a redraw.
    pane.light_changed_at = now;
    pane.viewport.needs_redraw = true;
  }
  return changed;
}

// The return type is taken from the port member itself, so it follows that declaration. The lambda
// captures nothing and reads the steady clock on each call, so every frame gets its own time.
decltype(tab::DisplayControlPorts::display_toggles) display_toggles_port() {
  return [](tab::ArmorPane& pane, const LoadedArmorShip& ship, std::optional<bool>& legend_output,
            std::optional<bool> legend_state) {
    return armor_display_toggles_ui(pane, ship, legend_output, legend_state, std::chrono::steady_clock::now());
  };
}

}  // namespace quillhaven::armor_viewer::display_controls
