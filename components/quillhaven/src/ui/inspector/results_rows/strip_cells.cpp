/*
 * Draws the icon strips, skill rows and consumable table of a player row, and builds their hover
 * texts. Icons become textures through a callback; where that gives none, strips and skill rows
 * show the item's name instead. Fixed cells are reserved as blank ImGui items and painted through
 * the draw list, so the layout does not depend on the text. Hover texts refer to the last
 * submitted item and therefore directly follow it.
 */
#include "quillhaven/ui/inspector/results_rows/strip_cells.hpp"

#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/app/ui_text/table_header.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <algorithm>
#include <string>

namespace quillhaven::ui::inspector::results_rows {
namespace {

enum class LabelStyle : std::uint8_t { Plain, Strong, Weak, SmallWeak };

void hover_text(std::string_view text) {
  if (text.empty() || !ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

// A text centred in a cell of a fixed size; the cell is the item that carries a hover text.
void sized_label(std::string_view text, ImVec2 size, LabelStyle style) {
  // Read before Dummy, which moves the cursor on.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  ImFont* font = ImGui::GetFont();
  const float font_size = ImGui::GetFontSize() * (style == LabelStyle::SmallWeak ? 0.8F : 1.0F);
  // Measured at the scaled size, since the small style would otherwise be off centre. Text wider
  // than the cell is not cut: 120 in a cell of 100 starts 10 to the left of it.
  const ImVec2 extent = font->CalcTextSizeA(font_size, FLT_MAX, 0, text.data(), text.data() + text.size());
  const bool weak = style == LabelStyle::Weak || style == LabelStyle::SmallWeak;
  const ImU32 colour = ImGui::GetColorU32(weak ? ImGuiCol_TextDisabled : ImGuiCol_Text);
  const ImVec2 pos(at.x + (size.x - extent.x) * 0.5F, at.y + (size.y - extent.y) * 0.5F);
  ImGui::GetWindowDrawList()->AddText(font, font_size, pos, colour, text.data(), text.data() + text.size());
}

void plain_label(std::string_view text, bool weak) {
  if (weak) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (weak) ImGui::PopStyleColor();
}

std::optional<ImTextureID> texture_of(const data::game_data::SharedIconFile& icon, const IconTextures& textures) {
  if (!icon || !textures) return std::nullopt;
  return textures(*icon);
}

// Gives the right edge of the drawn item.
float draw_item(const IconStripItem& item, std::optional<ImTextureID> texture) {
  if (texture) {
    ImGui::Image(*texture, ImVec2(kStripIconSize, kStripIconSize));
  } else {
    plain_label(item.shown_name(), false);
  }
  // Taken while the image or label is still the last item; item_icon_row uses this edge to decide
  // on wrapping.
  const float right = ImGui::GetItemRectMax().x;
  hover_text(strip_item_hover(item));
  return right;
}

ImVec4 to_vec4(Rgb colour) { return ImVec4(colour.r / 255.0F, colour.g / 255.0F, colour.b / 255.0F, 1.0F); }

}  // namespace

std::string strip_item_hover(const IconStripItem& item) {
  std::string out = item.shown_name();
  if (item.description && !item.description->empty()) out.append("\n\n").append(*item.description);
  return out;
}

// A cost of 3 gives " (3 pt)" with its leading blank; without a cost the suffix is empty, so it
// can be appended unchecked.
std::string skill_cost_suffix(const IconStripItem& item) {
  if (!item.cost) return {};
  return " (" + std::to_string(*item.cost) + " pt)";
}

std::string skill_hover(const IconStripItem& item) {
  std::string out = item.shown_name() + skill_cost_suffix(item);
  if (item.description && !item.description->empty()) out.append("\n\n").append(*item.description);
  return out;
}

// Stands in for the icon in skill_tier_row, with the cost in front: "(3) Name".
std::string skill_label(const IconStripItem& item) {
  if (!item.cost) return item.shown_name();
  return "(" + std::to_string(*item.cost) + ") " + item.shown_name();
}

Rgb skill_tint(bool highlighted, bool dark_mode) {
  if (highlighted) return dark_mode ? Rgb{232, 229, 220} : Rgb{10, 10, 8};
  return dark_mode ? Rgb{124, 124, 110} : Rgb{120, 118, 111};
}

void consumable_header_row() {
  consumable_header_row(quillhaven_i18n::text("ui.replay.consumable_header_consumable"),
                        quillhaven_i18n::text("ui.replay.consumable_header_remaining"),
                        quillhaven_i18n::text("ui.replay.consumable_header_total"));
}

// The result fits the widest name or the header, but is never below the standard cell width, and
// otherwise leaves room for two count cells. If the standard width were 120, a count cell 60 and
// the room 400, the limit would be 280, so a wish for 300 would give 280.
float consumable_name_width(std::string_view header, std::span<const std::string_view> names, float room) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // An icon before each name, and a gap after it so that it does not run into the count beside it.
  const float name = kConsumableIconSize + 2 * style.ItemSpacing.x + app::ui_text::widest_text(names);
  const std::string_view headers[] = {header};
  const float wanted = std::max(name, app::ui_text::widest_text(headers) + 2 * style.ItemSpacing.x);
  // The outer max keeps the upper bound from falling below the lower one in a narrow room, as
  // std::clamp requires.
  const float most = std::max(kConsumableNameCell.x, room - 2 * kConsumableCountCell.x);
  return std::clamp(wanted, kConsumableNameCell.x, most);
}

// Takes the same name_width as consumable_row; both must be given the same value for the counts to
// stand under their headings.
void consumable_header_row(std::string_view consumable, std::string_view remaining, std::string_view total,
                           float name_width) {
  sized_label(consumable, ImVec2(name_width, kConsumableNameCell.y), LabelStyle::Strong);
  ImGui::SameLine(0, 0);
  sized_label(remaining, kConsumableCountCell, LabelStyle::Strong);
  ImGui::SameLine(0, 0);
  sized_label(total, kConsumableCountCell, LabelStyle::Strong);
}

void consumable_row(const ConsumableCellRow& row, const IconTextures& textures, float name_width) {
  // The first cell keeps the width it is given whatever its content: a long name is cut, a short one leaves room.
  const ImVec2 start = ImGui::GetCursorScreenPos();
  float name_x = start.x;
  if (auto texture = texture_of(row.icon, textures)) {
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (kConsumableNameCell.y - kConsumableIconSize) * 0.5F));
    ImGui::Image(*texture, ImVec2(kConsumableIconSize, kConsumableIconSize));
    hover_text(row.description);
    name_x += kConsumableIconSize + ImGui::GetStyle().ItemSpacing.x;
  }
  // What the icon and its gap leave of the name cell: 200 wide with 24 and 8 taken leaves 168. The
  // max avoids a negative width in a very narrow cell.
  const float text_width = std::max(0.0F, start.x + name_width - name_x);
  // Returns to the top of the row, because the image has moved the cursor to the next line.
  ImGui::SetCursorScreenPos(ImVec2(name_x, start.y));
  ImGui::Dummy(ImVec2(text_width, kConsumableNameCell.y));
  const std::string shown = app::ui_text::fitted_header_text(row.name, text_width);
  // The shortened text is also clipped to the cell, so nothing can run into the counts.
  const ImVec4 clip(name_x, start.y, name_x + text_width, start.y + kConsumableNameCell.y);
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                                      ImVec2(name_x, start.y + (kConsumableNameCell.y - ImGui::GetFontSize()) * 0.5F),
                                      ImGui::GetColorU32(ImGuiCol_Text), shown.data(), shown.data() + shown.size(),
                                      0.0F, &clip);
  // A name shown whole needs only its description on hover; a shortened one is repeated in full
  // there. Both refer to the blank item, as draw list text is no item.
  if (shown == row.name) {
    hover_text(row.description);
  } else {
    hover_text(row.description.empty() ? row.name : row.name + "\n\n" + row.description);
  }
  ImGui::SameLine(0, 0);
  sized_label(row.remaining_text, kConsumableCountCell, LabelStyle::Plain);
  hover_text(row.counts_hover);
  ImGui::SameLine(0, 0);
  sized_label(row.total_text, kConsumableCountCell, LabelStyle::Plain);
  hover_text(row.counts_hover);
}

