#pragma once
// The tool palette: the strip beside a map (seven wrapping groups of tools, ships, colours, stroke width,
// Undo and Clear All; disabled with a lock mark while the host locks annotations) and the drawing-tools
// section of a map's context menu. Both are ImGui widgets drawing into the current window; what their
// buttons do is in the pure functions below.

#include "qh_collab_ui/rendering/rendering.hpp"
#include "qh_collab_ui/types/annotation_layer.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qh_collab_ui {

enum class ToolButton : std::uint8_t {
  Select,
  Arrow,
  Freehand,
  Line,
  Circle,
  Rectangle,
  Triangle,
  Measurement,
  Eraser
};

// Code points of the icon font (the app registers it; see its stand-in table for fonts that lack them).
namespace glyph {
inline constexpr char32_t kSelect = 0xE1DC;    // cursor
inline constexpr char32_t kArrow = 0xE026;     // arrow bending up right
inline constexpr char32_t kFreehand = 0xE6F0;  // paint brush
inline constexpr char32_t kLine = 0xE6D2;      // line segment, also the stroke width label
inline constexpr char32_t kCircle = 0xE18A;
inline constexpr char32_t kRectangle = 0xE45E;  // square
inline constexpr char32_t kTriangle = 0xE4B0;
inline constexpr char32_t kMeasurement = 0xE6B8;  // ruler
inline constexpr char32_t kEraser = 0xE21E;
inline constexpr char32_t kShip = 0xE514;      // anchor
inline constexpr char32_t kUndo = 0xE038;      // arrow counter-clockwise
inline constexpr char32_t kClearAll = 0xE4A6;  // trash
inline constexpr char32_t kLock = 0xE2FA;
}  // namespace glyph

// Every glyph the palette shows, for the app's font setup.
inline constexpr std::array<char32_t, 13> kPaletteGlyphs{
    glyph::kSelect,    glyph::kArrow,    glyph::kFreehand,    glyph::kLine,   glyph::kCircle,
    glyph::kRectangle, glyph::kTriangle, glyph::kMeasurement, glyph::kEraser, glyph::kShip,
    glyph::kUndo,      glyph::kClearAll, glyph::kLock};

// Where the installed icon font (Material Icons) draws the same pictures: the glyphs above are missing there
// or show another picture at their own code point. The app's atlas puts the stand-in at the glyph's code
// point; Undo (U+E038) and Clear All (U+E4A6) already have stand-ins in the app.
struct GlyphStandIn {
  char32_t glyph;
  char32_t stand_in;
};
inline constexpr std::array<GlyphStandIn, 11> kPaletteGlyphStandIns{{
    {glyph::kSelect, 0xE569},       // near me: a pointer
    {glyph::kArrow, 0xEBAB},        // turn right
    {glyph::kFreehand, 0xE3AE},     // brush
    {glyph::kLine, 0xF108},         // horizontal rule
    {glyph::kCircle, 0xE836},       // unchecked radio button
    {glyph::kRectangle, 0xE3C6},    // crop square
    {glyph::kTriangle, 0xE86B},     // change history
    {glyph::kMeasurement, 0xE41C},  // straighten
    {glyph::kEraser, 0xE664},       // auto fix
    {glyph::kShip, 0xF1CD},         // anchor
    {glyph::kLock, 0xE897},
}};

inline constexpr AnnotationColor kClearAllColor{255, 100, 100, 255};
inline constexpr AnnotationColor kLockColor{255, 255, 0, 255};

// The tools' keyboard shortcuts, read by the windows' map views; the menu's hover texts name them.
struct ToolShortcut {
  ToolButton button;
  std::string_view key;  // "Ctrl+1"
};
inline constexpr std::array<ToolShortcut, 8> kToolShortcuts{{{ToolButton::Arrow, "Ctrl+1"},
                                                             {ToolButton::Freehand, "Ctrl+2"},
                                                             {ToolButton::Eraser, "Ctrl+3"},
                                                             {ToolButton::Line, "Ctrl+4"},
                                                             {ToolButton::Circle, "Ctrl+5"},
                                                             {ToolButton::Rectangle, "Ctrl+6"},
                                                             {ToolButton::Triangle, "Ctrl+7"},
                                                             {ToolButton::Measurement, "Ctrl+M"}}};

// ---- What the buttons decide
// Every text below is in the interface language, read from the catalogues at each call.

// The tool a strip button sets: a fresh tool; the active shape's own button flips its fill.
AnnotationTool strip_tool_choice(ToolButton button, const AnnotationTool& current);
// The tool a menu button sets: a fresh tool, shapes always outlined.
AnnotationTool menu_tool_choice(ToolButton button);
// Whether `button`'s tool is the active one.
bool tool_button_active(ToolButton button, const AnnotationTool& current);
// The strip button's hover text for the tool state read at the start of the frame.
std::string strip_tool_tooltip(ToolButton button, const AnnotationTool& current);
// "Arrow (Ctrl+1)"; Select has no menu button and gives "Select".
std::string menu_tool_tooltip(ToolButton button);
// "Arrow"; it lives as long as the process.
std::string_view tool_button_name(ToolButton button);
char32_t tool_button_glyph(ToolButton button);

AnnotationTool ship_tool(std::string_view species, bool friendly);
// Undo restores the newest snapshot (if any); Clear All pushes a snapshot first so Undo brings it back.
void palette_undo(AnnotationLayer& layer);
void palette_clear_all(AnnotationLayer& layer);
// A swatch is ringed while the layer's colour is exactly its colour.
bool swatch_marked(AnnotationColor layer_color, const PaletteColor& swatch);
// "Stroke width: 2.0".
std::string stroke_width_tooltip(float width);
inline std::string_view class_abbreviation(std::string_view species) { return ship_class_abbreviation(species); }

// ---- The widgets

struct PaletteResult {
  bool undo = false;   // Undo was clicked in this frame
  bool clear = false;  // Clear All was clicked in this frame
};

// The strip, under the current ID scope; `class_icons` may be null.
PaletteResult tool_palette(AnnotationLayer& layer, const ShipIconTextures* class_icons, bool locked);
// The context-menu section; a tool choice, Undo and Clear All close the menu (`context_menu_open`).
PaletteResult drawing_tools_menu(AnnotationLayer& layer, const ShipIconTextures* class_icons);
void ship_class_picker(AnnotationLayer& layer, bool friendly, const ShipIconTextures* class_icons);
// True when a class was chosen.
bool ship_class_row(AnnotationLayer& layer, bool friendly, const ShipIconTextures* class_icons);
bool species_button(std::string_view species, AnnotationColor side_color, const ShipIconTextures* class_icons);

}  // namespace qh_collab_ui
