#include "dovuzeruro/export/ship.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/data/vfs.hpp"
#include "export/ship_rules.hpp"
#include "installation_assets.hpp"
#include "ship_forge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace me = dovuzeruro::model_export;
namespace detail = dovuzeruro::model_export::detail;
namespace gp = dovuzeruro::game_params;
using dovuzeruro::models::Mat4;

gp::Mount mount_on(std::string hp_name) {
  gp::Mount m;
  m.hp_name = std::move(hp_name);
  return m;
}

TEST(ShipRules, ShipDirIsTheFolderOfTheModelFile) {
  EXPECT_EQ(detail::ship_dir_of("a/b/SHIP/SHIP.model"), "SHIP");
  EXPECT_EQ(detail::ship_dir_of("SHIP/SHIP.model"), "SHIP");
  EXPECT_EQ(detail::ship_dir_of("SHIP.model"), "SHIP.model");
}

TEST(ShipRules, MiscModelNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"MP_Boat_1", "Boat_1"},
      {"MP_Lamp.001", "Lamp"},
      {"MP_Lamp.001.b", "Lamp.001"},  // cut at the last "." once three digits follow any "."
      {"MP_Radar_INDEX_003", "Radar"},
      {"MP_A_B_INDEX_12", "A_B"},
      {"MP_INDEX_5", ""},
      {"MP_Rack_INDEX_", "Rack_INDEX_"},
      {"MP_Rack_INDEX_x1", "Rack_INDEX_x1"},
      {"MP_Flag.b12", "Flag.b12"},
      {"MP_Flag.12", "Flag.12"},
      {"MP_", ""},
  };
  for (const auto& [node, expected] : cases) EXPECT_EQ(me::misc_model_name(node), expected) << node;
}

gp::HullUpgradeConfig upgrade_with_hull(std::string hull_component) {
  gp::HullUpgradeConfig u;
  u.component_names[gp::ComponentType::Hull] = std::move(hull_component);
  return u;
}

TEST(ShipRules, HullUpgradeChoice) {
  const std::unordered_map<std::string, gp::HullUpgradeConfig> upgrades = {
      {"Hull_B", upgrade_with_hull("B_Hull")},
      {"Hull_A", upgrade_with_hull("A_Hull")},
      {"Корпус", upgrade_with_hull("Xy_Hull")},
  };
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {std::nullopt, "Hull_A"},                                              // first by name
      {"b", "Hull_B"},                                                       // hull_a does not hold b, hull_b does
      {"h", "Hull_A"},          {"Hull_B", "Hull_B"}, {"КОРПУС", "Корпус"},  // lower-cased beyond ASCII
      {"Xy", "Корпус"},                                                      // the hull component "Xy_Hull"
      {"A_H", nullptr},  // neither a name nor a hull component followed by "_"
      {"zz", nullptr},
  };
  for (const auto& [request, expected] : cases) {
    const auto* chosen = detail::choose_hull_upgrade(upgrades, request);
    if (!expected) {
      EXPECT_EQ(chosen, nullptr) << request.value_or("(none)");
      continue;
    }
    ASSERT_NE(chosen, nullptr) << request.value_or("(none)");
    EXPECT_EQ(chosen->first, expected) << request.value_or("(none)");
  }
  EXPECT_EQ(detail::choose_hull_upgrade({}, std::nullopt), nullptr);
}

TEST(ShipRules, ComponentChoicesPickAlternativeMounts) {
  gp::HullUpgradeConfig u;
  u.mounts_by_type[gp::ComponentType::Artillery] = {"A_Artillery", {mount_on("HP_Main")}};
  u.mounts_by_type[gp::ComponentType::Hull] = {"A_Hull", {mount_on("HP_Hull")}};
  u.alternative_mounts["B_Artillery"] = {"B_Artillery", {mount_on("HP_Alt1"), mount_on("HP_Alt2")}};
  auto names = [](const std::vector<gp::Mount>& mounts) {
    std::vector<std::string> out;
    for (const auto& m : mounts) out.push_back(m.hp_name);
    return out;
  };
  using Choices = detail::ComponentChoices;
  const std::pair<Choices, std::vector<std::string>> cases[] = {
      {{}, {"HP_Hull", "HP_Main"}},
      {{{gp::ComponentType::Artillery, "A_Artillery"}}, {"HP_Hull", "HP_Main"}},  // its own component
      {{{gp::ComponentType::Artillery, "C_Artillery"}}, {"HP_Hull", "HP_Main"}},  // no such alternative
      {{{gp::ComponentType::Artillery, "B_Artillery"}}, {"HP_Hull", "HP_Alt1", "HP_Alt2"}},
      {{{gp::ComponentType::Torpedoes, "B_Artillery"}}, {"HP_Hull", "HP_Main"}},  // a type the upgrade lacks
  };
  for (const auto& [choices, expected] : cases) EXPECT_EQ(names(detail::collect_mounts(u, choices)), expected);
}