void item_icon(const IconStripItem& item, const std::optional<data::game_data::SharedIconFile>& icon,
               const IconTextures& textures) {
  draw_item(item, icon ? texture_of(*icon, textures) : std::nullopt);
}

void item_icon_row(std::span<const IconStripItem> items,
                   std::span<const std::optional<data::game_data::SharedIconFile>> icons,
                   const IconTextures& textures) {
  // Items and icons are matched by index, so entries beyond the shorter list are not drawn.
  const std::size_t n = std::min(items.size(), icons.size());
  // The right limit of the content area, taken once before drawing. With a limit of 500, a last
  // edge at 460 and a gap of 8, an item 32 wide just fits, and one of 33 wraps.
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  float last_right = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // An icon that will not decode shows the label, so it takes the label's width.
    const auto texture = icons[i] ? texture_of(*icons[i], textures) : std::nullopt;
    if (i > 0) {
      const std::string& name = items[i].shown_name();
      const float width = texture ? kStripIconSize : ImGui::CalcTextSize(name.data(), name.data() + name.size()).x;
      // Without SameLine the item starts the next line.
      if (last_right + ImGui::GetStyle().ItemSpacing.x + width <= right) ImGui::SameLine();
    }
    last_right = draw_item(items[i], texture);
  }
}

