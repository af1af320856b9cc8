// Whole frames from the sample installation's map, icons and fonts with every kind of instruction, written
// to build/debug/test-output/ for a look.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numbers>
#include <optional>
#include <set>

#include "../assets/sample_vfs.hpp"
#include "draw_test_support.hpp"
#include "krev_minimap_renderer/assets/icons.hpp"
#include "krev_minimap_renderer/assets/map.hpp"
#include "sample_icons.hpp"

namespace {

using namespace draw_test;
namespace assets = krev_minimap_renderer::assets;
using dovuzeruro::rpc::DeathReason;

constexpr Rgb kAlly{76, 232, 170};
constexpr Rgb kEnemy{254, 77, 42};

std::string first_key(const IconMap& icons, std::string_view fallback = "none") {
  return icons.empty() ? std::string(fallback) : icons.begin()->first;
}

DrawCommandList map_marks(const CanvasIcons& icons) {
  DrawCommandList list;
  const auto consumable = first_key(icons.consumable_icons);
  const auto plane = first_key(icons.plane_icons);
  const auto powerup = first_key(icons.powerup_icons);
  list.push_back(DrawCommand::ZoneDisc{{384, 384}, 300});
  list.push_back(
      DrawCommand::CapturePointCircle{"A", std::nullopt, {250, 300}, kAlly, 40, 0.25f, 0.6f, {255, 255, 255}});
  list.push_back(DrawCommand::CapturePointCircle{"B", std::nullopt, {384, 420}, std::nullopt, 40, 0.25f, 0.0f, kEnemy});
  list.push_back(DrawCommand::BuffZoneCircle{powerup, {520, 250}, 25, 0.2f, {255, 200, 50}});
  list.push_back(DrawCommand::SmokePuff{{300, 520}, 14, 0.5f, {220, 220, 220}});
  list.push_back(DrawCommand::SmokePuff{{318, 530}, 14, 0.5f, {220, 220, 220}});
  std::vector<TrailPoint> trail;
  for (int i = 0; i < 60; ++i)
    trail.push_back({150.0f + 2.5f * static_cast<float>(i),
                     600.0f - 1.5f * static_cast<float>(i),
                     {static_cast<std::uint8_t>(4 * i), 0, static_cast<std::uint8_t>(255 - 4 * i)}});
  list.push_back(DrawCommand::Trail{trail, "Alice", 1});
  list.push_back(DrawCommand::ShellTracer{{300, 512}, {420, 440}, {255, 230, 120}});
  list.push_back(DrawCommand::ShellHead{{420, 440}, {255, 230, 120}});
  list.push_back(DrawCommand::ShellTracerFaded{{600, 200}, {520, 260}, {255, 120, 80}});
  list.push_back(DrawCommand::ShellHeadFaded{{520, 260}, {255, 120, 80}});
  list.push_back(DrawCommand::TorpedoDot{{470, 330}, kEnemy});
  list.push_back(DrawCommand::TorpedoDot{{478, 338}, kEnemy});
  list.push_back(DrawCommand::ConsumableRange{{300, 512}, 1, 60, 0.12f, kAlly, 0});
  DrawCommand::RangeCircle ring;
  ring.player_name = "Alice";
  ring.label = "11.2 km";
  ring.centre = {300, 512};
  ring.radius = 120;
  ring.alpha = 0.8f;
  ring.colour = {200, 200, 200};
  list.push_back(ring);
  ring.label = "5.9 km";
  ring.radius = 63;
  ring.dashed = true;
  ring.colour = {255, 140, 140};
  list.push_back(ring);
  list.push_back(DrawCommand::PatrolZoneDisc{9, {600, 560}, 30, 0.15f, kAlly});
  list.push_back(DrawCommand::BuildingIcon{{650, 150}, kEnemy, 255, 1, 1});
  list.push_back(DrawCommand::DirectionLine{{300, 512}, 1, std::numbers::pi_v<float> / 5, 40, {255, 255, 255}});
  DrawCommand::ShipIcon self;
  self.icon_key = "Destroyer";
  self.player_name = "Alice";
  self.ship_name = "Sample Destroyer";
  self.pos = {300, 512};
  self.heading = std::numbers::pi_v<float> / 5;
  self.is_self = true;
  self.outline = true;
  list.push_back(self);
  list.push_back(DrawCommand::HealthBar{{300, 512}, 1, 0.62f, 0.5f, {85, 175, 110}, {0, 0, 0}});
  list.push_back(DrawCommand::ConsumableIcons{{consumable, consumable}, {300, 512}, 1, true, true});
  DrawCommand::ShipIcon enemy = self;
  enemy.icon_key = "Cruiser";
  enemy.player_name = "Mallory";
  enemy.ship_name = "Sample Cruiser";
  enemy.pos = {480, 340};
  enemy.heading = -2.2f;
  enemy.is_self = false;
  enemy.outline = false;
  enemy.red_outline = true;
  enemy.tint = kEnemy;
  list.push_back(enemy);
  list.push_back(DrawCommand::HealthBar{{480, 340}, 2, 0.3f, 0.5f, {215, 95, 85}, {0, 0, 0}});
  DrawCommand::ShipIcon hidden = enemy;
  hidden.pos = {640, 420};
  hidden.visibility = 2;
  hidden.red_outline = false;
  hidden.opacity = 0.6f;
  hidden.player_name.reset();
  list.push_back(hidden);
  list.push_back(DrawCommand::DeadShipIcon{
      "Battleship", "Bob", "Sample Battleship", {200, 250}, Rgb{120, 120, 120}, 4, 1.0f, false});
  list.push_back(DrawCommand::PlaneIcon{plane, "Carol", "Sample Carrier", 5, {420, 600}, 6});
  list.push_back(
      DrawCommand::Shape{{ShapeKind::Polyline{{{100, 100}, {160, 120}, {200, 90}}}}, {{255, 255, 0}, 200}, 2});
  return list;
}

DrawCommandList frame_overlays(const CanvasIcons& icons, bool both_panels) {
  DrawCommandList list;
  const auto powerup = first_key(icons.powerup_icons);
  DrawCommand::ScoreBar score{"3:40", "5:10", 620, 480, 1000, 1, 0, kAlly, kEnemy};
  list.push_back(score);
  list.push_back(DrawCommand::TeamAdvantage{1, kAlly, std::nullopt});
  list.push_back(DrawCommand::Timer{612, 587.4f});
  list.push_back(DrawCommand::BuffPanel{{{powerup, 2}}, {{powerup, 1}}});
  KillFeedEntry kill;
  kill.killer_name = "Alice";
  kill.victim_name = "Mallory";
  kill.killer_class_icon = "Destroyer";
  kill.victim_class_icon = "Cruiser";
  kill.killer_ship_name = "Sample Destroyer";
  kill.victim_ship_name = "Sample Cruiser";
  kill.reason = DeathReason::TORPEDO;
  kill.killer_friendly = true;
  kill.killer_colour = kAlly;
  kill.victim_colour = kEnemy;
  KillFeedEntry fire = kill;
  fire.killer_name = "Trent";
  fire.killer_friendly = false;
  fire.killer_colour = kEnemy;
  fire.victim_name = "Bob";
  fire.victim_colour = kAlly;
  fire.reason = DeathReason::BURNING;
  list.push_back(DrawCommand::KillFeed{{kill, fire}});
  ChatLine chat;
  chat.clan_tag = "SEA";
  chat.player_name = "Alice";
  chat.message = "pushing B, need support on the left flank";
  chat.ship_icon = "Destroyer";
  chat.ship_name = "Sample Destroyer";
  chat.clan_colour = Rgb{180, 140, 255};
  chat.name_colour = kAlly;
  chat.message_colour = {255, 255, 255};
  ChatLine old_chat = chat;
  old_chat.clan_tag.clear();
  old_chat.player_name = "Mallory";
  old_chat.message = "gl hf";
  old_chat.ship_name.reset();
  old_chat.name_colour = kEnemy;
  old_chat.opacity = 0.5f;
  list.push_back(DrawCommand::ChatPanel{{old_chat, chat}});

  const std::int32_t panel_x = both_panels ? 1048 : 768;
  list.push_back(DrawCommand::SidePanelBackground{panel_x, 280});
  DrawCommand::ShipCard card;
  card.player_name = "Alice";
  card.clan_tag = "SEA";
  card.ship_name = "Sample Destroyer";
  RgbaImage silhouette{120, 24, std::vector<std::uint8_t>(120 * 24 * 4, 0)};
  for (std::uint32_t y = 6; y < 20; ++y)
    for (std::uint32_t x = 4 + (20 - y); x < 116 - (y > 14 ? 8 : 0); ++x) silhouette.data[(y * 120 + x) * 4 + 3] = 255;
  card.silhouette = silhouette;
  card.clan_colour = Rgb{180, 140, 255};
  card.x = panel_x;
  card.y = 8;
  card.width = 280;
  card.height = 110;
  card.health_ratio = 0.62f;
  card.health = 11780;
  card.max_health = 19000;
  card.regenerable = 4000;
  card.heal_reach = 2500;
  card.heal_state = 1;
  list.push_back(card);
  list.push_back(DrawCommand::DamagePanel{{{"AP", 21400}, {"HE", 8300}, {"TORP", 15100}},
                                          {{"HE", 4000}},
                                          {{"AP", 120000}, {"TORP", 30000}},
                                          4000,
                                          150000,
                                          panel_x,
                                          126,
                                          280});
  std::vector<RibbonCount> ribbons;
  for (const auto& [key, image] : icons.ribbon_icons) ribbons.push_back({key, key, 3, false, 0});
  ribbons.push_back({"RIBBON_CITADEL", "CITADEL", 1, false, 0});
  list.push_back(DrawCommand::RibbonPanel{ribbons, panel_x, 300, 280});
  list.push_back(DrawCommand::EventFeed{{FeedEntry{kill}, FeedEntry{chat}, FeedEntry{fire}}, panel_x, 380, 280, 420});

  if (both_panels) {
    const auto consumable = first_key(icons.consumable_icons);
    std::vector<RosterRow> rows;
    const char* names[] = {"Alice", "Bob", "Carol", "Dave"};
    for (int i = 0; i < 4; ++i) {
      RosterRow row;
      row.player_name = names[i];
      row.ship_name = "Sample Ship " + std::to_string(i + 1);
      row.clan_tag = i % 2 == 0 ? std::optional<std::string>("SEA") : std::nullopt;
      row.ship_icon = i == 3 ? "Battleship" : "Destroyer";
      row.health = 19000.0f - 4000.0f * static_cast<float>(i);
      row.max_health = 19000;
      row.regenerable = 3000;
      row.heal_reach = 1500;
      row.heal_state = static_cast<std::uint8_t>(i % 3);
      row.frags = static_cast<std::uint32_t>(i);
      row.damage = 12345.6f * static_cast<float>(i + 1);
      row.dead = i == 3;
      row.highlighted = i == 1;
      RosterConsumable slot{consumable,
                            "Slot",
                            std::nullopt,
                            3,
                            i == 0,
                            7.6f,
                            static_cast<std::uint32_t>(i),
                            10,
                            60,
                            static_cast<std::uint8_t>(i == 0 ? 2 : 1)};
      row.consumables = {slot, slot};
      rows.push_back(row);
    }
    list.push_back(DrawCommand::TeamRoster{rows, 0, 32, 280, 768, false});
  }
  list.push_back(DrawCommand::BattleResult{HudLabel::EndReason{std::uint8_t{2}}, false, 0, kAlly});
  return list;
}

// The sample map with the sample build's fonts and icons.
class SampleFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& vfs = mm_assets_test::sample_vfs();
    map = assets::load_minimap_image("20_strait", vfs);
    ASSERT_TRUE(map.has_value());
    const GameFileReader reader = [&](std::string_view path) { return assets::read_game_file(vfs, path); };
    auto loaded = load_minimap_fonts(reader, {});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    fonts = std::move(*loaded);
    icons = sample_icons(vfs);
    ASSERT_FALSE(icons.ship_icons.empty());
  }

  std::optional<RgbImage> map;
  std::optional<FontSet> fonts;
  CanvasIcons icons;
};

