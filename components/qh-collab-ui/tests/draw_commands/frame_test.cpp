/*
 * Checks what draw_frame paints, in which order and under which clip, pan and zoom, by replacing
 * the painter with a spy that logs its calls. The fixture draws a list with one command per
 * variant alternative, so a command's kind is also its position in that list, and tests compare
 * the logged kinds with number ranges. Kinds 28 to 33 belong to a second, unzoomed panel pass that
 * runs when a side panel is shown; kind 33 also appears in the map pass when rosters are on.
 * Separate tests cover the grid and the fitting of the canvas into an area.
 */
#include "qh_collab_ui/draw_commands/frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qh_collab_ui {
namespace {

using Kind = std::size_t;

// What the spy saw of each painted command.
struct Painted {
  Kind kind = 0;
  std::optional<ScreenRect> clip;
  Point pan;
  float zoom = 0.0F;
  bool hover_lists = false;
};
// The spy is handed over as a bare function and can't carry state, so its log lives in a static
// shared by the tests; draw empties it before a frame.
std::vector<Painted>& painted() {
  static std::vector<Painted> log;
  return log;
}
void spy(const DrawCommand& command, const PaintInputs& in, ShapeList& out) {
  painted().push_back({command.index(), out.current_clip(), in.view.pan, in.view.zoom,
                       in.consumable_hovers != nullptr && in.player_hovers != nullptr});
  // One entry per call lets a test count how many painted commands were given a hover list.
  if (in.player_hovers != nullptr) in.player_hovers->push_back({});
}

template <std::size_t... I>
std::vector<DrawCommand> one_of_each(std::index_sequence<I...>) {
  // Expands to a default-built command for alternative 0, 1, 2 and so on, so commands[i].index()
  // equals i.
  return {DrawCommand(std::variant_alternative_t<I, DrawCommand::Variant>{})...};
}

constexpr std::uint32_t kShip = 7;

std::vector<DrawCommand> kitchen_sink() {
  auto commands = one_of_each(std::make_index_sequence<std::variant_size_v<DrawCommand::Variant>>{});
  // Giving the ship icon and the range circle the same id lets a filter that looks for known ships
  // accept the circle. std::get throws if either alternative moves, which flags that the kind
  // numbers in these tests no longer fit.
  std::get<DrawCommand::ShipIcon>(commands[6].value).entity_id = kShip;
  std::get<DrawCommand::RangeCircle>(commands[18].value).entity_id = kShip;
  return commands;
}

// Relies on the default options having the gated kinds switched on. Both side panels start closed,
// so a test opens the ones it needs.
DisplayOptions all_on() {
  DisplayOptions o;
  o.show_stats_panel = false;
  o.show_team_rosters = false;
  return o;
}

struct Layout {
  bool rosters;
  bool stats;
};

class FrameDrawing : public ::testing::Test {
 protected:
  std::vector<Painted> draw(const DisplayOptions& options, Point pan = {5, 6}, float zoom = 2.0F,
                            const CommandFilter* filter = nullptr, bool dead_ships = true) {
    painted().clear();
    FrameView view;
    view.commands = commands_;
    view.options = &options;
    view.filter = filter;
    view.pan = pan;
    view.zoom = zoom;
    view.show_dead_ships = dead_ships;
    // The spy adds no shapes, so commands leave nothing in shapes_. The placement and result stay
    // in the fixture for a test to read after the call.
    scratch_.paint = &spy;
    shapes_.clear();
    placement_ = fitted_placement({10, 20}, 1400, 900, options);
    draw_frame(view, ctx_, placement_.canvas, placement_, shapes_, scratch_, result_);
    // Returned as a copy, so a test can draw again and keep the earlier log.
    return painted();
  }
  static std::vector<Kind> kinds(const std::vector<Painted>& log) {
    std::vector<Kind> k;
    for (const Painted& p : log) k.push_back(p.kind);
    return k;
  }

