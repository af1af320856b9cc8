#include "quillhaven_viewmodel/listing_row/listing_row.hpp"

#include "dovuzeruro/game_params/text_keys.hpp"
#include "quillhaven_viewmodel/formatting/grouping.hpp"
#include "quillhaven_viewmodel/formatting/translate.hpp"

namespace quillhaven_viewmodel::listing_row {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string date_for_row(std::string_view date_time, std::optional<ReplayGrouping> grouping) {
  std::string_view text = date_time;
  if (grouping == ReplayGrouping::Date) {
    if (const auto blank = text.find(' '); blank != std::string_view::npos) {
      text = text.substr(blank + 1);
      text = text.substr(0, text.find(' '));
    }
  }
  return std::string(strip_seconds(text));
}

std::string member_text(const DivisionMember& member) {
  return member.clan.empty() ? member.name : "[" + member.clan + "] " + member.name;
}

}  // namespace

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
  const auto date = date_for_row(labels.date_time, grouping);
  std::vector<std::string> parts;
  if (!stats.indexed) {
    parts.push_back(std::string(tr("ui.replay.row_not_indexed")) + "  ");
    parts.emplace_back(kClockGlyph);
    parts.push_back(" " + date);
    return parts;
  }
  if (stats.damage) {
    parts.emplace_back(kDamageGlyph);
    parts.push_back(" " + format_grouped_integer(*stats.damage, locale) + "  ");
  }
  if (stats.kills) {
    parts.emplace_back(kKillsGlyph);
    parts.push_back(" " + std::to_string(*stats.kills) + "  ");
  }
  parts.emplace_back(kClockGlyph);
  parts.push_back(" " + date);
  return parts;
}

std::string listing_row_summary(const ListingLabels& labels, const ListingRowStats& stats,
                                std::optional<ReplayGrouping> grouping, std::optional<std::string_view> locale) {
  std::string out;
  for (const auto& part : listing_row_parts(labels, stats, grouping, locale)) out += part;
  return out;
}

std::string listing_row_details(const ListingLabels& labels, const ListingRowStats& stats,
                                std::optional<std::string_view> locale) {
  std::string out = labels.ship_name + "\n" + labels.map_name + "\n" + labels.scenario_name + "\n" +
                    labels.game_type_name + "\n" + labels.date_time + "\n";
  if (!stats.division_members.empty()) {
    std::string members;
    for (const auto& member : stats.division_members) {
      if (!members.empty()) members += ", ";
      members += member_text(member);
    }
    out += tr_with("ui.replay.row_division", {{"members", members}}) + "\n";
  }
  if (!stats.indexed) return out + std::string(tr("ui.replay.row_not_indexed")) + "  " + labels.date_time;
  std::vector<std::string> items;
  if (stats.damage) items.push_back(format_grouped_integer(*stats.damage, locale));
  if (stats.kills) items.push_back(tr_with("ui.replay.row_kills", {{"count", std::to_string(*stats.kills)}}));
  if (stats.survived) items.emplace_back(tr(*stats.survived ? "ui.replay.row_survived" : "ui.replay.row_sunk"));
  items.push_back(labels.date_time);
  for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : "  ") + items[i];
  return out;
}

std::string_view strip_seconds(std::string_view text) {
  const auto last = text.rfind(':');
  if (last == std::string_view::npos) return text;
  if (text.size() - last - 1 != 2 || !is_digit(text[last + 1]) || !is_digit(text[last + 2])) return text;
  if (last == 0) return text;
  const auto before = text.rfind(':', last - 1);
  if (before == std::string_view::npos || before + 3 != last) return text;
  if (!is_digit(text[before + 1]) || !is_digit(text[before + 2])) return text;
  return text.substr(0, last);
}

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
