/*
 * Drives the live armor viewer one update at a time and checks what each frame takes from the
 * bridge. A test plays the playback side: it writes roster, events or a hit history into the
 * shared bridge, calls rav::update, then reads the salvo groups, cursor, selection and pane.
 * Events are grouped only once a model is installed, so intake tests mark one as installed first,
 * while load tests let the update start a job and hold or replace that job. Time comes from a
 * hand-set clock and repaints go to a recording GUI, so pauses can be checked without waiting. The
 * last test runs the same path on sample game files.
 */
#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"

#include "quillhaven/armor_common/ship_loading/camo.hpp"
#include "quillhaven/task/game_files/game_file_threads.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/gettext/catalog.hpp"

#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace {

namespace rav = quillhaven::replay::realtime_armor_viewer;
namespace window = quillhaven::replay::window;
namespace av = quillhaven::armor_common::armor_viewer_state;
namespace sl = quillhaven::armor_common::ship_loading;
namespace gp = dovuzeruro::game_params;
namespace ui = quillhaven::util::ui_channel;
using rav::HitOutcome;
using rav::RealtimeArmorViewer;
using window::ArmorEvent;
using window::BridgePlayer;
using window::EntityId;
using Kind = HitOutcome::Kind;
using HitType = dovuzeruro::rpc::ShellHitType;
using Clock = std::chrono::steady_clock;

// All three ids resolve in the provider that Battle builds. The last one resolves to a Vehicle, so
// its lookup finds a param but yields no shell.
constexpr gp::GameParamId kMainShell{100};
constexpr gp::GameParamId kSecondaryShell{101};
constexpr gp::GameParamId kNoShell{102};  // a ship, not a projectile

// In the fixture's roster the target and the ally are on team 0, the two enemies on team 1.
constexpr EntityId kTarget{10};
constexpr EntityId kEnemy{20};
constexpr EntityId kAlly{30};
constexpr EntityId kOtherEnemy{40};
constexpr EntityId kStranger{99};  // in no roster

// The viewer and its pane log under separate targets. Tick and history lines come under the first,
// failed loads under the second, so a capture has to name the one it expects.
const std::string kViewerLog = "quillhaven::replay::realtime_armor_viewer";
const std::string kPaneLog = "quillhaven::armor_viewer::common";

// The fixture copies these params into its provider, so the provider's param and the fixture's are
// two objects with one id. Compare ids or names, not pointers.
gp::SharedParam param(std::uint64_t id, std::string index, std::string name, gp::ParamData data) {
  auto p = std::make_shared<gp::Param>();
  p->id = gp::GameParamId{id};
  p->index = std::move(index);
  p->name = std::move(name);
  p->data = std::move(data);
  return p;
}

// The diameter is in metres while the viewer's calibre is in millimetres: 0.38 here is expected as
// 380 in the salvo test.
gp::Projectile projectile(std::string ammo_type, float diameter) {
  gp::Projectile p;
  p.ammo_type = std::move(ammo_type);
  p.bullet_diametr = diameter;
  return p;
}

// The ammunition is given by full param name, such as PAPA001_Main_AP, and the viewer turns it
// into an id: the roster test expects the id of that param. config_data is optional and has to be
// created before the set inside it can be filled.
gp::Vehicle ship_with_main_battery(std::vector<std::string> ammo) {
  gp::Vehicle vehicle;
  vehicle.config_data.emplace();
  vehicle.config_data->main_battery_ammo.insert(ammo.begin(), ammo.end());
  return vehicle;
}

// Keeps the delays of postponed repaints, cut to whole milliseconds so that they compare directly
// with the retry pauses. Immediate repaint requests are ignored, because the tests call update
// themselves.
class FakeGui final : public ui::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds delay, std::source_location) override {
    std::lock_guard lock(mutex);
    delays.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(delay));
  }
  std::mutex mutex;
  std::vector<std::chrono::milliseconds> delays;
};

// A load result without meshes. The name is what tells one result from another once it is
// installed, so each load in a test gets its own.
av::LoadedArmorShip ship_named(std::string name) {
  av::LoadedArmorShip ship;
  ship.name = std::move(name);
  ship.bounds_min = {-10, -2, -50};
  ship.bounds_max = {10, 8, 50};
  return ship;
}

// A followed ship with two enemies and one ally, the game data of their ships and shells, and a bridge.
struct Battle {
  gp::SharedParam target_ship = param(1, "PASB001", "PASB001_Target", gp::Vehicle{});
  gp::SharedParam enemy_ship = param(2, "PASB002", "PASB002_Enemy", ship_with_main_battery({"PAPA001_Main_AP"}));
  // The ally carries the same shell as the enemy. A hit by the ally can therefore be refused only
  // for its team, never for its battery.
  gp::SharedParam ally_ship = param(3, "PASB003", "PASB003_Ally", ship_with_main_battery({"PAPA001_Main_AP"}));
  std::shared_ptr<gp::GameMetadataProvider> provider;
  // The one object that both sides share: the tests write to it through with(), and the viewer
  // holds the same pointer.
  window::SharedArmorBridge bridge = quillhaven::util::threads::make_shared_locked<window::ArmorBridge>();
  std::shared_ptr<FakeGui> gui = std::make_shared<FakeGui>();
  // Moves only when a test adds to it, so a retry pause never runs out by itself, however long the
  // test takes.
  Clock::time_point now{};
  RealtimeArmorViewer viewer;

