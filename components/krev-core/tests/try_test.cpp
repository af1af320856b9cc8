#include "krev_core/try.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Wrapped {
  std::string text;
  Wrapped(std::string t) : text(std::move(t)) {}  // NOLINT: converts like a component's error type
};

[[nodiscard]] std::expected<std::unique_ptr<int>, std::string> make(int value) {
  if (value < 0) return std::unexpected("negative " + std::to_string(value));
  return std::make_unique<int>(value);
}

[[nodiscard]] std::expected<void, std::string> check(int value) {
  if (value == 0) return std::unexpected(std::string("zero"));
  return {};
}

// Each step appends to `steps`, so a test sees where an early return stopped the function.
[[nodiscard]] std::expected<int, Wrapped> sum(int a, int b, std::vector<std::string>& steps) {
  const std::unique_ptr<int> first = KREV_TRY(make(a));
  steps.push_back("first");
  KREV_TRY(check(b));
  steps.push_back("checked");
  // Nested: the inner result must not shadow the outer one (-Wshadow is an error here).
  const std::unique_ptr<int> second = KREV_TRY(make(*KREV_TRY(make(b))));
  steps.push_back("second");
  return *first + *second;
}

TEST(Try, YieldsTheValueOrReturnsTheErrorAtOnce) {
  struct Case {
    int a, b;
    std::expected<int, std::string> want;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {2, 3, 5, {"first", "checked", "second"}},
      {-1, 3, std::unexpected("negative -1"), {}},
      {2, 0, std::unexpected("zero"), {"first"}},
      {2, -4, std::unexpected("negative -4"), {"first", "checked"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> steps;
    auto got = sum(c.a, c.b, steps);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.a << " " << c.b;
    if (got) {
      EXPECT_EQ(*got, *c.want);
    } else {
      EXPECT_EQ(got.error().text, c.want.error());
    }
    EXPECT_EQ(steps, c.steps) << c.a << " " << c.b;
  }
}

TEST(Try, EvaluatesItsArgumentOnceAndLeavesNamedResultsIntact) {
  int calls = 0;
  auto counted = [&]() -> std::expected<std::string, std::string> {
    ++calls;
    return "value";
  };
  std::expected<std::string, std::string> named = "kept";
  auto run = [&]() -> std::expected<std::string, std::string> {
    std::string a = KREV_TRY(counted());
    std::string b = KREV_TRY(named);
    return a + b;
  };
  EXPECT_EQ(run(), "valuekept");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(named, "kept");
}

}  // namespace
