/*
 * Checks joining two optional interface texts with " ; ". The table covers which sides are
 * present, using fixed outside text, and the second test switches the language after joining to
 * show that translation happens on display.
 */
#include "quillhaven/state/task/text_join.hpp"

#include "../../support/locale_scope.hpp"

#include <gtest/gtest.h>

namespace {

using quillhaven_i18n::Worded;

std::optional<std::string> shown(const std::optional<Worded>& text) {
  return text ? std::optional<std::string>(text->shown()) : std::nullopt;
}

// Only a missing text is skipped. An empty one counts as present, so "" and "b" still get the
// separator and give " ; b".
TEST(JoinPresentTexts, JoinsThePresentOnes) {
  using quillhaven::state::task::join_present_texts;
  struct Case {
    std::optional<std::string> first, second, joined;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "posted", "posted"},
      {"failed: timeout", std::nullopt, "failed: timeout"},
      {"a", "b", "a ; b"},
      {"", "b", " ; b"},
      {"", std::nullopt, ""},
  };
  const auto outside = [](const std::optional<std::string>& text) {
    return text ? std::optional<Worded>(Worded::outside(*text)) : std::nullopt;
  };
  for (const Case& c : cases) EXPECT_EQ(shown(join_present_texts(outside(c.first), outside(c.second))), c.joined);
}

// The joined texts stay words of the interface: shown later, they follow the language of then.
TEST(JoinPresentTexts, KeepsEachTextWorded) {
  const auto joined =
      quillhaven::state::task::join_present_texts(Worded::of("ui.network.timed_out"), Worded::outside("HTTP 503"));
  ASSERT_TRUE(joined);
  // The join was made before any locale was chosen here, so its words cannot have been fixed by
  // then.
  const qh_test::LocaleScope english("en");
  EXPECT_EQ(joined->shown(), "timed out ; HTTP 503");
  quillhaven_i18n::set_current_locale("fr");
  EXPECT_EQ(joined->shown(), "délai dépassé ; HTTP 503");
}

}  // namespace