  std::vector<DrawCommand> commands_ = kitchen_sink();
  FakeTextMeasurer measurer_;
  PaintContext ctx_{&measurer_};
  FrameScratch scratch_;
  ShapeList shapes_;
  FrameDrawResult result_;
  CanvasPlacement placement_;
};

TEST_F(FrameDrawing, LayoutsByPanelOptions) {
  struct Case {
    Layout layout;
    FrameLayout expected;
  };
  // The map is 768 wide. Rosters add 280 on both sides, 280 + 768 + 280 = 1328, with or without
  // the stats panel. Stats alone add 280 on the right, 768 + 280 = 1048, while the band stays at
  // 768.
  for (const Case& c : {Case{{true, false}, {280, 1328, 1328}}, Case{{true, true}, {280, 1328, 1328}},
                        Case{{false, true}, {0, 768, 1048}}, Case{{false, false}, {0, 768, 768}}}) {
    DisplayOptions o = all_on();
    o.show_team_rosters = c.layout.rosters;
    o.show_stats_panel = c.layout.stats;
    const FrameLayout l = frame_layout(o);
    EXPECT_EQ(l.left_margin, c.expected.left_margin);
    EXPECT_EQ(l.band_width, c.expected.band_width);
    EXPECT_EQ(l.canvas_width, c.expected.canvas_width);
    draw(o);
    EXPECT_EQ(result_.transform.left_inset, c.expected.left_margin);
    EXPECT_EQ(result_.transform.canvas_width, c.expected.canvas_width);
    EXPECT_EQ(result_.transform.columns_width, c.expected.band_width);
  }
}

TEST_F(FrameDrawing, StatsPanelOnlyPaintsThePanelKindsOnceUnzoomedAndNoFeeds) {
  DisplayOptions o = all_on();
  o.show_stats_panel = true;
  const auto log = draw(o);
  std::vector<Kind> expected;
  for (Kind k = 0; k <= 34; ++k) {
    // With stats alone, the kill feed (25) and chat (26) drop out although their options are on,
    // and 28 to 33 wait for the panel pass after 34.
    if (k != 25 && k != 26 && (k < 28 || k > 33)) expected.push_back(k);
  }
  for (Kind k = 28; k <= 33; ++k) expected.push_back(k);
  EXPECT_EQ(kinds(log), expected);
  for (const Painted& p : log) {
    SCOPED_TRACE(p.kind);
    const bool panel = p.kind >= 28 && p.kind <= 33;
    EXPECT_EQ(p.hover_lists, panel);
    EXPECT_EQ(p.zoom, panel ? 1.0F : 2.0F);
    EXPECT_EQ(p.pan, panel ? Point{} : (Point{5, 6}));
    // Kinds 0 to 19 and 34 carry the map clip; the rest of the map pass and the whole panel pass
    // are unclipped.
    EXPECT_EQ(p.clip.has_value(), p.kind <= 19 || p.kind == 34);
  }
  // The spy adds one entry for each of the kinds 28 to 33, which makes 6.
  EXPECT_EQ(result_.player_hovers.size(), 6U);
}

TEST_F(FrameDrawing, RostersArePaintedInBothPassesAndTheOtherPanelsInThePanelPassOnly) {
  DisplayOptions o = all_on();
  o.show_team_rosters = true;
  const auto log = draw(o);
  std::vector<Kind> expected;
  // Unlike stats alone, rosters keep 25 and 26. Kinds 0 to 27 fill log[0] to log[27], so the
  // roster's map pass entry is log[28] and its panel pass entry is the last one.
  for (Kind k = 0; k <= 27; ++k) expected.push_back(k);
  expected.push_back(33);
  expected.push_back(34);
  for (Kind k = 28; k <= 33; ++k) expected.push_back(k);
  EXPECT_EQ(kinds(log), expected);
  // The map pass's roster: the map transform, on the unclipped painter, without hover lists.
  EXPECT_EQ(log[28].zoom, 2.0F);
  EXPECT_FALSE(log[28].clip.has_value());
  EXPECT_FALSE(log[28].hover_lists);
  EXPECT_EQ(log.back().zoom, 1.0F);
  EXPECT_TRUE(log.back().hover_lists);
}

TEST_F(FrameDrawing, EachDisplayOptionClosesItsKinds) {
  struct Gate {
    std::string name;
    // The bool is the dead ships switch, which draw takes as a separate argument because it isn't
    // part of DisplayOptions.
    std::function<void(DisplayOptions&, bool&)> off;
    std::set<Kind> closed;
  };
  // Kind 19 stays while either trail option is on, so turning off show_trails alone closes
  // nothing. An empty set means that the frame must come out unchanged.
  const std::vector<Gate> gates = {
      {"tracers", [](DisplayOptions& o, bool&) { o.show_tracers = false; }, {0, 1, 2, 3}},
      {"torpedoes", [](DisplayOptions& o, bool&) { o.show_torpedoes = false; }, {4}},
      {"smoke", [](DisplayOptions& o, bool&) { o.show_smoke = false; }, {5}},
      {"hp bars", [](DisplayOptions& o, bool&) { o.show_hp_bars = false; }, {7}},
      {"dead ships", [](DisplayOptions&, bool& dead) { dead = false; }, {8}},
      {"capture points", [](DisplayOptions& o, bool&) { o.show_capture_points = false; }, {9, 10}},
      {"camera", [](DisplayOptions& o, bool&) { o.show_camera_direction = false; }, {11}},
      {"buildings", [](DisplayOptions& o, bool&) { o.show_buildings = false; }, {12}},
      {"zone circles", [](DisplayOptions& o, bool&) { o.show_weather_zones = false; }, {13}},
      {"planes", [](DisplayOptions& o, bool&) { o.show_planes = false; }, {14, 16}},
      {"consumables", [](DisplayOptions& o, bool&) { o.show_consumables = false; }, {15, 17}},
      {"ranges", [](DisplayOptions& o, bool&) { o.show_ship_config = false; }, {18}},
      {"heat trail alone", [](DisplayOptions& o, bool&) { o.show_trails = false; }, {}},
      {"both trails",
       [](DisplayOptions& o, bool&) {
         o.show_trails = false;
         o.show_speed_trails = false;
       },
       {19}},
      {"buffs", [](DisplayOptions& o, bool&) { o.show_buffs = false; }, {20}},
      {"score", [](DisplayOptions& o, bool&) { o.show_score = false; }, {21}},
      {"advantage", [](DisplayOptions& o, bool&) { o.show_advantage = false; }, {22}},
      {"timer", [](DisplayOptions& o, bool&) { o.show_timer = false; }, {23, 24}},
      {"kill feed", [](DisplayOptions& o, bool&) { o.show_kill_feed = false; }, {25}},
      {"chat", [](DisplayOptions& o, bool&) { o.show_chat = false; }, {26}},
      {"battle result", [](DisplayOptions& o, bool&) { o.show_battle_result = false; }, {27}},
      {"options read elsewhere",
       [](DisplayOptions& o, bool&) {
         o.show_dead_trails = false;
         o.show_score_timer = false;
       },
       {}},
  };
  for (const Gate& g : gates) {
    SCOPED_TRACE(g.name);
    // Fresh options for each gate, so that one gate's switch doesn't carry over to the next.
    DisplayOptions o = all_on();
    bool dead = true;
    g.off(o, dead);
    const auto log = draw(o, {}, 1.0F, nullptr, dead);
    std::vector<Kind> expected;
    for (Kind k = 0; k <= 34; ++k) {
      // With both side panels closed there is no panel pass, so 28 to 33 are missing whichever
      // gate is tested.
      if (!g.closed.contains(k) && (k < 28 || k > 33)) expected.push_back(k);
    }
    EXPECT_EQ(kinds(log), expected);
  }
}

class RangesOfKnownShips final : public CommandFilter {
 public:
  bool accepts(const DrawCommand& command, const ShipIdSet& ship_ids) const override {
    // Logged before the decision, so refused commands count as asked too. accepts is const, hence
    // the mutable list.
    asked.push_back(command.index());
    if (const auto* r = std::get_if<DrawCommand::RangeCircle>(&command.value)) return ship_ids.contains(r->entity_id);
    // Kind 19 is refused outright, which tests a refusal that doesn't depend on ship ids.
    return command.index() != 19;
  }
  mutable std::vector<Kind> asked;
};

TEST_F(FrameDrawing, TheFilterHearsOnlyOfGatedMapPassCommandsWithTheFramesShips) {
  RangesOfKnownShips filter;
  DisplayOptions o = all_on();
  o.show_tracers = false;
  o.show_team_rosters = true;
  auto log = draw(o, {}, 1.0F, &filter);
  std::vector<Kind> asked_expected;
  // Display options come before the filter, so the tracer kinds 0 to 3 don't reach it. Kind 33 is
  // asked about once, for the map pass, because the panel pass doesn't consult the filter. That
  // leaves 4 to 27, 33 and 34.
  for (Kind k = 4; k <= 34; ++k) {
    if (k < 28 || k == 33 || k == 34) asked_expected.push_back(k);
  }
  EXPECT_EQ(filter.asked, asked_expected);
  auto k = kinds(log);
  EXPECT_EQ(std::ranges::count(k, 18), 1);
  EXPECT_EQ(std::ranges::count(k, 19), 0);

  // Without its ship on the map, the range circle goes.
  std::get<DrawCommand::ShipIcon>(commands_[6].value).entity_id = kShip + 1;
  filter.asked.clear();
  k = kinds(draw(o, {}, 1.0F, &filter));
  // The circle still names ship 7 while the frame now holds ship 8, so the filter refuses it.
  EXPECT_EQ(std::ranges::count(k, 18), 0);
}

TEST_F(FrameDrawing, TheMapClipStartsBelowTheTopBarAndEndsAtTheMapOrTheCanvas) {
  for (const Layout l : {Layout{false, false}, Layout{true, false}, Layout{false, true}}) {
    DisplayOptions o = all_on();
    o.show_team_rosters = l.rosters;
    o.show_stats_panel = l.stats;
    const auto log = draw(o);
    // Kind 34 is painted once per frame, in the map pass, so its logged clip is the map's.
    const auto found = std::ranges::find(log, Kind{34}, &Painted::kind);
    ASSERT_NE(found, log.end());
    const Painted& shape = *found;
    ASSERT_TRUE(shape.clip.has_value());
    const float s = placement_.scale;
    const Point origin = placement_.canvas.min;
    const float left = l.rosters ? 280.0F : 0.0F;
    EXPECT_FLOAT_EQ(shape.clip->min.x, origin.x + left * s);
    EXPECT_FLOAT_EQ(shape.clip->min.y, origin.y + 32.0F * s);
    // With a side panel the clip ends where the map does; rosters put that at (280 + 768) * s =
    // 1048 * s from the canvas's left edge. With no panel the canvas itself is as wide as the map,
    // so its own edge is used.
    EXPECT_FLOAT_EQ(shape.clip->max.x, l.rosters || l.stats ? origin.x + (left + 768.0F) * s : placement_.canvas.max.x);
    EXPECT_FLOAT_EQ(shape.clip->max.y, placement_.canvas.max.y);
  }
}

TEST_F(FrameDrawing, AnEmptyFramePaintsBackgroundMapAndGrid) {
  commands_.clear();
  DisplayOptions o = all_on();
  o.show_team_rosters = true;
  painted().clear();
  FrameView view;
  view.options = &o;
  view.background = Color32::opaque(20, 25, 35);
  view.grid_style = renderer_grid_style;
  const CanvasPlacement placement = fitted_placement({0, 0}, 1328, 800, o);
  shapes_.set_clip(ScreenRect{{1, 1}, {2, 2}});  // a clip left over from before the frame
  draw_frame(view, ctx_, placement.canvas, placement, shapes_, scratch_, result_);
  ASSERT_FALSE(shapes_.empty());
  const auto* background = std::get_if<RectShape>(&shapes_[0]);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->rect, placement.canvas);
  EXPECT_EQ(background->fill, Color32::opaque(20, 25, 35));
  // The leftover clip began at shape 0 and has to be overwritten there, or the background would be
  // cut to that small rectangle.
  EXPECT_EQ(shapes_.clip_runs().front(), (ClipRun{0, std::nullopt}));
  EXPECT_TRUE(result_.player_hovers.empty());
  EXPECT_TRUE(result_.consumable_hovers.empty());
  std::size_t segments = 0;
  for (const Shape& s : shapes_.shapes()) segments += std::holds_alternative<SegmentShape>(s) ? 1 : 0;
  // Ten cells a side need 9 inner lines in each direction, 2 * 9 = 18.
  EXPECT_EQ(segments, 18U);
  // A clip still set here would also apply to whatever is drawn into the list next.
  EXPECT_FALSE(shapes_.current_clip().has_value());
}

