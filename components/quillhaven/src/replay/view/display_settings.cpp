/*
 * Draws the panel of display switches for a replay window and passes the changes on. The sections
 * edit a working copy of the options and raise one common flag. If that flag is up at the end, the
 * differences go out as numbered session actions and the copy replaces the options in the window's
 * shared state, under a single lock. The ranges of the player's own ship take another path: they
 * live in the annotations and are written as soon as a box changes. The save button merges what
 * the panel shows into the saved options and leaves the result in a slot of the window.
 */
#include "quillhaven/replay/view/display_settings.hpp"

#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace quillhaven::replay::view {

namespace {

using Member = bool DisplayOptions::*;
using window::Annotations;
using window::RendererSharedState;

// Option numbers 0 to 25 in order; number 14 is the dead-ships switch, which is not a member.
constexpr std::array<Member, 26> kNumberedOptions = {
    &DisplayOptions::show_hp_bars,
    &DisplayOptions::show_tracers,
    &DisplayOptions::show_torpedoes,
    &DisplayOptions::show_planes,
    &DisplayOptions::show_smoke,
    &DisplayOptions::show_score,
    &DisplayOptions::show_timer,
    &DisplayOptions::show_kill_feed,
    &DisplayOptions::show_player_names,
    &DisplayOptions::show_ship_names,
    &DisplayOptions::show_capture_points,
    &DisplayOptions::show_buildings,
    &DisplayOptions::show_camera_direction,
    &DisplayOptions::show_consumables,
    nullptr,
    &DisplayOptions::show_dead_ship_names,
    &DisplayOptions::show_armament,
    &DisplayOptions::show_trails,
    &DisplayOptions::show_dead_trails,
    &DisplayOptions::show_speed_trails,
    &DisplayOptions::show_battle_result,
    &DisplayOptions::show_buffs,
    &DisplayOptions::show_ship_config,
    &DisplayOptions::show_chat,
    &DisplayOptions::show_advantage,
    &DisplayOptions::show_score_timer,
};
// display_option_record reads a null entry as the dead-ships switch, so the null must stand at
// this number. An entry added or removed before it fails here instead of quietly renumbering the
// options that follow.
static_assert(kNumberedOptions[kDeadShipsOption] == nullptr);
static_assert(kNumberedOptions.size() <= kDisplayOptionCount);

constexpr float kPanelMinWidth = 180.0F;
constexpr float kScrollShare = 0.6F;

// One check box of a section. The id after "###" keeps the box's identity when the language changes.
struct Row {
  const char* key;  // translation key; none: `id` names a fixed English label
  // Read when `key` is null, so one of the two must be set: a string_view made from a null pointer
  // is undefined.
  const char* english;
  const char* id;
  Member member;
};

// ImGui flips `value` in place and returns true in the frame of the click, so callers need no copy
// to notice a change.
bool check_box(std::string_view text, std::string_view id, bool& value) {
  std::string label(text);
  label += "###";
  label += id;
  return ImGui::Checkbox(label.c_str(), &value);
}

bool check_box(const Row& row, bool& value) {
  return check_box(row.key != nullptr ? quillhaven_i18n::text(row.key) : std::string_view(row.english), row.id, value);
}

void check_rows(std::span<const Row> rows, DisplayOptions& options, bool& changed) {
  for (const Row& row : rows) {
    // The flag is raised but never lowered here, so one flag can gather the changes of several
    // sections.
    if (check_box(row, options.*row.member)) changed = true;
  }
}

// The pushed id lets two blocks use the same check box ids without a clash. The body runs at once
// and exactly one time, so it may capture locals by reference.
template <class Body>
void indented_block(const char* id, Body&& body) {
  ImGui::PushID(id);
  ImGui::Indent();
  body();
  ImGui::Unindent();
  ImGui::PopID();
}

template <class Body>
void section(const char* title_key, const char* id, Body&& body) {
  app::ui_text::strong_label(quillhaven_i18n::text(title_key));
  indented_block(id, std::forward<Body>(body));
}

bool any_on(const SelfRanges& ranges) {
  return std::any_of(ranges.begin(), ranges.end(), [](bool on) { return on; });
}

// A ship without an entry reads as having its ranges off, which matches ship_settings_section,
// where an entry is erased once its last range goes off. Call it with the annotations locked, as
// it reads them by reference.
SelfRanges ranges_of(const Annotations& view, std::uint32_t ship) {
  const auto found = view.range_overrides.find(ship);
  return found != view.range_overrides.end() ? window::self_ranges(found->second) : SelfRanges{};
}

// Copies the value out of the cell; a null cell gives a default value.
template <class T>
T read_cell(const util::threads::Shared<T>& cell) {
  return cell ? cell->copy() : T{};
}

void save_defaults(const DisplaySettingsContext& context, const DisplaySettingsResult& shown) {
  auto& window = context.window;
  // Starting from the window's saved options keeps the settings that neither this function nor
  // build_saved_render_options sets.
  state::render_options::SavedRenderOptions base = window.saved_options;
  // Without a known own ship or without annotations the range settings saved earlier stay, rather
  // than being overwritten with off.
  if (context.self_entity && window.annotations) {
    const SelfRanges ranges =
        window.annotations->with([&](const Annotations& view) { return ranges_of(view, *context.self_entity); });
    // The indexes follow the order of kSelfRangeKeys: detection, main battery, secondary, torpedo,
    // radar, hydro. A change of order there has to be made here too.
    base.show_self_detection_range = ranges[0];
    base.show_self_main_battery_range = ranges[1];
    base.show_self_secondary_range = ranges[2];
    base.show_self_torpedo_range = ranges[3];
    base.show_self_radar_range = ranges[4];
    base.show_self_hydro_range = ranges[5];
  }
  // A missing flag counts as off.
  base.prefer_cpu_encoder = window.prefer_cpu_encoder && window.prefer_cpu_encoder->load();
  base.include_pre_battle = window.include_pre_battle && window.include_pre_battle->load();
  base.video_codec = read_cell(window.video_codec);
  base.speed_multiplier = read_cell(window.speed_multiplier);
  const state::render_options::SavedRenderOptions saved =
      build_saved_render_options(base, shown.options, shown.show_dead_ships);
  // The slot holds one value, so a second save replaces the first if that is still waiting.
  // Without a slot the result is dropped.
  if (window.pending_render_options) window.pending_render_options->with([&](auto& slot) { slot = saved; });
}

constexpr Row kHpBars{nullptr, "HP Bars", "hp_bars", &DisplayOptions::show_hp_bars};
constexpr Row kArmament{"ui.renderer.settings.armament", nullptr, "armament", &DisplayOptions::show_armament};
constexpr Row kDeadShipNames{"ui.renderer.settings.dead_ship_names", nullptr, "dead_ship_names",
                             &DisplayOptions::show_dead_ship_names};
constexpr Row kPlayerNames{"ui.renderer.settings.player_names", nullptr, "player_names",
                           &DisplayOptions::show_player_names};
constexpr Row kShipRanges{"ui.renderer.settings.ship_ranges", nullptr, "ship_ranges",
                          &DisplayOptions::show_ship_config};
constexpr Row kShipNames{"ui.renderer.settings.ship_names", nullptr, "ship_names", &DisplayOptions::show_ship_names};
constexpr Row kCameraDirection{"ui.renderer.settings.camera_direction", nullptr, "camera_direction",
                               &DisplayOptions::show_camera_direction};

constexpr Row kTrailRows[] = {
    {"ui.renderer.settings.heat_trail", nullptr, "heat_trail", &DisplayOptions::show_trails},
    {"ui.renderer.settings.speed_trails", nullptr, "speed_trails", &DisplayOptions::show_speed_trails},
    {"ui.renderer.settings.dead_ship_trails", nullptr, "dead_ship_trails", &DisplayOptions::show_dead_trails},
};

constexpr Row kMapRows[] = {
    {"ui.renderer.settings.buildings", nullptr, "buildings", &DisplayOptions::show_buildings},
    {"ui.renderer.settings.capture_points", nullptr, "capture_points", &DisplayOptions::show_capture_points},
    {"ui.renderer.settings.consumables", nullptr, "consumables", &DisplayOptions::show_consumables},
    {"ui.renderer.settings.planes", nullptr, "planes", &DisplayOptions::show_planes},
    {"ui.renderer.settings.smoke", nullptr, "smoke", &DisplayOptions::show_smoke},
    {"ui.renderer.settings.torpedoes", nullptr, "torpedoes", &DisplayOptions::show_torpedoes},
    {"ui.renderer.settings.tracers", nullptr, "tracers", &DisplayOptions::show_tracers},
};

constexpr Row kHudRows[] = {
    {"ui.renderer.settings.battle_result", nullptr, "battle_result", &DisplayOptions::show_battle_result},
    {"ui.renderer.settings.buff_counters", nullptr, "buff_counters", &DisplayOptions::show_buffs},
    {"ui.renderer.settings.chat_label", nullptr, "chat_label", &DisplayOptions::show_chat},
    {"ui.renderer.settings.kill_feed", nullptr, "kill_feed", &DisplayOptions::show_kill_feed},
    {"ui.renderer.settings.score_label", nullptr, "score_label", &DisplayOptions::show_score},
    {"ui.renderer.settings.score_timers", nullptr, "score_timers", &DisplayOptions::show_score_timer},
    {"ui.renderer.settings.team_advantage", nullptr, "team_advantage", &DisplayOptions::show_advantage},
    {"ui.renderer.settings.timer", nullptr, "timer", &DisplayOptions::show_timer},
};

// In the order of SelfRanges. The part after the last dot also serves as the id of the check box.
constexpr const char* kSelfRangeKeys[] = {
    "ui.renderer.context.detection", "ui.renderer.context.main_battery", "ui.renderer.context.secondary",
    "ui.renderer.context.torpedo",   "ui.renderer.context.radar",        "ui.renderer.context.hydro",
};
static_assert(std::size(kSelfRangeKeys) == std::tuple_size_v<SelfRanges>);

}  // namespace

