/*
 * Draws the annotation tools with ImGui in two forms, a wrapping strip (tool_palette) and a
 * context menu (drawing_tools_menu), both built from the same small widgets. Choices of tool,
 * colour and stroke width are written straight into the layer during the draw. Undo and clear also
 * act on the layer at once and are flagged in the PaletteResult for the caller. Row and Strip only
 * place widgets. Each ImGui push or begin needs its matching pop or end on every path, and calls
 * that read the last item must directly follow its widget.
 */
#include "qh_collab_ui/interaction/palette.hpp"

#include "qh_collab_ui/types/color.hpp"

#include "krev_core/utf8.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

namespace qh_collab_ui {

namespace {

constexpr float kSwatchSide = 16.0F;
constexpr float kSwatchRounding = 3.0F;
constexpr float kClassIconSide = 24.0F;
constexpr float kStripSliderWidth = 80.0F;
constexpr float kMenuSwatchGap = 4.0F;
constexpr float kCaptionScale = 0.85F;

// The palette's words in the interface language, looked up at each draw so a change of language shows at once.
std::string_view tr(std::string_view key) { return quillhaven_i18n::text(key); }

// A button's label in the language shown; its id stays the same in every language.
std::string button_label(std::string_view key, const char* id) { return std::string(tr(key)) + "###" + id; }

ImU32 im_color(AnnotationColor c) { return to_imgui(stored(c)); }
ImVec4 im_color4(AnnotationColor c) { return ImGui::ColorConvertU32ToFloat4(im_color(c)); }

std::string glyph_text(char32_t code_point) {
  std::string out;
  krev_core::append_utf8(out, code_point);
  return out;
}

// ImGui hides what follows \"##\" but hashes the whole label, so buttons with one glyph and
// different ids stay apart.
std::string glyph_label(char32_t code_point, const char* id) { return glyph_text(code_point) + "##" + id; }

void tooltip(std::string_view text) {
  // Asks about the last item drawn, so it belongs right after its widget. The precision in the
  // format is needed because a string_view need not end in a zero, and it keeps a percent sign in
  // the text from being read as a format.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

// A caption in the GUI's small text.
void caption(std::string_view text, std::optional<AnnotationColor> color) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float scale = window->FontWindowScale;
  // Multiplies the scale already set on the window and puts that value back afterwards, so a
  // window that was scaled before keeps its scale.
  ImGui::SetWindowFontScale(scale * kCaptionScale);
  if (color) ImGui::PushStyleColor(ImGuiCol_Text, im_color4(*color));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (color) ImGui::PopStyleColor();
  ImGui::SetWindowFontScale(scale);
}

// The small caption over a side's ship classes, in the side's colour.
void side_caption(bool friendly) {
  caption(tr(friendly ? "ui.annotation_palette.friendly_ships_caption" : "ui.annotation_palette.enemy_ships_caption"),
          friendly ? kFriendlyColor : kEnemyColor);
}

// Widgets left to right on one line.
class Row {
 public:
  // Call before each widget. ImGui starts a new line after every item, and SameLine takes that
  // back for all but the first.
  void next() {
    if (!first_) ImGui::SameLine();
    first_ = false;
  }

 private:
  bool first_ = true;
};

// The strip's wrapping row: each group keeps to one line and moves whole to the next line when the width
// it had in the last frame (+1) does not fit into the rest of the current one.
class Strip {
 public:
  template <class Body>
  void group(const char* id, Body&& body) {
    ImGui::PushID(id);
    // Made inside the pushed id, so each group has its own stored width although the name is the
    // same.
    const ImGuiID key = ImGui::GetID("##width");
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // -1 stands for not measured yet, since a real width cannot be negative.
    const float remembered = storage->GetFloat(key, -1.0F);
    if (!first_) {
      ImGui::SameLine();
      ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
      ImGui::SameLine();
      // Unknown before the first frame: it stays on this line and is measured.
      const float desired = remembered < 0.0F ? 0.0F : remembered + 1.0F;
      // With the cursor at 700, a remembered width of 120 and the region's end at 800, 700 + 121
      // passes 800 and the group starts a new line. The separator has been drawn by then and stays
      // at the end of the old line.
      if (ImGui::GetCursorScreenPos().x + desired > ImGui::GetContentRegionMaxAbs().x) ImGui::NewLine();
    }
    first_ = false;
    ImGui::BeginGroup();
    Row row;
    body(row);
    ImGui::EndGroup();
    // EndGroup makes the whole group the last item, so this reads its full width for the next
    // frame. A widget drawn in between would be measured instead.
    storage->SetFloat(key, ImGui::GetItemRectSize().x);
    ImGui::PopID();
  }

