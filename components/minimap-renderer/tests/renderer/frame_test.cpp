// The frame builder against small hand-built worlds: which instructions, in which order, with which fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

#include "krev_battle_world/flight_times.hpp"
#include "test_world.hpp"

namespace krev_minimap_renderer {
namespace {

using namespace mm_test;

// Builds small battles in a test world, lets the renderer turn them into a list of draw
// instructions, and compares those with values worked out by hand. The fixture Battle joins the
// world and the renderer: a test changes the world or the renderer's options, asks for a frame,
// then filters the list by instruction kind. State stays in both between frames, so several tests
// draw repeatedly to check trails, deaths and clocks that run backwards. On this map 2400 world
// units cover 768 pixels, so a world length is scaled by 0.32 and the origin lands on pixel (384,
// 384).
constexpr float kPi = std::numbers::pi_v<float>;

// Self (1, team 0), ally (2), enemy (3, team 1).
struct Battle {
  // The renderer does not hold this world. It gets a new view of it on every frame, so a test may
  // change the world freely between two frames.
  TestWorld w;
  // Tests reach through this pointer to set state that no world data supplies, such as ship names,
  // recorded flight times or icons, and to change options on a renderer that has already drawn.
  std::unique_ptr<MinimapRenderer> r;

  // Entity 1 has relation 0, which makes it the player the battle is seen from. Only that ship
  // gets vehicle properties, and no ship gets a placement, so a test that wants a ship drawn must
  // place it first.
  explicit Battle(MinimapOptions options = {}) {
    w.add_player({.entity = 1, .relation = 0, .name = "me", .team = 0});
    w.add_player({.entity = 2, .relation = 1, .name = "friend", .team = 0});
    w.add_player({.entity = 3, .relation = 2, .name = "foe", .team = 1, .ship = kSubmarine, .species = "Submarine"});
    w.add_vehicle(1, ship_props(100, 100, 0));
    r = std::make_unique<MinimapRenderer>(2400, test_params(), test_version(), std::move(options));
  }
  // The refresh calls run before drawing on the same view, so names, icons and parameters match
  // the world as it is now. The override is set on every call: leaving the argument out clears the
  // clock of an earlier call and goes back to the world's own clock.
  DrawCommandList frame(std::optional<float> clock = std::nullopt) {
    const auto view = w.view();
    r->clock_override = clock;
    r->refresh_vehicle_info(view);
    r->refresh_plane_icons(view);
    r->refresh_vehicle_params(view);
    return r->draw_commands(view);
  }
  // The salvo carries a single shot, so one call can give at most one tracer. The launch time is
  // on the same clock as the argument of frame(): launched at 9 and drawn at 10, the shell has
  // been flying for one second.
  void add_salvo(std::uint32_t owner, std::uint64_t ammo, float launch, krev_replays::analyzer::ArtilleryShot shot) {
    krev_replays::analyzer::ArtillerySalvo salvo;
    salvo.owner_id = owner;
    salvo.params_id = ammo;
    salvo.shots = {shot};
    const auto e =
        w.world.spawn(bw::Projectile{}, bw::ProjectileState{bw::ProjectileArtillerySalvo{launch, {}, salvo}});
    w.world.res_mut<bw::ShellsInFlight>().push_back(e);
  }
  // The direction is a velocity, not a unit vector: {0, 0, 10} moves the torpedo 10 units a second
  // along +z. Without a maneuver it runs straight.
  void add_torpedo(std::uint32_t owner, float launch, bw::Vector3 pos, bw::Vector3 dir,
                   std::optional<krev_replays::analyzer::TorpedoManeuver> maneuver = std::nullopt) {
    krev_replays::analyzer::TorpedoLaunch t;
    t.owner_id = owner;
    t.pos = pos;
    t.dir = dir;
    t.maneuver = maneuver;
    const auto e = w.world.spawn(bw::Projectile{}, bw::ProjectileState{bw::ProjectileTorpedo{launch, launch, {}, t}});
    w.world.res_mut<bw::TorpedoesInFlight>().push_back(e);
  }
};

// A duration or speed of 0 stands for an unknown value. With both at 0 the flight time cannot be
// worked out from the shot, a case the tracer test relies on.
krev_replays::analyzer::ArtilleryShot shot(bw::Vector3 from, bw::Vector3 to, float duration, float speed = 0) {
  krev_replays::analyzer::ArtilleryShot s;
  s.pos = from;
  s.tar_pos = to;
  s.server_time_left = duration;
  s.speed = speed;
  return s;
}

TEST(DrawCommands, FollowsTheStepOrderWithEveryLayerPresent) {
  Battle b;
  auto& w = b.w;
  w.world.res_mut<bw::TeamScores>() = {{0, 300}, {1, 500}};
  w.world.res_mut<bw::BuffPickups>() = {{kDrop, 0, 1}};
  bw::CapturePointData cp;
  cp.position = bw::Vector3{0, 0, 0};
  cp.is_enabled = true;
  cp.radius = 100;
  w.world.res_mut<bw::CapturePointList>().push_back(w.world.spawn(cp));
  w.world.spawn(bw::GameId{EntityId(50)}, bw::BuffZoneData{krev_core::GameParamId(kDrop), -1, {}, {}, 30, true});
  // Launched at 9 with a flight of 4 seconds, the shell is a quarter of the way at clock 10. The
  // launch times and the clock have to stay in step, or the tracer drops out of the list and the
  // check of the variants fails.
  b.add_salvo(3, kHeShell, 9, shot({0, 0, 0}, {1000, 0, 0}, 4));
  b.add_torpedo(3, 9, {0, 0, 0}, {10, 0, 0});
  w.world.spawn(bw::GameId{EntityId(60)}, bw::SmokeScreenState{{{0, 0, 0}, {10, 0, 10}}, 50, {}});
  w.world.res_mut<bw::WeatherZoneList>().push_back(w.world.spawn(bw::WeatherZoneData{.radius = 300}));
  w.world.spawn(bw::GameId{EntityId(70)}, bw::BuildingState{.params_id = krev_core::GameParamId(kAirDefence)});
  for (std::uint32_t id : {1U, 2U, 3U}) w.add_vehicle(id, ship_props(50, 100, id == 3 ? 1 : 0));
  w.place(1, 0, 0);
  w.place(2, 100, 100);
  w.place(3, 200, 200);
  w.world.insert(w.entity(1), bw::Aim{.target_yaw = 0.5F});
  w.world.res_mut<bw::DeathRecords>()[EntityId(4)] = {bw::Vector3{5, 0, 5}, std::nullopt, 1};
  w.world.spawn(bw::Plane{}, bw::PlaneState{.squadron_id = 9, .entity_id = EntityId(2)});
  w.world.spawn(bw::Ward{}, bw::WardState{.ward_id = 9, .radius = 60});
  w.set_clock(10);

  (void)b.frame();
  w.place(1, 300, 0);  // a second trail point, shown from the next frame on
  (void)b.frame();
  // Three frames are needed because trails are drawn before the ship step records new points. The
  // first frame records the start, the second records the move but still sees one point, and the
  // third has two points to draw. The ship has not moved again by then, so the count stays at 2.
  const auto list = b.frame();
  std::set<std::size_t> seen;
  int last = 0;
  for (const auto& c : list) {
    seen.insert(c.index());
    // Steps may repeat but never go back. Several instructions of one step, and several variants
    // belonging to one step, may follow each other in whatever order that step gives them.
    EXPECT_GE(step_of(c.index()), last) << "variant " << c.index();
    last = step_of(c.index());
  }
  // Every variant of the steps built so far.
  for (std::size_t v : {21U, 22U, 20U, 10U, 9U, 19U, 0U, 1U, 4U, 5U, 13U, 12U, 6U, 7U, 11U, 8U, 16U, 14U}) {
    EXPECT_TRUE(seen.contains(v)) << "variant " << v;
  }
  // The ship step recorded one point per moved ship; the trail of this frame shows the earlier points only.
  EXPECT_EQ(b.r->trails.at(EntityId(1)).size(), 2U);
}

TEST(DrawCommands, WithEveryOptionOffDrawsOnlyPowerupsShipsAndWrecks) {
  Battle b(all_off());
  auto& w = b.w;
  w.world.res_mut<bw::TeamScores>() = {{0, 300}, {1, 500}};
  w.world.res_mut<bw::BuffPickups>() = {{kDrop, 0, 1}};
  w.world.spawn(bw::GameId{EntityId(60)}, bw::SmokeScreenState{{{0, 0, 0}}, 50, {}});
  // This shell would be halfway along its flight at clock 2, and the smoke and both team scores
  // are present too. They are missing from the result because of the options alone, not for want
  // of data.
  b.add_salvo(3, kHeShell, 0, shot({0, 0, 0}, {1000, 0, 0}, 4));
  w.place(1, 0, 0);
  w.world.res_mut<bw::DeathRecords>()[EntityId(3)] = {bw::Vector3{5, 0, 5}, std::nullopt, 1};
  w.set_clock(2);
  std::vector<std::size_t> variants;
  for (const auto& c : b.frame()) variants.push_back(c.index());
  EXPECT_EQ(variants, (std::vector<std::size_t>{20, 6, 8}));
}

TEST(ScoreBar, PutsTheOwnTeamLeftAndReadsTheAdvantage) {
  struct Case {
    const char* what;
    std::int8_t self_team;
    bw::TeamScores scores;
    bool advantage;
    bool timer;
    std::optional<DrawCommand::ScoreBar> expected;
  } cases[] = {
      {"one entry", 0, {{0, 10}}, true, true, std::nullopt},
      {"own team 1 on the left",
       1,
       {{0, 100}, {1, 1000}},
       false,
       true,
       DrawCommand::ScoreBar{"0:00", "-:--", 1000, 100, 1000, 255, 0, kAllyColour, kEnemyColour}},
      {"no timers",
       0,
       {{0, 100}, {1, 200}},
       false,
       false,
       DrawCommand::ScoreBar{std::nullopt, std::nullopt, 100, 200, 1000, 255, 0, kAllyColour, kEnemyColour}},
  };
  for (const Case& c : cases) {
    MinimapOptions o = all_off();
    o.show_score = true;
    o.show_advantage = c.advantage;
    o.show_score_timer = c.timer;
    Battle b(o);
    // Adding vehicle 1 again with the case's team is what moves the own side. The fixture
    // registered that player under team 0, so the second case would keep team 0 on the left
    // without this line.
    b.w.add_vehicle(1, ship_props(100, 100, c.self_team));
    b.w.world.res_mut<bw::TeamScores>() = c.scores;
    const auto bars = of_kind<DrawCommand::ScoreBar>(b.frame());
    if (!c.expected) {
      EXPECT_TRUE(bars.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(bars.size(), 1U) << c.what;
    EXPECT_EQ(bars[0], *c.expected) << c.what;
  }
}

TEST(ScoreBar, EmitsTheAdvantageRecordWithTheBarsVerdict) {
  MinimapOptions o = all_off();
  o.show_score = o.show_advantage = true;
  Battle b(o);
  // The own side holds two points, leads on score and is the stronger fleet.
  b.w.add_vehicle(3, ship_props(10, 100, 1));
  b.w.add_vehicle(2, ship_props(100, 100, 0));
  for (int i = 0; i < 2; ++i) {
    bw::CapturePointData cp;
    cp.team_id = 0;
    cp.invader_team = -1;
    b.w.world.res_mut<bw::CapturePointList>().push_back(b.w.world.spawn(cp));
  }
  b.w.world.res_mut<bw::TeamScores>() = {{0, 900}, {1, 100}};
  const auto list = b.frame();
  const auto advantage = b.r->team_advantage(b.w.view());
  // An even verdict would make the checks below say little: the comparison of sides turns
  // everything but Second into 0, so Even would pass for a lead of the own side.
  ASSERT_NE(advantage.side, krev_core::AdvantageSide::Even);
  const auto bars = of_kind<DrawCommand::ScoreBar>(list);
  ASSERT_EQ(bars.size(), 1U);
  EXPECT_EQ(bars[0].advantage_side, advantage.side == krev_core::AdvantageSide::Second ? 1 : 0);
  EXPECT_EQ(bars[0].advantage_level, static_cast<std::uint8_t>(advantage.grade));
  const auto records = of_kind<DrawCommand::TeamAdvantage>(list);
  // The separate record exists only when the estimate is not hidden, while the bar carries side
  // and level in both cases. The record's checks are therefore conditional.
  ASSERT_EQ(records.size(), advantage.hidden ? 0U : 1U);
  if (!records.empty()) {
    EXPECT_EQ(records[0].level, bars[0].advantage_level);
    EXPECT_EQ(records[0].colour, bars[0].advantage_side == 0 ? kAllyColour : kEnemyColour);
    EXPECT_EQ(records[0].estimate, advantage) << "the view's breakdown reads the same estimate";
  }

  // Seen from the other team, every per-team figure and the verdict swap sides.
  b.r->self_team = 1;
  const auto swapped = b.r->team_advantage(b.w.view());
  EXPECT_EQ(swapped.capture_rate[0], advantage.capture_rate[1]);
  EXPECT_EQ(swapped.total[1], advantage.total[0]);
  EXPECT_EQ(swapped.side, advantage.side == krev_core::AdvantageSide::First ? krev_core::AdvantageSide::Second
                                                                            : krev_core::AdvantageSide::First);
  // With no capture income on either side the swapped rates would both be zero and would match
  // without proving anything. This makes sure there was a figure to swap.
  EXPECT_GT(advantage.capture_rate[0], 0.0);
}

TEST(BuffPanel, CountsPickupsPerTeamInSortingOrder) {
  Battle b(all_off());
  // The shell and the unknown id 999 are not drops and must not be counted. For team 0 that leaves
  // two of one drop and one of the other. The later pickup comes first in the expected list, so
  // the panel's order is not the order of pickup.
  b.w.world.res_mut<bw::BuffPickups>() = {{kDrop, 0, 1},      {kDrop, 0, 2},    {kDrop, 1, 3},
                                          {kOtherDrop, 0, 4}, {kApShell, 0, 5}, {999, 0, 6}};
  const auto panels = of_kind<DrawCommand::BuffPanel>(b.frame());
  ASSERT_EQ(panels.size(), 1U);
  EXPECT_EQ(panels[0].left, (std::vector<BuffCount>{{"heal_active", 1}, {"speed_active", 2}}));
  EXPECT_EQ(panels[0].right, (std::vector<BuffCount>{{"speed_active", 1}}));

  // When no pickup can be counted for either team, the panel is left out instead of being sent
  // with two empty lists.
  Battle none(all_off());
  none.w.world.res_mut<bw::BuffPickups>() = {{kApShell, 0, 5}};
  EXPECT_TRUE(of_kind<DrawCommand::BuffPanel>(none.frame()).empty());
}

TEST(CapturePoints, LabelsColoursAndProgress) {
  MinimapOptions o = all_off();
  o.show_capture_points = true;
  Battle b(o);
  // Only the enemy icon is loaded. The own base must therefore come out with an empty icon field,
  // and the enemy base with exactly this one-pixel image.
  b.r->capture_point_icons["enemy"] = RgbaImage{1, 1, {1, 2, 3, 4}};
  // The points share one place, size and progress, so the results differ only by index, owner,
  // type and invaders. The index picks the letter: 0 gives A, 1 gives B.
  auto add = [&](std::uint64_t index, std::int64_t owner, std::optional<std::uint8_t> type, bool enabled = true) {
    bw::CapturePointData cp;
    cp.index = index;
    cp.team_id = owner;
    cp.invader_team = -1;
    cp.position = bw::Vector3{1200, 0, -1200};
    cp.radius = 10;
    cp.is_enabled = enabled;
    cp.progress = {0.5, 0};
    if (type)
      cp.control_point_type =
          dovuzeruro::rpc::ControlPointType(static_cast<dovuzeruro::rpc::ControlPointTypeKind>(*type));
    b.w.world.res_mut<bw::CapturePointList>().push_back(b.w.world.spawn(cp));
    return b.w.world.res<bw::CapturePointList>().back();
  };
  add(0, -1, 0);
  add(1, 0, std::nullopt);
  // An enemy point with an invader from the own team: the circle keeps the owner's colour while
  // the progress takes the invader's. Both fields are set after spawning because the helper
  // creates its points without invaders.
  const auto invaded = add(2, 1, 0);
  b.w.world.get_mut<bw::CapturePointData>(invaded)->has_invaders = true;
  b.w.world.get_mut<bw::CapturePointData>(invaded)->invader_team = 0;
  add(3, 0, 2);  // own base: flag, no icon for "ally"
  add(4, 1, 4);  // enemy base: flag with the enemy icon
  add(5, 0, 0, false);
  const auto points = of_kind<DrawCommand::CapturePointCircle>(b.frame());
  // Six points were added and the disabled one is skipped, so index 5 must not show up as a sixth
  // circle.
  ASSERT_EQ(points.size(), 5U);
  EXPECT_EQ(points[0].label, "A");
  EXPECT_EQ(points[0].colour, kNeutralColour);
  EXPECT_EQ(points[0].radius, 5);  // 3.2 pixels raised to 5
  // The point sits at x = 1200, the right edge, so 384 + 1200 * 0.32 = 768. Its z of -1200 also
  // gives 768, because world z grows upwards while pixel y grows downwards.
  EXPECT_EQ(points[0].centre, (Point{768, 768}));
  EXPECT_FALSE(points[0].progress_colour);  // no invaders, whatever the progress
  EXPECT_FLOAT_EQ(points[0].progress, 0.5F);
  EXPECT_FLOAT_EQ(points[0].fill_alpha, 0.15F);
  EXPECT_EQ(points[1].label, "B");
  EXPECT_EQ(points[1].colour, kAllyColour);
  EXPECT_EQ(points[2].label, "C");
  EXPECT_EQ(points[2].colour, kEnemyColour);
  EXPECT_EQ(points[2].progress_colour, kAllyColour);
  EXPECT_EQ(points[3].label, "\xE2\x9A\x91");
  EXPECT_FALSE(points[3].icon);
  EXPECT_EQ(points[4].label, "\xE2\x9A\x91");
  EXPECT_EQ(points[4].icon, (RgbaImage{1, 1, {1, 2, 3, 4}}));
}

TEST(BuffZones, ShowTheMarkerOfTheirOwnership) {
  MinimapOptions o = all_off();
  o.show_capture_points = true;
  Battle b(o);
  b.w.world.spawn(bw::GameId{EntityId(50)},
                  bw::BuffZoneData{krev_core::GameParamId(kDrop), -1, {}, {0, 0, 0}, 300, true});
  b.w.world.spawn(bw::GameId{EntityId(51)},
                  bw::BuffZoneData{krev_core::GameParamId(kDrop), 1, {}, {0, 0, 0}, 300, true});
  // A zone without a parameter id has no icon key but is still drawn, with its radius of 0.32
  // pixels raised to 5. The next zone differs only in its last flag and is left out.
  b.w.world.spawn(bw::GameId{EntityId(52)}, bw::BuffZoneData{std::nullopt, 0, {}, {0, 0, 0}, 1, true});
  b.w.world.spawn(bw::GameId{EntityId(53)}, bw::BuffZoneData{std::nullopt, 0, {}, {0, 0, 0}, 1, false});
  auto zones = of_kind<DrawCommand::BuffZoneCircle>(b.frame());
  ASSERT_EQ(zones.size(), 3U);
  // The zones are sorted by key so that the test does not depend on the order in which the world
  // hands out entities. A missing key counts as an empty string and comes first, and
  // "speed_active" sorts before "speed_inactive".
  std::ranges::sort(zones, {}, [](const auto& z) { return z.icon_key.value_or(""); });
  EXPECT_EQ(zones[0], (DrawCommand::BuffZoneCircle{std::nullopt, {384, 384}, 5, 0.15F, kAllyColour}));
  EXPECT_EQ(zones[1], (DrawCommand::BuffZoneCircle{"speed_active", {384, 384}, 96, 0.15F, kEnemyColour}));
  EXPECT_EQ(zones[2], (DrawCommand::BuffZoneCircle{"speed_inactive", {384, 384}, 96, 0.15F, kNeutralColour}));
}

TEST(Trails, ColourByAgeOrSpeedAndHideSunkShips) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> speeds;
    bool by_speed;
    // The colours run from blue over green to red. By age the oldest point is blue and the newest
    // red, so the middle one of three is green. By speed 20 is the red end, 10 lies halfway at
    // green, and 5 is a quarter of the way at cyan. Ships that never moved stay blue.
    std::vector<Rgb> expected;
  } cases[] = {
      {"one point", {5}, false, {}},
      {"two by age", {5, 5}, false, {{0, 0, 255}, {255, 0, 0}}},
      {"three by age", {5, 5, 5}, false, {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}}},
      {"still ships by speed", {0, 0, 0}, true, {{0, 0, 255}, {0, 0, 255}, {0, 0, 255}}},
      {"by speed", {10, 20, 5}, true, {{0, 255, 0}, {255, 0, 0}, {0, 255, 255}}},
  };
  for (const Case& c : cases) {
    MinimapOptions o = all_off();
    o.show_speed_trails = c.by_speed;
    o.show_trails = !c.by_speed;
    Battle b(o);
    for (std::size_t i = 0; i < c.speeds.size(); ++i) {
      // Points are put in directly, so ship 2 needs no placement. Its trail is drawn from the
      // recorded points alone.
      b.r->record_trail_point(EntityId(2), static_cast<float>(i), 0, static_cast<float>(i), c.speeds[i]);
    }
    const auto trails = of_kind<DrawCommand::Trail>(b.frame());
    if (c.expected.empty()) {
      EXPECT_TRUE(trails.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(trails.size(), 1U) << c.what;
    EXPECT_EQ(trails[0].player_name, "friend");
    std::vector<Rgb> colours;
    for (const auto& p : trails[0].points) colours.push_back(p.colour);
    EXPECT_EQ(colours, c.expected) << c.what;
  }

  MinimapOptions o = all_off();
  o.show_trails = true;
  Battle b(o);
  b.r->record_trail_point(EntityId(2), 0, 0, 0, 0);
  b.r->record_trail_point(EntityId(2), 5, 0, 1, 0);
  // The death counts from its exact clock: at 299.9 the trail is still there, at 300 it is gone.
  // Going back to 250 brings it back, so a renderer must decide this from the clock of the frame
  // and must not remember that a ship has sunk.
  b.w.world.res_mut<bw::DeathRecords>()[EntityId(2)] = {std::nullopt, std::nullopt, 300};
  EXPECT_EQ(of_kind<DrawCommand::Trail>(b.frame(299.9F)).size(), 1U);
  EXPECT_TRUE(of_kind<DrawCommand::Trail>(b.frame(300)).empty());
  EXPECT_EQ(of_kind<DrawCommand::Trail>(b.frame(250)).size(), 1U);
  b.r->options.show_dead_trails = true;
  EXPECT_EQ(of_kind<DrawCommand::Trail>(b.frame(300)).size(), 1U);
}

TEST(ShellTracers, RunFromTheTailToTheHead) {
  MinimapOptions o = all_off();
  o.show_tracers = o.show_armament = true;
  struct Case {
    const char* what;
    std::uint32_t owner;
    std::uint64_t ammo;
    float launch;
    krev_replays::analyzer::ArtilleryShot shot;
    float clock;
    bool armament;
    std::vector<DrawCommand> expected;
  } cases[] = {
      {"big shell halfway",
       3,
       kApShell,
       10,
       shot({0, 0, 0}, {1000, 0, 0}, 2),
       10.5F,
       true,
       {DrawCommand::ShellTracer{map_transform(130, 0, 2400), map_transform(250, 0, 2400), kEnemyColour},
        DrawCommand::ShellHead{map_transform(250, 0, 2400), {140, 200, 255}}}},
      {"small shell of the own secondaries",
       1,
       kSmallShell,
       10,
       shot({0, 0, 0}, {1000, 0, 0}, 2),
       10.5F,
       true,
       {DrawCommand::ShellTracerFaded{map_transform(250 - 36, 0, 2400), map_transform(250, 0, 2400), kSelfColour},
        DrawCommand::ShellHeadFaded{map_transform(250, 0, 2400), {255, 180, 80}}}},
      {"no armament: no head",
       2,
       kApShell,
       10,
       shot({0, 0, 0}, {1000, 0, 0}, 2),
       10.5F,
       false,
       {DrawCommand::ShellTracer{map_transform(130, 0, 2400), map_transform(250, 0, 2400), kAllyColour}}},
      {"unknown flight time and speed lives 3 s",
       3,
       999,
       10,
       shot({0, 0, 0}, {1000, 0, 0}, 0),
       12.9F,
       true,
       {DrawCommand::ShellTracer{map_transform(1000 * (2.9F / 3 - 0.12F), 0, 2400),
                                 map_transform(1000 * 2.9F / 3, 0, 2400), kEnemyColour}}},
      {"past its flight", 3, kApShell, 10, shot({0, 0, 0}, {1000, 0, 0}, 2), 12.1F, true, {}},
      {"launched later", 3, kApShell, 10, shot({0, 0, 0}, {1000, 0, 0}, 2), 9.9F, true, {}},
      {"shooter unknown", 9, kApShell, 10, shot({0, 0, 0}, {1000, 0, 0}, 2), 10.5F, true, {}},
  };
  for (const Case& c : cases) {
    MinimapOptions oc = o;
    oc.show_armament = c.armament;
    Battle b(oc);
    b.add_salvo(c.owner, c.ammo, c.launch, c.shot);
    auto list = b.frame(c.clock);
    // The whole list can be compared because the other options are off and no ship is placed. The
    // check has to stop the test on a mismatch, since the loop below uses the same index in both
    // lists.
    ASSERT_EQ(list.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < list.size(); ++i) {
      ASSERT_EQ(list[i].index(), c.expected[i].index()) << c.what << " #" << i;
      // The visitor is compiled for all instruction kinds, so the fields to compare are chosen by
      // whether the kind has them. The index check before it guarantees that std::get finds the
      // same kind in the expected value. Positions are compared with a tolerance, as they come out
      // of float arithmetic.
      std::visit(
          [&](const auto& got) {
            using T = std::decay_t<decltype(got)>;
            const T& want = std::get<T>(c.expected[i].value);
            if constexpr (requires { got.from; }) {
              EXPECT_NEAR(got.from.x, want.from.x, 1e-3) << c.what;
              EXPECT_NEAR(got.to.x, want.to.x, 1e-3) << c.what;
              EXPECT_NEAR(got.to.y, want.to.y, 1e-3) << c.what;
            } else if constexpr (requires { got.pos; }) {
              EXPECT_NEAR(got.pos.x, want.pos.x, 1e-3) << c.what;
            }
            if constexpr (requires { got.colour; }) {
              EXPECT_EQ(got.colour, want.colour) << c.what;
            }
          },
          list[i].value);
    }
  }

  // A recorded flight time of the shooter's nearest salvo replaces the shot's own.
  MinimapOptions oc = all_off();
  oc.show_tracers = true;
  Battle b(oc);
  auto times = std::make_shared<bw::FlightTimes>();
  (*times)[3] = {{5, 1}, {9.8F, 10}, {30, 1}};
  b.r->shot_flight_times = times;
  b.add_salvo(3, kApShell, 10, shot({0, 0, 0}, {1000, 0, 0}, 2));
  EXPECT_EQ(of_kind<DrawCommand::ShellTracer>(b.frame(15)).size(), 1U);
}

TEST(Torpedoes, RunStraightOrAlongTheirTurn) {
  MinimapOptions o = all_off();
  o.show_torpedoes = true;
  using M = krev_replays::analyzer::TorpedoManeuver;
  // The target is an absolute heading in radians with 0 along +z, and the rate is in radians per
  // second. A rate of 0 gives no turning circle, since the radius is speed divided by rate, so the
  // torpedo must fall back to a straight run.
  auto turn = [](float target, float rate) {
    M m;
    m.target_yaw = target;
    m.yaw_speed = rate;
    return m;
  };
  struct Case {
    const char* what;
    std::uint32_t owner;
    bw::Vector3 dir;
    std::optional<M> maneuver;
    float age;
    std::optional<Point> expected;
  } cases[] = {
      {"straight", 2, {0, 0, 10}, std::nullopt, 10, map_transform(0, 100, 2400)},
      {"turning to its heading runs straight", 2, {0, 0, 10}, turn(0, 1), 10, map_transform(0, 100, 2400)},
      {"no turn rate runs straight", 2, {0, 0, 10}, turn(1, 0), 10, map_transform(0, 100, 2400)},
      // A quarter turn at pi/2 rad/s and 10 units/s: a quarter circle of radius 20/pi, then straight along +x.
      {"quarter turn", 3, {0, 0, 10}, turn(kPi / 2, kPi / 2), 2, map_transform(20 / kPi + 10, 20 / kPi, 2400)},
      {"while turning",
       3,
       {0, 0, 10},
       turn(kPi / 2, kPi / 2),
       0.5F,
       map_transform(20 / kPi * (1 - std::cos(kPi / 4)), 20 / kPi * std::sin(kPi / 4), 2400)},
      {"off the map", 2, {0, 0, 10}, std::nullopt, 121, std::nullopt},
      {"not launched yet", 2, {0, 0, 10}, std::nullopt, -1, std::nullopt},
      {"owner unknown", 8, {0, 0, 10}, std::nullopt, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    Battle b(o);
    // Launching at 100 leaves room for the negative age: the case of -1 draws at clock 99, a
    // normal time before the launch.
    b.add_torpedo(c.owner, 100, {0, 0, 0}, c.dir, c.maneuver);
    const auto dots = of_kind<DrawCommand::TorpedoDot>(b.frame(100 + c.age));
    if (!c.expected) {
      EXPECT_TRUE(dots.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(dots.size(), 1U) << c.what;
    EXPECT_NEAR(dots[0].pos.x, c.expected->x, 1e-3) << c.what;
    EXPECT_NEAR(dots[0].pos.y, c.expected->y, 1e-3) << c.what;
    EXPECT_EQ(dots[0].colour, c.owner == 3 ? kEnemyColour : kAllyColour) << c.what;
  }
}

TEST(AreaLayers, SmokeWeatherAndBuildings) {
  MinimapOptions o = all_off();
  o.show_smoke = o.show_weather_zones = o.show_buildings = true;
  Battle b(o);
  auto& w = b.w;
  w.world.spawn(bw::GameId{EntityId(60)}, bw::SmokeScreenState{{{0, 0, 0}, {1200, 0, 0}}, 5, {}});
  w.world.res_mut<bw::WeatherZoneList>().push_back(w.world.spawn(bw::WeatherZoneData{.radius = 6.25F}));
  struct Building {
    std::int64_t team;
    bool alive, hidden, suppressed;
    std::uint64_t param;
    std::uint8_t kind, relation;
    // The relation code holds more than the side. A suppressed enemy gives 5, a suppressed neutral
    // 6 and a working own building 0, while a destroyed one gives 3 and a dark grey in place of
    // its team's colour. An unknown parameter id gives kind 255.
    Rgb colour;
  } buildings[] = {
      {1, true, false, true, kAirDefence, 1, 5, kEnemyColour},
      {0, true, false, false, kComplex, 2, 0, kAllyColour},
      {-1, true, false, true, 999, 255, 6, kNeutralColour},
      {0, false, false, false, kAirDefence, 1, 3, {40, 40, 40}},
      {1, true, true, false, kAirDefence, 1, 1, kEnemyColour},
  };
  std::uint32_t id = 70;
  for (const Building& x : buildings) {
    w.world.spawn(bw::GameId{EntityId(id++)},
                  bw::BuildingState{x.team, krev_core::GameParamId(x.param), {}, x.alive, x.hidden, x.suppressed});
  }
  const auto list = b.frame();
  const auto puffs = of_kind<DrawCommand::SmokePuff>(list);
  ASSERT_EQ(puffs.size(), 2U);
  // Each position of a screen gives its own puff. The radius of 5 units would be 1.6 pixels and is
  // raised to 3, a lower minimum than the 5 pixels that the weather zone below gets for its 2.
  EXPECT_EQ(puffs[1], (DrawCommand::SmokePuff{{768, 384}, 3, 0.5F, {200, 200, 200}}));
  EXPECT_EQ(of_kind<DrawCommand::ZoneDisc>(list), (std::vector<DrawCommand::ZoneDisc>{{{384, 384}, 5}}));
  const auto icons = of_kind<DrawCommand::BuildingIcon>(list);
  ASSERT_EQ(icons.size(), 4U);  // the hidden one is left out
  std::multiset<std::tuple<std::uint8_t, std::uint8_t, std::uint32_t, std::uint8_t>> got, want;
  for (const auto& i : icons) got.insert({i.kind, i.relation, i.colour.word(), i.state});
  // The loop stops at four because the hidden building is the last row of the table. A new visible
  // row has to go before it, and the bound has to grow with it. Multisets make the check
  // independent of the order in which buildings are drawn.
  for (std::size_t i = 0; i < 4; ++i) {
    want.insert({buildings[i].kind, buildings[i].relation, buildings[i].colour.word(), buildings[i].alive ? 1 : 0});
  }
  EXPECT_EQ(got, want);
}

TEST(ShipMarkers, HealthVisibilityLabelsAndOutlines) {
  MinimapOptions o = all_off();
  o.show_hp_bars = o.show_player_names = o.show_ship_names = true;
  Battle b(o);
  auto& w = b.w;
  b.r->ship_names[EntityId(3)] = "Sub";
  struct Case {
    float health;
    std::optional<Rgb> bar;
  } cases[] = {{60, Rgb{255, 255, 0}}, {30, Rgb{255, 0, 0}}, {67, Rgb{0, 255, 0}}};
  for (const Case& c : cases) {
    w.add_vehicle(2, ship_props(c.health, 100));
    w.place(2, 0, 0, 90);
    const auto list = b.frame();
    const auto bars = of_kind<DrawCommand::HealthBar>(list);
    ASSERT_EQ(bars.size(), 1U);
    EXPECT_EQ(bars[0].fill_colour, *c.bar) << c.health;
    EXPECT_FLOAT_EQ(bars[0].fraction, c.health / 100);
    const auto ships = of_kind<DrawCommand::ShipIcon>(list);
    ASSERT_EQ(ships.size(), 1U);
    EXPECT_EQ(ships[0].player_name, "friend");
    EXPECT_EQ(ships[0].tint, kAllyColour);
    EXPECT_FLOAT_EQ(ships[0].opacity, 1.0F);
    EXPECT_NEAR(ships[0].heading, 0, 1e-6);  // heading 90 degrees: along +x
  }

  // Not visible: the last placement, faint, without names, tint, bar or trail point.
  w.add_vehicle(2, ship_props(100, 0));  // no maximum health: no bar either way
  w.place(2, 600, 0, 0, false);
  // The ship has just been moved to 600, which would add a trail point if it were visible. The
  // count taken here shows that the hidden placement added none.
  const auto trail_before = b.r->trails[EntityId(2)].size();
  auto ships = of_kind<DrawCommand::ShipIcon>(b.frame());
  ASSERT_EQ(ships.size(), 1U);
  EXPECT_EQ(ships[0].visibility, 2);
  EXPECT_FLOAT_EQ(ships[0].opacity, 0.4F);
  EXPECT_FALSE(ships[0].player_name || ships[0].tint || ships[0].label_colour);
  EXPECT_NEAR(ships[0].pos.x, 576, 0.01);
  EXPECT_EQ(b.r->trails[EntityId(2)].size(), trail_before);

  // A submarine at periscope depth, detected; enemies get the outline only with enemy detection on.
  auto sub = ship_props(100, 100, 1);
  sub.buoyancy_state = dovuzeruro::rpc::DepthState::PERISCOPE;
  // A non-zero flag marks the ship as detected. That alone does not give an enemy an outline: the
  // same ship is drawn again below with only the enemy detection switch changed.
  sub.visibility_flags = 4;
  w.add_vehicle(3, sub);
  w.place(3, 0, 0);
  // Ship 2 still has a placement from above. Without this removal it would be drawn too, and the
  // checks on a single ship would fail.
  w.world.remove<bw::MinimapPlacement>(w.entity(2));
  ships = of_kind<DrawCommand::ShipIcon>(b.frame());
  ASSERT_EQ(ships.size(), 1U);
  EXPECT_EQ(ships[0].ship_name, "Sub (Scope)");
  EXPECT_EQ(ships[0].icon_key, "Submarine");
  EXPECT_FALSE(ships[0].outline);
  b.r->show_enemy_detection = true;
  EXPECT_TRUE(of_kind<DrawCommand::ShipIcon>(b.frame())[0].outline);
  b.r->options.show_ship_names = false;
  EXPECT_FALSE(of_kind<DrawCommand::ShipIcon>(b.frame())[0].ship_name);
}

TEST(ShipMarkers, ArmamentColoursFollowTheSelectedWeapon) {
  MinimapOptions o = all_off();
  o.show_armament = true;
  using dovuzeruro::rpc::WeaponType;
  struct Case {
    std::optional<WeaponType> weapon;
    std::optional<std::uint64_t> ammo;
    OptionalColour expected;
  } cases[] = {
      {WeaponType::TORPEDO, std::nullopt, Rgb{100, 255, 160}},
      {WeaponType::ATBA, std::nullopt, Rgb{255, 180, 80}},
      {WeaponType::AIRPLANES, std::nullopt, Rgb{200, 160, 255}},
      {WeaponType::PINGER, std::nullopt, Rgb{100, 220, 255}},
      {WeaponType::from_str("LASER"), std::nullopt, std::nullopt},
      {WeaponType::ARTILLERY, kHeShell, Rgb{255, 180, 80}},
      {WeaponType::ARTILLERY, kApShell, Rgb{140, 200, 255}},
      {WeaponType::ARTILLERY, kDrop, std::nullopt},
      {WeaponType::ARTILLERY, std::nullopt, std::nullopt},
      {std::nullopt, kHeShell, std::nullopt},
  };
  for (const Case& c : cases) {
    Battle b(o);
    auto p = ship_props(100, 100);
    p.selected_weapon = c.weapon;
    b.w.add_vehicle(2, p);
    b.w.place(2, 0, 0);
    // The aim component is added only when the case names ammunition, so the other weapons are
    // also tested on ships that have no aim data at all.
    if (c.ammo) {
      bw::Aim aim;
      aim.ammo.emplace(bw::AmmoWeapon::Kind::Artillery, krev_core::GameParamId(*c.ammo));
      b.w.world.insert(b.w.entity(2), aim);
    }
    const auto ships = of_kind<DrawCommand::ShipIcon>(b.frame());
    ASSERT_EQ(ships.size(), 1U);
    EXPECT_EQ(ships[0].label_colour, c.expected) << (c.weapon ? c.weapon->name() : "none");
  }
}

TEST(ShipMarkers, SunkShipsTakeOverAtTheirDeathClock) {
  Battle b(all_off());
  auto& w = b.w;
  // The ships are placed out of order on purpose. The expected ids are ascending, so the order of
  // drawing must not depend on the order of placement.
  for (std::uint32_t id : {12U, 5U, 7U}) w.place(id, 0, 0);
  w.place(2, 100, 0, 0);
  // The recorded place of death differs from the last placement at 100, and the wreck must use the
  // record. Entity 1 has only the packed minimap position, which serves as the second source: -600
  // gives 384 - 192 = 192 pixels.
  w.world.res_mut<bw::DeathRecords>()[EntityId(2)] = {bw::Vector3{300, 0, 0}, std::nullopt, 300};
  w.world.res_mut<bw::DeathRecords>()[EntityId(9)] = {std::nullopt, std::nullopt, 1};  // nowhere: not drawn
  w.world.res_mut<bw::DeathRecords>()[EntityId(1)] = {std::nullopt, bw::Vector2{TestWorld::packed(-600), 0}, 1};
  auto ids = [](const DrawCommandList& list) {
    std::vector<std::uint32_t> out;
    for (const auto& s : of_kind<DrawCommand::ShipIcon>(list)) out.push_back(s.entity_id);
    return out;
  };
  EXPECT_EQ(ids(b.frame(299.9F)), (std::vector<std::uint32_t>{2, 5, 7, 12}));
  const auto at_death = b.frame(300);
  EXPECT_EQ(ids(at_death), (std::vector<std::uint32_t>{5, 7, 12}));
  const auto wrecks = of_kind<DrawCommand::DeadShipIcon>(at_death);
  ASSERT_EQ(wrecks.size(), 2U);
  EXPECT_EQ(wrecks[0].entity_id, 1U);
  EXPECT_TRUE(wrecks[0].is_self);
  EXPECT_NEAR(wrecks[0].pos.x, 192, 0.01);
  EXPECT_EQ(wrecks[1].entity_id, 2U);
  EXPECT_EQ(wrecks[1].pos, map_transform(300, 0, 2400));
  EXPECT_FALSE(wrecks[1].tint || wrecks[1].player_name);
  // The same renderer is asked for an earlier clock after it has drawn the wreck. Ship 2 must be
  // alive again, which fails if a death is stored in the renderer instead of being compared with
  // the clock.
  EXPECT_EQ(ids(b.frame(250)), (std::vector<std::uint32_t>{2, 5, 7, 12}));
}

TEST(ShipMarkers, DisconnectedPlayersGetTheRedOutline) {
  Battle b(all_off());
  b.w.place(2, 0, 0);
  // The change at 10 seconds is already in the player's list when the frame at 9 is drawn. The
  // outline must follow the clock of the frame, not the mere presence of the entry.
  b.w.world.res<bw::BattlePlayers>().at(EntityId(2))->update_connection_changes([](auto& changes) {
    changes.push_back({{10, 0}, krev_replays::analyzer::ConnectionChangeKind::Disconnected, false});
  });
  EXPECT_FALSE(of_kind<DrawCommand::ShipIcon>(b.frame(9))[0].red_outline);
  EXPECT_TRUE(of_kind<DrawCommand::ShipIcon>(b.frame(11))[0].red_outline);
}

TEST(AimLines, PointWhereVisibleLivingShipsAim) {
  MinimapOptions o = all_off();
  o.show_camera_direction = true;
  Battle b(o);
  auto& w = b.w;
  w.world.insert(w.entity(1), bw::Aim{.target_yaw = 0.25F});
  w.world.insert(w.entity(3), bw::Aim{.target_yaw = 1.0F});
  EXPECT_TRUE(of_kind<DrawCommand::DirectionLine>(b.frame()).empty());  // no placements at all
  w.place(1, 0, 0);
  // The enemy has aim data and a placement but is not visible, so only the own ship may give a
  // line.
  w.place(3, 0, 0, 0, false);
  auto lines = of_kind<DrawCommand::DirectionLine>(b.frame());
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_NEAR(lines[0].pos.x, 384, 0.01);
  EXPECT_NEAR(lines[0].pos.y, 384, 0.01);
  EXPECT_EQ(lines[0].entity_id, 1U);
  // Yaw is measured from +z, the top of the map, while the drawn angle is measured from +x. A yaw
  // of 0.25 therefore becomes pi / 2 - 0.25.
  EXPECT_FLOAT_EQ(lines[0].angle, kPi / 2 - 0.25F);
  EXPECT_EQ(lines[0].length, 18);
  EXPECT_EQ(lines[0].colour, kSelfColour);
  // The placement and the aim data stay in the world, so the line disappears because of the death
  // record alone, even though that record holds no position.
  w.world.res_mut<bw::DeathRecords>()[EntityId(1)] = {std::nullopt, std::nullopt, 0};
  EXPECT_TRUE(of_kind<DrawCommand::DirectionLine>(b.frame()).empty());
}

TEST(Planes, KeysLabelsAndPatrolAreas) {
  MinimapOptions o = all_off();
  o.show_planes = o.show_player_names = o.show_ship_names = true;
  Battle b(o);
  auto& w = b.w;
  b.r->ship_names[EntityId(2)] = "Carrier";
  w.world.spawn(bw::Plane{}, bw::PlaneState{.squadron_id = 1, .team_id = 0, .entity_id = EntityId(2)});
  w.world.spawn(bw::Plane{}, bw::PlaneState{.squadron_id = 2, .team_id = 1, .entity_id = EntityId(3)});
  // Owner 77 is not among the players, so the side has to come from the plane's own team: team 1
  // makes squadron 3 an enemy, and team 0 makes squadron 4 an ally.
  w.world.spawn(bw::Plane{}, bw::PlaneState{.squadron_id = 3, .team_id = 1, .entity_id = EntityId(77)});
  w.world.spawn(bw::Plane{}, bw::PlaneState{.squadron_id = 4, .team_id = 0, .entity_id = EntityId(77)});
  // The ward shares its id with the enemy's squadron 2, and its disc is expected in the enemy
  // colour. Its radius of 0 stays 0, without the minimum size that capture points and buff zones
  // get.
  w.world.spawn(bw::Ward{}, bw::WardState{.ward_id = 2, .position = {1200, 0, 0}, .radius = 0});
  (void)b.frame();
  // A first frame is drawn so that the icon table is filled before these two entries are replaced.
  // The next frame refreshes the table again and must leave entries that already exist alone.
  // Squadrons 3 and 4 keep what the refresh gave them.
  b.r->plane_icons[1] = {"fighter_he", "controllable", false};
  b.r->plane_icons[2] = {"fighter", "consumables", true};
  const auto list = b.frame();
  std::map<std::uint64_t, DrawCommand::PlaneIcon> planes;
  for (const auto& p : of_kind<DrawCommand::PlaneIcon>(list)) planes.emplace(p.squadron_id, p);
  ASSERT_EQ(planes.size(), 4U);
  EXPECT_EQ(planes[1].icon_key, "controllable/fighter_he_ally");
  EXPECT_EQ(planes[1].player_name, "friend");
  EXPECT_EQ(planes[1].ship_name, "Carrier");
  EXPECT_EQ(planes[2].icon_key, "consumables/fighter_enemy");
  EXPECT_FALSE(planes[2].player_name || planes[2].ship_name);  // a catapult plane
  EXPECT_EQ(planes[3].icon_key, "consumables/fighter_enemy");  // owner unknown, other team than ours
  EXPECT_EQ(planes[4].icon_key, "consumables/fighter_ally");
  const auto discs = of_kind<DrawCommand::PatrolZoneDisc>(list);
  ASSERT_EQ(discs.size(), 1U);
  EXPECT_EQ(discs[0], (DrawCommand::PatrolZoneDisc{2, {768, 384}, 0, 0.12F, kEnemyColour}));

  // With the own team unknown a plane of an unknown owner counts as an ally's.
  Battle unknown(o);
  // Clearing the players removes the one with relation 0, and with it the way to find the own
  // team. Squadron 3 is the same plane that counted as an enemy above, so only the missing own
  // team can change the result.
  unknown.w.world.res_mut<bw::BattlePlayers>().clear();
  unknown.w.add_player({.entity = 2, .relation = 1, .name = "x"});
  unknown.w.world.spawn(bw::Plane{}, bw::PlaneState{.squadron_id = 3, .team_id = 1, .entity_id = EntityId(77)});
  EXPECT_EQ(of_kind<DrawCommand::PlaneIcon>(unknown.frame())[0].icon_key, "consumables/fighter_ally");
}

TEST(DrawCommands, OddDataNeverStopsAFrame) {
  Battle b;
  auto& w = b.w;
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  w.place(2, nan, inf, nan);
  w.set_transform(3, inf, nan, nan);
  w.add_vehicle(2, ship_props(nan, nan));
  w.add_vehicle(3, ship_props(inf, 1));
  // The scores are 64 bits wide in the world and 32 bits in the bar. They must be clamped to the
  // nearest limit, because a plain cast would wrap them to unrelated numbers.
  w.world.res_mut<bw::TeamScores>() = {{0, INT64_MIN}, {1, INT64_MAX}};
  b.add_salvo(3, kApShell, nan, shot({nan, 0, inf}, {inf, 0, nan}, nan, inf));
  b.add_torpedo(3, 0, {nan, 0, 0}, {inf, 0, nan}, krev_replays::analyzer::TorpedoManeuver{nan, 0, 0, 0, inf, {}, {}});
  w.world.spawn(bw::GameId{EntityId(60)}, bw::SmokeScreenState{{{nan, 0, inf}}, inf, {}});
  bw::CapturePointData cp;
  cp.position = bw::Vector3{nan, 0, nan};
  cp.radius = nan;
  cp.is_enabled = true;
  cp.index = 1000;
  w.world.res_mut<bw::CapturePointList>().push_back(w.world.spawn(cp));
  w.world.res_mut<bw::DeathRecords>()[EntityId(40)] = {bw::Vector3{nan, nan, nan}, std::nullopt, nan};
  b.r->record_trail_point(EntityId(2), nan, nan, 0, 0);
  b.r->record_trail_point(EntityId(2), nan, nan, 1, 0);
  // The clock itself is not a number here, so comparisons with launch or death times come out
  // false. Only a non-empty list is asked for: the point is that drawing finishes without
  // throwing. The second frame uses the world's clock again to check the scores.
  const auto list = b.frame(nan);
  EXPECT_FALSE(list.empty());
  const auto bars = of_kind<DrawCommand::ScoreBar>(b.frame());
  ASSERT_EQ(bars.size(), 1U);
  EXPECT_EQ(bars[0].left_score, INT32_MIN);
  EXPECT_EQ(bars[0].right_score, INT32_MAX);
}

}  // namespace
}  // namespace krev_minimap_renderer
