/*
 * Follows a ship from the upgrade choice through the load to the pane that shows it. load_ship
 * closes the channels of the previous ship, opens a new one and starts a job; apply_loaded_ship
 * and poll_pane_results later take the answers from those channels and update the pane. The tests
 * hold the sending ends themselves, so they decide when a result arrives, fails or never comes.
 * The last two tests run the real loaders on a sample installation and compare the first load with
 * the rebuild jobs. Most of the checks guard one rule: a result may change only the pane state it
 * was made for.
 */
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/material_texture.hpp"
#include "dovuzeruro/export/texture.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "quillhaven/armor_common/ship_loading/camo.hpp"
#include "quillhaven/armor_common/ship_loading/upgrade_groups.hpp"
#include "quillhaven/viewport_3d/camera.hpp"

#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using namespace quillhaven::armor_common::ship_loading;
using namespace quillhaven::armor_common::armor_viewer_state;
namespace gp = dovuzeruro::game_params;
namespace mx = dovuzeruro::model_export;
namespace ui = quillhaven::util::ui_channel;
using quillhaven::viewport_3d::OrbitCamera;
using quillhaven::viewport_3d::Vec3;

// Drops repaint requests, because the tests poll the pane themselves. The unnamed namespace keeps
// it apart from the class of the same name in the camouflage tests.
class NullGui final : public ui::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

// Records what the pane asked of its GPU side.
class FakeScene final : public PaneScene {
 public:
  void build_overlay_lines(ArmorPane&, const LoadedArmorShip& ship) override { built.push_back(ship.name); }
  void rebuild_hull_meshes(ArmorPane&, const LoadedArmorShip& ship) override { hulls.push_back(ship.name); }
  void draw_overlays(ArmorPane& pane) override { overlays.push_back(pane.loaded ? pane.loaded->name : ""); }
  std::vector<std::string> built, hulls, overlays;
};

// The numbers here are counted on below: three zone and material pairs, three hull parts in two
// categories, and a box of 20 by 10 by 100 centred on (0, 3, 0). Thicknesses are in tenths, so 254
// stands for 25.4.
LoadedArmorShip ship_named(std::string name) {
  LoadedArmorShip ship;
  ship.name = std::move(name);
  ship.zone_materials = {{"Hull", {"HT", "ST"}}, {"Turret", {"ST"}}};
  ship.zone_thicknesses = {{"Hull", {{"HT", {190}}, {"ST", {254}}}}, {"Turret", {{"ST", {100}}}}};
  ship.hull_mesh_names = {{mx::MeshCategory::Hull, {"hull_a", "hull_b"}}, {mx::MeshCategory::MainBattery, {"gun"}}};
  ship.bounds_min = {-10, -2, -50};
  ship.bounds_max = {10, 8, 50};
  return ship;
}

// A result channel of the kind the pane field holds, its receiving end already in the pane.
template <class R>
ui::UiSender<R> open_channel(std::optional<ui::UiReceiver<R>>& slot) {
  auto [sender, receiver] = ui::ui_channel<R>();
  slot.emplace(std::move(receiver));
  // The name comes from a structured binding, which return does not move by itself, so the move
  // has to be spelled out.
  return std::move(sender);
}

gp::HullUpgradeConfig upgrade_with(std::initializer_list<std::pair<gp::ComponentType, std::string>> modules) {
  gp::HullUpgradeConfig upgrade;
  for (const auto& [type, name] : modules) upgrade.component_names[type] = name;
  return upgrade;
}

TEST(UpgradeOptions, LettersInNameOrderWithTheKindsThatDifferFromTheFirst) {
  using T = gp::ComponentType;
  // A vehicle without config data and one whose upgrade table is empty are separate cases, and
  // both must give an empty list instead of a single default entry.
  gp::Vehicle none;
  EXPECT_TRUE(ship_upgrade_options(none).empty());
  none.config_data.emplace();
  EXPECT_TRUE(ship_upgrade_options(none).empty()) << "an empty table";

  gp::Vehicle vehicle;
  vehicle.config_data.emplace();
  auto& upgrades = vehicle.config_data->hull_upgrades;
  upgrades["X_A"] = upgrade_with({{T::Hull, "H1"}, {T::Artillery, "G1"}, {T::Torpedoes, "T1"}});
  upgrades["X_B"] = upgrade_with({{T::Hull, "H2"}, {T::Artillery, "G1"}, {T::Torpedoes, "T1"}});
  // Torpedoes are given before Artillery here, while the label expected below lists Main Battery
  // first. The order in the label thus does not follow the order in which the modules were
  // written.
  upgrades["X_C"] = upgrade_with({{T::Hull, "H1"}, {T::Torpedoes, "T2"}, {T::Artillery, "G2"}});
  upgrades["X_D"] = upgrade_with({{T::Hull, "H1"}, {T::Artillery, "G1"}, {T::Torpedoes, "T1"}, {T::Radars, "R"}});
  // Has the same modules as X_A, so the position of this entry can come only from its name.
  upgrades["x_a"] = upgrade_with({{T::Hull, "H1"}, {T::Artillery, "G1"}, {T::Torpedoes, "T1"}});
  const auto options = ship_upgrade_options(vehicle);
  ASSERT_EQ(options.size(), 5U);
  EXPECT_EQ(options[0], (UpgradeOption{"X_A", "A", {}}));
  EXPECT_EQ(options[1].label, "B") << "only the hull module differs";
  EXPECT_EQ(options[2].label, "C (Main Battery, Torpedoes)");
  EXPECT_EQ(options[3].label, "D (Radars)") << "a module the first has none of";
  EXPECT_EQ(options[4].name, "x_a") << "upper case sorts before lower case";

  // No choice means the first upgrade in name order. A name that is not in the table gives null
  // and does not fall back to the first, so a caller can tell a stale choice from none.
  EXPECT_EQ(resolve_hull_upgrade(vehicle, std::nullopt), &upgrades["X_A"]);
  EXPECT_EQ(resolve_hull_upgrade(vehicle, "X_C"), &upgrades["X_C"]);
  EXPECT_EQ(resolve_hull_upgrade(vehicle, "nope"), nullptr);
}