 private:
  bool first_ = true;
};

// A selectable glyph, framed while its tool is active.
bool tool_selectable(ToolButton button, const AnnotationTool& frame_tool) {
  const std::string text = glyph_text(tool_button_glyph(button));
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  // Tells the tools apart by their number, so their ids stay distinct even where two share a
  // glyph.
  ImGui::PushID(static_cast<int>(button));
  // The frame height less its upper and lower padding is the font's height, so the highlight hugs
  // the glyph.
  const bool clicked =
      ImGui::Selectable((text + "##tool").c_str(), tool_button_active(button, frame_tool), 0,
                        ImVec2(size.x, ImGui::GetFrameHeight() - 2.0F * ImGui::GetStyle().FramePadding.y));
  tooltip(strip_tool_tooltip(button, frame_tool));
  ImGui::PopID();
  return clicked;
}

bool colored_button(const std::string& label, AnnotationColor color) {
  ImGui::PushStyleColor(ImGuiCol_Text, im_color4(color));
  const bool clicked = ImGui::Button(label.c_str());
  ImGui::PopStyleColor();
  return clicked;
}

void color_edit(AnnotationLayer& layer) {
  float rgb[3] = {layer.color[0] / 255.0F, layer.color[1] / 255.0F, layer.color[2] / 255.0F};
  // The layer is written only on an edit; an untouched picker never rounds the stored bytes. On
  // the way back 0.5 becomes 127.5 and rounds to 128.
  if (ImGui::ColorEdit3("##color", rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
    for (int i = 0; i < 3; ++i) {
      layer.color[i] = static_cast<std::uint8_t>(std::lround(std::clamp(rgb[i], 0.0F, 1.0F) * 255.0F));
    }
  }
}

void swatches(AnnotationLayer& layer, Row& row) {
  for (std::size_t i = 0; i < kPaletteColors.size(); ++i) {
    const PaletteColor& swatch = kPaletteColors[i];
    row.next();
    ImGui::PushID(static_cast<int>(i));
    // The invisible button takes the click and reserves the space; the visible square is drawn
    // over its rectangle.
    const bool clicked = ImGui::InvisibleButton("##swatch", ImVec2(kSwatchSide, kSwatchSide));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, im_color(swatch.color), kSwatchRounding);
    // Tested before the click below takes effect, so the ring moves to a newly clicked swatch in
    // the next frame.
    if (swatch_marked(layer.color, swatch)) {
      // A 2-point ring just outside the square.
      draw->AddRect(ImVec2(min.x - 1.0F, min.y - 1.0F), ImVec2(max.x + 1.0F, max.y + 1.0F), IM_COL32_WHITE,
                    kSwatchRounding, 0, 2.0F);
    }
    tooltip(tr(swatch.label_key));
    if (clicked) layer.color = swatch.color;
    ImGui::PopID();
  }
}

bool stroke_slider(AnnotationLayer& layer, const char* format) {
  ImGui::SetNextItemWidth(kStripSliderWidth);
  // AlwaysClamp also holds a value typed into the slider within the limits; without it ImGui would
  // accept any number entered by keyboard.
  return ImGui::SliderFloat("##stroke", &layer.stroke_width, kMinStrokeWidth, kMaxStrokeWidth, format,
                            ImGuiSliderFlags_AlwaysClamp);
}

void undo_clear(AnnotationLayer& layer, Row& row, PaletteResult& result) {
  row.next();
  if (ImGui::Button(glyph_label(glyph::kUndo, "undo").c_str())) {
    palette_undo(layer);
    result.undo = true;
  }
  tooltip(tr("ui.annotation_palette.undo_button"));
  row.next();
  if (colored_button(glyph_label(glyph::kClearAll, "clear_all"), kClearAllColor)) {
    palette_clear_all(layer);
    result.clear = true;
  }
  tooltip(tr("ui.annotation_palette.clear_all_button"));
}

// A ship button of the strip and its popup of classes; a click on the button toggles the popup.
void ship_popup_button(AnnotationLayer& layer, bool friendly, const ShipIconTextures* class_icons) {
  const AnnotationColor side = friendly ? kFriendlyColor : kEnemyColor;
  const char* popup = friendly ? "friendly_ships" : "enemy_ships";
  // Both ship buttons carry the same label, so this id keeps them and their popups apart.
  ImGui::PushID(popup);
  const bool clicked = colored_button(glyph_label(glyph::kShip, "ship"), side);
  tooltip(tr(friendly ? "ui.annotation_palette.place_friendly_tip" : "ui.annotation_palette.place_enemy_tip"));
  // The button's lower left corner, read while the button is still the last item.
  const ImVec2 anchor(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y);
  // While the popup is open a click on its button lands outside it, and ImGui closes it: a toggle.
  if (clicked) ImGui::OpenPopup(popup);
  // Sets the place only as the popup appears, not in each frame it is open.
  ImGui::SetNextWindowPos(anchor, ImGuiCond_Appearing);
  // EndPopup may be called only when BeginPopup returned true.
  if (ImGui::BeginPopup(popup)) {
    ship_class_picker(layer, friendly, class_icons);
    ImGui::EndPopup();
  }
  ImGui::PopID();
}

bool menu_tool_button(AnnotationLayer& layer, ToolButton button) {
  ImGui::PushID(static_cast<int>(button));
  const bool clicked = ImGui::Button(glyph_label(tool_button_glyph(button), "tool").c_str());
  tooltip(menu_tool_tooltip(button));
  ImGui::PopID();
  if (clicked) {
    layer.tool = menu_tool_choice(button);
    layer.context_menu_open = false;
  }
  return clicked;
}

}  // namespace

bool species_button(std::string_view species, AnnotationColor side_color, const ShipIconTextures* class_icons) {
  const std::string abbreviation(class_abbreviation(species));
  // A string_view has no terminating zero to rely on, so its bytes are hashed into a number for
  // the id.
  ImGui::PushID(static_cast<int>(ImHashData(species.data(), species.size())));
  bool clicked = false;
  // Without icons this is an empty iterator that must not be compared; the null test in the next
  // condition comes first for that reason.
  const auto icon = class_icons != nullptr ? class_icons->find(species) : ShipIconTextures::const_iterator{};
  if (class_icons != nullptr && icon != class_icons->end()) {
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // Leaves the frame's padding around the 24-point icon: with a padding of 4 by 3 the button is
    // 32 by 30.
    clicked = ImGui::Button("##class", ImVec2(kClassIconSide + 2.0F * pad.x, kClassIconSide + 2.0F * pad.y));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 c((min.x + max.x) * 0.5F, (min.y + max.y) * 0.5F);
    const float h = kClassIconSide * 0.5F;
    // A quarter turn clockwise on screen: the image's top-left corner goes to the top right.
    const auto texture = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(icon->second.id));
    ImGui::GetWindowDrawList()->AddImageQuad(texture, ImVec2(c.x + h, c.y - h), ImVec2(c.x + h, c.y + h),
                                             ImVec2(c.x - h, c.y + h), ImVec2(c.x - h, c.y - h), ImVec2(0, 0),
                                             ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1), im_color(side_color));
    // The icon alone does not name the class, so the abbreviation goes into the tooltip; the text
    // button below shows it already.
    tooltip(abbreviation);
  } else {
    clicked = colored_button(abbreviation + "##class", side_color);
  }
  ImGui::PopID();
  return clicked;
}