TEST_F(SampleFrames, EveryInstructionOnTheSampleMap) {
  for (const auto layout : {PanelLayout::RightPanel, PanelLayout::BothPanels}) {
    FrameCanvas canvas(map, *fonts, layout, icons);
    DrawCommandList list = map_marks(icons);
    for (auto& command : frame_overlays(icons, layout == PanelLayout::BothPanels)) list.push_back(std::move(command));
    const auto image = render(canvas, list);
    ASSERT_EQ(image.width, frame_width_for(layout));
    const bool both = layout == PanelLayout::BothPanels;
    write_png(image, both ? "minimap_both_panels" : "minimap_right_panel");
    // The map shows through where nothing was drawn; the panel is covered.
    const std::int64_t left = canvas.map_left();
    EXPECT_EQ(pixel(image, left + 760, 32 + 760),
              (Colour{map->data[(760 * 768 + 760) * 3], map->data[(760 * 768 + 760) * 3 + 1],
                      map->data[(760 * 768 + 760) * 3 + 2]}));
  }
}

// Every instruction alone in a frame, and after a frame-space one (which makes map marks go through the map
// layer), on a canvas kept from frame to frame: each frame the same as one redrawn whole, so nothing a routine
// draws escapes what clearing restores and compositing reads.
TEST_F(SampleFrames, EveryInstructionLeavesNothingForTheNextFrame) {
  for (const auto layout : {PanelLayout::RightPanel, PanelLayout::BothPanels}) {
    FrameCanvas kept(map, *fonts, layout, icons);
    FrameCanvas whole(map, *fonts, layout, icons);
    whole.set_full_redraw(true);
    DrawCommandList all = map_marks(icons);
    for (auto& command : frame_overlays(icons, layout == PanelLayout::BothPanels)) all.push_back(std::move(command));
    const auto first_overlay = std::ranges::find_if(all, [](const DrawCommand& c) { return !is_map_space(c); });
    ASSERT_NE(first_overlay, all.end());
    std::vector<DrawCommandList> frames{all, {}};
    for (const DrawCommand& command : all) {
      frames.push_back({command});
      frames.push_back({*first_overlay, command});
    }
    frames.push_back(all);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "frame " << i << " layout " << static_cast<int>(layout));
      const RgbImage a = render(kept, frames[i]);
      const RgbImage b = render(whole, frames[i]);
      ASSERT_TRUE(a.data == b.data);
      const Pixmap& pa = kept.frame();
      const Pixmap& pb = whole.frame();
      for (std::uint32_t y = 0; y < pa.height(); ++y)
        ASSERT_EQ(std::memcmp(pa.data() + y * pa.stride(), pb.data() + y * pb.stride(), pa.width() * 4), 0) << y;
    }
  }
}

