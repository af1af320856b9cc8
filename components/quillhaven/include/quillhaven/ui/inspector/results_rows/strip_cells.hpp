#pragma once
// The small cells of a player's ship build section: the consumables table's header and rows, a strip of item
// icons with empty slots, and one row of captain skills. The sections decide the rows and texts; these lay
// them out inside a horizontal strip the caller opened.

#include "quillhaven/data/game_data/game_icons.hpp"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillhaven::ui::inspector::results_rows {

struct IconStripItem {
  std::string fallback_name;
  std::optional<std::string> display_name;
  std::optional<std::string> description;
  std::optional<std::uint8_t> cost;  // skill points
  bool highlighted = false;

  const std::string& shown_name() const { return display_name ? *display_name : fallback_name; }
};

struct ConsumableCellRow {
  data::game_data::SharedIconFile icon;  // null without one
  std::string name;
  std::string description;  // may be empty
  std::string remaining_text;
  std::string total_text;
  std::string counts_hover;  // for both counts
};

// Turns an icon file into a texture of the current frame; none when its bytes are not a picture, which then
// counts as a missing icon.
using IconTextures = std::function<std::optional<ImTextureID>(const data::game_data::IconFile&)>;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline const ImVec2 kConsumableNameCell{170, 22};
inline const ImVec2 kConsumableCountCell{64, 22};
inline constexpr float kConsumableIconSize = 20;
inline constexpr float kStripIconSize = 28;
inline const ImVec2 kSkillRowNumberCell{14, 28};

// The shown name, then two line feeds and the description when there is one.
std::string strip_item_hover(const IconStripItem& item);
// " (3 pt)" for a cost of 3; empty without a cost.
std::string skill_cost_suffix(const IconStripItem& item);
// The shown name with the cost suffix, then two line feeds and the description when there is one.
std::string skill_hover(const IconStripItem& item);
// What a skill without icon shows: "(3) Name" with a cost, else the name.
std::string skill_label(const IconStripItem& item);
// The tint of a skill icon: near the text colour when highlighted, muted otherwise.
Rgb skill_tint(bool highlighted, bool dark_mode);

// The width of the consumables table's first cell in the current font: the header and the widest of `names`
// beside an icon fit whole, yet never less than kConsumableNameCell.x nor, above that, more than `room` leaves
// beside the two count cells.
[[nodiscard]] float consumable_name_width(std::string_view header, std::span<const std::string_view> names, float room);
void consumable_header_row();
void consumable_header_row(std::string_view consumable, std::string_view remaining, std::string_view total,
                           float name_width = kConsumableNameCell.x);
// A name wider than its cell ends in "..." and reads whole in the hover text, above the description.
void consumable_row(const ConsumableCellRow& row, const IconTextures& textures,
                    float name_width = kConsumableNameCell.x);
// One item: its icon at kStripIconSize when it has one that turns into a texture, else its shown name as a
// label; either way with strip_item_hover as its hover text.
void item_icon(const IconStripItem& item, const std::optional<data::game_data::SharedIconFile>& icon,
               const IconTextures& textures);
// A row of items (modules, signals, consumables of one player) walked in step with their icons; the shorter
// list ends the row. The row wraps before an item that would pass the right edge of the content region.
void item_icon_row(std::span<const IconStripItem> items,
                   std::span<const std::optional<data::game_data::SharedIconFile>> icons, const IconTextures& textures);
// Walks items and icons side by side; the shorter list ends the strip. An absent item is an empty slot.
void slot_icon_strip(std::span<const std::optional<IconStripItem>> items,
                     std::span<const std::optional<data::game_data::SharedIconFile>> icons,
                     const IconTextures& textures);
// Each item takes the icon at `position` and advances it; past the end of `icons` an item has no icon.
void skill_tier_row(std::span<const IconStripItem> items, std::optional<std::uint8_t> row_number,
                    std::span<const std::optional<data::game_data::SharedIconFile>> icons, std::size_t& position,
                    const IconTextures& textures, bool dark_mode);

}  // namespace quillhaven::ui::inspector::results_rows