// Returns whether a class was picked, which the context menu uses to close itself.
bool ship_class_row(AnnotationLayer& layer, bool friendly, const ShipIconTextures* class_icons) {
  const AnnotationColor side = friendly ? kFriendlyColor : kEnemyColor;
  bool chosen = false;
  Row row;
  for (const ShipClass& ship : kShipClasses) {
    row.next();
    if (species_button(ship.species, side, class_icons)) {
      layer.tool = ship_tool(ship.species, friendly);
      chosen = true;
    }
  }
  return chosen;
}

void ship_class_picker(AnnotationLayer& layer, bool friendly, const ShipIconTextures* class_icons) {
  side_caption(friendly);
  // The result is ignored, so picking a class leaves the strip's popup open for another choice.
  ship_class_row(layer, friendly, class_icons);
}

PaletteResult tool_palette(AnnotationLayer& layer, const ShipIconTextures* class_icons, bool locked) {
  // Highlights and hover texts show the tool as it was when the frame began.
  const AnnotationTool frame_tool = layer.tool;
  PaletteResult result;
  // Reads frame_tool but writes layer.tool, so a click on one button does not change how the later
  // ones look in the same frame.
  auto tool_button = [&](Row& row, ToolButton button) {
    row.next();
    if (tool_selectable(button, frame_tool)) layer.tool = strip_tool_choice(button, frame_tool);
  };
  ImGui::PushID("tool_palette");
  ImGui::BeginDisabled(locked);
  Strip strip;
  strip.group("select", [&](Row& row) { tool_button(row, ToolButton::Select); });
  strip.group("ships", [&](Row& row) {
    row.next();
    ship_popup_button(layer, true, class_icons);
    row.next();
    ship_popup_button(layer, false, class_icons);
  });
  strip.group("draw_tools", [&](Row& row) {
    for (const ToolButton b : {ToolButton::Arrow, ToolButton::Freehand, ToolButton::Line, ToolButton::Circle,
                               ToolButton::Rectangle, ToolButton::Triangle, ToolButton::Measurement}) {
      tool_button(row, b);
    }
  });
  strip.group("eraser", [&](Row& row) { tool_button(row, ToolButton::Eraser); });
  // Picker and swatches share one group and one row, so they wrap to a new line together.
  strip.group("colors", [&](Row& row) {
    row.next();
    color_edit(layer);
    swatches(layer, row);
  });
  strip.group("stroke", [&](Row& row) {
    row.next();
    ImGui::TextDisabled("%s", glyph_text(glyph::kLine).c_str());
    row.next();
    // The empty format hides the number on this short slider; the tooltip gives the width instead.
    stroke_slider(layer, "");
    tooltip(stroke_width_tooltip(layer.stroke_width));
  });
  strip.group("undo_clear", [&](Row& row) { undo_clear(layer, row, result); });
  // Ends before the lock is drawn. A disabled item would be dimmed and would not count as hovered,
  // so the lock's tooltip could not show.
  ImGui::EndDisabled();
  if (locked) {
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    ImGui::TextColored(im_color4(kLockColor), "%s", glyph_text(glyph::kLock).c_str());
    tooltip(tr("ui.annotation_palette.locked_tip"));
  }
  ImGui::PopID();
  // A locked strip takes no click, so nothing reached the layer.
  return result;
}