// The battle's result over a map that stands still, then with a ship moving under it, another outcome, a
// countdown, and the first title again: each frame as one drawn from nothing, whether the canvas draws the
// title or puts back what it drew over the same pixels.
TEST_F(SampleFrames, ATitleOverUnchangedPixelsComesOutAsDrawn) {
  FrameCanvas kept(map, *fonts, PanelLayout::RightPanel, icons);
  FrameCanvas whole(map, *fonts, PanelLayout::RightPanel, icons);
  whole.set_full_redraw(true);
  const DrawCommand victory = DrawCommand::BattleResult{HudLabel::EndReason{std::uint8_t{2}}, false, 0, kAlly};
  const DrawCommand defeat = DrawCommand::BattleResult{std::string("Base captured"), true, 1, kEnemy};
  const auto ship_at = [&](float x) {
    DrawCommand::ShipIcon ship;
    ship.icon_key = icons.ship_icons.begin()->first;
    ship.player_name = "Alice";
    ship.pos = {x, 384};
    ship.tint = kAlly;
    return DrawCommand{ship};
  };
  const std::vector<DrawCommandList> frames{
      {victory},           {victory},         {victory},         {ship_at(384), victory}, {ship_at(390), victory},
      {ship_at(390), victory}, {victory},     {defeat},          {defeat},
      {DrawCommand::PreBattleCountdown{12}},  {DrawCommand::PreBattleCountdown{12}},       {victory}, {victory}};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    const RgbImage a = render(kept, frames[i]);
    const RgbImage b = render(whole, frames[i]);
    ASSERT_TRUE(a.data == b.data);
  }
}

