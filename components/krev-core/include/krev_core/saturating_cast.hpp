#pragma once
// Float to integer without undefined behaviour: a plain cast of NaN, an infinity or a value beyond
// the target's range is undefined, and such values arrive from files, peers and arithmetic.

#include <concepts>
#include <limits>
#include <type_traits>

namespace krev_core {

// Truncates toward zero like static_cast, but NaN gives 0 and values beyond the range of I
// (infinities included) give its nearest limit. Round first (std::round) where rounding is wanted.
template <std::integral I, std::floating_point F>
requires(!std::same_as<I, bool>) constexpr I saturating_cast(F value) {
  // 2^digits is one past the largest I and exact in F, unlike the largest I itself.
  constexpr F kEnd = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F{2};
  if (value != value) return I{0};
  if (value >= kEnd) return std::numeric_limits<I>::max();
  if constexpr (std::is_signed_v<I>) {
    // The smallest I is -2^digits, exact in F.
    if (value <= -kEnd) return std::numeric_limits<I>::min();
  } else {
    if (value <= F{-1}) return I{0};
  }
  return static_cast<I>(value);
}

}  // namespace krev_core
