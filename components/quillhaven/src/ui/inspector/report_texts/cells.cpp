/*
 * Draws small ImGui pieces for the inspector: rating labels, armour and shell cells, and the
 * resource folder tree. Text and swatches with their own size are painted straight into the
 * window's draw list, paired with a Dummy that reserves the space so SameLine and later items line
 * up. The tree functions recurse over FolderNode and share one selected_folder, which holds "/"
 * for the root or "/" plus the node's path.
 */
#include "quillhaven/ui/inspector/report_texts/cells.hpp"

#include "krev_core/saturating_cast.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven/app/main_tabs/unpacker_body.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven::ui::inspector::report_texts {

namespace {

using dovuzeruro::ballistics::AmmoType;

ImU32 to_u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Rounds halves away from zero, so 25.5 becomes 26, and saturates instead of overflowing when the
// value does not fit 64 bits.
std::string whole_millimetres(double value) {
  return std::to_string(krev_core::saturating_cast<std::int64_t>(std::round(value)));
}

// Draw list text does not move the layout cursor; the Dummy of the measured size does that and
// gives SameLine an item to follow.
void text_at_size(std::string_view text, float size, ImU32 color) {
  ImFont* font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, 1e9F, 0, text.data(), text.data() + text.size());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddText(font, size, at, color, text.data(), text.data() + text.size());
  ImGui::Dummy(extent);
}

void swatch(float side, Rgba color) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Hover sensing only; the swatch is painted into the reserved area.
  ImGui::Dummy(ImVec2(side, side));
  ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + side, at.y + side), to_u32(color), 2.0F);
}

// Weighs the channels by perceived brightness: pure green gives 0.7152 and counts as light, pure
// blue gives 0.0722 and counts as dark.
bool dark_theme() {
  const ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
  return (bg.x * 0.2126F + bg.y * 0.7152F + bg.z * 0.0722F) < 0.5F;
}

}  // namespace

// Returns whether the text is hovered, so the caller can attach its own tooltip. A band without
// colours is drawn as ordinary text with no background.
bool pr_colored_label(std::uint8_t band, std::string_view text, bool strong) {
  const auto colours = pr_band_colors(band, dark_theme());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  if (colours) {
    // ImGui blends straight alpha, so the premultiplied background is drawn as its base colour.
    const Rgba bg = colours->background;
    // Divides the alpha back out, rounding to nearest: c = 64 with alpha 128 gives (16320 + 64) /
    // 128 = 128. Alpha 0 gives 0 rather than a division by zero, and the cap handles a channel
    // larger than its alpha.
    auto straight = [&](std::uint8_t c) {
      return std::min(255, static_cast<int>(bg.a == 0 ? 0 : (c * 255 + bg.a / 2) / bg.a));
    };
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x - 1.0F, at.y - 1.0F),
                                              ImVec2(at.x + size.x + 1.0F, at.y + size.y + 1.0F),
                                              IM_COL32(straight(bg.r), straight(bg.g), straight(bg.b), bg.a));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(colours->text.r, colours->text.g, colours->text.b, 255));
  }
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  const bool hovered = ImGui::IsItemHovered();
  // The interface font has no bold face: strong text is drawn twice, one point apart.
  if (strong) {
    // Runs while the band's text colour is still pushed, so the second copy matches the first.
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 1.0F, at.y), ImGui::GetColorU32(ImGuiCol_Text), text.data(),
                                        text.data() + text.size());
  }
  if (colours) ImGui::PopStyleColor();
  return hovered;
}

// CS is shown as "SAP", and Other shows the text carried by the type itself. The last return
// covers a kind outside the enumerators.
std::string ammo_display_name(const AmmoType& type) {
  switch (type.kind) {
    case AmmoType::Kind::AP: return "AP";
    case AmmoType::Kind::HE: return "HE";
    case AmmoType::Kind::CS: return "SAP";
    case AmmoType::Kind::Other: return type.other;
  }
  return type.other;
}

// Channels outside 0 to 1 are clamped, so 1.2 becomes 255; the result is opaque.
Rgba float_rgb_to_color(std::array<float, 3> rgb) {
  const auto channel = [](float v) {
    return krev_core::saturating_cast<std::uint8_t>(std::clamp(v * 255.0F, 0.0F, 255.0F));
  };
  return {channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), 255};
}

std::string thickness_text(double millimetres) { return whole_millimetres(millimetres) + " mm"; }

// An HE shell of 152.4 mm with detail "x" reads "HE 152mm (x)". The unit follows the number
// without a space here, unlike in thickness_text.
std::string shell_text(const AmmoType& type, double calibre_mm, std::string_view detail) {
  return ammo_display_name(type) + " " + whole_millimetres(calibre_mm) + "mm (" + std::string(detail) + ")";
}

Rgba folder_glyph_color(bool dark_mode) { return dark_mode ? Rgba{229, 193, 88, 255} : Rgba{119, 88, 0, 255}; }

void unpacker_folder_icon(bool dark_mode) {
  std::string glyph;
  krev_core::append_utf8(glyph, FOLDER_GLYPH);
  ImGui::PushStyleColor(ImGuiCol_Text, to_u32(folder_glyph_color(dark_mode)));
  ImGui::TextUnformatted(glyph.c_str());
  ImGui::PopStyleColor();
}

void armor_heading_row(std::string_view title, std::string_view subtitle) {
  const ImU32 strong = ImGui::GetColorU32(ImGuiCol_Text);
  text_at_size(title, 16, strong);
  ImGui::SameLine();
  text_at_size(subtitle, 14, strong);
}