void slot_icon_strip(std::span<const std::optional<IconStripItem>> items,
                     std::span<const std::optional<data::game_data::SharedIconFile>> icons,
                     const IconTextures& textures) {
  const std::size_t n = std::min(items.size(), icons.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) ImGui::SameLine();
    // An empty slot gets a shaded square of icon size, so the slots after it keep their places.
    // Unlike item_icon_row, this strip does not wrap.
    if (!items[i]) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(kStripIconSize, kStripIconSize));
      ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + kStripIconSize, at.y + kStripIconSize),
                                                ImGui::GetColorU32(ImGuiCol_FrameBg), 2.0F);
      continue;
    }
    item_icon(*items[i], icons[i], textures);
  }
}

// The icons form one flat list over all tiers, and position carries the place in it from call to
// call. The caller starts it at 0 and passes the same variable in tier order: after a first row of
// 4 items the next begins at icons[4].
void skill_tier_row(std::span<const IconStripItem> items, std::optional<std::uint8_t> row_number,
                    std::span<const std::optional<data::game_data::SharedIconFile>> icons, std::size_t& position,
                    const IconTextures& textures, bool dark_mode) {
  // Without a number the cell is still drawn, empty, so the icons of all rows start at the same x.
  sized_label(row_number ? std::to_string(*row_number) : std::string(), kSkillRowNumberCell, LabelStyle::SmallWeak);
  for (const IconStripItem& item : items) {
    ImGui::SameLine();
    std::optional<ImTextureID> texture;
    if (position < icons.size() && icons[position]) texture = texture_of(*icons[position], textures);
    // Advances even when no icon was found, or every later skill would get its neighbour's icon.
    ++position;
    const std::string hover = skill_hover(item);
    if (texture) {
      // The tint multiplies the image's colours, so highlighting shows as brightness here; the
      // text fallback uses the weak colour for skills that are not highlighted.
      ImGui::Image(*texture, ImVec2(kStripIconSize, kStripIconSize), ImVec2(0, 0), ImVec2(1, 1),
                   to_vec4(skill_tint(item.highlighted, dark_mode)));
    } else {
      plain_label(skill_label(item), !item.highlighted);
    }
    hover_text(hover);
  }
}

}  // namespace quillhaven::ui::inspector::results_rows
