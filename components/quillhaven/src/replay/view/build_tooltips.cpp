/*
 * Draws the tooltips for a player's build and for a consumable, using ImGui. Texts are put
 * together first by plain functions, and the drawing functions then lay them out beside icons
 * looked up by key. A missing icon is never fatal: skills and items without one are logged and
 * left out, while a consumable keeps its text. Each drawing function that sets a wrap position
 * must restore it on every way out, since ImGui keeps these on a stack.
 */
#include "quillhaven/replay/view/build_tooltips.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/saturating_cast.hpp"
#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace quillhaven::replay::view {
namespace {

constexpr std::string_view kLogTarget = "quillhaven::replay::renderer";
constexpr float kSkillIcon = 32.0F;
constexpr float kItemIcon = 28.0F;

using app::ui_text::label;
using app::ui_text::strong_label;
using app::ui_text::weak_label;

// The GUI font has no italic face either: a softer colour sets the text apart.
void italic_label(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.78F, 0.82F, 0.92F, 1.0F));
  label(text);
  ImGui::PopStyleColor();
}

// A NaN or infinite time is shown as 0.
std::string whole_seconds(float seconds) {
  return std::to_string(krev_core::saturating_cast<std::int64_t>(std::isfinite(seconds) ? seconds : 0.0F));
}

// A null map, an unknown key and an empty texture all come back as null, so callers need a single
// check. The pointer leads into the map and is good only while that entry stays there.
const app::textures::Texture* find_texture(const app::textures::TextureMap* textures, const std::string& key) {
  if (textures == nullptr) return nullptr;
  const auto it = textures->find(key);
  return it == textures->end() || !it->second ? nullptr : &it->second;
}

// Asks about the last item submitted, so it has to be called straight after the image it belongs
// to.
void hover_text(const std::string& text) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24.0F);
  label(text);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

}  // namespace

// Builds the texts without touching ImGui. The timing and active lines stay unset when they do not
// apply, and the drawing code then leaves them out.
ConsumableTooltipLines consumable_tooltip_lines(const krev_minimap_renderer::RosterConsumable& consumable) {
  ConsumableTooltipLines lines;
  lines.name = consumable.title.empty() ? consumable.icon_key : consumable.title;
  if (consumable.charges) {
    // With 3 charges and 1 used this gives 2. With more used than there are, it gives 0 and the
    // subtraction is not made, as an unsigned result would wrap to a huge number.
    const std::uint32_t left = *consumable.charges > consumable.used ? *consumable.charges - consumable.used : 0;
    lines.charges = quillhaven_i18n::fill_placeholders(
        quillhaven_i18n::text("ui.renderer.consumable.charges"),
        {{"left", std::to_string(left)}, {"total", std::to_string(*consumable.charges)}});
  } else {
    lines.charges = std::string(quillhaven_i18n::text("ui.renderer.consumable.charges_unlimited"));
  }
  // One positive time is enough for the line to appear, so the other may be shown as 0.
  if (consumable.work_time > 0.0F || consumable.reload_time > 0.0F) {
    lines.timing = quillhaven_i18n::fill_placeholders(
        quillhaven_i18n::text("ui.renderer.consumable.timing"),
        {{"duration", whole_seconds(consumable.work_time)}, {"cooldown", whole_seconds(consumable.reload_time)}});
  }
  if (consumable.active) {
    lines.active = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.renderer.consumable.active"),
                                                      {{"seconds", whole_seconds(consumable.active_seconds)}});
  }
  lines.description = consumable.description.value_or(std::string());
  return lines;
}

// The tag and its brackets vanish together when there is no clan, as in "[ABC] Name    Ship"
// against "Name    Ship".
std::string roster_entry_header(const RosterEntry& entry) {
  std::string header = entry.clan_tag ? "[" + *entry.clan_tag + "] " : std::string();
  return header + entry.player_name + "    " + entry.ship_name;
}

// The cost and the description are each added only if present, for example "Title (3 pt)", then a
// blank line and the description.
std::string skill_hover_text(const window::SkillEntry& skill) {
  std::string text = skill.title;
  if (skill.point_cost) text += " (" + std::to_string(*skill.point_cost) + " pt)";
  if (!skill.description.empty()) text += "\n\n" + skill.description;
  return text;
}

void skill_group_row(const window::SkillGroup& group, const app::textures::TextureMap* icons) {
  // The group's number in a fixed cell, so that rows line up whether or not they have one.
  const ImVec2 cell = ImGui::GetCursorScreenPos();
  // Reserves the cell as an item, which the first icon then joins with SameLine(). The number goes
  // through the draw list and so does not move the layout cursor.
  ImGui::Dummy(ImVec2(14.0F, kSkillIcon));
  if (group.group) {
    const std::string number = std::to_string(*group.group);
    const float y = cell.y + (kSkillIcon - ImGui::GetTextLineHeight()) / 2.0F;
    ImGui::GetWindowDrawList()->AddText(ImVec2(cell.x, y), ImGui::GetColorU32(ImGuiCol_TextDisabled), number.c_str());
  }
  for (const window::SkillEntry& skill : group.entries) {
    const app::textures::Texture* texture = find_texture(icons, skill.icon_key);
    if (texture == nullptr) {
      krev_core::logging::get(kLogTarget)->warn("missing skill icon icon_key={}", skill.icon_key);
      // Skipped before SameLine(), so a missing icon leaves no gap in the row.
      continue;
    }
    ImGui::SameLine();
    // An unlearned skill stays visible, dimmed.
    const ImVec4 tint = skill.learned ? ImVec4(1, 1, 1, 1) : ImVec4(1, 1, 1, 55.0F / 255.0F);
    ImGui::Image((*texture)->id(), ImVec2(kSkillIcon, kSkillIcon), ImVec2(0, 0), ImVec2(1, 1), tint);
    hover_text(skill_hover_text(skill));
  }
}

