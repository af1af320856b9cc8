/*
 * Checks float to integer casts at the edges where a plain static_cast would be undefined: NaN
 * gives 0, values out of range give the nearest limit, and the rest are truncated toward zero. The
 * tables cover signed and unsigned targets, with double and float sources.
 */
#include "krev_core/saturating_cast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using krev_core::saturating_cast;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class I>
struct Case {
  double value;
  I want;
};

TEST(SaturatingCast, ToSigned64) {
  // Query counts with k/m suffixes, replay statistics and health values.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // The largest int64 has no exact double and rounds up to 2^63, so a range check that lets a
  // value equal to the converted limit through would overflow. Doubles just below 2^63 are 1024
  // apart, hence 9223372036854774784 as the last that fits.
  const Case<std::int64_t> cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {2.9, 2},
      {-2.9, -2},
      {12345.0, 12345},
      {kNaN, 0},
      {-kNaN, 0},
      {kInf, kMax},
      {-kInf, kMin},
      {1e300, kMax},
      {-1e300, kMin},
      {9223372036854775808.0, kMax},                 // 2^63, one past the largest
      {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
      {-9223372036854775808.0, kMin},                // -2^63 exactly
      {-9223372036854777856.0, kMin},                // the next double below it
      {9.3e18, kMax},
      {-9.3e18, kMin},
  };
  for (const auto& c : cases) EXPECT_EQ(saturating_cast<std::int64_t>(c.value), c.want) << c.value;
}

TEST(SaturatingCast, ToSigned32FromFloat) {
  // Saved window geometry.
  constexpr auto kMax = std::numeric_limits<int>::max();
  constexpr auto kMin = std::numeric_limits<int>::min();
  // Floats just below 2^31 are 128 apart, so 2147483520 is 2^31 - 128 and the next float up is
  // already out of range.
  const struct {
    float value;
    int want;
  } cases[] = {
      {std::nanf(""), 0},
      {std::numeric_limits<float>::infinity(), kMax},
      {-std::numeric_limits<float>::infinity(), kMin},
      {1e10f, kMax},
      {-1e10f, kMin},
      {2147483648.0f, kMax},
      {2147483520.0f, 2147483520},  // the largest float below 2^31
      {-2147483648.0f, kMin},
      {-2147483904.0f, kMin},
      {600.75f, 600},
      {-0.5f, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(saturating_cast<int>(c.value), c.want) << c.value;
}

TEST(SaturatingCast, ToUnsigned) {
  // Truncation comes into play at both ends: -0.99 becomes 0 and 255.99 becomes 255 without being
  // out of range.
  const Case<std::uint8_t> bytes[] = {
      {kNaN, 0}, {-kInf, 0}, {-1.0, 0}, {-0.99, 0}, {255.99, 255}, {256.0, 255}, {kInf, 255}, {7.5, 7},
  };
  for (const auto& c : bytes) EXPECT_EQ(saturating_cast<std::uint8_t>(c.value), c.want) << c.value;
  const Case<std::uint64_t> wide[] = {
      {18446744073709551616.0, std::numeric_limits<std::uint64_t>::max()},  // 2^64
      {18446744073709549568.0, 18446744073709549568u},                      // the largest double below 2^64
      {-1e300, 0},
  };
  for (const auto& c : wide) EXPECT_EQ(saturating_cast<std::uint64_t>(c.value), c.want) << c.value;
}

// Also proves that the cast works in constant expressions, where undefined conversions would not
// compile.
static_assert(saturating_cast<std::int16_t>(1e9) == 32767 && saturating_cast<std::int16_t>(-1e9) == -32768);

}  // namespace