TEST(ShipRules, PitchAngleFromDeadZones) {
  using Zones = std::vector<std::array<float, 4>>;
  const std::pair<Zones, std::optional<float>> cases[] = {
      {{{-180, -10, 5, 90}, {-10, 10, 0, 90}, {10, 180, 7, 90}}, std::nullopt},  // the zone over 0 has c = 0
      {{{-30, 30, 8, 90}}, 8.0F},
      {{{-180, -10, 5, 90}, {0, 0, 3, 90}}, 3.0F},
      {{{-30, 30, -2, 90}}, std::nullopt},
      {{{1, 30, 8, 90}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& [zones, expected] : cases) EXPECT_EQ(detail::pitch_angle(zones), expected);
}

TEST(ShipRules, PitchMatrix) {
  const float y = 2.5F, z = -1.25F;
  const Mat4 m = detail::pitch_matrix(8, y, z);
  const double theta = -8.0 * std::numbers::pi / 180.0;
  const double s = std::sin(theta), k = std::cos(theta);
  const double expected[16] = {1, 0, 0, 0, 0, k, -s, 0, 0, s, k, 0, 0, y - k * y + s * z, k * z - z - s * y, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6) << "m" << i;
  EXPECT_GT(m[6], 0.0F);  // -sin of a negative angle
  EXPECT_TRUE(std::signbit(m[2]) && std::signbit(m[8]));
  EXPECT_FALSE(std::signbit(m[1]) || std::signbit(m[3]) || std::signbit(m[12]));
}

TEST(ShipRules, YawRemovalUndoesTheRestRotation) {
  const float c = std::cos(0.5F), s = std::sin(0.5F);
  const Mat4 local = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 4, 5, 6, 1};
  const Mat4 r = detail::yaw_removal(local);
  const Mat4 product = dovuzeruro::models::mat4_mul(local, r);
  const Mat4 rotation_only = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], rotation_only[i], 1e-6) << "m" << i;
  EXPECT_EQ(r[12], 0.0F);
  EXPECT_EQ(r[15], 1.0F);
}

TEST(ShipRules, BonesBelowThePivot) {
  // Nodes: 0 root, 1 "Rotate_X" under 0, 2 under 1, 3 under 2, 4 under 0, 5 has parent 9 (beyond).
  const std::vector<std::uint32_t> map_names = {100, 101, 102, 103, 104, 105, 106};
  const std::vector<std::uint16_t> map_nodes = {0, 1, 2, 3, 4, 5};  // name 106 maps beyond the list
  const std::vector<std::uint16_t> parents = {0xFFFF, 0, 1, 2, 0, 9};
  const std::vector<std::uint32_t> bones = {103, 100, 999, 102, 104, 106, 105, 101};
  const auto found = detail::bones_below({bones, map_names, map_nodes, parents}, 1);
  EXPECT_EQ(found, (std::vector<std::uint8_t>{0, 3, 7}));

  // Positions are kept as bytes.
  std::vector<std::uint32_t> many(258, 100);
  many[257] = 102;
  EXPECT_EQ(detail::bones_below({many, map_names, map_nodes, parents}, 1), (std::vector<std::uint8_t>{1}));
}

TEST(ShipRules, BoneWalkEndsOnAParentLoop) {
  // Nodes 1 and 2 are each other's parents; the pivot 0 is never reached.
  struct Tables {
    std::vector<std::uint32_t> map_names = {10, 11, 12};
    std::vector<std::uint16_t> map_nodes = {0, 1, 2};
    std::vector<std::uint16_t> parents = {0xFFFF, 2, 1};
    std::vector<std::uint32_t> bones = {11, 10};
  };
  auto tables = std::make_shared<Tables>();
  auto done = std::make_shared<std::promise<std::vector<std::uint8_t>>>();
  auto result = done->get_future();
  std::thread([tables, done] {
    done->set_value(detail::bones_below({tables->bones, tables->map_names, tables->map_nodes, tables->parents}, 0));
  }).detach();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the bone walk did not end";
  EXPECT_EQ(result.get(), (std::vector<std::uint8_t>{1}));
}