// Draws a title and under it the icons, wrapped by hand, as ImGui does not wrap images by itself.
// An empty list draws nothing, not even the title.
void build_item_row(std::string_view section_title, std::span<const window::BuildItemDisplay> items,
                    const app::textures::TextureMap* icons) {
  if (items.empty()) return;
  strong_label(section_title);
  const float left = ImGui::GetCursorScreenPos().x;
  const float right = left + kBuildTooltipWidth;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Stays true until an icon has really been drawn. If the first items have no icon, the next one
  // still starts on its own line and does not join the title.
  bool first = true;
  float last_right = left;
  for (const window::BuildItemDisplay& item : items) {
    const app::textures::Texture* texture = find_texture(icons, item.name);
    if (texture == nullptr) {
      krev_core::logging::get(kLogTarget)
          ->warn("missing equipment icon icon_key={} section={}", item.name, section_title);
      continue;
    }
    // The row wraps onto a new line when the next icon would pass the tooltip's width.
    if (!first && last_right + spacing + kItemIcon <= right) ImGui::SameLine();
    ImGui::Image((*texture)->id(), ImVec2(kItemIcon, kItemIcon));
    // Read back from ImGui after each image, so the wrap test uses the real position. If the last
    // icon ends 28 past the left edge and the spacing is 8, the next one would end at 64.
    last_right = ImGui::GetItemRectMax().x;
    first = false;
    hover_text(item.description.empty() ? item.title : item.title + "\n\n" + item.description);
  }
}

void player_build_tooltip(const RosterEntry& entry, const window::PlayerBuildSummary* build,
                          const app::textures::RendererIconTextures* icons) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kBuildTooltipWidth);
  strong_label(roster_entry_header(entry));
  // The null entry matters: it makes the body draw the build itself, where a real entry would lead
  // back to this function without end.
  player_build_tooltip_body(nullptr, build, icons);
  ImGui::PopTextWrapPos();
}

// With an entry, the work goes to player_build_tooltip(), which writes the header and calls back
// here with none. With no entry, only the build is drawn, so callers can choose to have the header
// or not.
void player_build_tooltip_body(const RosterEntry* entry, const window::PlayerBuildSummary* build,
                               const app::textures::RendererIconTextures* icons) {
  if (entry != nullptr) {
    player_build_tooltip(*entry, build, icons);
    return;
  }
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kBuildTooltipWidth);
  // No build is known for this player, so a short notice takes its place. The wrap position is
  // popped here as well because this path returns early.
  if (build == nullptr) {
    ImGui::Separator();
    weak_label(quillhaven_i18n::text("ui.renderer.build.unavailable"));
    ImGui::PopTextWrapPos();
    return;
  }
  if (build->captain_name) {
    italic_label(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.renderer.build.captain"),
                                                    {{"name", *build->captain_name}}));
  }
  ImGui::Separator();
  if (!build->skills.empty()) {
    strong_label(quillhaven_i18n::text("ui.renderer.build.skills"));
    for (const window::SkillGroup& group : build->skills) {
      // Without icon textures a null map is passed on, and the row then shows at most its group
      // number.
      skill_group_row(group, icons != nullptr ? &icons->skills : nullptr);
    }
  }
  build_item_row(quillhaven_i18n::text("ui.renderer.build.upgrades"), build->upgrades,
                 icons != nullptr ? &icons->modernizations : nullptr);
  build_item_row(quillhaven_i18n::text("ui.renderer.build.signals"), build->signals,
                 icons != nullptr ? &icons->signals : nullptr);
  ImGui::PopTextWrapPos();
}

void consumable_tooltip(const ConsumableTooltipLines& lines, const app::textures::Texture& icon) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kConsumableTooltipWidth);
  // An empty texture skips SameLine() too, so the text starts at the left edge.
  if (icon) {
    ImGui::Image(icon->id(), ImVec2(48.0F, 48.0F));
    ImGui::SameLine();
  }
  // The group makes the name and charges one item, which puts both lines to the right of the icon.
  // The timing and active lines come after it and start below.
  ImGui::BeginGroup();
  strong_label(lines.name);
  label(lines.charges);
  ImGui::EndGroup();
  if (lines.timing) label(*lines.timing);
  if (lines.active) label(*lines.active);
  if (!lines.description.empty()) {
    ImGui::Separator();
    label(lines.description);
  }
  ImGui::PopTextWrapPos();
}

void consumable_tooltip_body(const ConsumableRegion& region, const ConsumableTooltipLines* lines,
                             const app::textures::RendererIconTextures* icons) {
  const app::textures::Texture* icon = find_texture(icons != nullptr ? &icons->consumables : nullptr, region.key);
  // With no lines for this region, its key is all there is to show, and the icon is not drawn.
  if (lines == nullptr) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kConsumableTooltipWidth);
    strong_label(region.key);
    ImGui::PopTextWrapPos();
    return;
  }
  // An icon that was not found is passed as an empty texture, which consumable_tooltip() takes as
  // text only.
  consumable_tooltip(*lines, icon != nullptr ? *icon : app::textures::Texture{});
}

}  // namespace quillhaven::replay::view