TEST(MapGrid, LinesAndLabelsFollowPanAndZoom) {
  MapTransform t;
  t.origin = {100, 50};
  t.scale = 0.5F;
  t.zoom = 2.0F;
  t.pan = {10, 20};
  t.left_inset = 280;
  const FakeTextMeasurer measurer;
  const PaintContext ctx{&measurer};
  ShapeList out;
  draw_map_grid(ctx, t, renderer_grid_style(0.5F), out);
  // The 18 lines come first, then 10 column and 10 row labels. A cell is 768 / 10 = 76.8 wide, so
  // the last line, out[17], lies at 9 * 76.8 = 691.2.
  ASSERT_EQ(out.size(), 38U);
  const auto& first = std::get<SegmentShape>(out[0]);
  EXPECT_EQ(first.a, t.map_to_screen({76.8F, 0}));
  EXPECT_EQ(first.b, t.map_to_screen({76.8F, 768}));
  EXPECT_FLOAT_EQ(first.width, 0.5F);
  EXPECT_EQ(first.color, Color32::from_rgba_unmultiplied(255, 255, 255, 64));
  const auto& horizontal = std::get<SegmentShape>(out[17]);
  EXPECT_EQ(horizontal.a, t.map_to_screen({0, 9 * 76.8F}));
  std::vector<std::string> labels;
  for (std::size_t i = 18; i < out.size(); ++i) labels.emplace_back(out.text(std::get<TextShape>(out[i])));
  const std::vector<std::string> expected{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                                          "A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  EXPECT_EQ(labels, expected);
  // 11 x s x s is below 7: the label font stays at 7, centred on its point.
  const auto& ten = std::get<TextShape>(out[27]);
  EXPECT_EQ(ten.font, (FontId{FontFamily::Game, 7.0F}));
  // Label "10" is at 18 + 9 = 27 and sits in the middle of the tenth column, 9.5 * 76.8 = 729.6.
  const Point centre = t.map_to_screen({9.5F * 76.8F, 11.52F});
  // FakeTextMeasurer gives "10" a width of 2 * 0.5 * 7 = 7 and a height of 7, so centring moves
  // the label back by 3.5 in both directions.
  EXPECT_FLOAT_EQ(ten.pos.x, centre.x - 7.0F / 2.0F);
  EXPECT_FLOAT_EQ(ten.pos.y, centre.y - 3.5F);
  EXPECT_EQ(ten.color, Color32::from_rgba_unmultiplied(255, 255, 255, 180));

  const MapGridStyle board = default_grid_style();
  EXPECT_EQ(board.label_font, (FontId{FontFamily::Proportional, 9.0F}));
  EXPECT_EQ(board.line_width, 0.5F);
  EXPECT_EQ(board.line_colour, Color32::from_rgba_unmultiplied(180, 180, 180, 32));
}

TEST(PreviewPlacement, FitsAndCentresTheCanvas) {
  struct Case {
    Layout layout;
    float scale, width, height, dx, dy;
  };
  // The tighter side sets the scale and the spare room on the other is split evenly. With no
  // panels the height limits it: 384 / 800 = 0.48, the width is 768 * 0.48 = 368.64, and (384 -
  // 368.64) / 2 = 7.68 is the left offset. With a panel the width limits it, so the offset is
  // vertical.
  for (const Case& c : {Case{{true, false}, 384.0F / 1328.0F, 384.0F, 800.0F * 384.0F / 1328.0F, 0.0F, 76.3373F},
                        Case{{false, false}, 0.48F, 368.64F, 384.0F, 7.68F, 0.0F},
                        Case{{false, true}, 384.0F / 1048.0F, 384.0F, 800.0F * 384.0F / 1048.0F, 0.0F, 45.4351F}}) {
    DisplayOptions o = all_on();
    o.show_team_rosters = c.layout.rosters;
    o.show_stats_panel = c.layout.stats;
    const CanvasPlacement p = fitted_placement({100, 200}, 384, 384, o);
    EXPECT_NEAR(p.scale, c.scale, 1e-5);
    EXPECT_NEAR(p.canvas.width(), c.width, 1e-3);
    EXPECT_NEAR(p.canvas.height(), c.height, 1e-3);
    EXPECT_NEAR(p.canvas.min.x, 100.0F + c.dx, 1e-3);
    EXPECT_NEAR(p.canvas.min.y, 200.0F + c.dy, 1e-3);
  }
  // A tiny area keeps the smallest scale and pins the canvas to its top-left corner.
  const CanvasPlacement tiny = fitted_placement({5, 5}, 10, 10, all_on());
  // Fitting the height would take 10 / 800 = 0.0125, below the floor of 0.1. At 0.1 the canvas is
  // 76.8 by 80, larger than the area, and plain centring would push its corner outside.
  EXPECT_EQ(tiny.scale, 0.1F);
  EXPECT_EQ(tiny.canvas.min, (Point{5, 5}));
}

}  // namespace
}  // namespace qh_collab_ui