  Battle() {
    std::vector<gp::Param> params;
    for (const auto& p : {target_ship, enemy_ship, ally_ship}) params.push_back(*p);
    params.push_back(*param(kMainShell.value, "PAPA001", "PAPA001_Main_AP", projectile("AP", 0.38F)));
    params.push_back(*param(kSecondaryShell.value, "PAPA002", "PAPA002_Sec_HE", projectile("HE", 0.127F)));
    params.push_back(*param(kNoShell.value, "PASB009", "PASB009_Boat", gp::Vehicle{}));
    provider = gp::GameMetadataProvider::from_parts(std::move(params), {});
    // Only the main shell has a translation, under IDS_ and the name in capitals. The secondary
    // shell has none, which lets the salvo test see the fallback to the param's name.
    provider->set_translations(dovuzeruro::gettext::MessageCatalog::from_map({{"IDS_PAPA001_MAIN_AP", "380 mm AP"}}));
    quillhaven::data::game_data::BuildData data(7, dovuzeruro::data::VirtualPath(nullptr));
    data.game_metadata = provider;

    viewer.game_data = std::make_shared<quillhaven::data::game_data::SharedBuild>(std::move(data));
    viewer.bridge = bridge;
    viewer.gui = gui;
    // The clock captures this, so a Battle must stay where it was built: a copied or moved one
    // would read the time of the old object.
    viewer.clock = [this] { return now; };
    viewer.target = {kTarget, 0, target_ship};
  }

  // Returns a fresh list on each call, so a test may change teams in its copy. Omar has no ship
  // param: he must still count as an attacker, though he adds no main battery.
  std::vector<BridgePlayer> roster() const {
    return {{std::nullopt, "Tess", "Target", target_ship, 0, kTarget},
            {std::nullopt, "Ezra", "Enemy", enemy_ship, 1, kEnemy},
            {std::nullopt, "Alma", "Ally", ally_ship, 0, kAlly},
            {std::nullopt, "Omar", "Other", nullptr, 1, kOtherEnemy}};
  }

  // Appends, so the viewer's cursor into the event list stays valid. The roster is taken only
  // while the bridge has none; a different roster in a later call is ignored. The generation rises
  // even for an empty list, as when a test publishes the roster alone.
  void publish(std::vector<ArmorEvent> events, std::vector<BridgePlayer> players) {
    bridge->with([&](window::ArmorBridge& b) {
      if (b.roster.empty()) b.roster = std::move(players);
      b.events.insert(b.events.end(), events.begin(), events.end());
      ++b.generation;
    });
  }
  void publish(std::vector<ArmorEvent> events) { publish(std::move(events), roster()); }
  // What the playback thread does on a backward seek: the list up to the new clock, a new generation.
  void replace(std::vector<ArmorEvent> events) {
    // The new list may be shorter than what the viewer has already consumed: after three events a
    // list of one leaves a cursor of 3 past the end. The roster and the history stay as they were.
    bridge->with([&](window::ArmorBridge& b) {
      b.events = std::move(events);
      ++b.generation;
    });
  }
  // Leaves the generation alone, so the viewer has to notice a new history without any news in the
  // event list. Each hit is stored together with its own time.
  void set_history(std::vector<ArmorEvent> events) {
    auto history = std::make_shared<window::ShipHitHistory>();
    for (auto& event : events) history->hits.push_back({event, event.time});
    bridge->with([&](window::ArmorBridge& b) { b.ship_hits = history; });
  }

  // The model as an install leaves it, without a load.
  void model_installed() {
    // Without this the first update would start a load, and no event would be grouped until that
    // load had answered.
    viewer.ship_loaded = true;
    viewer.pane.loaded = ship_named("installed");
  }

  // Counts across all groups. A shell taken twice would join the group of its salvo, so the number
  // of groups alone would not show it.
  std::size_t shell_count() const {
    std::size_t count = 0;
    for (const auto& group : viewer.salvos) count += group.shells.size();
    return count;
  }
};

// The range comes from the shot whose id matches the hit. From (4, 80, 6) to (1, 5, 2) the
// horizontal distance is 5 units, at 30 m each 150 m; the height of 75 units does not count. The
// second shot, numbered 1000 higher and fired from the origin, would give about 67 m, so a wrong
// pick shows. The salvo number is separate from the shot number.
ArmorEvent hit(EntityId attacker, std::uint32_t shot, std::uint32_t salvo, gp::GameParamId ammo, float time,
               HitType type = HitType::SHELL_HIT_TYPE_NORMAL) {
  ArmorEvent event;
  event.hit_type = type;
  event.attacker = attacker;
  event.shot_id = shot;
  event.position = {1.0F, 5.0F, 2.0F};
  // 3 by 4 units away horizontally: 150 m
  event.salvo = window::SalvoInfo{{{{4.0F, 80.0F, 6.0F}, shot}, {{0, 0, 0}, shot + 1000}}, ammo, salvo};
  // The angles are values that a float holds exactly, so the tests can compare them with EXPECT_EQ
  // after they have passed through the viewer.
  event.target_pose = window::TargetPose{{}, 0.75F, 0.0F, -0.125F};
  event.terminal = window::TerminalHit{{}, 31.5F};
  event.time = time;
  event.victim = kTarget;
  return event;
}

// Each name goes through from_str first, so an unknown name has to survive parsing and come out as
// its full text, while the known NONE is shortened to "None". Entry and exit overpenetration share
// one outcome, so a shell reads the same whichever of its events arrives.
TEST(HitOutcome, EveryHitTypeName) {
  const std::pair<std::string_view, HitOutcome> cases[] = {
      {"SHELL_HIT_TYPE_NORMAL", {Kind::Penetration, {}}},
      {"SHELL_HIT_TYPE_MAJORHIT", {Kind::Citadel, {}}},
      {"SHELL_HIT_TYPE_RICOCHET", {Kind::Ricochet, {}}},
      {"SHELL_HIT_TYPE_NOPENETRATION", {Kind::Shatter, {}}},
      {"SHELL_HIT_TYPE_OVERPENETRATION", {Kind::Overpenetration, {}}},
      {"SHELL_HIT_TYPE_EXIT_OVERPENETRATION", {Kind::Overpenetration, {}}},
      {"SHELL_HIT_TYPE_UNDERWATER", {Kind::Underwater, {}}},
      {"SHELL_HIT_TYPE_NONE", {Kind::Other, "None"}},
      {"SHELL_HIT_TYPE_FUTURE", {Kind::Other, "SHELL_HIT_TYPE_FUTURE"}},
  };
  for (const auto& [name, outcome] : cases)
    EXPECT_EQ(HitOutcome::from_hit_type(HitType::from_str(name)), outcome) << name;
}