TEST(ShipRules, PrefixHardpointIsTheLongestMatch) {
  const std::map<std::string, Mat4, std::less<>> hardpoints = {{"HP_AGM", {}}, {"HP_AGM_1", {}}, {"HP_Main_1", {}}};
  using Found = std::optional<std::pair<std::string, std::string>>;
  const std::pair<const char*, Found> cases[] = {
      {"HP_AGM_1_HP_AGS_1", std::pair{std::string("HP_AGM_1"), std::string("HP_AGS_1")}},
      {"HP_AGM_2", std::pair{std::string("HP_AGM"), std::string("2")}},
      {"HP_AGM_1", std::pair{std::string("HP_AGM"), std::string("1")}},
      {"HP_AGMX_1", std::nullopt},
      {"HP_Main_1_", std::pair{std::string("HP_Main_1"), std::string()}},
      {"HP_Other", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(detail::prefix_hardpoint(name, hardpoints), expected) << name;
}

struct FailingReader {
  bool fail = true;
  std::expected<std::size_t, dovuzeruro::data::VfsError> read_to_end(std::vector<std::uint8_t>& buffer) const {
    buffer.insert(buffer.end(), {1, 2, 3});
    if (fail) return std::unexpected(dovuzeruro::data::VfsError::other("disk went away"));
    return 3;
  }
};

TEST(ShipRules, AReadThatFailsPartWayGivesNothing) {
  FailingReader failing;
  EXPECT_EQ(detail::read_all_or_nothing(failing), std::nullopt);
  FailingReader fine{.fail = false};
  EXPECT_EQ(detail::read_all_or_nothing(fine), (std::vector<std::uint8_t>{1, 2, 3}));
}

// ---- The tiny ship -------------------------------------------------------------------------------

using ship_forge::translation;
using ship_forge::VisualNode;
using Files = std::map<std::string, std::vector<std::uint8_t>>;

constexpr const char* kShip = "content/gameplay/ship/SHIP/";
constexpr const char* kTurrets = "content/gameplay/turret/";
constexpr const char* kMisc = "content/gameplay/misc/";

// 180 degrees about y: entries exact in floats.
constexpr Mat4 kHalfTurn = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0.5F, 0, 1};

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A geometry file with no blocks, no models and no armor.
std::vector<std::uint8_t> empty_geometry() { return std::vector<std::uint8_t>(72, 0); }

struct TinyShip {
  ship_forge::Forge forge;
  Files files;

  // A model with its visual and geometry file below `folder`.
  void add_model(const std::string& folder, const std::string& name, const std::vector<VisualNode>& nodes,
                 std::vector<std::uint8_t> geometry, const std::vector<std::vector<std::string>>& bones = {}) {
    const std::string geometry_path = folder + name + ".geometry";
    forge.add_visual(folder + name + ".visual", nodes, forge.add_path(geometry_path), bones);
    forge.add_model(folder + name + ".model", folder + name + ".visual");
    files[geometry_path] = std::move(geometry);
  }

  TinyShip() {
    const std::string ship = kShip;
    // B before A in the table: the hull parts come out by name.
    forge.add_visual(ship + "B.visual",
                     {{"Root"},
                      {"HP_Main_1", translation(10, 0, 0), 0},
                      {"HP_AGM_1", translation(0, 5, 0), 0},
                      {"HP_Dup", translation(2, 0, 0), 0},
                      {"HP_Main_2", translation(-10, 0, 0), 0},
                      {"Deck", translation(0, 2, 0), 0}},
                     forge.add_path(ship + "SHIP_B.geometry"));
    forge.add_visual(ship + "A.visual", {{"HP_Dup", translation(1, 0, 0)}, {"HP"}},
                     forge.add_path(ship + "SHIP_A.geometry"));
    files[ship + "SHIP_B.geometry"] = bytes_of("hull B");
    files[ship + "SHIP_B.splash"] = bytes_of("splash B");
    files[ship + "SHIP_A.geometry"] = bytes_of("hull A");
    forge.add_extender(ship + "SHIP.skel_ext", {{"MP_Boat_INDEX_1", "Deck", translation(0, 0, 1)},
                                                {"MP_Boat_INDEX_2", "", translation(0, 0, 2)},
                                                {"EP_Fire_1", "Deck"},
                                                {"MP_Lamp.001", "Deck"},
                                                {"MP_Lamp.002", "Deck"},
                                                {"MP_Crate", "Deck"}});

    const std::string gun = std::string(kTurrets) + "GUN/";
    add_model(gun, "GUN",
              {{"Root"},
               {"Rotate_Y_BlendBone", kHalfTurn, 0},
               {"Rotate_X", translation(0, 1, 2), 1},
               {"Barrel", translation(0, 0, 4), 2},
               {"Base", ship_forge::kIdentity, 0},
               {"HP_AGS_1", translation(0, 0, 3), 0}},
              bytes_of("gun"), {{"Base", "Barrel", "Rotate_X"}});
    forge.add_extender(gun + "GUN.skel_ext", {{"MP_Light", "Barrel", translation(1, 0, 0)},
                                              {"MP_Flag_INDEX_1", "Nowhere", translation(0, 1, 0)}});
    add_model(std::string(kTurrets) + "AGS/", "AGS", {{"Root"}}, bytes_of("ags"));
    add_model(std::string(kTurrets) + "BARE/", "BARE", {{"Root"}, {"Rotate_X", translation(0, 1, 0), 0}},
              bytes_of("bare"));  // no render sets
    forge.add_broken(ship + "SHIP_broken.skel_ext", ship_forge::Forge::kExtender);
    forge.add_path(ship + "SHIP_ghost.skel_ext");
    forge.add_path(std::string(kTurrets) + "BAD/BAD.model");  // a path without a prototype

    for (const char* misc : {"Boat", "Light", "Flag"}) {
      add_model(std::string(kMisc) + misc + "/", misc, {{"Root"}}, empty_geometry());
    }
    add_model(std::string(kMisc) + "Crate/", "Crate", {{"Root"}}, bytes_of("not a geometry"));
  }

  std::shared_ptr<me::ShipAssets> assets(std::vector<gp::Param> params = {}) {
    files["content/assets.bin"] = forge.build();
    auto root = dovuzeruro::data::GamePath(std::make_shared<dovuzeruro::data::MemoryFs>(files));
    return std::make_shared<me::ShipAssets>(
        me::ShipAssets{dovuzeruro::data::SharedBytes::from_vector(files["content/assets.bin"]), root,
                       gp::GameMetadataProvider::from_parts(std::move(params), {}), std::nullopt});
  }
};

gp::Mount mount(std::string hp_name, std::string model, std::vector<std::array<float, 4>> dead_zones = {}) {
  gp::Mount m = mount_on(std::move(hp_name));
  m.model_path = std::move(model);
  m.pitch_dead_zones = std::move(dead_zones);
  return m;
}

gp::Vehicle tiny_vehicle() {
  const std::string gun = std::string(kTurrets) + "GUN/GUN.model";
  const std::string ags = std::string(kTurrets) + "AGS/AGS.model";
  const std::string bad = std::string(kTurrets) + "BAD/BAD.model";

  gp::HullUpgradeConfig a;
  a.component_names[gp::ComponentType::Hull] = "A_Hull";
  auto main_1 = mount("HP_Main_1", gun, {{-30, 30, 8, 90}});
  main_1.misc_filter = {"MP_Light"};
  main_1.species = gp::MountSpecies::Main;
  auto main_2 = mount("HP_Main_2", gun, {{-180, -10, 5, 90}, {-10, 10, 0, 90}, {10, 180, 7, 90}});
  main_2.custom_miscs["battle"] = {"Flag"};
  a.mounts_by_type[gp::ComponentType::Artillery] = {
      "A_Artillery",
      {main_1, main_2, mount("HP_Dup", std::string(kTurrets) + "BARE/BARE.model", {{-30, 30, 8, 90}}),
       mount("HP_AGM_1", gun), mount("HP_Missing", gun)}};
  a.mounts_by_type[gp::ComponentType::AirDefense] = {
      "A_AirDefense",
      {mount("HP_AGM_1_HP_AGS_1", ags), mount("HP_Main_1", bad), mount("HP_Main_2", bad), mount("HP_Dup", "")}};

  gp::HullUpgradeConfig b;
  b.component_names[gp::ComponentType::Hull] = "B_Hull";
  b.mounts_by_type[gp::ComponentType::Artillery] = {"B_Artillery", {mount("HP_Main_1", ags)}};

  gp::Vehicle v;
  v.model_path = std::string(kShip) + "SHIP.model";
  v.config_data.emplace();
  v.config_data->hull_upgrades = {{"Hull_B", b}, {"Hull_A", a}};
  v.armor = gp::ArmorMap{{7, {{0, 25.0F}}}};
  return v;
}

struct Built {
  std::expected<me::ShipModel, krev_core::ErrorReport> model;
  std::string warnings;
};

Built build(me::ShipAssets& assets, const gp::Vehicle& vehicle, const me::ShipModelOptions& options = {}) {
  testing::internal::CaptureStderr();
  auto model = me::load_ship_model(assets, vehicle, options);
  return {std::move(model), testing::internal::GetCapturedStderr()};
}

std::vector<std::string> turret_names(const me::ShipModel& model) {
  std::vector<std::string> out;
  for (const auto& t : model.turrets) out.push_back(t.name);
  return out;
}

template <class T>
std::vector<std::string> names_of(const std::vector<T>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.name);
  return out;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ShipModel, HullPartsInNameOrderWithTheirGeometryAndSplash) {
  TinyShip ship;
  auto assets = ship.assets();
  const auto built = build(*assets, tiny_vehicle());
  ASSERT_TRUE(built.model) << built.model.error().to_string();
  const auto& model = *built.model;
  ASSERT_EQ(names_of(model.hull_parts), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(model.hull_parts[0].geometry, bytes_of("hull A"));
  EXPECT_EQ(model.hull_parts[0].splash, std::nullopt);
  EXPECT_EQ(model.hull_parts[1].geometry, bytes_of("hull B"));
  EXPECT_EQ(model.hull_parts[1].splash, bytes_of("splash B"));
  EXPECT_EQ(model.names.ship_dir, "SHIP");
  EXPECT_EQ(model.hull_armor, (gp::ArmorMap{{7, {{0, 25.0F}}}}));
  EXPECT_EQ(model.assets_bin.data(), assets->assets_bin.data());  // shared, not copied
}

TEST(ShipModel, OutlivesTheAssetsItCameFrom) {
  TinyShip ship;
  auto assets = ship.assets();
  auto built = build(*assets, tiny_vehicle());
  ASSERT_TRUE(built.model) << built.model.error().to_string();
  const me::ShipModel model = std::move(*built.model);
  assets.reset();
  ship = TinyShip();
  // What the consumers use later: the database again, and the file system for textures.
  const auto bin = dovuzeruro::data::AssetsBin::parse(model.assets_bin.span());
  ASSERT_TRUE(bin);
  EXPECT_TRUE(bin->find_path_entry("GUN.visual", bin->build_path_id_index()).has_value());
  const auto geometry = model.vfs.join("content/gameplay/ship/SHIP/SHIP_B.geometry");
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->read_bytes(), bytes_of("hull B"));
  EXPECT_EQ(model.turret_models.at(0).geometry, bytes_of("gun"));
}

