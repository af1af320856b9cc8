/*
 * Turns a replay's header summary and statistics into the texts of a listing: the row in parts or
 * as one line, a multi-line details text, and a date form for sorting. Labels are resolved first
 * through the game data and then passed to the row functions, which add numbers, glyphs and
 * translated words. The one-line and in-parts forms share one set of string views, so they can't
 * drift apart; the details text is assembled on its own.
 */
#include "quillhaven_viewmodel/listing_row/listing_row.hpp"

#include <array>
#include <charconv>
#include <initializer_list>
#include <span>

#include "dovuzeruro/game_params/text_keys.hpp"
#include "quillhaven_viewmodel/formatting/grouping.hpp"
#include "quillhaven_viewmodel/formatting/translate.hpp"

namespace quillhaven_viewmodel::listing_row {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Under date grouping only the time is kept: "12.05.2024 18:30:45" becomes "18:30", and otherwise
// "12.05.2024 18:30". Anything after a second blank is dropped too. Text without a blank keeps its
// date part under either grouping.
std::string_view date_for_row(std::string_view date_time, std::optional<ReplayGrouping> grouping) {
  std::string_view text = date_time;
  if (grouping == ReplayGrouping::Date) {
    if (const auto blank = text.find(' '); blank != std::string_view::npos) {
      text = text.substr(blank + 1);
      text = text.substr(0, text.find(' '));
    }
  }
  return strip_seconds(text);
}

// A whole number in plain decimal, kept in place so that views of it stay valid.
class DecimalText {
 public:
  // The longest value, the smallest int64, takes 20 characters with its sign, so the 24 bytes
  // always suffice and the result of to_chars needs no error check.
  explicit DecimalText(std::int64_t value)
      : size_(static_cast<std::size_t>(std::to_chars(digits_.begin(), digits_.end(), value).ptr - digits_.data())) {}
  DecimalText(const DecimalText&) = delete;
  DecimalText& operator=(const DecimalText&) = delete;
  [[nodiscard]] std::string_view view() const { return {digits_.data(), size_}; }

 private:
  // Must stay declared before size_: members are initialised in this order, and the initialiser of
  // size_ writes into this array.
  std::array<char, 24> digits_{};
  std::size_t size_;
};

// The summary line as views, in the parts that listing_row_parts returns, built once for both that and the
// whole line. The views point into the labels, constants and the numbers held here, so it stays in place.
class SummaryPieces {
 public:
  // A missing kill count is held as 0 but never shown, because its part is added only when
  // stats.kills is set.
  SummaryPieces(const ListingLabels& labels, const ListingRowStats& stats, std::optional<ReplayGrouping> grouping,
                std::optional<std::string_view> locale)
      : kills_(stats.kills.value_or(0)) {
    const auto date = date_for_row(labels.date_time, grouping);
    if (!stats.indexed) {
      part({tr("ui.replay.row_not_indexed"), "  "});
      part({kClockGlyph});
      part({" ", date});
      return;
    }
    if (stats.damage) {
      // Stored in the member before a view of it is taken, and not changed afterwards, since a new
      // assignment could leave that view dangling.
      damage_ = format_grouped_integer(*stats.damage, locale);
      part({kDamageGlyph});
      part({" ", damage_, "  "});
    }
    if (stats.kills) {
      part({kKillsGlyph});
      part({" ", kills_.view(), "  "});
    }
    part({kClockGlyph});
    part({" ", date});
  }
  SummaryPieces(const SummaryPieces&) = delete;
  SummaryPieces& operator=(const SummaryPieces&) = delete;

  [[nodiscard]] std::size_t part_count() const { return part_count_; }
  // Part i runs from the end of the part before it to its own end; i must be below part_count().
  // With damage and kills the ends are 1, 4, 5, 8, 9, 11, so part 1 is the three pieces from index
  // 1.
  [[nodiscard]] std::span<const std::string_view> part(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : part_ends_[i - 1];
    return std::span(pieces_).subspan(begin, part_ends_[i] - begin);
  }
  [[nodiscard]] std::span<const std::string_view> pieces() const { return std::span(pieces_).first(piece_count_); }

 private:
  void part(std::initializer_list<std::string_view> pieces) {
    for (const auto piece : pieces) pieces_[piece_count_++] = piece;
    part_ends_[part_count_++] = piece_count_;
  }