// The frame's pixels with the tiles it drew into, for the next frame to be held to.
struct DrawnFrame {
  Pixmap pixels;
  TouchedTiles touched;
  explicit DrawnFrame(const FrameCanvas& canvas) : pixels(canvas.frame()), touched(canvas.touched_tiles()) {}
};

// Every pixel that differs from the frame before lies in a tile one of the two frames says it drew into (the
// frame after a drawing restores its tiles): the encoder's pictures are converted again in those tiles alone.
void expect_changes_in_touched_tiles(const DrawnFrame& before_frame, const FrameCanvas& canvas) {
  const Pixmap& now = canvas.frame();
  const Pixmap& before = before_frame.pixels;
  TouchedTiles touched = canvas.touched_tiles();
  touched.add(before_frame.touched);
  constexpr std::uint32_t tile = TouchedTiles::kTile;
  for (std::uint32_t y = 0; y < now.height(); ++y) {
    for (std::uint32_t x = 0; x < now.width(); x += tile) {
      if (touched.marked(x / tile, y / tile)) continue;
      const std::size_t bytes = std::size_t{std::min(tile, now.width() - x)} * 4;
      ASSERT_EQ(std::memcmp(now.data() + y * now.stride() + x * 4, before.data() + y * before.stride() + x * 4, bytes),
                0)
          << "pixel row " << y << " from x " << x;
    }
  }
}