TEST(RosterIntake, AttackersAreTheOtherTeamAndTheirMainBatteriesAreKnown) {
  // The first update meets an empty roster and must not mark it as taken; otherwise the roster
  // published next would be ignored and there would be no attackers for the whole battle. The
  // enemy and the ally carry one and the same shell, so the set holds a single id.
  Battle battle;
  battle.model_installed();
  rav::update(battle.viewer);
  EXPECT_FALSE(battle.viewer.roster_ingested) << "no roster yet";

  battle.publish({});
  rav::update(battle.viewer);
  ASSERT_TRUE(battle.viewer.roster_ingested);
  std::vector<EntityId> attackers;
  for (const auto& player : battle.viewer.attackers) attackers.push_back(player.entity_id);
  EXPECT_EQ(attackers, (std::vector<EntityId>{kEnemy, kOtherEnemy}));
  EXPECT_EQ(battle.viewer.main_battery_shells, (std::set<gp::GameParamId>{kMainShell}));
}

TEST(RosterIntake, WithoutEnemiesEveryHitIsDroppedUnlessOneShipIsChosen) {
  Battle battle;
  battle.model_installed();
  std::vector<BridgePlayer> friends = battle.roster();
  for (auto& player : friends) player.team_id = 0;
  battle.publish({hit(kEnemy, 1, 1, kMainShell, 10), hit(kAlly, 2, 2, kMainShell, 11)}, friends);
  rav::update(battle.viewer);
  EXPECT_TRUE(battle.viewer.attackers.empty());
  EXPECT_TRUE(battle.viewer.salvos.empty());

  // The filter is set before the reset, since the next update regroups with it. Nothing new is
  // published here: reset alone has to make the viewer read the two old events again. Of these
  // only the ally's hit passes, although the ally shares the target's team.
  battle.viewer.attacker_filter = rav::OnlyAttacker{kAlly};
  rav::reset(battle.viewer);
  rav::update(battle.viewer);
  ASSERT_EQ(battle.viewer.salvos.size(), 1U) << "a chosen ship counts whatever its team";
  EXPECT_EQ(battle.viewer.salvos[0].attacker_name, "Alma");
}

TEST(ShellForHit, FiltersByAttackerSalvoShellAndBattery) {
  Battle battle;
  battle.model_installed();
  battle.publish({});
  rav::update(battle.viewer);
  const auto roster = battle.roster();
  // Without a salvo a hit names no ammunition, so there is nothing to look a shell up by.
  ArmorEvent no_salvo = hit(kEnemy, 1, 1, kMainShell, 1);
  no_salvo.salvo.reset();

  struct Case {
    const char* what;
    ArmorEvent event;
    rav::AttackerFilter filter;
    bool secondaries;
    bool kept;
  };
  // Each row changes one thing against a hit that would be kept. The boat's row shows secondaries,
  // so that the battery filter cannot be what refuses it. The last row shows that a chosen ship
  // needs no roster entry, while the same stranger is refused under AllEnemies.
  const Case cases[] = {
      {"an enemy's main battery", hit(kEnemy, 1, 1, kMainShell, 1), rav::AllEnemies{}, false, true},
      {"an ally", hit(kAlly, 1, 1, kMainShell, 1), rav::AllEnemies{}, false, false},
      {"an attacker outside the roster", hit(kStranger, 1, 1, kMainShell, 1), rav::AllEnemies{}, false, false},
      {"a hit without salvo", no_salvo, rav::AllEnemies{}, false, false},
      {"ammunition that is no shell", hit(kEnemy, 1, 1, kNoShell, 1), rav::AllEnemies{}, true, false},
      {"secondaries hidden", hit(kEnemy, 1, 1, kSecondaryShell, 1), rav::AllEnemies{}, false, false},
      {"secondaries shown", hit(kEnemy, 1, 1, kSecondaryShell, 1), rav::AllEnemies{}, true, true},
      {"the chosen ship", hit(kOtherEnemy, 1, 1, kMainShell, 1), rav::OnlyAttacker{kOtherEnemy}, false, true},
      {"another than the chosen ship", hit(kEnemy, 1, 1, kMainShell, 1), rav::OnlyAttacker{kOtherEnemy}, false, false},
      {"the chosen ship outside the roster", hit(kStranger, 1, 1, kMainShell, 1), rav::OnlyAttacker{kStranger}, false,
       true},
  };
  for (const Case& c : cases) {
    battle.viewer.attacker_filter = c.filter;
    battle.viewer.show_secondaries = c.secondaries;
    const rav::ShellParams* shell = rav::shell_for_hit(battle.viewer, c.event, roster);
    EXPECT_EQ(shell != nullptr, c.kept) << c.what;
    if (shell != nullptr) {
      EXPECT_EQ(shell->name, c.event.salvo->ammo == kMainShell ? "PAPA001_Main_AP" : "PAPA002_Sec_HE");
    }
  }
  // The ten rows use three ammunition ids, 100 to 102, and the cache ends with one entry for each.
  // The boat's entry is present but empty: a failed lookup is remembered too and not repeated for
  // every hit.
  EXPECT_EQ(battle.viewer.shell_cache.size(), 3U) << "each ammunition looked up once, also when it is no shell";
  EXPECT_FALSE(battle.viewer.shell_cache.at(kNoShell));

  // No ship of the roster has a main battery: nothing tells secondaries apart, so they stay.
  battle.viewer.main_battery_shells.clear();
  // The shell is the same secondary that was refused above with secondaries hidden. Only the empty
  // set of main battery shells makes the difference.
  battle.viewer.attacker_filter = rav::AllEnemies{};
  battle.viewer.show_secondaries = false;
  EXPECT_NE(rav::shell_for_hit(battle.viewer, hit(kEnemy, 1, 1, kSecondaryShell, 1), roster), nullptr);
}