// Writes the options as 0 or 1 by number. Numbers past the table stay 0 in each record and so
// never show up as a change. The stats panel and the team rosters have no number, so switching
// them yields no change either.
DisplayOptionRecord display_option_record(const DisplayOptions& options, bool show_dead_ships) {
  DisplayOptionRecord record{};
  for (std::size_t i = 0; i < kNumberedOptions.size(); ++i) {
    const bool on = kNumberedOptions[i] != nullptr ? options.*kNumberedOptions[i] : show_dead_ships;
    record[i] = on ? 1 : 0;
  }
  return record;
}

// Lists the numbers whose values differ, in rising order, with the new value. If number 7 goes
// from 1 to 0 and the rest is equal, the result is the single pair (7, 0).
std::vector<DisplayOptionChange> display_option_changes(const DisplayOptionRecord& before,
                                                        const DisplayOptionRecord& after) {
  std::vector<DisplayOptionChange> changes;
  for (std::size_t i = 0; i < kDisplayOptionCount; ++i) {
    if (before[i] != after[i]) changes.push_back({static_cast<std::uint8_t>(i), after[i]});
  }
  return changes;
}

state::render_options::SavedRenderOptions build_saved_render_options(
    const state::render_options::SavedRenderOptions& base, const DisplayOptions& flags, bool show_dead_ships) {
  // The copied base supplies what is not set below, such as the codec, the speed and the self
  // ranges. An option added to DisplayOptions needs its own line here, or saving would keep its
  // old value.
  state::render_options::SavedRenderOptions saved = base;
  saved.show_hp_bars = flags.show_hp_bars;
  saved.show_tracers = flags.show_tracers;
  saved.show_torpedoes = flags.show_torpedoes;
  saved.show_planes = flags.show_planes;
  saved.show_smoke = flags.show_smoke;
  saved.show_score = flags.show_score;
  saved.show_timer = flags.show_timer;
  saved.show_kill_feed = flags.show_kill_feed;
  saved.show_player_names = flags.show_player_names;
  saved.show_ship_names = flags.show_ship_names;
  saved.show_capture_points = flags.show_capture_points;
  // The renderer's weather-zone flag follows this one when a window opens; it is not saved on its own.
  saved.show_buildings = flags.show_buildings;
  saved.show_camera_direction = flags.show_camera_direction;
  saved.show_consumables = flags.show_consumables;
  saved.show_dead_ship_names = flags.show_dead_ship_names;
  saved.show_armament = flags.show_armament;
  saved.show_trails = flags.show_trails;
  saved.show_dead_trails = flags.show_dead_trails;
  saved.show_speed_trails = flags.show_speed_trails;
  saved.show_battle_result = flags.show_battle_result;
  saved.show_buffs = flags.show_buffs;
  saved.show_ship_config = flags.show_ship_config;
  saved.show_chat = flags.show_chat;
  saved.show_advantage = flags.show_advantage;
  saved.show_score_timer = flags.show_score_timer;
  saved.show_stats_panel = flags.show_stats_panel;
  saved.show_team_rosters = flags.show_team_rosters;
  // Passed by itself because this switch is not a member of DisplayOptions.
  saved.show_dead_ships = show_dead_ships;
  return saved;
}

