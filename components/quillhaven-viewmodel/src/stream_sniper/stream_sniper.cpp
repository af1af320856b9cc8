#include "quillhaven_viewmodel/stream_sniper/stream_sniper.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "krev_core/utf8.hpp"

namespace quillhaven_viewmodel::stream_sniper {
namespace {

constexpr std::size_t kMaxDistance = 3;
constexpr std::size_t kPieceCharacters = 5;

std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto unit = krev_core::decode_utf8(text, pos);
    out.push_back(unit.code_point);
    pos += unit.length;
  }
  return out;
}

// The number of units code_points would give, without building them.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) pos += krev_core::decode_utf8(text, pos).length;
  return count;
}

// Whether the edit distance is at most `limit`. Only the band of cells within `limit` of the diagonal can
// stay at or below it, so names of any length cost O(length · limit).
bool within_distance(const std::u32string& a, const std::u32string& b, std::size_t limit) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  if ((n > m ? n - m : m - n) > limit) return false;
  constexpr std::size_t kFar = std::numeric_limits<std::size_t>::max() / 2;
  std::vector<std::size_t> previous(m + 1, kFar);
  std::vector<std::size_t> current(m + 1, kFar);
  for (std::size_t j = 0; j <= std::min(m, limit); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    const std::size_t from = i > limit ? i - limit : 0;
    const std::size_t to = std::min(m, i + limit);
    if (from > 0) current[from - 1] = kFar;
    current[0] = from == 0 ? i : kFar;
    for (std::size_t j = std::max<std::size_t>(from, 1); j <= to; ++j) {
      const std::size_t substitute = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({substitute, previous[j] + 1, current[j - 1] + 1});
    }
    if (to < m) current[to + 1] = kFar;
    std::swap(previous, current);
  }
  return previous[m] <= limit;
}

}  // namespace

// The player's side of the name rule, worked out once for any number of Twitch names.
PlayerNameMatcher::PlayerNameMatcher(std::string_view name)
    : distance_applies_(name.size() > 5), characters_(code_points(name)) {
  // Pieces of five characters whose UTF-8 form is at least six bytes: only pieces with characters outside
  // ASCII, which stay distinctive inside a longer Twitch name.
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::size_t start = pos;
    for (std::size_t count = 0; count < kPieceCharacters && pos < name.size(); ++count) {
      pos += krev_core::decode_utf8(name, pos).length;
    }
    if (pos - start >= 6) pieces_.emplace_back(name.substr(start, pos - start));
  }
}

bool PlayerNameMatcher::matches(std::string_view twitch_name) const {
  if (distance_applies_) {
    // Names whose lengths differ by more than the limit cannot be close: most are dismissed here.
    const std::size_t count = character_count(twitch_name);
    const std::size_t gap = count > characters_.size() ? count - characters_.size() : characters_.size() - count;
    if (gap <= kMaxDistance && within_distance(code_points(twitch_name), characters_, kMaxDistance)) return true;
  }
  return std::ranges::any_of(
      pieces_, [&](const std::string& piece) { return twitch_name.find(piece) != std::string_view::npos; });
}

bool twitch_name_matches(std::string_view twitch_name, std::string_view player_name) {
  return PlayerNameMatcher(player_name).matches(twitch_name);
}

bool seen_near_match_start(Instant seen, Instant match_start) {
  // In doubles: exact for every representable instant, and no integer overflow for any other.
  const double seconds = (static_cast<double>(seen.seconds) - static_cast<double>(match_start.seconds)) +
                         (static_cast<double>(seen.nanos) - static_cast<double>(match_start.nanos)) / 1e9;
  const double minutes = seconds / 60.0;
  return minutes >= -2.0 && minutes <= 20.0;
}

std::vector<SniperCandidate> stream_sniper_candidates(const TwitchObservations& observations,
                                                      std::string_view player_name, Instant match_start) {
  std::vector<SniperCandidate> out;
  const PlayerNameMatcher player(player_name);
  for (const auto& [name, instants] : observations) {
    if (!player.matches(name)) continue;
    SniperCandidate candidate{name, {}};
    for (const auto& seen : instants) {
      if (seen_near_match_start(seen, match_start)) candidate.seen_at.push_back(seen);
    }
    if (!candidate.seen_at.empty()) out.push_back(std::move(candidate));
  }
  // The map already iterates in byte order of the names.
  return out;
}

}  // namespace quillhaven_viewmodel::stream_sniper