TEST(LiveIntake, PairsTheEventsOfOneShell) {
  Battle battle;
  battle.model_installed();
  // Six events give four shells. Shot 1 has entry and exit and counts once; shot 2 has only an
  // exit and still counts; shot 3 keeps its ricochet and loses the later citadel hit; shot 3 of
  // the other enemy is a shell of its own. Shells are thus told apart by attacker and shot id, but
  // groups by salvo id alone.
  battle.publish({
      hit(kEnemy, 1, 7, kMainShell, 10.0F, HitType::SHELL_HIT_TYPE_OVERPENETRATION),
      hit(kEnemy, 1, 7, kMainShell, 10.0F, HitType::SHELL_HIT_TYPE_EXIT_OVERPENETRATION),
      hit(kEnemy, 2, 7, kMainShell, 10.5F, HitType::SHELL_HIT_TYPE_EXIT_OVERPENETRATION),
      hit(kEnemy, 3, 7, kMainShell, 10.6F, HitType::SHELL_HIT_TYPE_RICOCHET),
      hit(kEnemy, 3, 7, kMainShell, 10.7F, HitType::SHELL_HIT_TYPE_MAJORHIT),
      hit(kOtherEnemy, 3, 7, kMainShell, 10.8F, HitType::SHELL_HIT_TYPE_MAJORHIT),
  });
  rav::update(battle.viewer);
  ASSERT_EQ(battle.viewer.salvos.size(), 1U) << "one salvo id, though the attackers differ";
  const auto& shells = battle.viewer.salvos[0].shells;
  ASSERT_EQ(shells.size(), 4U);
  EXPECT_EQ(shells[0].outcome.kind, Kind::Overpenetration) << "entry and exit are one shell";
  EXPECT_EQ(shells[1].outcome.kind, Kind::Overpenetration) << "an exit alone";
  EXPECT_EQ(shells[2].outcome.kind, Kind::Ricochet) << "the second event of a shell is ignored";
  EXPECT_EQ(shells[3].outcome.kind, Kind::Citadel) << "the same shot id of another attacker";
  EXPECT_EQ(shells[3].shot_id, 3U);
}

TEST(LiveIntake, TheExitOfAShellGoesWithItsEntry) {
  ArmorEvent early_exit = hit(kEnemy, 1, 7, kMainShell, 10.1F, HitType::SHELL_HIT_TYPE_EXIT_OVERPENETRATION);
  ArmorEvent late_exit = early_exit;
  late_exit.time = 10.2F;
  // A hit of shot 2 lies between the two exits of shot 1, so pairing cannot rely on neighbouring
  // events. The pairs point into this vector, so it must outlive them and must not grow while they
  // are in use.
  const std::vector<ArmorEvent> events = {hit(kEnemy, 1, 7, kMainShell, 10.0F, HitType::SHELL_HIT_TYPE_OVERPENETRATION),
                                          early_exit, hit(kEnemy, 2, 7, kMainShell, 10.0F), late_exit};
  const auto paired = rav::pair_by_shell(events);
  ASSERT_EQ(paired.size(), 2U);
  EXPECT_EQ(paired[0].primary, &events[0]);
  ASSERT_TRUE(paired[0].exit);
  EXPECT_EQ(paired[0].exit->time, 10.2F) << "a later exit replaces an earlier one";
  EXPECT_EQ(paired[1].primary, &events[2]);
  EXPECT_FALSE(paired[1].exit);
  EXPECT_EQ(paired[1].outcome.kind, Kind::Penetration);
}

TEST(LiveIntake, OneGroupPerSalvoWithItsTimesNamesAndShells) {
  Battle battle;
  battle.model_installed();
  battle.viewer.show_secondaries = true;
  // Salvo 7 gets times 12, 11 and 14 in that order. Its first time stays 12 although 11 comes
  // later in the list, and salvo 8 in between must not split it into two groups.
  battle.publish({hit(kEnemy, 1, 7, kMainShell, 12.0F), hit(kEnemy, 2, 8, kSecondaryShell, 13.0F),
                  hit(kEnemy, 3, 7, kMainShell, 11.0F), hit(kEnemy, 4, 7, kMainShell, 14.0F)});
  rav::update(battle.viewer);
  ASSERT_EQ(battle.viewer.salvos.size(), 2U);
  const rav::SalvoGroup& main = battle.viewer.salvos[0];
  EXPECT_EQ(main.key, rav::SalvoKey{7});
  EXPECT_EQ(main.shells.size(), 3U);
  EXPECT_EQ(main.first_time, 12.0F) << "the first shell added, not the earliest";
  EXPECT_EQ(main.last_time, 14.0F);
  EXPECT_EQ(main.attacker_name, "Ezra");
  EXPECT_EQ(main.shell_label, "380 mm AP");
  EXPECT_FLOAT_EQ(main.shell.caliber, 380.0F);
  EXPECT_EQ(battle.viewer.salvos[1].shell_label, "PAPA002_Sec_HE") << "no translation: the name";
  EXPECT_EQ(battle.viewer.salvo_index.at(rav::SalvoKey{8}), 1U);

  const rav::SalvoShell& shell = main.shells[0];
  EXPECT_FLOAT_EQ(shell.range_m, 150.0F) << "from the origin of the hit's own shot";
  EXPECT_EQ(shell.target_roll, -0.125F);
  EXPECT_EQ(shell.target_yaw, 0.75F);
  EXPECT_EQ(shell.server_angle, 31.5F);
  EXPECT_EQ(shell.time, 12.0F);
  EXPECT_FALSE(shell.trajectory) << "no model to place it on";

  // Calls the grouping step directly, past the filter that would have dropped an attacker in no
  // roster. Salvo 9 is new, so its group is the last one.
  rav::add_hit_to_salvo(battle.viewer, hit(kStranger, 9, 9, kMainShell, 1.0F), main.shell, 0, std::nullopt,
                        std::nullopt, {}, battle.roster());
  EXPECT_EQ(battle.viewer.salvos.back().attacker_name, "Unknown");
}

