/*
 * Checks how damage numbers become the texts of report cells: summed under short labels, grouped
 * in digits for a locale, and padded so that the colons line up. One path starts from typed weapon
 * and category entries and puts the largest total first; the other starts from a record's maps
 * with string keys and follows a fixed label order. Both leave out amounts of zero, and
 * percentages have their own rounding and hiding rule.
 */
#include "quillhaven/task/report_rows/damage_texts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace quillhaven::task::report_rows;
using dovuzeruro::rpc::DamageStatCategory;
using dovuzeruro::rpc::DamageStatCategoryKind;
using dovuzeruro::rpc::DamageStatWeapon;

// The names go through `from_str`, which also takes unknown ones, so a case can use a weapon such
// as LASER_9000.
DamageStatEntry entry(std::string_view weapon, std::string_view category, double amount) {
  return {DamageStatWeapon::from_str(weapon), DamageStatCategory::from_str(category), 1, amount};
}

TEST(DamageCategoryBreakdown, SumsByGroupLargestFirstWithAlignedLabels) {
  const std::vector<DamageStatEntry> entries = {
      entry("MAIN_HE", "SPOT", 12000.4), entry("TORPEDO", "SPOT", 3000), entry("BURN", "SPOT", 500),
      entry("MAIN_AP", "AGRO", 99999),  // another category
  };
  const auto text = damage_category_breakdown(entries, DamageStatCategoryKind::SPOT, "en-US");
  ASSERT_TRUE(text);
  // Labels are padded to the longest one, then " : " follows: TORP has four letters, so HE gets
  // two blanks of padding before it. 12000.4 loses its fraction.
  EXPECT_EQ(text->text, "HE   : 12,000\nTORP : 3,000\nFIRE : 500");
  EXPECT_EQ(text->size, 12.0F);
}

TEST(DamageCategoryBreakdown, GroupsOrdersAndSkipsAsTheTableSays) {
  struct Case {
    const char* what;
    std::vector<DamageStatEntry> entries;
    std::optional<std::string> expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An amount is tested before its fraction is dropped, so 0.9 still gets a line reading 0, while
  // 0, -5 and NaN get none. LASER_9000 and ANTIAIR share one line, 7 + 3 = 10. 1e30 doesn't fit
  // into 64 bits and stops at 2^64 - 1 instead of wrapping.
  const std::vector<Case> cases = {
      {"zero damage only gives none", {entry("MAIN_AP", "AGRO", 0), entry("MAIN_HE", "AGRO", -5)}, std::nullopt},
      {"NaN is skipped", {entry("MAIN_AP", "AGRO", nan)}, std::nullopt},
      {"two weapons of one label sum into one line",
       {entry("MAIN_AP", "AGRO", 100), entry("MAIN_AI_AP", "AGRO", 50)},
       "AP : 150"},
      {"an unknown weapon counts as OTHER, an unknown category never",
       {entry("LASER_9000", "AGRO", 7), entry("MAIN_AP", "MYSTERY", 1000), entry("ANTIAIR", "AGRO", 3)},
       "OTHER : 10"},
      {"equal totals keep their first appearance",
       {entry("RAM", "AGRO", 10), entry("FLOOD", "AGRO", 10), entry("MISSILE", "AGRO", 20)},
       "MISSILE : 20\nRAM     : 10\nFLOOD   : 10"},
      {"totals saturate and drop the fraction",
       {entry("ROCKET_AP_TC", "AGRO", 1e30), entry("DBOMB_TC", "AGRO", 0.9)},
       "ROCKET : 18,446,744,073,709,551,615\nDC     : 0"},
  };
  for (const auto& c : cases) {
    const auto text = damage_category_breakdown(c.entries, DamageStatCategoryKind::AGRO, "en-US");
    EXPECT_EQ(text ? std::optional(text->text) : std::nullopt, c.expected) << c.what;
  }
}

TEST(WeaponCategoryLabel, EveryGroupOfTheTable) {
  // The shell type alone doesn't decide the label: MAIN_CS is SAP but ATBA_CS is SEC, and
  // SKIP_AP_TC is BOMB, not AP. Weapons without a group of their own end up in OTHER.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"MAIN_AI_HE", "HE"},   {"MAIN_CS", "SAP"},
      {"ATBA_CS", "SEC"},     {"TORPEDO_PHOTON", "TORP"},
      {"SKIP_AP_TC", "BOMB"}, {"ROCKET_HE_ALTER", "ROCKET"},
      {"DBOMB_ASUP", "DC"},   {"BURN", "FIRE"},
      {"FLOOD", "FLOOD"},     {"RAM", "RAM"},
      {"MISSILE", "MISSILE"}, {"ANTI_MISSILE", "OTHER"},
      {"TBOMBER", "OTHER"},   {"DEFAULT", "OTHER"},
  };
  for (const auto& [weapon, label] : cases) {
    EXPECT_EQ(weapon_category_label(DamageStatWeapon::from_str(weapon)), label) << weapon;
  }
}

