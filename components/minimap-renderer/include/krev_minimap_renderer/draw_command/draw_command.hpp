/*
 * Defines a closed set of plain structs, one per kind of instruction, and DrawCommand, which holds
 * one of them in a std::variant. A producer fills a struct and lets the converting constructor
 * wrap it; a reader asks is_map_space for the coordinate system and get_if for the content. All
 * data is owned by value, so a copied list shares nothing with its source, and equality compares
 * whole contents. A struct's position in Variant is its number, on which both is_map_space and the
 * archive tag depend, while the order of its fields is repeated in archive.hpp.
 */
#pragma once
// One drawing instruction of a minimap frame. A frame is an ordered list of them; the list order is the
// drawing order. Lists are plain values (icons and fonts only by key) so that the frame canvas, the
// collaboration canvas and the interactive view can all draw them. The variant order and the field meanings
// are shared with the collaboration protocol: never reorder.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dovuzeruro/rpc/enums.hpp"
#include "krev_core/ids.hpp"
#include "krev_core/team_advantage.hpp"
#include "krev_minimap_renderer/canvas/labels.hpp"
#include "krev_minimap_renderer/canvas/pixmap.hpp"

namespace krev_minimap_renderer {

struct Point {
  float x = 0, y = 0;
  // Compares floats exactly, as do the other defaulted comparisons here. A command with a NaN
  // coordinate is therefore unequal even to its own copy, which matters when equality decides
  // whether something changed.
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  // The form the drawing functions take. Red 255, green 128, blue 0 gives 255 + 128 x 256 = 33023,
  // or 0x0080FF. The top byte stays 0, so a function that reads alpha there, such as
  // draw_polyline, needs it added separately.
  constexpr std::uint32_t word() const { return rgb_word(r, g, b); }
};

struct Rgba {
  Rgb rgb;
  // Opaque unless set, so a default Rgba is solid black, not transparent.
  std::uint8_t a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

using OptionalColour = std::optional<Rgb>;
using OptionalText = std::optional<std::string>;

// Colour belongs to the point, not to the trail, so one trail can change colour along its way.
// These are the same three values a Disc holds for fill_circles, which takes the colour as a word.
struct TrailPoint {
  float x = 0, y = 0;
  Rgb colour;
  friend bool operator==(const TrailPoint&, const TrailPoint&) = default;
};

struct BuffCount {
  std::string icon_key;
  std::uint32_t count = 0;
  friend bool operator==(const BuffCount&, const BuffCount&) = default;
};

struct KillFeedEntry {
  std::string killer_name;
  std::string victim_name;
  // Nothing and an empty string are different values, both for equality and in the archive; a
  // producer should use one of them consistently for a missing name.
  OptionalText killer_class_icon;
  OptionalText killer_ship_name;
  OptionalText victim_class_icon;
  OptionalText victim_ship_name;
  // Can also hold a text outside the known kinds, so a switch over the known kinds does not cover
  // every reason.
  dovuzeruro::rpc::DeathReason reason = dovuzeruro::rpc::DeathReason::NONE;
  bool killer_friendly = false;
  bool victim_friendly = false;
  Rgb killer_colour;
  Rgb victim_colour;
  friend bool operator==(const KillFeedEntry&, const KillFeedEntry&) = default;
};

struct ChatLine {
  // An index of 0 is a fallback font too, so test whether a value is present, not whether it is
  // nonzero.
  std::optional<std::uint64_t> message_font;  // fallback font index; nothing for the primary font
  std::string clan_tag;
  std::string player_name;
  std::string message;
  OptionalText ship_icon;
  OptionalText ship_name;
  OptionalColour clan_colour;
  float opacity = 1;
  Rgb name_colour;
  Rgb message_colour;
  friend bool operator==(const ChatLine&, const ChatLine&) = default;
};

struct DamageLine {
  std::string label;
  double amount = 0;
  friend bool operator==(const DamageLine&, const DamageLine&) = default;
};

struct RibbonCount {
  std::string name;
  std::string icon_key;
  std::uint64_t count = 0;
  bool sub_ribbon = false;
  std::uint16_t kind = 0;  // ordering only
  friend bool operator==(const RibbonCount&, const RibbonCount&) = default;
};

using FeedEntry = std::variant<KillFeedEntry, ChatLine>;

struct RosterConsumable {
  std::string icon_key;
  std::string title;
  OptionalText description;
  // A limit of 0 is distinct from no limit. Uses are counted apart from this, in `used`.
  std::optional<std::uint32_t> charges;  // present when the slot has a charge limit
  bool active = false;
  float active_seconds = 0;
  std::uint32_t used = 0;
  float work_time = 0;
  float reload_time = 0;
  std::uint8_t text_style = 0;  // 0 unavailable, 1 ready, 2 running
  friend bool operator==(const RosterConsumable&, const RosterConsumable&) = default;
};

struct RosterRow {
  krev_core::GameParamId ship_id{};
  std::string player_name;
  std::string ship_name;
  // The order matters outside this list: roster_row_boxes returns one box per consumable in the
  // same order, so index i here belongs to box i there.
  std::vector<RosterConsumable> consumables;
  OptionalText clan_tag;
  OptionalText ship_icon;
  // A 32-bit number although it holds a yes or no. The archive stores it at this width, so making
  // it a bool would change the stored record.
  std::uint32_t damage_known = 0;  // 0 or 1
  float seconds_since_damage = 0;
  std::uint64_t player_value = 0;
  OptionalColour clan_colour;
  std::uint32_t entity_id = 0;
  float health = 0, max_health = 0, regenerable = 0, heal_reach = 0;
  std::uint32_t frags = 0;
  float damage = 0;
  bool dead = false;
  bool own_ship = false;
  bool highlighted = false;
  std::uint8_t connection = 0;  // 0 connected, 1 disconnected
  std::uint8_t heal_state = 0;
  std::uint8_t species = 255;  // sorting only; 255 unknown
  friend bool operator==(const RosterRow&, const RosterRow&) = default;
};

// Wraps the variant in a struct with a name of its own, under which the archive registers it. A
// default ShapeKind is a Polyline without points. The order of the three alternatives is stored as
// a tag, so it is as fixed as that of the commands.
struct ShapeKind {
  struct Polyline {
    std::vector<Point> points;
    friend bool operator==(const Polyline&, const Polyline&) = default;
  };
  struct Polygon {
    std::vector<Point> points;
    bool filled = false;
    friend bool operator==(const Polygon&, const Polygon&) = default;
  };
  struct Circle {
    Point centre;
    float radius = 0;
    bool filled = false;
    friend bool operator==(const Circle&, const Circle&) = default;
  };
  std::variant<Polyline, Polygon, Circle> value;
  friend bool operator==(const ShapeKind&, const ShapeKind&) = default;
};

// A finish reason shown under the result banner: a known reason byte or a text.
using ResultSubtitle = std::variant<std::monostate, HudLabel::EndReason, std::string>;

// To add a command, append its struct to the end of Variant, raise the asserted count, decide its
// space in is_map_space and list its fields in archive.hpp. Inserting it anywhere else shifts the
// numbers of all commands behind it.
struct DrawCommand {
  // Map space (minimap pixels of the 768 x 768 square): variants 0 to 19 and 34.
  struct ShellTracer {
    Point from, to;
    Rgb colour;
    friend bool operator==(const ShellTracer&, const ShellTracer&) = default;
  };
  struct ShellHead {
    Point pos;
    Rgb colour;
    friend bool operator==(const ShellHead&, const ShellHead&) = default;
  };
  // Same fields as ShellTracer, yet a type of its own: the fading is expressed by the variant
  // number, so there is no flag to read.
  struct ShellTracerFaded {
    Point from, to;
    Rgb colour;
    friend bool operator==(const ShellTracerFaded&, const ShellTracerFaded&) = default;
  };
  struct ShellHeadFaded {
    Point pos;
    Rgb colour;
    friend bool operator==(const ShellHeadFaded&, const ShellHeadFaded&) = default;
  };
  struct TorpedoDot {
    Point pos;
    Rgb colour;
    friend bool operator==(const TorpedoDot&, const TorpedoDot&) = default;
  };
  struct SmokePuff {
    Point pos;
    // Whole minimap pixels, as in the other discs and zones with an integer radius; RangeCircle
    // and ShapeKind::Circle keep fractions.
    std::int32_t radius = 0;
    float alpha = 0;
    Rgb colour;
    friend bool operator==(const SmokePuff&, const SmokePuff&) = default;
  };
  struct ShipIcon {
    OptionalText icon_key;  // ship class name, e.g. "Destroyer"
    OptionalText player_name;
    OptionalText ship_name;
    Point pos;
    OptionalColour tint;
    OptionalColour label_colour;
    std::uint32_t entity_id = 0;
    float heading = 0;
    float opacity = 1;
    bool is_self = false;
    bool outline = false;
    bool red_outline = false;
    // Runs against the usual reading of a flag: compare with 0, since a nonzero value means the
    // ship is not in view.
    std::uint8_t visibility = 0;  // 0 visible now; anything else not visible now
    friend bool operator==(const ShipIcon&, const ShipIcon&) = default;
  };
  struct HealthBar {
    Point pos;
    std::uint32_t entity_id = 0;
    float fraction = 0;
    float background_alpha = 0;
    Rgb fill_colour;
    Rgb background_colour;
    friend bool operator==(const HealthBar&, const HealthBar&) = default;
  };
  struct DeadShipIcon {
    OptionalText icon_key;
    OptionalText player_name;
    OptionalText ship_name;
    Point pos;
    OptionalColour tint;
    std::uint32_t entity_id = 0;
    float heading = 0;
    bool is_self = false;
    friend bool operator==(const DeadShipIcon&, const DeadShipIcon&) = default;
  };
  struct BuffZoneCircle {
    OptionalText icon_key;
    Point centre;
    std::int32_t radius = 0;
    float fill_alpha = 0;
    Rgb colour;
    friend bool operator==(const BuffZoneCircle&, const BuffZoneCircle&) = default;
  };
  struct CapturePointCircle {
    std::string label;
    // Carries the pixels themselves, not a key, so copying or comparing the command goes through
    // the whole image. The silhouette of ShipCard does the same.
    std::optional<RgbaImage> icon;
    Point centre;
    OptionalColour progress_colour;
    std::int32_t radius = 0;
    float fill_alpha = 0;
    float progress = 0;
    Rgb colour;
    friend bool operator==(const CapturePointCircle&, const CapturePointCircle&) = default;
  };
  struct DirectionLine {
    Point pos;
    std::uint32_t entity_id = 0;
    // Pixel rows count downwards while this angle takes y as up, so the vertical part is
    // subtracted: from (100, 100) with length 10, an angle of pi/2 ends at (100, 90).
    float angle = 0;  // counter-clockwise from +x, y up
    std::int32_t length = 0;
    Rgb colour;
    friend bool operator==(const DirectionLine&, const DirectionLine&) = default;
  };
  struct BuildingIcon {
    Point pos;
    Rgb colour;
    std::uint8_t kind = 255;  // 0 to 7, 255 none
    std::uint8_t relation = 2;
    std::uint8_t state = 0;
    friend bool operator==(const BuildingIcon&, const BuildingIcon&) = default;
  };
  struct ZoneDisc {
    Point pos;
    std::int32_t radius = 0;
    friend bool operator==(const ZoneDisc&, const ZoneDisc&) = default;
  };
  struct PlaneIcon {
    std::string icon_key;
    OptionalText player_name;
    OptionalText ship_name;
    std::uint64_t squadron_id = 0;
    Point pos;
    std::uint32_t owner_id = 0;
    friend bool operator==(const PlaneIcon&, const PlaneIcon&) = default;
  };
  struct ConsumableRange {
    Point pos;
    std::uint32_t entity_id = 0;
    std::int32_t radius = 0;
    float alpha = 0;
    Rgb colour;
    std::uint8_t style = 0;
    friend bool operator==(const ConsumableRange&, const ConsumableRange&) = default;
  };
  struct PatrolZoneDisc {
    std::uint64_t squadron_id = 0;
    Point centre;
    std::int32_t radius = 0;
    float alpha = 0;
    Rgb colour;
    friend bool operator==(const PatrolZoneDisc&, const PatrolZoneDisc&) = default;
  };
  struct ConsumableIcons {
    std::vector<std::string> icon_keys;
    Point pos;
    std::uint32_t entity_id = 0;
    bool friendly = false;
    bool has_health_bar = false;
    friend bool operator==(const ConsumableIcons&, const ConsumableIcons&) = default;
  };
  struct RangeCircle {
    std::string player_name;
    OptionalText label;
    Point centre;
    std::uint32_t entity_id = 0;
    float radius = 0;
    float alpha = 0;
    bool dashed = false;
    bool is_self = false;
    std::uint8_t kind = 0;  // 0 to 5
    Rgb colour;
    friend bool operator==(const RangeCircle&, const RangeCircle&) = default;
  };
  struct Trail {
    // May hold thousands of points; fill_circles exists to draw that many dots through one drawing
    // context.
    std::vector<TrailPoint> points;
    OptionalText player_name;
    std::uint32_t entity_id = 0;
    friend bool operator==(const Trail&, const Trail&) = default;
  };