TEST(ShipModel, PlacesTurretsOnHardpoints) {
  TinyShip ship;
  auto assets = ship.assets();
  const auto built = build(*assets, tiny_vehicle());
  ASSERT_TRUE(built.model) << built.model.error().to_string();
  const auto& model = *built.model;

  ASSERT_EQ(names_of(model.turret_models), (std::vector<std::string>{"GUN", "BARE", "AGS"}));
  ASSERT_EQ(turret_names(model),
            (std::vector<std::string>{"HP_Main_1", "HP_Main_2", "HP_Dup", "HP_AGM_1", "HP_AGM_1_HP_AGS_1"}));
  std::vector<std::size_t> indices;
  for (const auto& t : model.turrets) indices.push_back(t.model_index);
  EXPECT_EQ(indices, (std::vector<std::size_t>{0, 0, 1, 0, 2}));

  // The yaw bone's half turn is taken out of the drawn placement, not out of the armor's.
  const auto& main_1 = model.turrets[0];
  EXPECT_EQ(main_1.armor_transform, translation(10, 0, 0));
  EXPECT_EQ(main_1.transform, (Mat4{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 10, 0, 0, 1}));
  EXPECT_EQ(main_1.species, gp::MountSpecies::Main);
  EXPECT_EQ(main_1.misc_filter, (std::vector<std::string>{"MP_Light"}));

  // The later hull part's hardpoint wins.
  EXPECT_EQ(model.turrets[2].armor_transform, translation(2, 0, 0));

  // On the node HP_AGS_1 of the turret that sits on HP_AGM_1; AGS has no yaw bone.
  EXPECT_EQ(model.turrets[4].armor_transform, translation(0, 5, 3));
  EXPECT_EQ(model.turrets[4].transform, model.turrets[4].armor_transform);
}

