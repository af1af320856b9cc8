// Splash data: zone keys and labels of box names, the z mirroring of a splash file written with
// CPython's struct module, the hit-location maps and the grouping by zone.
#include "quillhaven/armor_common/splash/splash.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::armor_common::splash;

// A box name is cut at its first "_SB_", and the words up to the first number form the key.
// "ss_1_aft" gives the key "ss", looked up as "Superstructure", and the rest is joined with dots
// into "1.aft". A key without a known label is kept as written, so "B_SB_cit" stays whole.
TEST(SplashZones, LabelsOfBoxNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Hull_SB_cit_1", "Citadel 1"},
      {"Hull_SB_cit_ammo", "Magazine"},
      {"Hull_SB_bow_2_3", "Bow 2.3"},
      {"Hull_SB_ss_1_aft", "Superstructure 1.aft"},
      {"Hull_SB_ruder", "Steering Gear"},
      {"Hull_SB_ssc", "Superstructure (casemate)"},
      {"Cit", "Cit"},
      {"Hull_SB_", ""},
      {"X_SB_2", " 2"},
      {"A_SB_B_SB_cit", "B_SB_cit"},
      {"A_SB_B_SB_cit_1", "B_SB_cit 1"},
      {"Hull_SB_Ärmel_1", "Ärmel 1"},
  };
  for (const auto& [name, label] : cases) EXPECT_EQ(splash_zone_label(name), label) << name;
  EXPECT_EQ(splash_zone_key("Hull_SB_cit_ammo_2"), "cit_ammo");
  // A number right after the marker leaves the key empty, and the later "cit" is not picked up.
  // The label of "X_SB_2" starts with a space for the same reason.
  EXPECT_EQ(splash_zone_key("Hull_SB_2_cit"), "");
}

// Two boxes: "Hull_SB_cit_1" from (1, 2, 3) to (4, 5, -6), and "Hull_SB_bow" from (0, 0, NaN) to (1, 1, 2).
constexpr std::uint8_t kFile[] = {0x02, 0x00, 0x00, 0x00, 0x0d, 0x00, 0x00, 0x00, 0x48, 0x75, 0x6c, 0x6c, 0x5f, 0x53,
                                  0x42, 0x5f, 0x63, 0x69, 0x74, 0x5f, 0x31, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00,
                                  0x40, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0xa0, 0x40, 0x00,
                                  0x00, 0xc0, 0xc0, 0x0b, 0x00, 0x00, 0x00, 0x48, 0x75, 0x6c, 0x6c, 0x5f, 0x53, 0x42,
                                  0x5f, 0x62, 0x6f, 0x77, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0xc0, 0x7f, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40};

TEST(SplashData, MirrorsZAndMapsHitLocations) {
  HitLocations locations;
  locations["Cit"].splash_boxes = {"Hull_SB_cit_1"};
  // "Hull_SB_gone" is not in the file. The list of the hit location still keeps it, in the order
  // given here.
  locations["Bow"].splash_boxes = {"Hull_SB_bow", "Hull_SB_gone"};
  const auto data = build_splash_data(std::span<const std::uint8_t>(kFile), &locations);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->boxes.size(), 2U);
  // Negating z turns 3 and -6 into -3 and 6, so the ends are put in order again after mirroring
  // and min stays below max.
  EXPECT_EQ(data->boxes[0].min, (std::array<float, 3>{1, 2, -3}));
  EXPECT_EQ(data->boxes[0].max, (std::array<float, 3>{4, 5, 6}));
  // The number 2 becomes -2 and serves as both ends. A plain std::min or std::max could return the
  // NaN, depending on the order of its arguments.
  EXPECT_EQ(data->boxes[1].min[2], -2) << "a NaN end takes the other one";
  EXPECT_EQ(data->boxes[1].max[2], -2);
  EXPECT_EQ(data->box_hit_locations.at("Hull_SB_bow"), "Bow");
  EXPECT_EQ(data->box_hit_locations.at("Hull_SB_cit_1"), "Cit");
  EXPECT_EQ(data->hit_location_boxes.at("Bow"), (std::vector<std::string>{"Hull_SB_bow", "Hull_SB_gone"}));

  const auto without = build_splash_data(std::span<const std::uint8_t>(kFile), nullptr);
  ASSERT_TRUE(without);
  EXPECT_TRUE(without->box_hit_locations.empty());
  EXPECT_FALSE(build_splash_data(std::nullopt, &locations));
  // The first name ends at byte 21 and its six floats at byte 45, so 30 bytes stop inside the
  // third float. Such a file gives no data at all, not the part read so far.
  EXPECT_FALSE(build_splash_data(std::span<const std::uint8_t>(kFile).first(30), &locations)) << "cut short";
}

TEST(SplashData, GroupsByZoneLabelInByteOrder) {
  const std::vector<SplashBox> boxes = {
      {"Hull_SB_cit_2", {}, {}}, {"Hull_SB_bow", {}, {}}, {"Hull_SB_cit_1", {}, {}}, {"Hull_SB_zz_1", {}, {}}};
  // Groups are sorted by label, where capitals come before small letters, so the unknown "zz"
  // follows "Citadel". Inside a group the input order stays: cit_2 before cit_1.
  EXPECT_EQ(group_splash_boxes_by_zone(boxes),
            (std::vector<SplashBoxGroup>{
                {"Bow", {"Hull_SB_bow"}}, {"Citadel", {"Hull_SB_cit_2", "Hull_SB_cit_1"}}, {"zz", {"Hull_SB_zz_1"}}}));
}

}  // namespace