  // Frame space (pixels of the 800-pixel-high frame): variants 20 to 33.
  struct BuffPanel {
    std::vector<BuffCount> left;
    std::vector<BuffCount> right;
    friend bool operator==(const BuffPanel&, const BuffPanel&) = default;
  };
  struct ScoreBar {
    OptionalText left_extra;
    OptionalText right_extra;
    std::int32_t left_score = 0;
    std::int32_t right_score = 0;
    std::int32_t win_score = 0;
    // Read this before advantage_side, whose default of 0 already means left and cannot express
    // that nobody leads.
    std::uint8_t advantage_level = 255;  // 255 none
    std::uint8_t advantage_side = 0;     // 0 left, 1 right
    Rgb left_colour;
    Rgb right_colour;
    friend bool operator==(const ScoreBar&, const ScoreBar&) = default;
  };
  // Read by the interactive view; no canvas draws it.
  struct TeamAdvantage {
    std::uint8_t level = 255;  // 0 to 3, 255 none
    Rgb colour{255, 255, 255};
    // The qualification is needed: inside this struct the bare name TeamAdvantage means the
    // command itself, not the estimate from krev_core.
    std::optional<krev_core::TeamAdvantage> estimate;  // what the view's breakdown tooltip shows
    friend bool operator==(const TeamAdvantage&, const TeamAdvantage&) = default;
  };
  struct Timer {
    // Nothing means there is no remaining time to show, which differs from 0 seconds remaining.
    std::optional<std::int64_t> remaining;
    float elapsed = 0;
    friend bool operator==(const Timer&, const Timer&) = default;
  };
  struct PreBattleCountdown {
    std::int64_t seconds = 0;
    friend bool operator==(const PreBattleCountdown&, const PreBattleCountdown&) = default;
  };
  struct KillFeed {
    std::vector<KillFeedEntry> entries;
    friend bool operator==(const KillFeed&, const KillFeed&) = default;
  };
  struct ChatPanel {
    std::vector<ChatLine> lines;
    friend bool operator==(const ChatPanel&, const ChatPanel&) = default;
  };
  struct BattleResult {
    // Starts as std::monostate, meaning no subtitle. The other two alternatives need separate
    // handling, since a known reason arrives as a byte and not as words.
    ResultSubtitle subtitle;
    bool banner_flag = false;
    std::uint8_t outcome = 0;  // 0 victory, 1 defeat, 2 draw
    Rgb colour;
    friend bool operator==(const BattleResult&, const BattleResult&) = default;
  };
  struct SidePanelBackground {
    std::int32_t x = 0;
    std::int32_t width = 0;
    friend bool operator==(const SidePanelBackground&, const SidePanelBackground&) = default;
  };
  struct ShipCard {
    std::optional<std::uint64_t> builder_value;  // not read by the frame canvas
    OptionalText player_name;
    OptionalText clan_tag;
    OptionalText ship_name;
    std::optional<RgbaImage> silhouette;
    OptionalColour clan_colour;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    // A value of its own, not derived here from health and max_health, so whoever changes those
    // must set it too. A reader of the ratio needs no division by a max_health that defaults to 0.
    float health_ratio = 0;
    float health = 0, max_health = 0, regenerable = 0, heal_reach = 0;
    std::uint8_t heal_state = 0;  // 0 none, 1 grey, other white
    friend bool operator==(const ShipCard&, const ShipCard&) = default;
  };
  struct DamagePanel {
    std::vector<DamageLine> damage;
    std::vector<DamageLine> spotting;
    std::vector<DamageLine> potential;
    // Both totals are set by the producer and not summed from the lines here. The damage list has
    // no total field.
    double spotting_total = 0;
    double potential_total = 0;
    std::int32_t x = 0, y = 0, width = 0;
    friend bool operator==(const DamagePanel&, const DamagePanel&) = default;
  };
  struct RibbonPanel {
    std::vector<RibbonCount> ribbons;
    std::int32_t x = 0, y = 0, width = 0;
    friend bool operator==(const RibbonPanel&, const RibbonPanel&) = default;
  };
  struct EventFeed {
    // Kills and chat lines share one list, so their relative order survives, which the separate
    // lists of KillFeed and ChatPanel cannot express.
    std::vector<FeedEntry> entries;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const EventFeed&, const EventFeed&) = default;
  };
  struct TeamRoster {
    // May be longer than the height allows: roster_row_boxes returns boxes for the rows that fit,
    // and each box names its row by index into this list.
    std::vector<RosterRow> rows;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool enemy = false;
    friend bool operator==(const TeamRoster&, const TeamRoster&) = default;
  };