TEST(LiveIntake, NothingIsGroupedBeforeTheModelAndThenEverything) {
  Battle battle;
  // With loading set and a result channel in place, the update starts no load of its own and goes
  // on waiting. The cursor must stay at 0 meanwhile: events passed over now would be lost to the
  // model that comes later.
  battle.viewer.pane.loading = true;  // a load that has not answered
  auto pending = ui::ui_channel<av::ShipLoadResult>();
  battle.viewer.pane.load_results.emplace(std::move(pending.second));
  battle.publish({hit(kEnemy, 1, 1, kMainShell, 1), hit(kEnemy, 2, 2, kMainShell, 2)});
  for (int frame = 0; frame < 3; ++frame) rav::update(battle.viewer);
  EXPECT_TRUE(battle.viewer.salvos.empty());
  EXPECT_EQ(battle.viewer.cursor, 0U);

  ASSERT_TRUE(pending.first.send(ship_named("ready")));
  // One update both installs the model and groups what had waited; no new generation is needed for
  // it.
  rav::update(battle.viewer);
  EXPECT_TRUE(battle.viewer.ship_loaded);
  EXPECT_EQ(battle.viewer.salvos.size(), 2U) << "the waiting events, from the start";
}

TEST(LiveIntake, AForwardSeekTakesOnlyTheNewEvents) {
  Battle battle;
  battle.model_installed();
  battle.publish({hit(kEnemy, 1, 1, kMainShell, 1), hit(kEnemy, 2, 1, kMainShell, 1)});
  rav::update(battle.viewer);
  rav::update(battle.viewer);
  EXPECT_EQ(battle.shell_count(), 2U) << "a frame without news takes nothing";
  // The cursor counts consumed events and goes from 2 to 4. Shot 3 joins the existing group of
  // salvo 1 and shot 4 opens salvo 2, so there are four shells in two groups.
  battle.publish({hit(kEnemy, 3, 1, kMainShell, 40), hit(kEnemy, 4, 2, kMainShell, 41)});
  rav::update(battle.viewer);
  EXPECT_EQ(battle.shell_count(), 4U);
  EXPECT_EQ(battle.viewer.salvos.size(), 2U);
  EXPECT_EQ(battle.viewer.cursor, 4U);
}

TEST(Seek, BackwardWithoutHistoryRebuildsFromTheReplacedList) {
  Battle battle;
  battle.model_installed();
  battle.publish(
      {hit(kEnemy, 1, 1, kMainShell, 1), hit(kEnemy, 2, 2, kMainShell, 2), hit(kEnemy, 3, 3, kMainShell, 3)});
  rav::update(battle.viewer);
  ASSERT_EQ(battle.viewer.salvos.size(), 3U);
  // Selects the salvo that the seek removes. A key kept past the rebuild would name a group that
  // no longer exists, so the selection has to be cleared with it.
  battle.viewer.selection = rav::SelectedSalvo{rav::SalvoKey{3}};

  battle.replace({hit(kEnemy, 1, 1, kMainShell, 1)});
  rav::update(battle.viewer);
  ASSERT_EQ(battle.viewer.salvos.size(), 1U);
  EXPECT_EQ(battle.viewer.salvos[0].shells.size(), 1U) << "not counted twice";
  EXPECT_EQ(battle.viewer.cursor, 1U);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(battle.viewer.selection));
}

TEST(Seek, BackwardWithHistoryKeepsTheGroupsAndDropsTheirAnalysis) {
  Battle battle;
  battle.model_installed();
  const std::vector<ArmorEvent> battle_hits = {hit(kEnemy, 1, 1, kMainShell, 1), hit(kEnemy, 2, 1, kMainShell, 1),
                                               hit(kEnemy, 3, 2, kMainShell, 50)};
  battle.set_history(battle_hits);
  // The live list holds two of the three hits, yet three shells are expected, since the history
  // also holds the hit at time 50.
  battle.publish({battle_hits[0], battle_hits[1]});
  rav::update(battle.viewer);
  ASSERT_TRUE(battle.viewer.history_ingested);
  ASSERT_EQ(battle.shell_count(), 3U);
  // Sets by hand what an analysis would leave: an index on the shell, an entry in the pane and a
  // selection naming it. After the seek all of these must go together, as the shell's index would
  // otherwise refer to an entry that has been removed.
  battle.viewer.salvos[0].shells[1].trajectory = 4;
  battle.viewer.pane.trajectories.resize(1);
  battle.viewer.selection = rav::SelectedShell{rav::SalvoKey{1}, 4};
  battle.viewer.selection_changed = true;

  battle.replace({battle_hits[0]});
  rav::update(battle.viewer);
  EXPECT_EQ(battle.shell_count(), 3U);
  EXPECT_FALSE(battle.viewer.salvos[0].shells[1].trajectory);
  EXPECT_TRUE(battle.viewer.pane.trajectories.empty());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(battle.viewer.selection));
  EXPECT_FALSE(battle.viewer.selection_changed);
  // The cursor still follows the live list, now one event long, although the groups come from the
  // history.
  EXPECT_EQ(battle.viewer.cursor, 1U);
}

// The playback thread goes on appending the hits that the history already holds.
TEST(History, EveryHitIsCountedOnce) {
  Battle battle;
  battle.model_installed();
  const std::vector<ArmorEvent> battle_hits = {hit(kEnemy, 1, 1, kMainShell, 1), hit(kEnemy, 2, 2, kMainShell, 5),
                                               hit(kEnemy, 3, 3, kMainShell, 9)};
  battle.publish({battle_hits[0]});
  rav::update(battle.viewer);
  ASSERT_EQ(battle.shell_count(), 1U) << "live, before any history";

  qh_test::LogCapture log({kViewerLog});
  battle.set_history(battle_hits);
  rav::update(battle.viewer);
  EXPECT_EQ(battle.shell_count(), 3U) << "the history replaces what came live";
  const auto messages = log.messages();
  EXPECT_NE(std::ranges::find(messages, "RealtimeArmorViewer: ingested 3 pre-computed hits into 3 salvo groups"),
            messages.end());

  // These two hits are already in the groups. Two frames are run so that a hit added late, or once
  // per frame, would also raise the count above three.
  battle.publish({battle_hits[1], battle_hits[2]});
  for (int frame = 0; frame < 2; ++frame) rav::update(battle.viewer);
  EXPECT_EQ(battle.shell_count(), 3U);

  // A filter change starts over, from the history again.
  battle.viewer.attacker_filter = rav::OnlyAttacker{kEnemy};
  // The filter matches the attacker of all three hits, so the count stays the same only if reset
  // leads back to the history and the live list adds nothing to it.
  rav::reset(battle.viewer);
  rav::update(battle.viewer);
  EXPECT_EQ(battle.shell_count(), 3U);
}

