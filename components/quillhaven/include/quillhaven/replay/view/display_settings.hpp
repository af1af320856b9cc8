#pragma once
// The display settings panel of a renderer window: what the minimap draws, the video export section, and
// "Save Defaults". A change reaches the window's shared state at the end of the frame and, while the window
// takes part in a collaboration session, goes to the peers as numbered display options.

#include "quillhaven/replay/window/window.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quillhaven::replay::view {

struct MapFrame;

using DisplayOptions = krev_minimap_renderer::MinimapOptions;
using window::SelfRanges;

// The fixed form that peers exchange: entry i is 1 or 0 for option number i; entries 26 to 31 stay 0.
inline constexpr std::size_t kDisplayOptionCount = 32;
using DisplayOptionRecord = std::array<std::uint8_t, kDisplayOptionCount>;

// The option number of the dead-ships switch, which lives beside `DisplayOptions`.
inline constexpr std::uint8_t kDeadShipsOption = 14;

// The numbered options of `options` and the dead-ships switch. Stats panel and team rosters have no number.
DisplayOptionRecord display_option_record(const DisplayOptions& options, bool show_dead_ships);

struct DisplayOptionChange {
  std::uint8_t option = 0;
  std::uint8_t value = 0;
  friend bool operator==(const DisplayOptionChange&, const DisplayOptionChange&) = default;
};

// One change per entry that differs, in ascending option number.
std::vector<DisplayOptionChange> display_option_changes(const DisplayOptionRecord& before,
                                                        const DisplayOptionRecord& after);

// What "Save Defaults" stores: the 27 display switches from `flags` and the dead-ships switch, everything
// else (export choices, the recording player's own range circles) from `base`.
state::render_options::SavedRenderOptions build_saved_render_options(
    const state::render_options::SavedRenderOptions& base, const DisplayOptions& flags, bool show_dead_ships);
// The renderer window's name for the same record.
inline state::render_options::SavedRenderOptions compose_saved_render_options(
    const state::render_options::SavedRenderOptions& base, const DisplayOptions& flags, bool show_dead_ships) {
  return build_saved_render_options(base, flags, show_dead_ships);
}

// Sends every ship's range overrides to the window's session; does nothing without one. It locks the
// shared state itself, so the caller must not hold it.
using RangeOverridesSender =
    std::function<void(const window::RangeOverrides& overrides, const window::SharedState& shared)>;
// The export section of the panel; it writes the window's export cells directly.
using ExportSection = std::function<void(window::ReplayRendererWindow& window)>;

// Where the panel reaches parts built elsewhere. Empty members draw or send nothing.
struct DisplaySettingsHooks {
  ExportSection export_section;
  RangeOverridesSender send_range_overrides;
};

// What the panel edits in one frame. The window supplies the view state (its range overrides), the shared
// state, the export cells, the base record for "Save Defaults" and the slot that asks the program to store
// new defaults (`pending_render_options`).
struct DisplaySettingsContext {
  window::ReplayRendererWindow& window;
  DisplayOptions options;  // the window's current options
  bool show_dead_ships = true;
  std::optional<std::uint32_t> self_entity;  // the recording player's ship, once known
  bool& repaint_requested;
  float viewport_height = 0.0F;  // of the window; bounds the panel's scroll area
};

struct DisplaySettingsResult {
  DisplayOptions options;
  bool show_dead_ships = true;
};

// The whole panel for one frame: the sections in a scroll area, then "Save Defaults".
void display_settings_panel(DisplaySettingsContext& context, const DisplaySettingsHooks& hooks);
// The same for the map view's frame, from its snapshot.
void display_settings_panel(MapFrame& frame, const DisplaySettingsHooks& hooks);

// The five sections on a working copy; a change is stored in the shared state (and sent to a session)
// before this returns.
DisplaySettingsResult display_settings_sections(DisplaySettingsContext& context, const DisplaySettingsHooks& hooks);

// The sections; each sets `changed` when one of its boxes changed an option or the dead-ships switch.
void ship_settings_section(DisplayOptions& options, bool& show_dead_ships, bool& changed,
                           std::optional<std::uint32_t> self_entity,
                           const util::threads::Shared<window::Annotations>& view, const window::SharedState& shared,
                           bool& repaint_requested, const RangeOverridesSender& send_range_overrides);
// The recording player's six range boxes; sets `block_changed` when one was toggled.
void self_ship_ranges_block(SelfRanges& ranges, bool& block_changed);
void trail_settings_section(DisplayOptions& options, bool& changed);
void map_settings_section(DisplayOptions& options, bool& changed);
void hud_settings_section(DisplayOptions& options, bool& changed);

}  // namespace quillhaven::replay::view