TEST(UpgradeOptions, AGroupDiffersWhenOnlyOneFitsAComponentOrTheNamesDiffer) {
  using T = gp::ComponentType;
  using namespace std::string_literals;
  // Each case compares the Torpedoes group only. Differences in Artillery or Hull must not leak
  // into the answer, as in the cases with G1 against G2 and H1 against H2.
  struct Case {
    const char* name;
    UpgradeComponents a;
    UpgradeComponents b;
    bool differs;
  };
  // The NUL case needs the s suffix: it makes strings of three characters, whereas plain literals
  // would end at the NUL and both read as "T". An empty name on both sides counts as equal, but a
  // missing entry against a present one counts as different.
  const Case cases[] = {
      {"neither has one", {}, {}, false},
      {"neither has one, other groups differ", {{T::Artillery, "G1"}}, {{T::Artillery, "G2"}}, false},
      {"only the labelled one", {{T::Torpedoes, "T1"}}, {}, true},
      {"only the reference", {}, {{T::Torpedoes, "T1"}}, true},
      {"the same name", {{T::Torpedoes, "T1"}, {T::Hull, "H1"}}, {{T::Torpedoes, "T1"}, {T::Hull, "H2"}}, false},
      {"other names", {{T::Torpedoes, "T1"}}, {{T::Torpedoes, "T2"}}, true},
      {"a longer name", {{T::Torpedoes, "T1"}}, {{T::Torpedoes, "T10"}}, true},
      {"only the case", {{T::Torpedoes, "t1"}}, {{T::Torpedoes, "T1"}}, true},
      {"past a NUL", {{T::Torpedoes, "T\0a"s}}, {{T::Torpedoes, "T\0b"s}}, true},
      {"both empty names", {{T::Torpedoes, ""}}, {{T::Torpedoes, ""}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(upgrade_group_differs(c.a, c.b, T::Torpedoes), c.differs) << c.name;
}

TEST(UpgradeOptions, LettersPastZAreWholeCharacters) {
  // The character is the index plus 65, written as UTF-8. Index 190 gives 255, which takes the two
  // bytes C3 BF. Surrogates from D800 and values above 10FFFF have no valid encoding and become
  // the replacement character. SIZE_MAX plus 65 would wrap round to 64, an at sign, so the range
  // has to be checked before adding.
  const std::pair<std::size_t, std::string_view> cases[] = {{0, "A"},
                                                            {25, "Z"},
                                                            {26, "["},
                                                            {62, "\x7F"},
                                                            {63, "\xC2\x80"},
                                                            {190, "\xC3\xBF"},
                                                            {0xD7FF - 65, "\xED\x9F\xBF"},
                                                            {0xD800 - 65, "\xEF\xBF\xBD"},
                                                            {0x10FFFF - 65, "\xF4\x8F\xBF\xBF"},
                                                            {0x10FFFF - 64, "\xEF\xBF\xBD"},
                                                            {SIZE_MAX, "\xEF\xBF\xBD"}};
  for (const auto& [index, letter] : cases) EXPECT_EQ(option_letter(index), letter) << index;

  gp::Vehicle vehicle;
  vehicle.config_data.emplace();
  for (int i = 0; i < 200; ++i) {
    const std::string digits = std::to_string(1000 + i);  // zero-padded, so name order is number order
    // Without the padding, "U10" would sort before "U2" and the position in the list would no
    // longer match the number. With i = 5 the digits are "1005" and the name becomes "U005".
    vehicle.config_data->hull_upgrades["U" + digits.substr(1)] = {};
  }
  const auto options = ship_upgrade_options(vehicle);
  ASSERT_EQ(options.size(), 200U);
  // Position 26 is one past Z, so 26 plus 65 gives 91, the opening bracket. Position 199 gives
  // 264, which is hexadecimal 108.
  EXPECT_EQ(options[26].label, "[");
  EXPECT_EQ(options[199].label, "\xC4\x88") << "U+0108, never a lone byte";
}

TEST(ZoneTables, ThicknessesInTenthsPerZoneAndMaterial) {
  InteractiveArmorMesh mesh;
  const auto plate = [](std::string_view zone, std::string_view material, float mm) {
    PlateInfo p;
    p.zone = zone;
    p.material_name = material;
    p.thickness = mm;
    return p;
  };
  // The plates are neither sorted nor unique, so the tables have to do both. 25.4 occurs twice
  // with the same zone and material, and Deck comes after Hull.
  mesh.plates = {plate("Hull", "ST", 25.4F), plate("Hull", "ST", 10.04F), plate("Hull", "ST", 9.96F),
                 plate("Hull", "HT", 0.25F), plate("Deck", "ST", 16),     plate("Hull", "ST", 25.4F)};
  const auto tables = build_zone_tables({mesh});
  EXPECT_EQ(tables.zone_names, (std::vector<std::string>{"Deck", "Hull"}));
  ASSERT_EQ(tables.zone_materials.size(), 2U);
  EXPECT_EQ(tables.zone_materials[1].materials, (std::vector<std::string>{"HT", "ST"}));
  ASSERT_EQ(tables.zone_thicknesses.size(), 2U);
  EXPECT_EQ(tables.zone_thicknesses[0].materials[0].thicknesses, (std::vector<std::int32_t>{160}));
  // 0.25 is 2.5 tenths, and the half is rounded up to 3. HT comes before ST, so it is entry 0 of
  // the Hull zone.
  EXPECT_EQ(tables.zone_thicknesses[1].materials[0].thicknesses, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(tables.zone_thicknesses[1].materials[1].thicknesses, (std::vector<std::int32_t>{100, 254}))
      << "10.04 and 9.96 both round to 100 and are listed once";
}

TEST(FrameCamera, FramesTheBoxAndLeavesTheCameraForBoundsWithoutABox) {
  OrbitCamera camera;
  camera.yaw = 2;
  quillhaven::viewport_3d::frame_camera(camera, {{-10, -2, -50}, {10, 8, 50}});
  // The target is the middle of the box, (-2 + 8) / 2 = 3 on the y axis. The distance equals half
  // the longest side, 50, divided by the tangent of 22.5 degrees. The near and far planes are that
  // distance divided and multiplied by 100, and the yaw set before the call is replaced.
  EXPECT_EQ(camera.target, (Vec3{0, 3, 0}));
  EXPECT_FLOAT_EQ(camera.distance, 120.71068F);
  EXPECT_FLOAT_EQ(camera.near, 1.2071067F);
  EXPECT_FLOAT_EQ(camera.far, 12071.067F);
  EXPECT_FLOAT_EQ(camera.yaw, 0.7853982F);
  EXPECT_FLOAT_EQ(camera.pitch, 0.3F);

  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const LoadedArmorShip empty;  // nothing extended the bounds
  struct Case {
    Vec3 low, high;
  };
  // Each of these has no usable size. In the last one both corners are finite, but their
  // difference of 6e38 is beyond the range of a float and becomes infinite, so checking the
  // corners alone would not be enough.
  for (const Case& c : {Case{empty.bounds_min, empty.bounds_max}, Case{{0, nan, 0}, {1, 1, 1}},
                        Case{{0, 0, 0}, {inf, 1, 1}}, Case{{-3e38F, 0, 0}, {3e38F, 1, 1}}}) {
    OrbitCamera kept;
    kept.yaw = 2;
    quillhaven::viewport_3d::frame_camera(kept, {c.low, c.high});
    // Yaw was set to a value other than the default, so finding it unchanged shows that the whole
    // framing step was skipped, not just the distance.
    EXPECT_EQ(kept.yaw, 2);
    EXPECT_TRUE(std::isfinite(kept.distance));
    EXPECT_EQ(kept.distance, OrbitCamera{}.distance);
  }
  OrbitCamera point;
  quillhaven::viewport_3d::frame_camera(point, {{1, 1, 1}, {1, 1, 1}});
  EXPECT_GT(point.distance, 0) << "a single point still gets a camera, not a zero distance";
  EXPECT_GT(point.near, 0);
}

TEST(ApplyLoadedShip, InstallsOnlyTheNewestResultAndReleasesTheQueue) {
  auto gui = std::make_shared<NullGui>();
  FakeScene scene;
  ArmorPane pane = ArmorPane::create(3, {});
  // The two switches are set to opposite values so the checks below can tell which one fills which
  // map: armor groups start hidden and hull parts start shown.
  pane.armor_all_visible = false;
  pane.hull_all_visible = true;
  pane.loading = true;
  // This entry and the undo step belong to the ship before. Both must be gone once the new ship is
  // in, since an undo would otherwise bring back choices made for other plates.
  pane.plate_visibility[{"Hull", "ST", 254}] = false;
  pane.push_undo();
  auto sender = open_channel(pane.load_results);
  const auto queue = pane.load_results->queue();
  // Two results wait at once when a load finishes twice between polls. Only the second may reach
  // the scene, so the overlay lines are built a single time.
  ASSERT_TRUE(sender.send(ship_named("older")));
  ASSERT_TRUE(sender.send(ship_named("newer")));

  EXPECT_TRUE(apply_loaded_ship(pane, scene, gui));
  ASSERT_TRUE(pane.loaded);
  EXPECT_EQ(pane.loaded->name, "newer");
  EXPECT_EQ(scene.built, std::vector<std::string>{"newer"});
  EXPECT_FALSE(pane.loading);
  EXPECT_FALSE(pane.load_results);
  // A send that returns false tells the job its receiver is gone, so a late result is refused at
  // the sender instead of waiting in a queue.
  EXPECT_FALSE(sender.send(ship_named("late"))) << "the queue was closed";
  EXPECT_EQ(pane.group_visibility.size(), 3U);
  EXPECT_FALSE(pane.group_visibility.at({"Turret", "ST"}));
  EXPECT_TRUE(pane.plate_visibility.empty());
  EXPECT_TRUE(pane.undo_stack.empty());
  EXPECT_EQ(pane.hull_part_visibility.size(), 3U);
  EXPECT_TRUE(pane.hull_part_visibility.at("gun"));
  EXPECT_FLOAT_EQ(pane.viewport.camera.distance, 120.71068F);
  EXPECT_TRUE(pane.viewport.needs_redraw);
}

TEST(ApplyLoadedShip, AFailedOrVanishedLoadEndsLoadingAndKeepsTheShip) {
  auto gui = std::make_shared<NullGui>();
  FakeScene scene;
  ArmorPane pane = ArmorPane::create(0, {});
  pane.loaded = ship_named("kept");
  for (int round = 0; round < 2; ++round) {
    pane.loading = true;
    {
      // The inner scope matters: the sender is destroyed before the poll, and its end is what
      // tells the pane that no more results will come. In round 1 that end marker is the only
      // thing in the queue.
      auto sender = open_channel(pane.load_results);
      if (round == 0) {
        ASSERT_TRUE(sender.send(ShipLoadResult(std::unexpected(std::string("Vehicle has no model_path")))));
      }
      // round 1: the job ends without a result, as one that threw does
    }
    EXPECT_FALSE(apply_loaded_ship(pane, scene, gui));
    EXPECT_FALSE(pane.loading) << round;
    EXPECT_FALSE(pane.load_results) << round;
    // A failure clears the loading state and the channel but leaves the pane's ship alone, so the
    // user keeps the view that was there.
    ASSERT_TRUE(pane.loaded);
    EXPECT_EQ(pane.loaded->name, "kept");
  }
  EXPECT_TRUE(scene.built.empty());

  // A job that sent its ship and ended: the end marker behind the ship does not hide it.
  pane.loading = true;
  {
    auto sender = open_channel(pane.load_results);
    ASSERT_TRUE(sender.send(ship_named("arrived")));
  }
  EXPECT_TRUE(apply_loaded_ship(pane, scene, gui));
  EXPECT_EQ(pane.loaded->name, "arrived");

  pane.loading = true;
  // The sender stays alive in this variable. An empty queue with a living sender means the job is
  // still running, so the channel has to stay open.
  auto quiet = open_channel(pane.load_results);
  EXPECT_FALSE(apply_loaded_ship(pane, scene, gui));
  EXPECT_TRUE(pane.loading) << "nothing arrived yet";
  EXPECT_TRUE(pane.load_results);
}

TEST(ApplyLoadedShip, ALevelOfDetailUpdateKeepsWhetherAnyHullPartWasShown) {
  auto gui = std::make_shared<NullGui>();
  // New names take over whether any part was shown before. With hull_a shown, hull_c starts shown;
  // with all three hidden, it starts hidden, so a change of detail does not bring back a hull the
  // user switched off.
  for (const bool any_shown : {true, false}) {
    FakeScene scene;
    ArmorPane pane = ArmorPane::create(0, {});
    pane.loaded = ship_named("ship");
    // The update keeps hull_a, brings in hull_c and lacks both hull_b and "gone", so two entries
    // must remain out of these three.
    pane.hull_part_visibility = {{"hull_a", any_shown}, {"hull_b", false}, {"gone", false}};
    pane.pending_camo_decode = 4;
    auto sender = open_channel(pane.lod_results);
    LodUpdate update;
    update.hull_mesh_names = {{mx::MeshCategory::Hull, {"hull_a", "hull_c"}}};
    update.lod = 2;
    update.lod_count = 3;
    ASSERT_TRUE(sender.send(std::move(update)));
    apply_loaded_ship(pane, scene, gui);
    EXPECT_EQ(pane.loaded->lod, 2U);
    EXPECT_EQ(pane.loaded->lod_count, 3U);
    EXPECT_EQ(pane.hull_part_visibility.size(), 2U) << "names no longer there are removed";
    EXPECT_EQ(pane.hull_part_visibility.at("hull_a"), any_shown);
    EXPECT_EQ(pane.hull_part_visibility.at("hull_c"), any_shown);
    // The new hull replaces the meshes that the pending decode was asked for, so the wait for it
    // ends here as well.
    EXPECT_FALSE(pane.pending_camo_decode);
    EXPECT_EQ(scene.hulls, std::vector<std::string>{"ship"});
    EXPECT_FALSE(pane.lod_results);
  }
}

// Ship A's late hull update or upgrade rebuild must never land in ship B.
TEST(LoadShip, ANewLoadClosesThePreviousShipsJobs) {
  ArmorPane pane = ArmorPane::create(0, {});
  // Fills nearly every field tied to a ship with a value that is not its default, so the checks
  // after load_ship can see which of them were cleared.
  pane.loaded = ship_named("A");
  pane.hull_part_visibility = {{"hull_a", true}, {"hull_b", false}};
  pane.group_visibility[{"Hull", "ST"}] = false;
  pane.push_undo();
  pane.selected_camo = CamoSchemeId{2};
  pane.trajectories.resize(2);
  pane.splash_result.emplace();
  pane.splash_mode = true;
  // The sending ends are kept by name. If they were temporaries, the channels would end on their
  // own and the refused sends below would prove nothing about load_ship.
  auto lod = open_channel(pane.lod_results);
  auto upgrade = open_channel(pane.upgrade_results);
  auto first_load = open_channel(pane.load_results);

  load_ship(pane, "PXXX001", "B", nullptr, 1);
  EXPECT_TRUE(pane.loading);
  EXPECT_FALSE(pane.loaded);
  EXPECT_EQ(pane.ship_param_index, "PXXX001");
  EXPECT_EQ(pane.hull_lod, 1U);
  // The switch is taken from the previous ship's parts before that map loses its meaning. hull_a
  // was shown and hull_b hidden, so not all were visible and the next ship starts with its hull
  // parts hidden.
  EXPECT_FALSE(pane.hull_all_visible) << "one part was hidden";
  EXPECT_TRUE(pane.group_visibility.empty());
  EXPECT_EQ(pane.undo_stack.size(), 1U) << "the history stays until the new ship is installed";
  EXPECT_FALSE(pane.selected_camo);
  EXPECT_TRUE(pane.trajectories.empty()) << "shots at the previous ship";
  EXPECT_FALSE(pane.splash_result);
  EXPECT_FALSE(pane.splash_mode);
  EXPECT_FALSE(pane.lod_results);
  EXPECT_FALSE(pane.upgrade_results);
  // Each job of ship A finds its channel closed, including an earlier load of the same kind, so
  // none of them can write into the pane while B is loading.
  EXPECT_FALSE(lod.send(LodUpdate{}));
  EXPECT_FALSE(upgrade.send(UpgradeRegeneration{}));
  EXPECT_FALSE(first_load.send(ship_named("A again")));
  ASSERT_TRUE(pane.load_results);

  // No assets: the load's answer is that there is no vehicle.
  auto gui = std::make_shared<NullGui>();
  FakeScene scene;
  // The load runs apart from this loop, so the test polls as a frame would. The deadline turns an
  // answer that never comes into a failed check instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pane.loading && std::chrono::steady_clock::now() < deadline) {
    apply_loaded_ship(pane, scene, gui);
    std::this_thread::yield();
  }
  EXPECT_FALSE(pane.loading);
  EXPECT_FALSE(pane.loaded);
}

// A job that throws still answers, so the pane never waits for a result that cannot come.
TEST(LoadShip, AJobThatThrowsAnswersWithItsFailure) {
  const ShipLoadJob throws_error = [](const ShipLoadRequest&) -> ShipLoadResult {
    throw std::runtime_error("disk gone");
  };
  // The thrown value is an int, which a handler for std::exception does not catch. It needs a
  // catch-all, and the message then has no text of its own to show.
  const ShipLoadJob throws_other = [](const ShipLoadRequest&) -> ShipLoadResult { throw 7; };
  const ShipLoadJob builds = [](const ShipLoadRequest& request) -> ShipLoadResult {
    return ship_named(request.display_name);
  };
  ShipLoadRequest request;
  request.display_name = "built";
  EXPECT_EQ(run_ship_load_job(request, throws_error).error(), "load-ship-model failed: disk gone");
  EXPECT_EQ(run_ship_load_job(request, throws_other).error(), "load-ship-model failed: unknown error");
  EXPECT_EQ(run_ship_load_job(request, builds)->name, "built");
  // Without a job argument the real loader runs. The request has no vehicle, so the answer is an
  // ordinary error without the "failed" prefix that thrown ones get.
  EXPECT_EQ(run_ship_load_job(request).error(), "No vehicle found for param index");

  // Created before load_ship so that nothing logged on the way is missed. The message is looked up
  // among all that were captured, since other lines may surround it.
  qh_test::LogCapture log({"quillhaven::armor_viewer::common"});
  ArmorPane pane = ArmorPane::create(0, {});
  load_ship(pane, "PXXX001", "B", nullptr, 0, throws_error);
  auto gui = std::make_shared<NullGui>();
  FakeScene scene;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pane.loading && std::chrono::steady_clock::now() < deadline) {
    apply_loaded_ship(pane, scene, gui);
    std::this_thread::yield();
  }
  EXPECT_FALSE(pane.loading);
  EXPECT_FALSE(pane.load_results);
  const auto messages = log.messages();
  EXPECT_NE(std::ranges::find(messages, "Failed to load ship armor: load-ship-model failed: disk gone"),
            messages.end());
}

TEST(PollPaneResults, AnUpgradeKeepsTheUsersChoicesThatStillApply) {
  auto gui = std::make_shared<NullGui>();
  FakeScene scene;
  ArmorPane pane = ArmorPane::create(0, {});
  pane.loaded = ship_named("ship");
  pane.armor_all_visible = false;
  // The choices mix entries that survive the upgrade with entries that do not. Hull with ST is in
  // the new tables, while Turret with ST and Hull with HT at 190 are not.
  pane.group_visibility = {{{"Hull", "ST"}, false}, {{"Turret", "ST"}, false}};
  pane.plate_visibility = {{{"Hull", "ST", 254}, false}, {{"Hull", "HT", 190}, false}};
  pane.hull_part_visibility = {{"hull_a", false}, {"gun", true}};
  pane.push_undo();

  auto failing = open_channel(pane.upgrade_results);
  // The failed rebuild comes first, on the same pane, so that the undo count afterwards shows the
  // error path left the user's state untouched.
  ASSERT_TRUE(failing.send(UpgradeResult(std::unexpected(std::string("Failed to parse assets.bin")))));
  poll_pane_results(pane, scene, gui);
  EXPECT_FALSE(pane.upgrade_results);
  EXPECT_EQ(pane.undo_stack.size(), 1U) << "a failed rebuild changes nothing";
  EXPECT_TRUE(scene.overlays.empty());

  // Reuses the field that the failed result just emptied; the pane accepts a new channel there
  // without any reset.
  auto sender = open_channel(pane.upgrade_results);
  UpgradeRegeneration update;
  update.zone_materials = {{"Hull", {"ST"}}, {"Bow", {"ST"}}};
  update.zone_thicknesses = {{"Hull", {{"ST", {254}}}}, {"Bow", {{"ST", {50}}}}};
  update.hull_mesh_names = {{mx::MeshCategory::Hull, {"hull_a", "hull_new"}}};
  update.upgrade_name = "B";
  ASSERT_TRUE(sender.send(std::move(update)));
  poll_pane_results(pane, scene, gui);
  EXPECT_EQ(pane.group_visibility.size(), 2U);
  EXPECT_FALSE(pane.group_visibility.at({"Hull", "ST"})) << "hidden by the user and still there";
  // armor_all_visible is false here and Bow was unknown before, so a true value can come only from
  // the rule that new plates show. A first load follows the switch instead.
  EXPECT_TRUE(pane.group_visibility.at({"Bow", "ST"})) << "new plates show whatever armor_all_visible says";
  EXPECT_EQ(pane.plate_visibility.size(), 1U);
  EXPECT_TRUE(pane.plate_visibility.contains({"Hull", "ST", 254}));
  EXPECT_TRUE(pane.undo_stack.empty());
  // The rule for new hull parts is the same as for a detail update: gun was shown, so hull_new
  // starts shown even though gun itself is gone.
  EXPECT_TRUE(pane.hull_part_visibility.at("hull_new")) << "one part was shown before";
  EXPECT_FALSE(pane.hull_part_visibility.contains("gun"));
  EXPECT_EQ(pane.loaded->upgrade_name, "B");
  EXPECT_EQ(scene.overlays, std::vector<std::string>{"ship"});
  EXPECT_FALSE(pane.upgrade_results);
}

// The sample installation's newest build and its game parameters.
std::optional<std::pair<dovuzeruro::data::VirtualPath, std::shared_ptr<gp::GameMetadataProvider>>> open_sample_build() {
  const auto& root = qh_test_paths::sample_dir();
  const auto builds = dovuzeruro::data::find_game_builds(root);
  if (!builds || builds->empty()) return std::nullopt;
  auto vfs = dovuzeruro::data::build_game_vfs(root, builds->back(), false);
  if (!vfs) return std::nullopt;
  auto provider = gp::GameMetadataProvider::from_vfs(*vfs);
  if (!provider) return std::nullopt;
  return std::pair{std::move(*vfs), std::move(*provider)};
}

// The first result the tab's assets thread sends for the job.
AssetsResult assets_thread_result(ShipAssetsJob job) {
  auto gui = std::make_shared<NullGui>();
  auto [sender, receiver] = ui::ui_channel<AssetsResult>();
  // The thread body is called directly and not on a thread of its own. It has finished when it
  // returns, so one drain is enough and no waiting is needed.
  load_armor_ship_assets_thread(std::move(job), std::move(sender));
  auto items = receiver.drain(gui);
  if (items.empty()) return std::unexpected("the assets thread sent nothing");
  // The queue can also hold the end marker that follows the result. If that marker came first,
  // std::get would throw, so a body that ends without an answer cannot pass for one that answered.
  return std::get<AssetsResult>(std::move(items.front()));
}

// The whole load on the sample installation, its assets read by the same thread body the tab starts.
TEST(LoadArmorShip, LoadsASampleShipWithArmorHullAndTables) {
  const auto sample = open_sample_build();
  ASSERT_TRUE(sample);
  // Both names refer into sample, so it has to outlive every use of the file system and the
  // provider below.
  const auto& [vfs, provider] = *sample;

  // Without a provider the body must still send an answer, here an error, so that the tab is not
  // left waiting.
  const auto missing = assets_thread_result({vfs, nullptr});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "GameMetadataProvider not loaded");

  const auto assets = assets_thread_result({vfs, provider});
  ASSERT_TRUE(assets) << assets.error();

  std::size_t loaded = 0;
  for (const gp::SharedParam& param : provider->params()) {
    const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
    // Parameters of other kinds and vehicles without a model are passed over. The counter at the
    // end makes sure that this filter did not pass over everything.
    if (vehicle == nullptr || !vehicle->model_path) continue;
    SCOPED_TRACE(param->index);
    ShipLoadRequest request;
    request.param_index = param->index;
    request.display_name = param->name;
    // The request takes the vehicle found through the assets, not the pointer from the loop. An
    // index that is not there gives an empty result, as the last check shows.
    request.vehicle = vehicle_by_index(**assets, param->index);
    ASSERT_TRUE(request.vehicle);
    request.assets = *assets;
    const auto ship = load_armor_ship(*request.vehicle, **assets, request);
    ASSERT_TRUE(ship) << ship.error();
    ++loaded;
    EXPECT_FALSE(ship->armor_meshes.empty());
    EXPECT_FALSE(ship->hull_meshes.empty());
    EXPECT_FALSE(ship->zone_materials.empty());
    // The names and the materials describe the same zones, one entry each, so their lengths have
    // to agree.
    EXPECT_EQ(ship->zone_names.size(), ship->zone_materials.size());
    EXPECT_LT(ship->bounds_min[0], ship->bounds_max[0]);
    EXPECT_LT(ship->bounds_min[1], 0) << "the hull reaches below the waterline";
    EXPECT_GT(ship->bounds_max[1], 0);
    EXPECT_GE(ship->lod_count, 1U);
    EXPECT_TRUE(ship->camo_source);
    EXPECT_FALSE(ship->hull_mesh_names.empty());
    // The game cameras, for the camera rings and the perspective view.
    ASSERT_FALSE(ship->cameras.empty());
    EXPECT_EQ(ship->cameras, vehicle->camera_trajectories);
    // The splash boxes beside the hull geometry, grouped for the Splash pop-up; none when not asked for.
    ASSERT_TRUE(ship->splash);
    std::vector<std::string> boxes;
    for (const auto& group : ship->splash_box_groups)
      boxes.insert(boxes.end(), group.box_names.begin(), group.box_names.end());
    // Sorted because the grouping decides the order of the boxes, and only the set of names is
    // being checked. A box listed in two groups would show up as an extra entry.
    std::ranges::sort(boxes);
    EXPECT_EQ(boxes, (std::vector<std::string>{"SB_bow", "SB_cit", "SB_stern"}));
    EXPECT_EQ(ship->splash->boxes.size(), 3U);
    // Copies the request and changes the one flag, so the missing splash data can come from
    // nothing else.
    ShipLoadRequest without_splash = request;
    without_splash.load_splash = false;
    const auto plain = load_armor_ship(*request.vehicle, **assets, without_splash);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_FALSE(plain->splash);
    EXPECT_TRUE(plain->splash_box_groups.empty());

    // The rebuild jobs build the same ship again: its hull at a level of detail, and everything of an upgrade.
    const ShipModelJob job{request.vehicle, std::nullopt, {}, *assets, 0};
    const auto lod = update_ship_model(job);
    ASSERT_TRUE(lod) << lod.error();
    EXPECT_EQ(lod->hull_mesh_names, ship->hull_mesh_names);
    EXPECT_EQ(lod->lod_count, ship->lod_count);
    const auto upgrade = generate_ship_model(job);
    ASSERT_TRUE(upgrade) << upgrade.error();
    EXPECT_EQ(upgrade->zone_materials.size(), ship->zone_materials.size());
    EXPECT_EQ(upgrade->zone_thicknesses, ship->zone_thicknesses);
    EXPECT_EQ(upgrade->armor_meshes.size(), ship->armor_meshes.size());
    EXPECT_FALSE(upgrade->upgrade_name) << "absent stays absent though the first upgrade was built";
  }
  // Both jobs check for a missing vehicle before any work and give the same message as the load.
  const ShipModelJob nothing{nullptr, std::nullopt, {}, *assets, 0};
  EXPECT_EQ(update_ship_model(nothing).error(), "No vehicle found for param index");
  EXPECT_EQ(generate_ship_model(nothing).error(), "No vehicle found for param index");
  EXPECT_GT(loaded, 0U);
  EXPECT_FALSE(vehicle_by_index(**assets, "no such index"));
}

// The boats' material is tiled land: the pane shows it baked (its albedo as the one tile, repeated 16 times
// across the blend map's 64 pixels, so every output pixel samples a tile texel of a multiple of 16), while
// plain materials show their albedo as it is, at its largest size. Every loader of the pane does so.
TEST(LoadArmorShip, ShowsTiledLandMaterialsBaked) {
  // Each shown texture is compared with one decoded here directly from the material, so the
  // expected pixels do not come from the loader under test.
  const auto sample = open_sample_build();
  ASSERT_TRUE(sample);
  const auto& [vfs, provider] = *sample;
  const auto assets = assets_thread_result({vfs, provider});
  ASSERT_TRUE(assets) << assets.error();

  // Uses EXPECT and returns an empty image on failure, because the fatal ASSERT macros work only
  // in functions that return nothing. An empty image then fails the size checks of the caller.
  const auto albedo = [&](const std::string& material) {
    const auto bytes = mx::load_material_textures((*assets)->vfs, material, mx::TextureRequest::highest());
    EXPECT_TRUE(bytes) << material;
    if (!bytes) return mx::RgbaImage{};
    auto image = mx::decode_dds_to_rgba(*bytes, mx::TextureRequest::highest());
    EXPECT_TRUE(image) << material;
    return image ? *image : mx::RgbaImage{};
  };
  const auto expect_baked = [](const mx::RgbaImage& shown, const mx::RgbaImage& tile) {
    ASSERT_EQ(shown.width, 64U);
    ASSERT_EQ(shown.height, 64U);
    // The offsets below use 64 as the row length of the tile, so its width has to be confirmed
    // before any pixel is read.
    ASSERT_EQ(tile.width, 64U);
    for (std::uint32_t y = 0; y < 64; ++y) {
      for (std::uint32_t x = 0; x < 64; ++x) {
        const std::size_t at = (std::size_t{y} * 64 + x) * 4;
        // Four output pixels cover one repeat of the tile, so each step moves 16 texels on. For x
        // = 5 and y = 2 the texel is column 16 in row 32, which puts from at (32 * 64 + 16) * 4 =
        // 8256, while at is (2 * 64 + 5) * 4 = 532.
        const std::size_t from = (std::size_t{(y % 4) * 16} * 64 + (x % 4) * 16) * 4;
        // The four equal tiles' weights add up to 1 within rounding, which may cost the last unit.
        for (std::size_t c = 0; c < 3; ++c)
          ASSERT_NEAR(shown.rgba[at + c], tile.rgba[from + c], 1) << x << "," << y << " channel " << c;
        // Alpha is compared exactly, since the baked image has to be opaque whatever the rounding
        // of the colours.
        ASSERT_EQ(shown.rgba[at + 3], 255);
      }
    }
  };

  for (const gp::SharedParam& param : provider->params()) {
    const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
    if (vehicle == nullptr || !vehicle->model_path) continue;
    SCOPED_TRACE(param->index);
    ShipLoadRequest request;
    request.param_index = param->index;
    request.vehicle = vehicle_by_index(**assets, param->index);
    ASSERT_TRUE(request.vehicle);
    request.assets = *assets;
    request.load_splash = false;
    const auto ship = load_armor_ship(*request.vehicle, **assets, request);
    ASSERT_TRUE(ship) << ship.error();
    ASSERT_TRUE(ship->hull_textures);
    const auto boat = std::ranges::find_if(ship->hull_meshes, [](const HullMesh& mesh) {
      return mesh.material_path && mesh.material_path->ends_with("/Sample_Boat.mfm");
    });
    const auto hull = std::ranges::find_if(ship->hull_meshes, [](const HullMesh& mesh) {
      return mesh.material_path && mesh.material_path->ends_with("/Sample_Hull.mfm");
    });
    // Checked before either iterator is dereferenced, because find_if gives the end when no mesh
    // has that material.
    ASSERT_NE(boat, ship->hull_meshes.end());
    ASSERT_NE(hull, ship->hull_meshes.end());
    ASSERT_TRUE(ship->hull_textures->contains(*boat->material_path));
    expect_baked(ship->hull_textures->at(*boat->material_path), albedo(*boat->material_path));
    ASSERT_TRUE(ship->hull_textures->contains(*hull->material_path));
    // The hull's material is the counterpart to the boat's: it must come through unbaked and equal
    // to the decoded albedo in every pixel.
    const mx::RgbaImage& plain = ship->hull_textures->at(*hull->material_path);
    EXPECT_EQ(plain.width, 512U);
    EXPECT_EQ(plain, albedo(*hull->material_path));

    // The rebuild jobs load their textures anew, so a detail change or an upgrade would show the
    // raw tile again if either of them left out the baking.
    const ShipModelJob job{request.vehicle, std::nullopt, {}, *assets, 0};
    const auto lod = update_ship_model(job);
    ASSERT_TRUE(lod) << lod.error();
    ASSERT_TRUE(lod->hull_textures && lod->hull_textures->contains(*boat->material_path));
    expect_baked(lod->hull_textures->at(*boat->material_path), albedo(*boat->material_path));
    const auto upgrade = generate_ship_model(job);
    ASSERT_TRUE(upgrade) << upgrade.error();
    ASSERT_TRUE(upgrade->hull_textures && upgrade->hull_textures->contains(*boat->material_path));
    expect_baked(upgrade->hull_textures->at(*boat->material_path), albedo(*boat->material_path));
    return;  // one ship shows it; the loaders are the same for all
  }
  // Reached only when no vehicle with a model was found. Without it, an empty sample would let the
  // test pass with nothing compared.
  FAIL() << "no sample ship";
}

}  // namespace