  std::string damage_;
  DecimalText kills_;
  // The fullest row has 1 + 3 + 1 + 3 + 1 + 2 = 11 pieces in 6 parts and fills both arrays
  // exactly. Nothing checks the bounds when pieces are added, so a longer row needs larger arrays.
  std::array<std::string_view, 11> pieces_{};
  std::size_t piece_count_ = 0;
  std::array<std::size_t, 6> part_ends_{};
  std::size_t part_count_ = 0;
};

// The pieces joined, in one allocation at most.
std::string joined(std::span<const std::string_view> pieces) {
  std::size_t size = 0;
  for (const auto piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (const auto piece : pieces) out.append(piece);
  return out;
}

void append_member(std::string& out, const DivisionMember& member) {
  if (!member.clan.empty()) out.append("[").append(member.clan).append("] ");
  out.append(member.name);
}

}  // namespace

// The spectator text stands in at each failed step: no own ship, an id the game data doesn't know,
// or a parameter without a localized name.
std::string listing_ship_name(const ReplayHeaderSummary& summary, const GameDataLookup& game_data) {
  if (summary.own_ship_id) {
    if (auto param = game_data.game_param_by_id(*summary.own_ship_id); param && *param) {
      if (auto name = game_data.localized_param_name(**param)) return *name;
    }
  }
  return std::string(tr("ui.replay.spectator"));
}

ListingLabels resolve_listing_labels(const ReplayHeaderSummary& summary, const GameDataLookup& game_data) {
  return {listing_ship_name(summary, game_data), dovuzeruro::game_params::translate_ids(summary.map_name, game_data),
          dovuzeruro::game_params::translate_scenario(summary.scenario, game_data),
          dovuzeruro::game_params::translate_ids(summary.game_type, game_data), summary.date_time};
}

std::vector<std::string> listing_row_parts(const ListingLabels& labels, const ListingRowStats& stats,
                                           std::optional<ReplayGrouping> grouping,
                                           std::optional<std::string_view> locale) {
  const SummaryPieces pieces(labels, stats, grouping, locale);
  std::vector<std::string> parts;
  parts.reserve(pieces.part_count());
  for (std::size_t i = 0; i < pieces.part_count(); ++i) parts.push_back(joined(pieces.part(i)));
  return parts;
}

std::string listing_row_summary(const ListingLabels& labels, const ListingRowStats& stats,
                                std::optional<ReplayGrouping> grouping, std::optional<std::string_view> locale) {
  const SummaryPieces pieces(labels, stats, grouping, locale);
  return joined(pieces.pieces());
}

std::string listing_row_details(const ListingLabels& labels, const ListingRowStats& stats,
                                std::optional<std::string_view> locale) {
  std::string division;
  if (!stats.division_members.empty()) {
    std::string members;
    for (const auto& member : stats.division_members) {
      if (!members.empty()) members.append(", ");
      append_member(members, member);
    }
    division = tr_with("ui.replay.row_division", {{"members", members}});
  }
  // The statistics line: its items joined by two blanks.
  std::string damage;
  // These strings own the text that the item views point to, so they must live until the output is
  // joined.
  std::string kills;
  // Room for damage, kills, survival and the date, the most that one replay can add.
  std::array<std::string_view, 4> items{};
  std::size_t item_count = 0;
  if (!stats.indexed) {
    items[item_count++] = tr("ui.replay.row_not_indexed");
  } else {
    // The inner assignment yields the string declared above, so the view refers to that and not to
    // the temporary result.
    if (stats.damage) items[item_count++] = damage = format_grouped_integer(*stats.damage, locale);
    if (stats.kills) {
      const DecimalText count(*stats.kills);
      items[item_count++] = kills = tr_with("ui.replay.row_kills", {{"count", count.view()}});
    }
    if (stats.survived) items[item_count++] = tr(*stats.survived ? "ui.replay.row_survived" : "ui.replay.row_sunk");
  }
  items[item_count++] = labels.date_time;

  const std::string_view lines[] = {labels.ship_name, labels.map_name, labels.scenario_name, labels.game_type_name,
                                    labels.date_time};
  // Adds up the exact final length, so the appends below never reallocate. Items of 5, 7 and 16
  // characters count as 28 plus 2 * 2 for the blanks between them. Each line added above the items
  // needs its own term here.
  std::size_t size = stats.division_members.empty() ? 0 : division.size() + 1;
  for (const auto line : lines) size += line.size() + 1;
  for (std::size_t i = 0; i < item_count; ++i) size += items[i].size() + (i == 0 ? 0 : 2);
  std::string out;
  out.reserve(size);
  for (const auto line : lines) out.append(line).append("\n");
  if (!stats.division_members.empty()) out.append(division).append("\n");
  for (std::size_t i = 0; i < item_count; ++i) {
    if (i != 0) out.append("  ");
    out.append(items[i]);
  }
  return out;
}

// Cuts the last ":dd" only when another ":dd" stands directly before it: "18:30:45" becomes
// "18:30", while "18:30" has just one colon and stays whole. The result is a view into the
// argument and lives no longer than its text.
std::string_view strip_seconds(std::string_view text) {
  const auto last = text.rfind(':');
  if (last == std::string_view::npos) return text;
  if (text.size() - last - 1 != 2 || !is_digit(text[last + 1]) || !is_digit(text[last + 2])) return text;
  // Keeps last - 1 below from wrapping around when the text begins with its only colon, as in
  // ":45".
  if (last == 0) return text;
  const auto before = text.rfind(':', last - 1);
  // A distance of exactly 3 leaves two characters between the colons, so both digit reads below
  // are in range.
  if (before == std::string_view::npos || before + 3 != last) return text;
  if (!is_digit(text[before + 1]) || !is_digit(text[before + 2])) return text;
  return text.substr(0, last);
}

// Puts the year first so that plain text comparison follows time: in "12.05.2024 18:30" the dots
// are at 2 and 5, giving "2024-05-12 18:30". Fields are moved without padding, so the order holds
// for two-digit days and months. Text without a blank, or whose date hasn't exactly two dots,
// comes back unchanged.
std::string sortable_date_text(std::string_view text) {
  const auto blank = text.find(' ');
  if (blank == std::string_view::npos) return std::string(text);
  const auto date = text.substr(0, blank);
  const auto rest = text.substr(blank + 1);
  const auto first = date.find('.');
  if (first == std::string_view::npos) return std::string(text);
  const auto second = date.find('.', first + 1);
  if (second == std::string_view::npos || date.find('.', second + 1) != std::string_view::npos)
    return std::string(text);
  return std::string(date.substr(second + 1)) + "-" + std::string(date.substr(first + 1, second - first - 1)) + "-" +
         std::string(date.substr(0, first)) + " " + std::string(rest);
}

}  // namespace quillhaven_viewmodel::listing_row