void self_ship_ranges_block(SelfRanges& ranges, bool& block_changed) {
  indented_block("self_ranges", [&] {
    const std::string_view title = quillhaven_i18n::text("ui.renderer.settings.self_ship_ranges");
    // Passed with an explicit end, since a string_view need not finish with a null character.
    ImGui::TextUnformatted(title.data(), title.data() + title.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      std::string_view key = kSelfRangeKeys[i];
      // The id is the last part of the key: "ui.renderer.context.radar" gives "radar". A key
      // without a dot would serve whole, because npos + 1 wraps to 0.
      if (check_box(quillhaven_i18n::text(key), key.substr(key.rfind('.') + 1), ranges[i])) block_changed = true;
    }
  });
}

// Draws the boxes of the ship section in a fixed order. The dead-ships box and the own ship's
// ranges are not plain option members, which is why the rows around them are drawn one at a time
// and not from a table.
void ship_settings_section(DisplayOptions& options, bool& show_dead_ships, bool& changed,
                           std::optional<std::uint32_t> self_entity, const util::threads::Shared<Annotations>& view,
                           const window::SharedState& shared, bool& repaint_requested,
                           const RangeOverridesSender& send_range_overrides) {
  check_rows({&kArmament, 1}, options, changed);
  if (check_box(quillhaven_i18n::text("ui.renderer.settings.dead_ships"), "dead_ships", show_dead_ships))
    changed = true;
  check_rows({&kDeadShipNames, 1}, options, changed);
  check_rows({&kHpBars, 1}, options, changed);
  check_rows({&kPlayerNames, 1}, options, changed);
  check_rows({&kShipRanges, 1}, options, changed);

  if (self_entity && view) {
    const std::uint32_t ship = *self_entity;
    // Works on a copy, so the annotations are not locked while the boxes are drawn. They are
    // locked again only if a box changed.
    SelfRanges ranges = view->with([&](const Annotations& state) { return ranges_of(state, ship); });
    bool block_changed = false;
    self_ship_ranges_block(ranges, block_changed);
    if (block_changed) {
      // The view state before the shared state: the send locks the shared state under this lock.
      view->with([&](Annotations& state) {
        const bool on = any_on(ranges);
        // An entry exists only while at least one range is on. Keeping an entry with nothing set
        // would make the test for an empty map below fail.
        if (on) {
          state.range_overrides[ship] = window::range_flags(ranges);
        } else {
          state.range_overrides.erase(ship);
        }
        // Turning a range on also turns the ship ranges option on. That option's box was drawn
        // above, so its tick appears with the next frame.
        if (on && !options.show_ship_config) {
          options.show_ship_config = true;
          changed = true;
        }
        // Turning off the last range of the last ship turns the option off again. If the own ship
        // had radar alone, clearing it empties the map and the option goes off; with an entry left
        // for another ship it stays on.
        if (state.range_overrides.empty() && options.show_ship_config) {
          options.show_ship_config = false;
          changed = true;
        }
        // Sent while the annotations are still locked, so what is sent is exactly what was just
        // stored.
        if (send_range_overrides) send_range_overrides(state.range_overrides, shared);
        repaint_requested = true;
      });
    }
  }

  check_rows({&kShipNames, 1}, options, changed);
  check_rows({&kCameraDirection, 1}, options, changed);
}

