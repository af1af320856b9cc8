#pragma once
// The texts of one row of the replay list: labels resolved against the game data, the one-line summary,
// the hover text, and the date forms the lists sort and group by.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "quillhaven_viewmodel/listing_row/header_summary.hpp"

namespace quillhaven_viewmodel::listing_row {

using dovuzeruro::game_params::GameDataLookup;

struct ListingLabels {
  std::string ship_name;
  std::string map_name;
  std::string scenario_name;
  std::string game_type_name;
  std::string date_time;
  bool operator==(const ListingLabels&) const = default;
};

struct DivisionMember {
  std::string name;
  std::string clan;  // empty when none
};

struct ListingRowStats {
  std::optional<std::uint64_t> damage;
  std::optional<std::int64_t> kills;
  std::vector<DivisionMember> division_members;
  bool indexed = false;
  std::optional<bool> survived;
};

enum class ReplayGrouping : std::uint8_t { Date, Ship };

// Icon font glyphs of the summary line.
inline constexpr std::string_view kDamageGlyph = "\xee\x87\x98";  // U+E1D8 crosshair
inline constexpr std::string_view kKillsGlyph = "\xee\x96\xba";   // U+E5BA sword
inline constexpr std::string_view kClockGlyph = "\xee\x86\x9a";   // U+E19A clock

[[nodiscard]] std::string listing_ship_name(const ReplayHeaderSummary& summary, const GameDataLookup& game_data);
[[nodiscard]] ListingLabels resolve_listing_labels(const ReplayHeaderSummary& summary, const GameDataLookup& game_data);
[[nodiscard]] std::vector<std::string> listing_row_parts(const ListingLabels& labels, const ListingRowStats& stats,
                                                         std::optional<ReplayGrouping> grouping,
                                                         std::optional<std::string_view> locale);
[[nodiscard]] std::string listing_row_summary(const ListingLabels& labels, const ListingRowStats& stats,
                                              std::optional<ReplayGrouping> grouping,
                                              std::optional<std::string_view> locale);
[[nodiscard]] std::string listing_row_details(const ListingLabels& labels, const ListingRowStats& stats,
                                              std::optional<std::string_view> locale);

// "12.03.2025 14:22:05" -> "12.03.2025 14:22"; other texts unchanged.
[[nodiscard]] std::string_view strip_seconds(std::string_view text);
// "12.03.2025 14:22:05" -> "2025-03-12 14:22:05"; other texts unchanged.
[[nodiscard]] std::string sortable_date_text(std::string_view text);

}  // namespace quillhaven_viewmodel::listing_row
