#include "export/ship_rules.hpp"

#include "dovuzeruro/data/vfs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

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
  for (const auto& [node, expected] : cases) EXPECT_EQ(detail::misc_model_name(node), expected) << node;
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

}  // namespace