void trail_settings_section(DisplayOptions& options, bool& changed) { check_rows(kTrailRows, options, changed); }

void map_settings_section(DisplayOptions& options, bool& changed) { check_rows(kMapRows, options, changed); }

void hud_settings_section(DisplayOptions& options, bool& changed) {
  check_rows(kHudRows, options, changed);
  // Both take the same column beside the map: turning one on turns the other off.
  if (check_box("Stats Panel", "stats_panel", options.show_stats_panel)) {
    // Turning one off leaves the other as it is, so both may be off. The rosters box comes later
    // and loses its tick in the same frame, while the stats box, already drawn, loses its own in
    // the next.
    if (options.show_stats_panel) options.show_team_rosters = false;
    changed = true;
  }
  if (check_box("Team Rosters", "team_rosters", options.show_team_rosters)) {
    if (options.show_team_rosters) options.show_stats_panel = false;
    changed = true;
  }
}

DisplaySettingsResult display_settings_sections(DisplaySettingsContext& context, const DisplaySettingsHooks& hooks) {
  // The sections change this copy and not the context, so the shared state sees one complete
  // update instead of a step for each box.
  DisplaySettingsResult work{context.options, context.show_dead_ships};
  bool changed = false;
  auto& window = context.window;

  section("ui.renderer.settings.ship_settings", "ship_settings", [&] {
    ship_settings_section(work.options, work.show_dead_ships, changed, context.self_entity, window.annotations,
                          window.shared, context.repaint_requested, hooks.send_range_overrides);
  });
  section("ui.renderer.settings.trail_settings", "trail_settings",
          [&] { trail_settings_section(work.options, changed); });
  section("ui.renderer.settings.map_settings", "map_settings", [&] { map_settings_section(work.options, changed); });
  section("ui.renderer.settings.hud_settings", "hud_settings", [&] { hud_settings_section(work.options, changed); });
  section("ui.renderer.settings.export_settings", "export_settings", [&] {
    if (hooks.export_section) hooks.export_section(window);
  });

  // Without a change nothing is locked or written, so an idle panel does not overwrite options
  // that were set elsewhere.
  if (changed && window.shared) {
    window.shared->with([&](RendererSharedState& shared) {
      if (shared.session_action_tx) {
        // Compared with the shared options as they are now, not with those the panel was opened
        // with, and before they are overwritten below. Comparing afterwards would find no
        // difference.
        const auto before = display_option_record(shared.render_options, shared.show_dead_ships);
        const auto after = display_option_record(work.options, work.show_dead_ships);
        // A failed send is dropped; the next one is still tried.
        for (const DisplayOptionChange& change : display_option_changes(before, after)) {
          session_steps::send_or_drop(shared.session_action_tx,
                                      session_steps::action::ToggleDisplayOption{change.option, change.value != 0});
        }
      }
      // Stored even when there is no session to send to, so the switches work without one.
      shared.render_options = work.options;
      shared.show_dead_ships = work.show_dead_ships;
    });
  }
  // Returned so that a save in the same frame includes the click just made.
  return work;
}

