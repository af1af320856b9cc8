#pragma once
// The annotations of one map board (a tactics board or a replay renderer window) with their ids, owners and
// undo history, the active tool with the shape it is drawing, and the little state the windows' context
// menus keep beside them. One lock guards a layer; the functions here take none.

#include "qh_collab_protocol/protocol/annotation.hpp"
#include "qh_collab_ui/types/geometry.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qh_collab_ui {

namespace protocol = qh_collab_protocol::protocol;
namespace annotation = qh_collab_protocol::protocol::annotation;

using Annotation = protocol::Annotation;
using MapPoint = protocol::MapPoint;                // map units, y downwards
using AnnotationColor = protocol::AnnotationColor;  // r, g, b, a
using RangeFlags = protocol::RangeFilter;
using ShipAnnotationConfig = protocol::AnnotationShipConfig;

// The active tool; the shape in progress lives in its variant and goes with it when the tool changes.
namespace tool {
struct Select {
  friend bool operator==(const Select&, const Select&) = default;
};
struct PlaceShip {
  std::string species;
  float yaw = 0.0F;
  bool friendly = true;
  friend bool operator==(const PlaceShip&, const PlaceShip&) = default;
};
struct Freehand {
  std::optional<std::vector<MapPoint>> points;
  friend bool operator==(const Freehand&, const Freehand&) = default;
};
struct Eraser {
  friend bool operator==(const Eraser&, const Eraser&) = default;
};
struct Line {
  std::optional<MapPoint> start;
  friend bool operator==(const Line&, const Line&) = default;
};
struct Circle {
  std::optional<MapPoint> start;
  bool filled = false;
  friend bool operator==(const Circle&, const Circle&) = default;
};
struct Rectangle {
  std::optional<MapPoint> start;
  bool filled = false;
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};
struct Triangle {
  std::optional<MapPoint> start;
  bool filled = false;
  friend bool operator==(const Triangle&, const Triangle&) = default;
};
struct Arrow {
  std::optional<std::vector<MapPoint>> points;
  friend bool operator==(const Arrow&, const Arrow&) = default;
};
struct Measurement {
  std::optional<MapPoint> start;
  friend bool operator==(const Measurement&, const Measurement&) = default;
};
}  // namespace tool

using AnnotationTool = std::variant<tool::Select, tool::PlaceShip, tool::Freehand, tool::Eraser, tool::Line,
                                    tool::Circle, tool::Rectangle, tool::Triangle, tool::Arrow, tool::Measurement>;

struct AnnotationSnapshot {
  std::vector<Annotation> annotations;
  std::vector<std::uint64_t> ids;
  std::vector<std::uint64_t> owners;
};

inline constexpr std::size_t kMaxUndoSnapshots = 50;
inline constexpr float kMinStrokeWidth = 1.0F;
inline constexpr float kMaxStrokeWidth = 8.0F;

// `annotations`, `ids` and `owners` always have one length. `selection` holds indices that may be stale
// after a removal or an undo: readers skip those not below the length.
struct AnnotationLayer {
  std::optional<std::size_t> context_cap_point;  // a board's paint menu
  std::vector<Annotation> annotations;           // drawing order
  std::vector<std::uint64_t> ids;
  std::vector<AnnotationSnapshot> history;                            // oldest first
  std::vector<std::uint64_t> owners;                                  // 0: drawn without a session
  std::optional<std::pair<std::uint32_t, std::string>> context_ship;  // entity id and player name
  AnnotationTool tool = tool::Select{};
  std::set<std::size_t> selection;
  std::set<std::string, std::less<>> trail_names;  // whose trails the renderer window hides
  std::map<std::uint32_t, RangeFlags> range_overrides;
  Point context_menu_pos;  // screen
  AnnotationColor color{255, 255, 0, 255};
  float stroke_width = 2.0F;
  std::optional<std::uint8_t> dragging_endpoint;  // 0 start, 1 end of the selected measurement
  std::optional<RangeFlags> pending_range_flags;
  bool context_menu_open = false;
  bool rotating = false;
};

// ---- Ship classes and the palette

struct ShipClass {
  std::string_view species;
  std::string_view abbreviation;
};
inline constexpr std::array<ShipClass, 5> kShipClasses{
    {{"Destroyer", "DD"}, {"Cruiser", "CA"}, {"Battleship", "BB"}, {"AirCarrier", "CV"}, {"Submarine", "SS"}}};
inline constexpr AnnotationColor kFriendlyColor{76, 232, 170, 255};
inline constexpr AnnotationColor kEnemyColor{254, 77, 42, 255};

struct PaletteColor {
  std::string_view name;       // "White"
  std::string_view label_key;  // the catalogue key of its hover text
  AnnotationColor color;
};
inline constexpr std::array<PaletteColor, 9> kPaletteColors{{
    {"White", "ui.annotation_palette.color_white", {255, 255, 255, 255}},
    {"Gray", "ui.annotation_palette.color_gray", {160, 160, 160, 255}},
    {"Red", "ui.annotation_palette.color_red", {230, 50, 50, 255}},
    {"Orange", "ui.annotation_palette.color_orange", {240, 140, 30, 255}},
    {"Yellow", "ui.annotation_palette.color_yellow", {240, 230, 50, 255}},
    {"Green", "ui.annotation_palette.color_green", {50, 200, 50, 255}},
    {"Blue", "ui.annotation_palette.color_blue", {50, 120, 230, 255}},
    {"Purple", "ui.annotation_palette.color_purple", {180, 60, 230, 255}},
    {"Pink", "ui.annotation_palette.color_pink", {255, 130, 180, 255}},
}};

// The species text itself when it is not one of the five classes.
std::string_view ship_class_abbreviation(std::string_view species);

// ---- Operations

// Appends a snapshot of the three lists; the oldest goes beyond 50.
void push_annotation_undo(AnnotationLayer& layer);
// Restores the newest snapshot and empties the selection; nothing on an empty history.
void undo_annotations(AnnotationLayer& layer);
// A fresh annotation id from this thread's generator.
std::uint64_t new_annotation_id();
// The protocol's record is the canvas's: a plain copy.
Annotation annotation_from_wire(const Annotation& wire);
// The badge of the active tool in the interface language; none for Select.
std::optional<std::string> active_tool_label(const AnnotationTool& tool);

}  // namespace qh_collab_ui
