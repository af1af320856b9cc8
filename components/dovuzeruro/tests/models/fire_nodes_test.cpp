/*
 * Checks how the burn-node sections of a ship hull are read from a parsed assets.bin and how a hit
 * is credited to one of them. Parsed ties the bytes, the parsed file and its path index together,
 * and the tests fill it from the sample installation's file or from one built in memory by Forge.
 * A look-up gives section positions along the ship or an error whose text is compared. Forged
 * coordinates come back multiplied by 15, so a node at 2 is expected at 30. The last test passes
 * plain position lists and needs no asset file.
 */
#include "dovuzeruro/models/fire_nodes.hpp"

#include "assets_forge.hpp"
#include "krev_core/file_bytes.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using assets_forge::Forge;
using dovuzeruro::data::AssetsBin;
using dovuzeruro::models::fire_node_index;
using dovuzeruro::models::fire_nodes_for_model;

// The parsed file with its index; keeps the bytes alive.
struct Parsed {
  // Members are initialised in the order they are declared, so bytes already owns the data when
  // assets is parsed from it, and assets exists before the index is built. The parse reads the
  // member, since b has been moved from by then. A file that does not parse makes value() throw,
  // which fails the test.
  explicit Parsed(std::vector<std::uint8_t> b)
      : bytes(std::move(b)), assets(AssetsBin::parse(bytes).value()), index(assets.build_path_id_index()) {}
  std::expected<std::vector<float>, dovuzeruro::models::FireNodeError> nodes(std::string_view hull,
                                                                             std::size_t count) const {
    return fire_nodes_for_model(assets, index, hull, count);
  }
  std::string error(std::string_view hull, std::size_t count) const {
    // Taking error() from a result that holds positions is undefined, so success yields a fixed
    // text that matches no expected message.
    auto n = nodes(hull, count);
    return n ? "(positions)" : n.error().to_string();
  }
  std::vector<std::uint8_t> bytes;
  AssetsBin assets;
  dovuzeruro::data::PathIdIndex index;
};

// Written by the sample generator with Python's struct module: every hull has EP_Fire_1 to 3, a battleship's
// first one in an extender of its own.
TEST(FireNodes, ReadsTheSampleInstallationsHulls) {
  const Parsed sample(*krev_core::read_file_bytes(qh_test_paths::sample_dir() / "unpacked/content/assets.bin"));
  EXPECT_EQ(sample.nodes("content/gameplay/usa/ship/PASD001/PASD001.model", 3),
            (std::vector<float>{-37.5F, 0.0F, 37.5F}));
  EXPECT_EQ(sample.nodes("content/gameplay/japan/ship/PJSB002/PJSB002.model", 3),
            (std::vector<float>{-82.5F, 0.0F, 82.5F}));
  // A bare file name finds the hull too; one burn node takes section 1 of any found.
  EXPECT_EQ(sample.nodes("PGSC001.model", 1), (std::vector<float>{-56.25F}));
  EXPECT_EQ(sample.error("PASD001.model", 2), "hull PASD001.model: expected 2 fire nodes, found 3");
  EXPECT_EQ(sample.error("content/gameplay/ships/sample_ship/sample_ship.model", 3),
            "hull content/gameplay/ships/sample_ship/sample_ship.model: expected 3 fire nodes, found 0");
}

TEST(FireNodes, ReportsEachFailureWithItsText) {
  Forge f;
  f.add_model("s/a/a.model");
  // Three nodes but no section 3: a count of 3 passes the number check and fails on the gap, while
  // a count of 2 fails on the number.
  f.add_extender("s/a/a_ep.skel_ext", {{"EP_Fire_1", 1}, {"EP_Fire_2", 2}, {"EP_Fire_4", 4}});
  f.add_model("s/b/b.model");
  f.add_extender("s/b/b_front_ep.skel_ext", {{"EP_Fire_1", 1}});
  // 01 reads as 1, so this collides with the front extender's node, and the message prints the
  // number without its zero.
  f.add_extender("s/b/b_back_ep.skel_ext", {{"EP_Fire_01", 2}});
  f.add_model("s/c/c.model");
  f.add_extender("s/c/c_ep.skel_ext", {{"EP_Fire_+1", 9}, {"EP_Fire_", 9}, {"EP_Fire_5", 9}, {"EP_Fire_2", 2}});
  f.add_model("s/d/d.model");
  f.add_path("s/d/d_ep.skel_ext");  // a path without a prototype
  f.add_model("s/e/e.model");
  f.add_broken_extender("s/e/e_ep.skel_ext");
  f.add_model("s/g/g.model");
  f.add_extender("s/g/g_ep.skel_ext", {{"EP_Fire_2", 2}, {"EP_Fire_1", 1}});
  f.add_model("s/h/h.model");
  // The clash is in section 2, yet a count of 1 is refused too, so repeats matter beyond the
  // sections asked for.
  f.add_extender("s/h/h_ep.skel_ext", {{"EP_Fire_2", 2}, {"EP_Fire_002", 3}});
  const Parsed p(f.build());

  struct Case {
    const char* hull;
    std::size_t count;
    std::string expected;
  } cases[] = {
      {"s/a/a.model", 0, "hull s/a/a.model has no burn nodes"},
      {"s/a/a.model", 5, "hull s/a/a.model: 5 burn nodes exceeds the 4 burningFlags bits"},
      {"s/x/x.model", 5, "hull s/x/x.model: 5 burn nodes exceeds the 4 burningFlags bits"},  // before any look-up
      {"s/x/x.model", 1, "hull s/x/x.model is not in assets.bin"},
      {"s/a/a.model", 3, "hull s/a/a.model: fire node EP_Fire_3 is missing"},
      {"s/a/a.model", 2, "hull s/a/a.model: expected 2 fire nodes, found 3"},
      {"s/b/b.model", 2, "hull s/b/b.model: fire node EP_Fire_1 is defined by more than one skeleton extender"},
      // A repeat inside one extender is refused the same way.
      {"s/h/h.model", 1, "hull s/h/h.model: fire node EP_Fire_2 is defined by more than one skeleton extender"},
      {"s/g/g.model", 3, "hull s/g/g.model: expected 3 fire nodes, found 2"},
      // Only EP_Fire_2 counts: "+1", nothing after the prefix and 5 are no section numbers.
      {"s/c/c.model", 1, "hull s/c/c.model: fire node EP_Fire_1 is missing"},
      {"s/d/d.model", 1,
       "hull s/d/d.model: skeleton extender d_ep.skel_ext could not be read: not in the resource-to-prototype map"},
      {"s/e/e.model", 1,
       "hull s/e/e.model: skeleton extender e_ep.skel_ext could not be read: array offset 0x40000000 is out of bounds"},
  };
  for (const auto& c : cases) {
    const auto got = p.error(c.hull, c.count);
    // Compares as many characters as the expected text has, so a message may go on after it; a
    // shorter one still differs.
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.hull << " " << c.count;
  }
  // Positions come in section order, not in the extender's order.
  EXPECT_EQ(p.nodes("s/g/g.model", 2), (std::vector<float>{15.0F, 30.0F}));
}