TEST(ShipModel, PitchesTheBonesUnderRotateX) {
  TinyShip ship;
  auto assets = ship.assets();
  const auto built = build(*assets, tiny_vehicle());
  ASSERT_TRUE(built.model) << built.model.error().to_string();
  const auto& turrets = built.model->turrets;
  ASSERT_TRUE(turrets[0].pitch.has_value());
  EXPECT_EQ(turrets[0].pitch->bones, (std::vector<std::uint8_t>{1, 2}));  // Barrel and Rotate_X, not Base
  // Rotate_X lies at the half turn of (0, 1, 2) plus (0, 0.5, 0): y 1.5, z -2.
  EXPECT_EQ(turrets[0].pitch->matrix, detail::pitch_matrix(8, 1.5F, -2.0F));
  EXPECT_FALSE(turrets[1].pitch.has_value());  // the dead zone over 0 asks for no pitch
  EXPECT_FALSE(turrets[2].pitch.has_value());  // Rotate_X but no render set to find bones in
  EXPECT_FALSE(turrets[3].pitch.has_value());  // no dead zones
}

TEST(ShipModel, WarnsOnTurretsThatDoNotLoadOrPlace) {
  TinyShip ship;
  auto assets = ship.assets();
  const auto built = build(*assets, tiny_vehicle());
  ASSERT_TRUE(built.model) << built.model.error().to_string();
  const std::string bad = "Warning: could not load turret 'content/gameplay/turret/BAD/BAD.model': ";
  EXPECT_EQ(count_of(built.warnings, bad), 2u) << built.warnings;  // tried again for the second mount
  EXPECT_EQ(count_of(built.warnings, "Warning: could not resolve hardpoint 'HP_Missing'\n"), 1u) << built.warnings;
  EXPECT_EQ(count_of(built.warnings, "Warning: could not resolve hardpoint"), 1u) << built.warnings;
  std::istringstream lines(built.warnings);
  for (std::string line; std::getline(lines, line);) EXPECT_THAT(line, testing::StartsWith("Warning: "));
}