void display_settings_panel(DisplaySettingsContext& context, const DisplaySettingsHooks& hooks) {
  ImGui::PushID("display_settings");
  ImGui::BeginGroup();
  // An empty item that gives the panel its minimum width.
  ImGui::Dummy(ImVec2(kPanelMinWidth, 0.0F));

  // The scroll area shrinks to its content up to its limit; the content's size comes from the last frame.
  const float limit = context.viewport_height > 0.0F ? kScrollShare * context.viewport_height : FLT_MAX;
  // Storage and ids are taken here, while the panel's own window is current. The child has a
  // storage of its own, but the sizes measured inside it are written back through this pointer.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID width_id = ImGui::GetID("content_width");
  const ImGuiID height_id = ImGui::GetID("content_height");
  const float content_width = std::max(kPanelMinWidth, storage->GetFloat(width_id, kPanelMinWidth));
  // The first frame has no measured height and starts at the limit. Without a limit it starts at
  // 0, which the area below raises to 1.
  const float content_height = storage->GetFloat(height_id, limit == FLT_MAX ? 0.0F : limit);
  const bool scrolls = content_height > limit;
  // With a viewport 600 high the limit is 360. Content of 500 is cut to 360 and scrolls, and the
  // width grows by the scroll bar so that the bar does not cover the boxes; content of 200 gets
  // just 200. The height stays at 1 or more because ImGui takes 0 as the rest of the free space.
  const ImVec2 area(content_width + (scrolls ? ImGui::GetStyle().ScrollbarSize : 0.0F),
                    std::max(1.0F, std::min(content_height, limit)));

  // Holds the current options for the case that the child is not visible and the sections are
  // skipped, so the button below still has real values to save.
  DisplaySettingsResult shown{context.options, context.show_dead_ships};
  if (ImGui::BeginChild("sections", area, false)) {
    // The group turns the sections into one item, whose size is then the size of the whole
    // content, including what is scrolled out of view.
    ImGui::BeginGroup();
    shown = display_settings_sections(context, hooks);
    ImGui::EndGroup();
    // Rounded up: the child's size is floored, and a fraction of a point short would show a scroll bar.
    const ImVec2 size = ImGui::GetItemRectSize();
    storage->SetFloat(width_id, std::ceil(size.x));
    storage->SetFloat(height_id, std::ceil(size.y));
  }
  // Must be called whether or not BeginChild returned true.
  ImGui::EndChild();

  ImGui::Separator();
  const std::string label(quillhaven_i18n::text("ui.renderer.settings.save_defaults"));
  // Comes after the sections, so `shown` already carries this frame's clicks.
  if (ImGui::Button((label + "###save_defaults").c_str())) save_defaults(context, shown);
  ImGui::EndGroup();
  ImGui::PopID();
}

// Takes the height of the map region as the viewport height: in a region 500 high the sections may
// use 300 before they scroll.
void display_settings_panel(MapFrame& frame, const DisplaySettingsHooks& hooks) {
  DisplaySettingsContext context{frame.window,
                                 frame.inputs.options,
                                 frame.inputs.show_dead_ships,
                                 frame.inputs.self_entity,
                                 frame.repaint_requested,
                                 frame.region.height()};
  display_settings_panel(context, hooks);
}

}  // namespace quillhaven::replay::view
