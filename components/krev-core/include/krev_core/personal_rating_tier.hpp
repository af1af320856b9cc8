#pragma once
// Personal-rating bands, codes 0 to 7. Header-only, so that the query language can name them
// without linking the game-data library.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace krev_core {

enum class PersonalRatingTierKind : std::uint8_t {
  Bad,
  BelowAverage,
  Average,
  Good,
  VeryGood,
  Great,
  Unicum,
  SuperUnicum
};

class PersonalRatingTier {
 public:
  using Kind = PersonalRatingTierKind;
  using enum PersonalRatingTierKind;

  // In code order.
  static constexpr std::array<std::string_view, 8> names{"bad",       "below-average", "average", "good",
                                                         "very-good", "great",         "unicum",  "super-unicum"};

  constexpr PersonalRatingTier(Kind kind) : kind_(kind) {}  // NOLINT(google-explicit-constructor)

  // ASCII case-insensitive; each band name matches as written or with its hyphens removed
  // ("verygood"). No match, the empty text included, gives null.
  static constexpr std::optional<PersonalRatingTier> from_str(std::string_view text) {
    for (std::size_t code = 0; code < names.size(); ++code) {
      if (folds_to(text, names[code], false) || folds_to(text, names[code], true)) {
        return PersonalRatingTier(static_cast<Kind>(code));
      }
    }
    return std::nullopt;
  }

  constexpr Kind kind() const { return kind_; }
  constexpr std::uint8_t code() const { return static_cast<std::uint8_t>(kind_); }
  constexpr std::string_view name() const { return names[code()]; }
  friend constexpr auto operator<=>(const PersonalRatingTier&, const PersonalRatingTier&) = default;
  // Declared because the comparison with a Kind below stops the implicit one.
  friend constexpr bool operator==(const PersonalRatingTier&, const PersonalRatingTier&) = default;
  friend constexpr bool operator==(const PersonalRatingTier& a, Kind b) { return a.kind_ == b; }

 private:
  // Whether `text`, ASCII letters folded to lower case, equals `name` (without its hyphens when
  // `skip_hyphens`).
  static constexpr bool folds_to(std::string_view text, std::string_view name, bool skip_hyphens) {
    std::size_t at = 0;
    for (char c : name) {
      if (skip_hyphens && c == '-') continue;
      if (at == text.size()) return false;
      char t = text[at++];
      if (t >= 'A' && t <= 'Z') t = static_cast<char>(t - 'A' + 'a');
      if (t != c) return false;
    }
    return at == text.size();
  }

  Kind kind_;
};

}  // namespace krev_core