TEST(ShipModel, HangsMiscPartsOnTheHullAndTheTurrets) {
  TinyShip ship;
  auto assets = ship.assets();
  const auto built = build(*assets, tiny_vehicle());
  ASSERT_TRUE(built.model) << built.model.error().to_string();
  const auto& model = *built.model;

  ASSERT_EQ(names_of(model.misc_models), (std::vector<std::string>{"Boat", "Light", "Flag"}));
  ASSERT_EQ(names_of(model.misc_parts),
            (std::vector<std::string>{"MP_Boat_INDEX_1", "MP_Boat_INDEX_2", "MP_Light [HP_Main_1]",
                                      "MP_Flag_INDEX_1 [HP_Main_2]"}));
  const auto& parts = model.misc_parts;
  EXPECT_EQ(parts[0].model_index, 0u);
  EXPECT_EQ(parts[1].model_index, 0u);                  // one Boat for both
  EXPECT_EQ(parts[0].transform, translation(0, 2, 1));  // under Deck
  EXPECT_EQ(parts[1].transform, translation(0, 0, 2));  // no parent
  // Light: hardpoint × Barrel's world in GUN × local; Flag's parent is not in GUN.
  const Mat4 barrel =
      dovuzeruro::models::mat4_mul(kHalfTurn, dovuzeruro::models::mat4_mul(translation(0, 1, 2), translation(0, 0, 4)));
  EXPECT_EQ(parts[2].transform, dovuzeruro::models::mat4_mul(
                                    translation(10, 0, 0), dovuzeruro::models::mat4_mul(barrel, translation(1, 0, 0))));
  EXPECT_EQ(parts[3].transform, translation(-10, 1, 0));

  EXPECT_EQ(count_of(built.warnings, "Warning: could not load misc 'Lamp' (node MP_Lamp.001): "), 1u) << built.warnings;
  EXPECT_EQ(count_of(built.warnings, "misc 'Lamp'"), 1u) << built.warnings;  // not again for MP_Lamp.002
  EXPECT_EQ(count_of(built.warnings, "Warning: misc 'Crate' (node MP_Crate) has unparseable geometry; skipping\n"), 1u)
      << built.warnings;
  EXPECT_THAT(built.warnings, testing::HasSubstr("Warning: could not parse skel_ext 'SHIP_broken.skel_ext': "));
  EXPECT_THAT(built.warnings, testing::HasSubstr("Warning: could not resolve skel_ext 'SHIP_ghost.skel_ext': "));
}

TEST(ShipModel, HullUpgradeRequestChoosesTheMounts) {
  TinyShip ship;
  auto assets = ship.assets();
  struct Case {
    std::optional<std::string> request;
    std::vector<std::string> turrets;
    std::size_t misc_parts;
  } cases[] = {
      {"b", {"HP_Main_1"}, 2},
      {"B", {"HP_Main_1"}, 2},  // the hull component B_Hull would pick it too
      {"h", {"HP_Main_1", "HP_Main_2", "HP_Dup", "HP_AGM_1", "HP_AGM_1_HP_AGS_1"}, 4},
      {"zz", {}, 2},  // nothing matches: no turrets, the hull's misc parts stay
  };
  for (const auto& c : cases) {
    me::ShipModelOptions options;
    options.hull_upgrade = c.request;
    const auto built = build(*assets, tiny_vehicle(), options);
    ASSERT_TRUE(built.model) << built.model.error().to_string();
    EXPECT_EQ(turret_names(*built.model), c.turrets) << *c.request;
    EXPECT_EQ(built.model->misc_parts.size(), c.misc_parts) << *c.request;
    EXPECT_EQ(built.model->hull_upgrade, c.request);
  }

  gp::Vehicle bare = tiny_vehicle();
  bare.config_data.reset();
  const auto built = build(*assets, bare);
  ASSERT_TRUE(built.model) << built.model.error().to_string();
  EXPECT_TRUE(built.model->turrets.empty());
  EXPECT_EQ(built.model->misc_parts.size(), 2u);
}