PaletteResult drawing_tools_menu(AnnotationLayer& layer, const ShipIconTextures* class_icons) {
  PaletteResult result;
  ImGui::PushID("drawing_tools_menu");
  for (const bool friendly : {true, false}) {
    // Both sides list the same classes in one window, and a class button's id comes from its class
    // alone. Without the side's id the two rows would clash.
    ImGui::PushID(friendly ? "friendly" : "enemy");
    side_caption(friendly);
    // Clears just the flag; the rest of the menu is still drawn in this frame.
    if (ship_class_row(layer, friendly, class_icons)) layer.context_menu_open = false;
    ImGui::PopID();
  }
  ImGui::Separator();
  caption(tr("ui.annotation_palette.drawing_tools_caption"), std::nullopt);
  {
    Row row;
    for (const ToolShortcut& shortcut : kToolShortcuts) {
      row.next();
      menu_tool_button(layer, shortcut.button);
    }
  }
  ImGui::Separator();
  {
    Row row;
    row.next();
    color_edit(layer);
    // Sets the gap to the first swatch by hand, in place of the style's default spacing.
    ImGui::SameLine(0.0F, kMenuSwatchGap);
    Row swatch_row;  // its first swatch follows the gap
    swatches(layer, swatch_row);
  }
  const std::string_view width = tr("ui.annotation_palette.width_label");
  ImGui::TextUnformatted(width.data(), width.data() + width.size());
  ImGui::SameLine();
  stroke_slider(layer, "%.1f");
  ImGui::Separator();
  if (ImGui::Button(button_label("ui.annotation_palette.undo_button", "undo").c_str())) {
    palette_undo(layer);
    // Closes the menu after one undo, unlike the strip's button, which can be clicked repeatedly.
    layer.context_menu_open = false;
    result.undo = true;
  }
  ImGui::SameLine();
  if (ImGui::Button(button_label("ui.annotation_palette.clear_all_button", "clear_all").c_str())) {
    palette_clear_all(layer);
    layer.context_menu_open = false;
    result.clear = true;
  }
  ImGui::PopID();
  return result;
}

}  // namespace qh_collab_ui