// Draws `list` on the canvas that keeps what it can and on one that draws every frame whole: the two frames are the
// same, and what changed since `before` lies in the tiles the kept canvas says it drew into.
void expect_kept_as_drawn(FrameCanvas& kept, FrameCanvas& whole, const DrawCommandList& list,
                          std::optional<DrawnFrame>& before) {
  const RgbImage a = render(kept, list);
  const RgbImage b = render(whole, list);
  ASSERT_TRUE(a.data == b.data);
  if (before) expect_changes_in_touched_tiles(*before, kept);
  before.emplace(kept);
}

// A capture circle, a building, the score and the clock standing still, then with a ship passing under the
// marks, a capture that goes on, a score that changes, the countdown over the marks (they then go to the map
// layer), another zoom, more circles than the canvas remembers, a zone over the whole map, and frames without
// them: each frame as one drawn from nothing, whether the canvas draws the instructions or puts back what they
// drew over the same pixels.
TEST_F(SampleFrames, RepeatedInstructionsComeOutAsDrawn) {
  FrameCanvas kept(map, *fonts, PanelLayout::RightPanel, icons);
  FrameCanvas whole(map, *fonts, PanelLayout::RightPanel, icons);
  whole.set_full_redraw(true);
  const auto circle = [](float x, float progress) {
    DrawCommand::CapturePointCircle point;
    point.label = "A";
    point.centre = {x, 300};
    point.radius = 40;
    point.fill_alpha = 0.3f;
    point.colour = kAlly;
    point.progress = progress;
    point.progress_colour = kEnemy;
    return DrawCommand{point};
  };
  const DrawCommand building = DrawCommand::BuildingIcon{{420, 310}, kEnemy, 1, 0, 0};
  DrawCommand::ShipIcon ship;
  ship.icon_key = icons.ship_icons.begin()->first;
  ship.pos = {400, 300};
  ship.tint = kAlly;
  const DrawCommand countdown = DrawCommand::PreBattleCountdown{5};
  DrawCommandList crowd;
  for (int i = 0; i < 20; ++i) crowd.push_back(circle(40.0f + 35.0f * static_cast<float>(i), 0));
  const auto score = [](std::int32_t left) {
    return DrawCommand{DrawCommand::ScoreBar{"0:00", std::nullopt, left, 300, 1000, 1, 0, kAlly, kEnemy}};
  };
  const DrawCommand clock = DrawCommand::Timer{std::int64_t{600}, 14.0f};
  const DrawCommandList still{score(400), circle(400, 0), building, clock};
  const DrawCommand wide = DrawCommand::ZoneDisc{{384, 384}, 380};  // more than the canvas keeps of a drawing
  const struct {
    DrawCommandList list;
    MapView view;
  } frames[] = {{still, {}},
                {still, {}},
                {still, {}},
                {{ship, circle(400, 0), building}, {}},
                {still, {}},
                {{circle(400, 0.25f), building}, {}},
                {{circle(400, 0.5f), building}, {}},
                {{score(410), circle(400, 0.5f), building, clock}, {}},
                {{score(410), circle(400, 0.5f), building, clock}, {}},
                {{countdown, circle(400, 0.5f), building}, {}},
                {{countdown, circle(400, 0.5f), building}, {}},
                {still, {0, 0, 2}},
                {still, {0, 0, 2}},
                {crowd, {}},
                {crowd, {}},
                {{wide, circle(400, 0)}, {}},
                {{wide, circle(400, 0)}, {}},
                {{wide, circle(400, 0)}, {}},
                {still, {}},
                {{}, {}},
                {still, {}}};
  std::optional<DrawnFrame> before;
  for (std::size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    kept.set_view(frames[i].view);
    whole.set_view(frames[i].view);
    expect_kept_as_drawn(kept, whole, frames[i].list, before);
    if (HasFatalFailure()) return;
  }
}