TEST(InteractionDamageTexts, TotalsBreakdownsInTableOrderAndPercentages) {
  InteractionRecord record;
  record.damage_dealt = 15300;
  record.damage_dealt_by_type = {
      {"damage_tpd_deep", 12000}, {"damage_main_ap", 3300}, {"damage_fire", 0}, {"damage_unknown", 5}};
  record.damage_dealt_percentage = 37.6;
  record.damage_dealt_inverse_percentage = 2.5;
  record.damage_received = 0;
  record.damage_received_by_type = {{"damage_main_he", 800}};
  record.damage_received_percentage = 0.4;
  record.damage_received_inverse_percentage = 0;

  const auto texts = interaction_damage_texts(record, "fr");
  EXPECT_EQ(texts.dealt_total, "15 300") << "grouped for the passed locale";
  // AP comes first although its 3,300 is the smaller amount, as the order here isn't by size.
  // "Deep Water Torps" has 16 letters, so AP gets 14 blanks of padding and one more before the
  // colon. The zero fire damage and the unknown key leave no line.
  EXPECT_EQ(texts.dealt_breakdown, "AP" + std::string(15, ' ') + ": 3 300\nDeep Water Torps : 12 000");
  EXPECT_EQ(texts.dealt_percentage, "38%");
  EXPECT_EQ(texts.dealt_inverse_percentage, "2%");
  EXPECT_EQ(texts.received_total, "") << "a zero total hides its breakdown whatever the map holds";
  EXPECT_EQ(texts.received_breakdown, "");
  EXPECT_EQ(texts.received_percentage, "0%");
  EXPECT_EQ(texts.received_inverse_percentage, "");
  EXPECT_EQ(texts.damage_dealt, 15300U);
  // The raw values are kept beside the texts without rounding: 37.6 stands next to "38%".
  EXPECT_EQ(texts.damage_dealt_percentage, 37.6);
  EXPECT_EQ(texts.damage_received_percentage, 0.4);
}

TEST(PercentageText, RoundsHalfToEvenAndHidesZero) {
  // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Hiding is decided on the value
  // before rounding: 0.4 shows as "0%", but an exact 0, a negative value and NaN give an empty
  // text.
  const std::vector<std::pair<double, std::string>> cases = {
      {37.6, "38%"},
      {2.5, "2%"},
      {3.5, "4%"},
      {0.4, "0%"},
      {0, ""},
      {-3, ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {100, "100%"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(percentage_text(value), text) << value;
}

TEST(DamageKeyLabel, KnowsTheTableOnly) {
  EXPECT_EQ(damage_key_label("damage_atba_cs_manual"), "SAP Sec (Manual)");
  EXPECT_EQ(damage_key_label("damage_phaser_laser"), "Phaser Laser");
  // An unknown key gets no label at all, unlike an unknown weapon, which falls back to OTHER.
  EXPECT_EQ(damage_key_label("damage_nothing"), std::nullopt);
}

}  // namespace