TEST(FireNodes, TakesOnlyExtendersOfTheHullsOwnFolderAndName) {
  Forge f;
  f.add_model("ships/k/k.model");
  f.add_extender("ships/k/k_ep.skel_ext", {{"EP_Fire_1", -2}, {"EP_Smoke_1", 5}});
  f.add_extender("ships/k/k_aft_ep.skel_ext", {{"EP_Fire_2", 3}});
  f.add_extender("ships/k/kx_ep.skel_ext", {{"EP_Fire_3", 7}});          // another prefix
  f.add_extender("ships/k/k_ep.skel_ext_old", {{"EP_Fire_3", 7}});       // another ending
  f.add_extender("ships/other/k_ep.skel_ext", {{"EP_Fire_3", 7}});       // another folder
  f.add_extender("ships/k/k_ep.skeleton_extender", {{"EP_Fire_3", 7}});  // another ending
  const Parsed p(f.build());
  // Had one of the decoys been taken, a third section would have been found and the count of 2
  // refused.
  EXPECT_EQ(p.nodes("ships/k/k.model", 2), (std::vector<float>{-30.0F, 45.0F}));
  EXPECT_EQ(p.nodes("k/k.model", 1), (std::vector<float>{-30.0F}));
}

TEST(FireNodeIndex, CreditsTheNearestSectionInsideTheHullsBox) {
  const std::vector<float> positions = {-30.0F, 0.0F, 30.0F};
  // Away from the origin, so a missing subtraction shows up. 100 and 1 are exact in float, which
  // keeps the tie case a true tie: 1.0 × 15 = 15, halfway between 0 and 30.
  const std::array<float, 3> ship = {100.0F, 0.0F, -50.0F};
  const float quarter = std::numbers::pi_v<float> / 2;
  struct Case {
    const char* what;
    std::array<float, 3> offset;  // hit minus ship position
    float heading, second, third;
    // Index into positions, counted from 0: 1.9 × 15 = 28.5 is nearest to 30, which gives 2.
    std::optional<std::size_t> expected;
  } cases[] = {
      {"bow", {1.9F, 0, 0}, 0, 0, 0, 2},
      {"centre", {0.1F, 0, 0}, 0, 0, 0, 1},
      {"exactly between sections takes the lower", {1.0F, 0, 0}, 0, 0, 0, 1},
      {"34.5 to the side", {0, 0, 2.3F}, 0, 0, 0, 1},
      {"36 to the side", {0, 0, 2.4F}, 0, 0, 0, std::nullopt},
      {"above the box", {0, 4.1F, 0}, 0, 0, 0, std::nullopt},
      {"below the box", {0, -1.4F, 0}, 0, 0, 0, std::nullopt},
      {"past the bow", {7.1F, 0, 0}, 0, 0, 0, std::nullopt},
      {"past the stern", {-7.1F, 0, 0}, 0, 0, 0, std::nullopt},
      {"heading turns z along the ship", {0, 0, -1.9F}, quarter, 0, 0, 0},
      {"third angle turns height into length", {0, 1.9F, 0}, 0, 0, -quarter, 2},
      {"second angle turns height to the side", {0, 3.0F, 0}, 0, quarter, 0, std::nullopt},
      {"not a number", {NAN, 0, 0}, 0, 0, 0, std::nullopt},
  };
  // Comparisons with NaN are false, so a box test that only asks whether a coordinate is beyond a
  // limit would let the not-a-number case through.
  for (const auto& c : cases) {
    const std::array<float, 3> hit = {ship[0] + c.offset[0], ship[1] + c.offset[1], ship[2] + c.offset[2]};
    EXPECT_EQ(fire_node_index(positions, hit, ship, c.heading, c.second, c.third), c.expected) << c.what;
  }
  // The hit is at the ship's own position, inside the box, so the empty list alone decides the
  // result.
  EXPECT_EQ(fire_node_index({}, ship, ship, 0, 0, 0), std::nullopt);
}

}  // namespace