// Marks that stand still are left in place once they have been put back, drawing nothing (the score bar left of
// the kept panel takes a few frames more); a ship passing over
// them or under them, a clock and a score that change, a mark that goes and comes back, and another zoom come
// out as drawn from nothing, with every changed pixel in the tiles the frame says it drew into.
TEST_F(SampleFrames, MarksLeftInPlaceComeOutAsDrawn) {
  for (const auto layout : {PanelLayout::RightPanel, PanelLayout::BothPanels}) {
    FrameCanvas kept(map, *fonts, layout, icons);
    FrameCanvas whole(map, *fonts, layout, icons);
    whole.set_full_redraw(true);
    DrawCommand::CapturePointCircle point;
    point.label = "A";
    point.centre = {400, 300};
    point.radius = 40;
    point.fill_alpha = 0.3f;
    point.colour = kAlly;
    const DrawCommand circle{point};
    const DrawCommand building = DrawCommand::BuildingIcon{{300, 500}, kEnemy, 1, 0, 0};
    const auto ship_at = [&](float x) {
      DrawCommand::ShipIcon ship;
      ship.icon_key = icons.ship_icons.begin()->first;
      ship.pos = {x, 300};
      ship.tint = kAlly;
      return DrawCommand{ship};
    };
    const auto score = [](std::int32_t left) {
      return DrawCommand{DrawCommand::ScoreBar{"0:00", std::nullopt, left, 300, 1000, 1, 0, kAlly, kEnemy}};
    };
    const auto clock = [](std::int64_t seconds) { return DrawCommand{DrawCommand::Timer{seconds, 14.0f}}; };
    const DrawCommandList still{circle, building, score(400), clock(600)};
    const auto with = [&](std::initializer_list<DrawCommand> before, std::initializer_list<DrawCommand> after) {
      DrawCommandList list(before);
      list.insert(list.end(), still.begin(), still.end());
      list.insert(list.end(), after);
      return list;
    };
    const struct {
      DrawCommandList list;
      MapView view;
      bool draws_nothing;
    } frames[] = {{still, {}, false},
                  {still, {}, false},
                  {still, {}, false},
                  {still, {}, false},
                  {still, {}, false},
                  {still, {}, true},
                  {still, {}, true},
                  {with({}, {ship_at(390)}), {}, false},
                  {with({}, {ship_at(400)}), {}, false},
                  {with({}, {ship_at(410)}), {}, false},
                  {still, {}, false},
                  {with({ship_at(390)}, {}), {}, false},
                  {with({ship_at(400)}, {}), {}, false},
                  {still, {}, false},
                  {still, {}, false},
                  {{circle, building, score(400), clock(601)}, {}, false},
                  {{circle, building, score(400), clock(601)}, {}, false},
                  {{circle, building, score(410), clock(601)}, {}, false},
                  {{circle, score(410), clock(601)}, {}, false},
                  {{circle, score(410), clock(601)}, {}, false},
                  {{circle, building, score(410), clock(601)}, {}, false},
                  {{building, circle, score(410), clock(601)}, {}, false},
                  {still, {0, 0, 2}, false},
                  {still, {}, false},
                  {still, {}, false},
                  {still, {}, false},
                  {still, {}, false},
                  {{}, {}, false},
                  {still, {}, false}};
    std::optional<DrawnFrame> before;
    for (std::size_t i = 0; i < std::size(frames); ++i) {
      SCOPED_TRACE(testing::Message() << "frame " << i << " layout " << static_cast<int>(layout));
      kept.set_view(frames[i].view);
      whole.set_view(frames[i].view);
      expect_kept_as_drawn(kept, whole, frames[i].list, before);
      if (HasFatalFailure()) return;
      if (frames[i].draws_nothing) {
        EXPECT_FALSE(kept.touched_tiles().any());
      }
    }
  }
}

