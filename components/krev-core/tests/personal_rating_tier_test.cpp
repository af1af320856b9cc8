/*
 * Checks that tier names parse whatever their ASCII case, with or without the single hyphen
 * between words, and that spaces, doubled hyphens and unknown names give no tier.
 */
#include "krev_core/personal_rating_tier.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace krev_core {
namespace {

TEST(PersonalRatingTier, FoldsCaseAndHyphens) {
  struct Case {
    std::string_view text;
    std::optional<PersonalRatingTierKind> tier;
  } cases[] = {
      {"bad", PersonalRatingTier::Bad},
      {"Below-Average", PersonalRatingTier::BelowAverage},
      {"VERYGOOD", PersonalRatingTier::VeryGood},
      {"super-unicum", PersonalRatingTier::SuperUnicum},
      {"superunicum", PersonalRatingTier::SuperUnicum},
      {"super unicum", std::nullopt},
      {"very--good", std::nullopt},
      {"", std::nullopt},
      {"ünicum", std::nullopt},
  };
  for (const Case& c : cases) {
    auto tier = PersonalRatingTier::from_str(c.text);
    // Reduced to the kind, so a failed parse compares equal to the nullopt in the table.
    EXPECT_EQ(tier ? std::optional(tier->kind()) : std::nullopt, c.tier) << c.text;
  }
  EXPECT_EQ(PersonalRatingTier(PersonalRatingTier::Great).code(), 5);
  EXPECT_EQ(PersonalRatingTier(PersonalRatingTier::Great).name(), "great");
}

}  // namespace
}  // namespace krev_core