  // Map space again.
  struct Shape {
    // Map space despite its place behind the frame-space commands. It has number 34, and moving it
    // up to the other map commands would renumber everything after it.
    ShapeKind shape;
    Rgba colour;
    float width = 1;  // minimap pixels
    friend bool operator==(const Shape&, const Shape&) = default;
  };

  using Variant =
      std::variant<ShellTracer, ShellHead, ShellTracerFaded, ShellHeadFaded, TorpedoDot, SmokePuff, ShipIcon,
                   HealthBar, DeadShipIcon, BuffZoneCircle, CapturePointCircle, DirectionLine, BuildingIcon,
                   ZoneDisc, PlaneIcon, ConsumableRange, PatrolZoneDisc, ConsumableIcons, RangeCircle, Trail,
                   BuffPanel, ScoreBar, TeamAdvantage, Timer, PreBattleCountdown, KillFeed, ChatPanel,
                   BattleResult, SidePanelBackground, ShipCard, DamagePanel, RibbonPanel, EventFeed, TeamRoster,
                   Shape>;

  // Public and replaceable in place; the archive codec converts straight into it.
  Variant value;

  // Deliberately not explicit, so a list accepts a bare command struct, as in
  // push_back(DrawCommand::Timer{}). Declaring it also removes the default constructor: a command
  // always starts from some content, and resizing a list to a greater length does not compile. A
  // type that Variant cannot be built from fails to compile here.
  template <typename T>
  DrawCommand(T command) : value(std::move(command)) {}

  // The variant's fixed number, 0 to 34.
  std::size_t index() const { return value.index(); }
  // Null when the command holds another variant. Otherwise the pointer leads into this command and
  // is valid until the command is assigned, destroyed or relocated by its growing list. The lookup
  // is by type, so a ShellTracerFaded is not found as a ShellTracer despite equal fields.
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  // Commands of different variants are unequal even when their fields match.
  friend bool operator==(const DrawCommand&, const DrawCommand&) = default;
};

inline constexpr std::size_t kDrawCommandVariants = std::variant_size_v<DrawCommand::Variant>;
// Stops the build when a variant is added or removed, a reminder that the ranges in is_map_space
// and the codecs in archive.hpp have to follow.
static_assert(kDrawCommandVariants == 35);

// Variants 0 to 19 and 34 draw in map space, 20 to 33 in frame space.
constexpr bool is_map_space(std::size_t variant_index) { return variant_index <= 19 || variant_index == 34; }
// Trail (19) and Shape (34) give true, BuffPanel (20) and TeamRoster (33) give false.
inline bool is_map_space(const DrawCommand& command) { return is_map_space(command.index()); }

using DrawCommandList = std::vector<DrawCommand>;

}  // namespace krev_minimap_renderer
