#include "quillhaven/state/task/text_join.hpp"

#include <gtest/gtest.h>

namespace {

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
  for (const Case& c : cases) EXPECT_EQ(join_present_texts(c.first, c.second), c.joined);
}

}  // namespace