// The side panel is kept while its instructions repeat, its left edge still drawn over a ship passing under
// it; a panel that changes, a title over the whole frame, and a frame without the panel come out as drawn, and
// a frame that changes the panel's pixels says so in its tiles.
TEST_F(SampleFrames, ASidePanelKeptBetweenFramesComesOutAsDrawn) {
  for (const auto layout : {PanelLayout::RightPanel, PanelLayout::BothPanels}) {
    const bool both = layout == PanelLayout::BothPanels;
    FrameCanvas kept(map, *fonts, layout, icons);
    FrameCanvas whole(map, *fonts, layout, icons);
    whole.set_full_redraw(true);
    const DrawCommandList overlays = frame_overlays(icons, both);
    const auto from = std::ranges::find_if(
        overlays, [](const DrawCommand& c) { return c.get_if<DrawCommand::SidePanelBackground>() != nullptr; });
    ASSERT_NE(from, overlays.end());
    DrawCommandList panel(from, overlays.end());
    std::erase_if(panel, [](const DrawCommand& c) { return c.get_if<DrawCommand::BattleResult>() != nullptr; });
    DrawCommandList hurt = panel;
    for (auto& command : hurt) {
      if (auto* card = std::get_if<DrawCommand::ShipCard>(&command.value)) card->health -= 500;
    }
    const auto ship_at = [&](float x) {
      DrawCommand::ShipIcon ship;
      ship.icon_key = icons.ship_icons.begin()->first;
      ship.pos = {x, 300};
      ship.tint = kAlly;
      return DrawCommand{ship};
    };
    const auto with = [&](float x, const DrawCommandList& tail) {
      DrawCommandList list{ship_at(x)};
      list.insert(list.end(), tail.begin(), tail.end());
      return list;
    };
    DrawCommandList titled = with(760, hurt);
    titled.push_back(DrawCommand::BattleResult{HudLabel::EndReason{std::uint8_t{2}}, false, 0, kAlly});
    const std::vector<DrawCommandList> frames{with(700, panel), with(760, panel), with(766, panel), with(767, panel),
                                              with(767, hurt),  with(767, hurt),  with(760, hurt),  titled,
                                              with(760, hurt),  with(760, hurt),  with(700, hurt),  {ship_at(700)},
                                              {ship_at(700)},   with(700, panel), with(700, panel), with(766, panel)};
    // Frames whose panel tiles stay as they were: those after two with the same panel instructions, and those
    // that have no panel after one without. The title reaches into the right panel only over both panels.
    const std::set<std::size_t> keeping =
        both ? std::set<std::size_t>{2, 3, 6, 10, 12, 15} : std::set<std::size_t>{2, 3, 6, 7, 8, 9, 10, 12, 15};
    const std::uint32_t panel_left = both ? 1056 : 768;
    std::optional<DrawnFrame> before;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "frame " << i << " layout " << static_cast<int>(layout));
      expect_kept_as_drawn(kept, whole, frames[i], before);
      if (HasFatalFailure()) return;
      bool panel_drawn = false;
      kept.touched_tiles().for_each_run([&](std::uint32_t x, std::uint32_t, std::uint32_t w, std::uint32_t) {
        panel_drawn = panel_drawn || x + w > panel_left;
      });
      EXPECT_EQ(!panel_drawn, keeping.contains(i));
    }
  }
}

}  // namespace
