#pragma once
// The tooltips of the renderer's rosters: a player's build (captain, crew skills, upgrades and signal flags
// with the game's icons) and a consumable (icon, name, charges, timings, description). They draw into the
// tooltip or popup the caller opened and read only what they are given.

#include "krev_minimap_renderer/draw_command/draw_command.hpp"
#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven/replay/window/messages.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillhaven::replay::view {

inline constexpr float kBuildTooltipWidth = 440.0F;
inline constexpr float kConsumableTooltipWidth = 280.0F;

// Who the build tooltip is about, as the roster shows the player.
struct RosterEntry {
  std::string player_name;
  std::string ship_name;
  std::optional<std::string> clan_tag;
};

// The display lines of one consumable.
struct ConsumableTooltipLines {
  std::string name;
  std::string charges;
  std::optional<std::string> timing;
  std::optional<std::string> active;
  std::string description;
  friend bool operator==(const ConsumableTooltipLines&, const ConsumableTooltipLines&) = default;
};
ConsumableTooltipLines consumable_tooltip_lines(const krev_minimap_renderer::RosterConsumable& consumable);

// The header line of the build tooltip: "[tag] " when there is a tag, the player, four blanks, the ship.
std::string roster_entry_header(const RosterEntry& entry);
// The hover text of a crew skill: its title, " (N pt)" with a point cost, then a blank line and the
// description when there is one.
std::string skill_hover_text(const window::SkillEntry& skill);

void player_build_tooltip(const RosterEntry& entry, const window::PlayerBuildSummary* build,
                          const app::textures::RendererIconTextures* icons);
// One row of crew skills: the group's number in a 14 x 32 cell, then a 32-point icon per skill.
void skill_group_row(const window::SkillGroup& group, const app::textures::TextureMap* icons);
// One section of upgrades or signal flags: its title and a wrapping row of 28-point icons; nothing when empty.
void build_item_row(std::string_view section_title, std::span<const window::BuildItemDisplay> items,
                    const app::textures::TextureMap* icons);
void consumable_tooltip(const ConsumableTooltipLines& lines, const app::textures::Texture& icon);

// The map view's tooltip bodies. Without lines the consumable tooltip names the region's key; without an
// entry the build tooltip has no header.
void consumable_tooltip_body(const ConsumableRegion& region, const ConsumableTooltipLines* lines,
                             const app::textures::RendererIconTextures* icons);
void player_build_tooltip_body(const RosterEntry* entry, const window::PlayerBuildSummary* build,
                               const app::textures::RendererIconTextures* icons);

}  // namespace quillhaven::replay::view