TEST(TickLog, EveryHundredthUpdateOfAnyViewerWithoutModel) {
  Battle one;
  Battle two;
  // The senders are kept to the end of the test so that both loads stay unanswered and each update
  // finds a viewer without a model.
  std::vector<ui::UiSender<av::ShipLoadResult>> unanswered;
  for (Battle* battle : {&one, &two}) {
    battle->viewer.pane.loading = true;
    auto [sender, receiver] = ui::ui_channel<av::ShipLoadResult>();
    battle->viewer.pane.load_results.emplace(std::move(receiver));
    unanswered.push_back(std::move(sender));
  }
  qh_test::LogCapture log({kViewerLog});
  for (int i = 0; i < 150; ++i) {
    rav::update(one.viewer);
    rav::update(two.viewer);
  }
  std::vector<std::uint64_t> ticks;
  for (const auto& message : log.messages()) {
    // The number follows the prefix directly; stoull reads its digits and stops at the blank after
    // them.
    const std::string prefix = "RealtimeArmorViewer: tick #";
    if (!message.starts_with(prefix)) continue;
    EXPECT_TRUE(message.ends_with(" \u2014 ship not loaded yet (loading=true)")) << message;
    ticks.push_back(std::stoull(message.substr(prefix.size())));
  }
  // The count may already stand at any number when the test starts, so only multiples of 100 are
  // checked. Any 300 numbers in a row hold exactly three of them: from 42 to 341 these are 100,
  // 200 and 300.
  ASSERT_EQ(ticks.size(), 3U) << "300 updates of two viewers share one count";
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i] % 100, 0U);
    if (i > 0) {
      EXPECT_EQ(ticks[i], ticks[i - 1] + 100);
    }
  }
}

// ---- The ship load

// Jobs that wait until the test lets them finish; each call gets its own gate, in call order.
struct GatedJobs {
  // Held jointly by the test and by each copy of the job, so a job still running keeps its gate
  // alive. Gates and futures are filled in the constructor, before any job exists; afterwards only
  // the list of requests grows, under the mutex.
  struct Shared {
    std::mutex mutex;
    std::vector<std::promise<void>> gates;
    std::vector<std::shared_future<void>> opened;
    std::vector<sl::ShipLoadRequest> requests;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();

  // The count is the number of calls allowed. One call more finds no gate, and at() throws inside
  // the job.
  explicit GatedJobs(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      shared->gates.emplace_back();
      shared->opened.push_back(shared->gates.back().get_future().share());
    }
  }
  sl::ShipLoadJob job() const {
    // The call number is the place of the request in the list, and it also names the result: the
    // first call returns "load 0". The gate is copied out under the lock but waited for outside
    // it; a job waiting with the lock held would block started() and every later job.
    return [shared = shared](const sl::ShipLoadRequest& request) -> av::ShipLoadResult {
      std::shared_future<void> gate;
      std::size_t call = 0;
      {
        std::lock_guard lock(shared->mutex);
        call = shared->requests.size();
        shared->requests.push_back(request);
        gate = shared->opened.at(call);
      }
      gate.wait();
      return ship_named("load " + std::to_string(call));
    };
  }
  // Each gate opens once; setting the same promise again throws.
  void open(std::size_t call) { shared->gates.at(call).set_value(); }
  std::size_t started() const {
    std::lock_guard lock(shared->mutex);
    return shared->requests.size();
  }
  // Every job's thread has ended, its result delivered or dropped: only the test and the viewer hold them.
  void wait_until_done() const {
    while (shared.use_count() > 2) std::this_thread::yield();
  }
};

// The limit of 20 seconds is real time, unlike the viewer's clock in Battle, which stands still
// here. The condition is checked before the first update, so one that already holds runs no frame.
// A failed ASSERT leaves only this function, and the calling test goes on.
void update_until(RealtimeArmorViewer& viewer, const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!done() && Clock::now() < deadline) {
    rav::update(viewer);
    std::this_thread::yield();
  }
  ASSERT_TRUE(done());
}

TEST(ShipLoad, OnlyTheNewestOfTwoLoadsIsInstalledWhicheverEndsFirst) {
  for (const bool newer_ends_first : {true, false}) {
    SCOPED_TRACE(newer_ends_first);
    Battle battle;
    GatedJobs jobs(2);
    battle.viewer.load_job = jobs.job();
    battle.publish({}, battle.roster());
    rav::update(battle.viewer);
    ASSERT_TRUE(battle.viewer.pane.loading) << "the first update starts a load";
    // The first job has its gate before the second starts.
    while (jobs.started() < 1) std::this_thread::yield();
    // Call 1 is running from here on, so "load 1" is the newest whichever gate opens first. The
    // result of call 0 must not be installed, neither before the newer one nor over it.
    rav::start_ship_load(battle.viewer);  // the controls ask for another

    jobs.open(newer_ends_first ? 1 : 0);
    jobs.open(newer_ends_first ? 0 : 1);
    jobs.wait_until_done();
    rav::update(battle.viewer);
    ASSERT_TRUE(battle.viewer.ship_loaded);
    EXPECT_EQ(battle.viewer.pane.loaded->name, "load 1");
    EXPECT_FALSE(battle.viewer.pane.loading);
    EXPECT_FALSE(battle.viewer.pane.load_results);
    ASSERT_EQ(jobs.shared->requests.size(), 2U);
    EXPECT_EQ(jobs.shared->requests[0].param_index, "PASB001");
    EXPECT_EQ(jobs.shared->requests[0].display_name, "Target") << "the ship name of the target's roster entry";
  }
}