void pen_check_thickness_cell(std::array<float, 3> plate_color, double thickness_mm) {
  swatch(12, float_rgb_to_color(plate_color));
  ImGui::SameLine();
  text_at_size(thickness_text(thickness_mm), 14, ImGui::GetColorU32(ImGuiCol_Text));
}

// Only the shell text takes the given colour; the mark before it keeps the current text colour.
void pen_check_shell_cell(std::string_view mark, const AmmoType& type, double calibre_mm, std::string_view detail,
                          Rgba color) {
  ImGui::TextUnformatted(mark.data(), mark.data() + mark.size());
  ImGui::SameLine();
  const std::string text = shell_text(type, calibre_mm, detail);
  ImGui::PushStyleColor(ImGuiCol_Text, to_u32(color));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

void pen_check_legend_cell(std::array<float, 3> color, double thickness_mm, bool highlighted) {
  swatch(10, float_rgb_to_color(color));
  ImGui::SameLine();
  const std::string text = thickness_text(thickness_mm);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(highlighted ? ImGuiCol_Text : ImGuiCol_TextDisabled));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

void armor_display_window_body(const std::function<void()>& draw_options) {
  // The permanent scrollbar keeps the usable width the same whether or not the options overflow.
  if (ImGui::BeginChild("armor_display_options", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysVerticalScrollbar)) {
    if (draw_options) draw_options();
  }
  // ImGui requires EndChild even when BeginChild returns false, so it stays outside the condition.
  ImGui::EndChild();
}

}  // namespace quillhaven::ui::inspector::report_texts

namespace quillhaven::ui::inspector::report_texts {

namespace {

// A click on the node past its arrow (the arrow only opens and closes it), or Enter on the focused node.
bool chosen_node() {
  // These queries refer to the last submitted item, so call this right after TreeNodeEx, before
  // the icon and name are drawn.
  const bool on_label = ImGui::GetIO().MousePos.x >= ImGui::GetItemRectMin().x + ImGui::GetTreeNodeToLabelSpacing();
  return (ImGui::IsItemClicked() && on_label && !ImGui::IsItemToggledOpen()) ||
         (ImGui::IsItemFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false));
}

// Draws one folder and, while it is open, its children. A node path "gui/icons" is selected as
// "/gui/icons".
void folder_node(std::optional<std::string>& selected_folder, std::string_view key,
                 const app::main_tabs::FolderNode& node, bool dark_mode) {
  const std::string path = "/" + node.path;
  // The ID uses the full path, so folders of the same name in different places open and close
  // separately.
  const auto id = state::ui_memory::gui_id("browser_dir", key, path);
  // A folder holding only files has no folders below it: a leaf, still a folder to show.
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
  if (node.children.empty()) flags |= ImGuiTreeNodeFlags_Leaf;
  if (selected_folder == path) flags |= ImGuiTreeNodeFlags_Selected;
  // The node's own label is empty because the icon needs its own colour; icon and name follow as
  // separate items on the same line.
  const bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)), flags, "%s", "");
  if (chosen_node()) selected_folder = path;
  ImGui::SameLine(0, 0);
  unpacker_folder_icon(dark_mode);
  ImGui::SameLine();
  ImGui::TextUnformatted(node.name.data(), node.name.data() + node.name.size());
  // TreePop belongs only to an open node, so a closed one returns here. A leaf counts as open and
  // still reaches the pop.
  if (!open) return;
  for (const auto& child : node.children) folder_node(selected_folder, key, child, dark_mode);
  ImGui::TreePop();
}

}  // namespace

// The root is open at first and is displayed as "res", although its selection value is "/".
void resource_tree_root(std::optional<std::string>& selected_folder,
                        const std::vector<app::main_tabs::FolderNode>& root_folders, std::string_view key,
                        bool dark_mode) {
  const auto id = state::ui_memory::gui_id("browser_dir", key, "/");
  ImGuiTreeNodeFlags flags =
      ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
  if (selected_folder == "/") flags |= ImGuiTreeNodeFlags_Selected;
  const bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)), flags, "%s", "");
  if (chosen_node()) selected_folder = "/";
  ImGui::SameLine(0, 0);
  std::string glyph;
  krev_core::append_utf8(glyph, ROOT_FOLDER_GLYPH);
  ImGui::PushStyleColor(ImGuiCol_Text, to_u32(folder_glyph_color(dark_mode)));
  ImGui::TextUnformatted(glyph.c_str());
  ImGui::PopStyleColor();
  ImGui::SameLine();
  ImGui::TextUnformatted("res");
  if (!open) return;
  // The folders keep their open flags while the root is closed: they live under their own ids.
  for (const auto& child : root_folders) folder_node(selected_folder, key, child, dark_mode);
  ImGui::TreePop();
}

// Draws nothing when no folder tree is given.
void resource_folder_tree(std::optional<std::string>& selected_folder,
                          const std::vector<app::main_tabs::FolderNode>* folder_tree, std::string_view key,
                          bool dark_mode) {
  if (folder_tree == nullptr) return;
  // Masking to 31 bits keeps the ID within the non-negative range of int. The pushed ID separates
  // trees drawn with different keys.
  ImGui::PushID(static_cast<int>(state::ui_memory::gui_id("resource_folder_tree_", key) & 0x7FFFFFFF));
  resource_tree_root(selected_folder, *folder_tree, key, dark_mode);
  ImGui::PopID();
}

}  // namespace quillhaven::ui::inspector::report_texts