TEST(ShipModel, ComponentChoiceSwapsInAlternativeMounts) {
  TinyShip ship;
  auto assets = ship.assets();
  gp::Vehicle vehicle = tiny_vehicle();
  auto& a = vehicle.config_data->hull_upgrades.at("Hull_A");
  a.alternative_mounts["C_Artillery"] = {"C_Artillery", {mount("HP_Main_2", std::string(kTurrets) + "AGS/AGS.model")}};
  me::ShipModelOptions options;
  options.component_choices[gp::ComponentType::Artillery] = "C_Artillery";
  const auto built = build(*assets, vehicle, options);
  ASSERT_TRUE(built.model) << built.model.error().to_string();
  // HP_AGM_1 went with the default artillery, so nothing carries HP_AGM_1_HP_AGS_1 any more.
  EXPECT_EQ(turret_names(*built.model), (std::vector<std::string>{"HP_Main_2"}));
  EXPECT_EQ(names_of(built.model->turret_models), (std::vector<std::string>{"AGS"}));
  EXPECT_EQ(count_of(built.warnings, "Warning: could not resolve hardpoint 'HP_AGM_1_HP_AGS_1'\n"), 1u);
  EXPECT_EQ(built.model->component_choices, options.component_choices);
}

TEST(ShipModel, FindsTheShipParameterByItsFolder) {
  TinyShip ship;
  auto other = gp::Vehicle{};
  other.model_path = "content/gameplay/ship/OTHER/OTHER.model";
  auto shipless = gp::Vehicle{};  // no model path
  std::vector<gp::Param> params(5);
  const std::pair<const char*, gp::ParamData> data[] = {{"POTHER", other},
                                                        {"PNONE", shipless},
                                                        {"PEXT", gp::Exterior{}},
                                                        {"PSHIP", tiny_vehicle()},
                                                        {"PSHIP2", tiny_vehicle()}};
  for (std::size_t i = 0; i < params.size(); ++i) {
    params[i].id.value = i + 1;
    params[i].index = data[i].first;
    params[i].data = data[i].second;
  }
  auto assets = ship.assets(std::move(params));
  auto provider = std::const_pointer_cast<gp::GameMetadataProvider>(assets->provider);

  auto built = build(*assets, tiny_vehicle());
  ASSERT_TRUE(built.model) << built.model.error().to_string();
  EXPECT_EQ(built.model->names.param_index, "PSHIP");
  EXPECT_EQ(built.model->names.display_name, std::nullopt);  // no catalogue

  provider->set_translations(dovuzeruro::gettext::MessageCatalog::from_map({{"IDS_PSHIP", "Tiny"}}));
  built = build(*assets, tiny_vehicle());
  ASSERT_TRUE(built.model) << built.model.error().to_string();
  EXPECT_EQ(built.model->names.display_name, "Tiny");

  // The folder is matched as a plain substring of the other model paths.
  gp::Vehicle short_dir = tiny_vehicle();
  short_dir.model_path = "x/HER/SHIP.model";
  EXPECT_FALSE(build(*assets, short_dir).model);  // no visuals under /HER/
}

TEST(ShipModel, FatalErrorsNameTheirCause) {
  TinyShip ship;
  auto& forge = ship.forge;
  // Each folder below holds one way to fail; visual names are unique, as visuals resolve by file name.
  forge.add_broken("content/BROKEN/Broken2.visual", ship_forge::Forge::kVisual);
  forge.add_visual("content/NOGEO/Good.visual", {}, forge.add_path("content/NOGEO/Good.geometry"));
  ship.files["content/NOGEO/Good.geometry"] = bytes_of("g");
  forge.add_visual("content/NOGEO/Later.visual", {}, 0xDEAD);
  forge.add_visual("content/NOFILE/Lost.visual", {}, forge.add_path("content/NOFILE/Lost.geometry"));
  forge.add_visual("content/BADPATH/Odd.visual", {},
                   forge.add_entry(forge.add_path("content/BADPATH"), "Odd.geometry/"));
  forge.add_path("content/GHOST/Ghost.visual");  // no prototype: skipped with a warning
  auto assets = ship.assets();

  struct Case {
    std::string model_path;
    std::string error;  // empty: builds
  } cases[] = {
      {"content/NOPE/NOPE.model", "No .visual files found for 'NOPE'."},
      {"content/BROKEN/BROKEN.model", "Failed to parse VisualPrototype: parse error: array at 0x40000000: "},
      {"content/NOGEO/NOGEO.model", "Could not resolve mergedGeometryPathId 0x000000000000DEAD for Later"},
      {"content/NOFILE/NOFILE.model", "Could not open geometry: content/NOFILE/Lost.geometry: "},
      {"content/BADPATH/BADPATH.model", "VFS path error: "},
      {"content/GHOST/GHOST.model", ""},
  };
  for (const auto& c : cases) {
    gp::Vehicle vehicle = tiny_vehicle();
    vehicle.model_path = c.model_path;
    const auto built = build(*assets, vehicle);
    if (c.error.empty()) {
      ASSERT_TRUE(built.model) << built.model.error().to_string();
      EXPECT_TRUE(built.model->hull_parts.empty());
      EXPECT_THAT(built.warnings, testing::HasSubstr("Warning: skipping 'Ghost.visual': Could not resolve visual"));
      continue;
    }
    ASSERT_FALSE(built.model) << c.model_path;
    EXPECT_THAT(built.model.error().to_string(), testing::StartsWith(c.error)) << c.model_path;
  }

  gp::Vehicle no_path = tiny_vehicle();
  no_path.model_path.reset();
  const auto built = build(*assets, no_path);
  ASSERT_FALSE(built.model);
  EXPECT_EQ(built.model.error().to_string(), "Vehicle has no model_path");

  auto garbled = *assets;
  garbled.assets_bin = dovuzeruro::data::SharedBytes::from_vector(bytes_of("not a container"));
  const auto unparsed = build(garbled, tiny_vehicle());
  ASSERT_FALSE(unparsed.model);
  EXPECT_THAT(unparsed.model.error().to_string(), testing::StartsWith("Failed to parse assets.bin: "));
}

