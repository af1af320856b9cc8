/*
 * Maps palette buttons to annotation tools, names, glyphs and tooltips, and applies the palette's
 * undo and clear actions to a layer. Menu and strip share one button-to-tool table,
 * menu_tool_choice; the strip departs from it only for the three shapes, where choosing the
 * current shape again flips its fill. The same table decides which button counts as active, and
 * the strip tooltip uses that answer to show the fill hint. Apart from the undo and clear actions,
 * these functions hold no state and compute their result from the arguments.
 */
#include "qh_collab_ui/interaction/palette.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace qh_collab_ui {

namespace {

// get_if yields null when another tool is current, so a newly chosen shape starts unfilled. With
// an unfilled circle current the result is a filled one, and the next choice gives an unfilled one
// again. The nullopt drops a start point already set on the current tool.
template <class Shape>
AnnotationTool flipped_or_fresh(const AnnotationTool& current) {
  const auto* active = std::get_if<Shape>(&current);
  return Shape{std::nullopt, active != nullptr && !active->filled};
}

bool is_shape(ToolButton button) {
  return button == ToolButton::Circle || button == ToolButton::Rectangle || button == ToolButton::Triangle;
}

}  // namespace

AnnotationTool menu_tool_choice(ToolButton button) {
  switch (button) {
    case ToolButton::Select: return tool::Select{};
    case ToolButton::Arrow: return tool::Arrow{};
    case ToolButton::Freehand: return tool::Freehand{};
    case ToolButton::Line: return tool::Line{};
    case ToolButton::Circle: return tool::Circle{};
    case ToolButton::Rectangle: return tool::Rectangle{};
    case ToolButton::Triangle: return tool::Triangle{};
    case ToolButton::Measurement: return tool::Measurement{};
    case ToolButton::Eraser: return tool::Eraser{};
  }
  // Reached only by a value outside the listed enumerators, since each case returns.
  return tool::Select{};
}

AnnotationTool strip_tool_choice(ToolButton button, const AnnotationTool& current) {
  switch (button) {
    case ToolButton::Circle: return flipped_or_fresh<tool::Circle>(current);
    case ToolButton::Rectangle: return flipped_or_fresh<tool::Rectangle>(current);
    case ToolButton::Triangle: return flipped_or_fresh<tool::Triangle>(current);
    default: return menu_tool_choice(button);
  }
}

// Compares only which variant alternative is held, so a filled circle and one with a start point
// both mark the Circle button.
bool tool_button_active(ToolButton button, const AnnotationTool& current) {
  return menu_tool_choice(button).index() == current.index();
}

std::string_view tool_button_name(ToolButton button) {
  const auto tr = [](std::string_view key) { return quillhaven_i18n::text(key); };
  switch (button) {
    case ToolButton::Select: return tr("ui.annotation_palette.tool_select");
    case ToolButton::Arrow: return tr("ui.annotation_palette.tool_arrow");
    case ToolButton::Freehand: return tr("ui.annotation_palette.tool_freehand");
    case ToolButton::Line: return tr("ui.annotation_palette.tool_line");
    case ToolButton::Circle: return tr("ui.annotation_palette.tool_circle");
    case ToolButton::Rectangle: return tr("ui.annotation_palette.tool_rectangle");
    case ToolButton::Triangle: return tr("ui.annotation_palette.tool_triangle");
    case ToolButton::Measurement: return tr("ui.annotation_palette.tool_measurement");
    case ToolButton::Eraser: return tr("ui.annotation_palette.tool_eraser");
  }
  return "";
}

char32_t tool_button_glyph(ToolButton button) {
  switch (button) {
    case ToolButton::Select: return glyph::kSelect;
    case ToolButton::Arrow: return glyph::kArrow;
    case ToolButton::Freehand: return glyph::kFreehand;
    case ToolButton::Line: return glyph::kLine;
    case ToolButton::Circle: return glyph::kCircle;
    case ToolButton::Rectangle: return glyph::kRectangle;
    case ToolButton::Triangle: return glyph::kTriangle;
    case ToolButton::Measurement: return glyph::kMeasurement;
    case ToolButton::Eraser: return glyph::kEraser;
  }
  return glyph::kSelect;
}

std::string strip_tool_tooltip(ToolButton button, const AnnotationTool& current) {
  // The same condition under which strip_tool_choice flips the fill; the two have to change
  // together, or the hint would promise a toggle that does not happen.
  if (is_shape(button) && tool_button_active(button, current)) {
    return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.annotation_palette.toggle_fill_tip"),
                                              {{"tool", tool_button_name(button)}});
  }
  return std::string(tool_button_name(button));
}

std::string menu_tool_tooltip(ToolButton button) {
  // Searches by the button member of each row. A button without a row gets its plain name, the
  // others the name followed by the key in parentheses.
  const auto* row = std::ranges::find(kToolShortcuts, button, &ToolShortcut::button);
  if (row == kToolShortcuts.end()) return std::string(tool_button_name(button));
  return fmt::format("{} ({})", tool_button_name(button), row->key);
}

AnnotationTool ship_tool(std::string_view species, bool friendly) {
  return tool::PlaceShip{std::string(species), 0.0F, friendly};
}

void palette_undo(AnnotationLayer& layer) { undo_annotations(layer); }

void palette_clear_all(AnnotationLayer& layer) {
  // Comes before the clears, while the lists are still full; afterwards there would be nothing
  // left to record. Ids and owners go with the annotations so that no entry outlives its
  // annotation, and the selection so that it cannot refer to a removed one.
  push_annotation_undo(layer);
  layer.annotations.clear();
  layer.ids.clear();
  layer.owners.clear();
  layer.selection.clear();
}

bool swatch_marked(AnnotationColor layer_color, const PaletteColor& swatch) { return layer_color == swatch.color; }

std::string stroke_width_tooltip(float width) {
  // One decimal, so a width of 2 reads "2.0".
  const std::string value = fmt::format("{:.1f}", width);
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.annotation_palette.stroke_width_tip"),
                                            {{"width", value}});
}

}  // namespace qh_collab_ui