TEST(ShipLoad, SeveralResultsWaitingInstallTheNewestAndEndLoading) {
  Battle battle;
  GatedJobs jobs(1);
  battle.viewer.load_job = jobs.job();
  rav::update(battle.viewer);
  ASSERT_TRUE(battle.viewer.pane.load_results);
  // Puts two results into the channel of the running load while its job still waits at the gate. A
  // single update then has to drain both and keep the last, and end loading although the job
  // itself has not answered.
  const auto queue = battle.viewer.pane.load_results->queue();
  ASSERT_TRUE(queue->push(av::ShipLoadResult(ship_named("older"))));
  ASSERT_TRUE(queue->push(av::ShipLoadResult(ship_named("newer"))));
  rav::update(battle.viewer);
  EXPECT_TRUE(battle.viewer.ship_loaded);
  EXPECT_EQ(battle.viewer.pane.loaded->name, "newer");
  EXPECT_FALSE(battle.viewer.pane.loading);
  jobs.open(0);
  jobs.wait_until_done();
  rav::update(battle.viewer);
  EXPECT_EQ(battle.viewer.pane.loaded->name, "newer") << "the running job's late result is dropped";
  EXPECT_EQ(jobs.shared->requests[0].display_name, "") << "a target missing from the bridge loads without a name";
}

// "No vehicle found" stays so: the attempts wait longer and longer, not one thread and one line a frame.
TEST(ShipLoad, AFailedFirstLoadIsTriedAgainAfterAGrowingPause) {
  Battle battle;  // no ship assets: every load finds no vehicle
  qh_test::LogCapture log({kPaneLog});
  // Counts whole log lines, so each failed attempt adds exactly one and a retry in every frame
  // would show at once.
  const auto failures = [&] {
    const auto messages = log.messages();
    return std::ranges::count(messages, std::string("Failed to load ship armor: No vehicle found for param index"));
  };
  update_until(battle.viewer, [&] { return battle.viewer.failed_loads == 1; });
  EXPECT_FALSE(battle.viewer.pane.loading);
  EXPECT_FALSE(battle.viewer.ship_loaded);
  EXPECT_EQ(battle.gui->delays, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000)})
      << "a repaint for when the next attempt may start";

  // The clock stands still for these 50 frames, so none may start a load. At 999 ms the pause
  // still holds; one millisecond more makes the next attempt due.
  for (int frame = 0; frame < 50; ++frame) rav::update(battle.viewer);
  battle.now += std::chrono::milliseconds(999);
  rav::update(battle.viewer);
  EXPECT_FALSE(battle.viewer.pane.loading);
  EXPECT_EQ(failures(), 1);

  battle.now += std::chrono::milliseconds(1);
  update_until(battle.viewer, [&] { return battle.viewer.failed_loads == 2; });
  EXPECT_EQ(failures(), 2);
  EXPECT_EQ(battle.gui->delays.back(), std::chrono::milliseconds(2000));

  // The pause doubles from one second and stops at 30: four failures give 16 seconds, five would
  // give 32 and are cut to 30. The case of 400 makes sure that the doubling does not overflow for
  // a large count.
  const std::pair<std::uint32_t, int> pauses[] = {{0, 1000}, {1, 2000}, {4, 16000}, {5, 30000}, {400, 30000}};
  for (const auto& [failed, ms] : pauses) EXPECT_EQ(rav::load_retry_delay(failed).count(), ms) << failed;
}

TEST(ShipLoad, AJobThatThrowsIsLoggedAndTheViewerWaitsAgain) {
  Battle battle;
  battle.viewer.load_job = [](const sl::ShipLoadRequest&) -> av::ShipLoadResult {
    throw std::runtime_error("model file cut short");
  };
  qh_test::LogCapture log({kPaneLog});
  update_until(battle.viewer, [&] { return battle.viewer.failed_loads == 1; });
  EXPECT_FALSE(battle.viewer.pane.loading);
  EXPECT_FALSE(battle.viewer.pane.load_results);
  const auto messages = log.messages();
  EXPECT_NE(std::ranges::find(messages, "Failed to load ship armor: load-ship-model failed: model file cut short"),
            messages.end());

  // The new job is picked up by the next attempt. After the first failure the pause is
  // load_retry_delay(0), one second, as the argument is the number of failures before it. A
  // success sets the count back to 0, so a later failure would begin with the short pause again.
  battle.viewer.load_job = [](const sl::ShipLoadRequest&) -> av::ShipLoadResult { return ship_named("fine"); };
  battle.now += rav::load_retry_delay(0);
  update_until(battle.viewer, [&] { return battle.viewer.ship_loaded; });
  EXPECT_EQ(battle.viewer.failed_loads, 0U);
}