TEST(ShipModel, LoadAssetsBinReadsTheContainer) {
  TinyShip ship;
  auto assets = ship.assets();
  const auto loaded = me::load_assets_bin(assets->vfs, assets->provider);
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  EXPECT_TRUE(std::ranges::equal((*loaded)->assets_bin.span(), ship.files.at("content/assets.bin")));
  EXPECT_EQ((*loaded)->camo_catalogue, std::nullopt);
  // The file system's own bytes, not a copy of tens of MB.
  const auto reader = assets->vfs.join("content/assets.bin")->open_file();
  ASSERT_TRUE(reader);
  EXPECT_EQ((*loaded)->assets_bin.data(), reader->content().data());

  const auto empty = dovuzeruro::data::GamePath(std::make_shared<dovuzeruro::data::MemoryFs>(Files{}));
  const auto missing = me::load_assets_bin(empty, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().to_string(), testing::StartsWith("Could not find content/assets.bin in VFS: "));
}

TEST(ShipModel, LoadTurretModel) {
  TinyShip ship;
  ship.forge.add_broken(std::string(kTurrets) + "X/Broken.visual", ship_forge::Forge::kVisual);
  ship.forge.add_visual(std::string(kTurrets) + "X/Loose.visual", {}, 0xBEEF);
  ship.forge.add_visual(std::string(kTurrets) + "X/Far.visual", {}, ship.forge.add_path("elsewhere/Far.geometry"));
  auto assets = ship.assets();
  const auto bin = dovuzeruro::data::AssetsBin::parse(assets->assets_bin.span());
  ASSERT_TRUE(bin);
  const auto index = bin->build_path_id_index();

  struct Case {
    std::string path;
    std::string name;  // or the error's start
    bool loads;
  } cases[] = {
      {"content/gameplay/turret/GUN/GUN.model", "GUN", true},
      {"GUN.model", "GUN", true},
      {"x.model/GUN.model", "GUN", true},  // every ".model" becomes ".visual" before the folders go
      {"content/gameplay/turret/AGS/AGS.visual", "content/gameplay/turret/AGS/AGS.visual", true},
      {"Broken.model", "Failed to parse turret visual: ", false},
      {"Loose.model", "Could not resolve geometry for turret 'Loose.visual'", false},
      {"Far.model", "Could not open turret geometry: elsewhere/Far.geometry: ", false},
      {"Nothing.model", "Could not resolve visual: Nothing.visual", false},
  };
  for (const auto& c : cases) {
    const auto part = me::load_turret_model(assets->vfs, *bin, index, c.path);
    if (!c.loads) {
      ASSERT_FALSE(part) << c.path;
      EXPECT_THAT(part.error().to_string(), testing::StartsWith(c.name)) << c.path;
      continue;
    }
    ASSERT_TRUE(part) << c.path << ": " << part.error().to_string();
    EXPECT_EQ(part->name, c.name);
    EXPECT_FALSE(part->splash.has_value());
  }
}

// Opt-in: three ships of a real installation assemble with hull parts and turrets.
using ShipModelOfAnInstallation = export_test::InstallationAssets;

TEST_F(ShipModelOfAnInstallation, AssemblesShipsOfAnInstallation) {
  int built = 0;
  for (const auto& param : assets->provider->params()) {
    const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
    if (!vehicle || !vehicle->model_path || !vehicle->config_data || vehicle->config_data->hull_upgrades.empty()) {
      continue;
    }
    const auto model = me::load_ship_model(*assets, *vehicle, {});
    ASSERT_TRUE(model) << param->index << ": " << model.error().to_string();
    EXPECT_FALSE(model->hull_parts.empty()) << param->index;
    EXPECT_FALSE(model->turrets.empty()) << param->index;
    if (++built == 3) break;
  }
  EXPECT_EQ(built, 3);
}

}  // namespace