TEST(ShipLoad, ANewModelKeepsNoArcsNorHoverOfTheOldOne) {
  // Hits reach the groups by two ways, from the live list or from the history. Both are run, since
  // each has to fill the groups again for the new model without counting a hit twice.
  for (const bool with_history : {false, true}) {
    SCOPED_TRACE(with_history);
    Battle battle;
    battle.viewer.load_job = [](const sl::ShipLoadRequest&) -> av::ShipLoadResult { return ship_named("ship"); };
    const std::vector<ArmorEvent> battle_hits = {hit(kEnemy, 1, 1, kMainShell, 1), hit(kEnemy, 2, 1, kMainShell, 1)};
    if (with_history) battle.set_history(battle_hits);
    battle.publish(battle_hits);
    update_until(battle.viewer, [&] { return battle.viewer.ship_loaded; });
    rav::update(battle.viewer);
    ASSERT_EQ(battle.shell_count(), 2U);
    battle.viewer.salvos[0].shells[0].trajectory = 1;
    battle.viewer.pane.trajectories.resize(1);
    battle.viewer.pane.hovered_plate.emplace();
    battle.viewer.selection = rav::SelectedSalvo{rav::SalvoKey{1}};

    // The clearing is checked before any further update: the old arcs must be gone as soon as the
    // load starts, not only when the new model arrives.
    rav::start_ship_load(battle.viewer);
    EXPECT_TRUE(battle.viewer.pane.trajectories.empty());
    EXPECT_FALSE(battle.viewer.pane.hovered_plate);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(battle.viewer.selection));
    for (const auto& group : battle.viewer.salvos) {
      for (const auto& shell : group.shells) EXPECT_FALSE(shell.trajectory);
    }
    update_until(battle.viewer, [&] { return !battle.viewer.pane.loading; });
    rav::update(battle.viewer);
    EXPECT_EQ(battle.shell_count(), 2U) << "the same hits, once each, on the new model";
  }
}

// Whatever the pane's jobs answer reaches the pane: a camouflage answer does not wait in its queue.
TEST(ShipLoad, TheUpdateTakesUpThePanesOtherAnswers) {
  namespace gft = quillhaven::task::game_files;
  Battle battle;
  battle.model_installed();
  auto [requests, request_receiver] = gft::request_channel<gft::CamoRequest>();
  auto [results, results_receiver] = ui::ui_channel<gft::CamoResult>();
  // The answer sent below carries request number 3 and scheme 5, the same as the pending decode
  // and the selected scheme here. It is thus the answer the pane is waiting for, and must reach
  // both the loaded ship and the texture cache.
  battle.viewer.pane.camo_worker.emplace(gft::CamoWorker{std::move(requests), std::move(results_receiver)});
  battle.viewer.pane.selected_camo = av::CamoSchemeId{5};
  battle.viewer.pane.pending_camo_decode = 3;
  auto composed = std::make_shared<const sl::ComposedCamo>();
  ASSERT_TRUE(results.send(
      {3, gft::CamoResult::Composed{composed, av::CamoSchemeId{5}, std::make_shared<const sl::DecodedCamo>()}}));
  rav::update(battle.viewer);
  EXPECT_FALSE(battle.viewer.pane.pending_camo_decode);
  EXPECT_EQ(battle.viewer.pane.loaded->camo_composite, composed);
  EXPECT_TRUE(battle.viewer.pane.camo_texture_cache.contains(av::CamoSchemeId{5}));

  // A new load stops the worker: nothing is asked for that the next model would not take.
  rav::start_ship_load(battle.viewer);
  EXPECT_FALSE(battle.viewer.pane.camo_worker);
  EXPECT_FALSE(battle.viewer.pane.selected_camo);
}

// The real road on the sample installation: the build's assets, the target's vehicle, the model built on
// "load-ship-model" and installed by the update.
TEST(ShipLoad, LoadsASampleShipIntoTheViewer) {
  const auto& root = qh_test_paths::sample_dir();
  const auto builds = dovuzeruro::data::find_game_builds(root);
  ASSERT_TRUE(builds && !builds->empty());
  auto vfs = dovuzeruro::data::build_game_vfs(root, builds->back(), false);
  ASSERT_TRUE(vfs);
  auto provider = gp::GameMetadataProvider::from_vfs(*vfs);
  ASSERT_TRUE(provider);
  auto [sender, receiver] = ui::ui_channel<av::AssetsResult>();
  // Called directly instead of on a thread of its own, so its answer is already in the channel
  // when it is drained on the next line.
  sl::load_armor_ship_assets_thread({*vfs, *provider}, std::move(sender));
  auto answers = receiver.drain(nullptr);
  ASSERT_FALSE(answers.empty());
  auto assets = std::get<av::AssetsResult>(std::move(answers.front()));
  ASSERT_TRUE(assets) << assets.error();

  gp::SharedParam ship;
  // Takes the first vehicle that has a model path, since params also hold other kinds and a
  // vehicle without a model could not be loaded.
  for (const gp::SharedParam& p : (*provider)->params()) {
    const auto* vehicle = std::get_if<gp::Vehicle>(&p->data);
    if (vehicle != nullptr && vehicle->model_path) {
      ship = p;
      break;
    }
  }
  ASSERT_TRUE(ship);

  RealtimeArmorViewer viewer;
  quillhaven::data::game_data::BuildData data(builds->back(), *vfs);
  data.game_metadata = *provider;
  viewer.game_data = std::make_shared<quillhaven::data::game_data::SharedBuild>(std::move(data));
  viewer.assets = *assets;
  viewer.target = {kTarget, 0, ship};
  viewer.bridge = quillhaven::util::threads::make_shared_locked<window::ArmorBridge>();
  // The roster entry supplies the display name that the loaded ship is expected to carry; its
  // entity id has to match the viewer's target for that.
  viewer.bridge->with([&](window::ArmorBridge& b) {
    b.roster = {{std::nullopt, "Tess", "Sample Ship", ship, 0, kTarget}};
  });

  qh_test::LogCapture log({kViewerLog});
  update_until(viewer, [&] { return viewer.ship_loaded; });
  ASSERT_TRUE(viewer.pane.loaded);
  EXPECT_EQ(viewer.pane.loaded->name, "Sample Ship");
  EXPECT_EQ(viewer.pane.loaded->param_index, ship->index);
  EXPECT_FALSE(viewer.pane.loaded->armor_meshes.empty());
  EXPECT_FALSE(viewer.pane.loading);
  EXPECT_EQ(viewer.failed_loads, 0U);
  const auto messages = log.messages();
  // Compares only the start of the line, because the bounds after it depend on which ship the
  // sample files offer first.
  EXPECT_TRUE(std::ranges::any_of(messages, [](const std::string& m) {
    return m.starts_with("RealtimeArmorViewer: ship loaded \u2014 bounds min=[");
  }));
}

}  // namespace
