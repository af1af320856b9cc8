/*
 * Builds the export record from the display header and rows, the battle report's players and the
 * chat. build_replay_export pairs row i with player i, turns each pair into one vehicle, adds the
 * chat messages that have a sender, and strips restricted data last unless the caller asked to
 * keep it. Chat text passes through decode_html_entities on the way. Apart from that path,
 * export_file_stem makes a file name stem from the labels of a replay's header.
 */
#include "quillhaven_viewmodel/replay_export/build.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven_viewmodel/listing_row/listing_row.hpp"

namespace quillhaven_viewmodel::replay_export {
namespace {

std::shared_ptr<spdlog::logger> logger() { return krev_core::logging::get("quillhaven_viewmodel::replay_export"); }

constexpr std::uint32_t kSelfColour = 0xFFFFFF;
constexpr std::uint32_t kAllyColour = 0x90EE90;
constexpr std::uint32_t kEnemyColour = 0xFF8080;

std::string_view relation_text(std::uint32_t relation) {
  return relation == 0 ? "self" : relation == 1 ? "ally" : "enemy";
}

// The caller must have checked that row.server_results is set. Absent counts become 0, so the
// export cannot tell them from a real 0.
ServerResults server_results_of(const DisplayRow& row) {
  const auto& r = *row.server_results;
  ServerResults s;
  s.xp = r.xp.value_or(0);
  s.raw_xp = r.raw_xp.value_or(0);
  s.damage = r.damage;
  s.damage_details = r.damage_details;
  s.damage_interactions = r.damage_interactions;
  s.hits_details = r.hits_details;
  // A reported value wins, even 0. Without one, only the player's own row falls back to what was
  // observed; other rows get 0.
  s.spotting_damage = r.spotting_damage ? *r.spotting_damage : row.is_self ? row.observed_spotting_damage : 0;
  s.potential_damage = r.potential_damage;
  s.potential_damage_details = r.potential_damage_details;
  s.received_damage = r.received_damage;
  s.received_damage_details = r.received_damage_details;
  s.fires_dealt = r.fires_dealt.value_or(0);
  s.floods_dealt = r.floods_dealt.value_or(0);
  s.citadels_dealt = r.citadels_dealt.value_or(0);
  s.crits_dealt = r.crits_dealt.value_or(0);
  s.distance_traveled = r.distance_traveled.value_or(0);
  s.kills = r.kills.value_or(0);
  return s;
}

// Outside text becomes one file name component: separators, control and reserved characters give "-".
std::string single_component(std::string text) {
  for (auto& c : text) {
    // Without the cast, a signed char holding a UTF-8 byte of 0x80 or more would be negative,
    // count as below 0x20 and be replaced.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::string_view("/\\<>\"|?*").find(c) != std::string_view::npos) c = '-';
  }
  return krev_core::utf8_lossy(text);
}

}  // namespace

ExportPlayer export_player_record(const BattlePlayer& player) {
  ExportPlayer out;
  out.db_id = player.account_id;
  out.realm = player.realm;
  out.name = player.name;
  out.team_id = player.team_id;
  if (!player.clan.empty()) {
    out.clan = player.clan;
    // A negative value counts as missing. Otherwise only the low 24 bits stay: 0xFF112233 gives
    // 0x112233.
    if (player.clan_color_property && *player.clan_color_property >= 0) {
      out.clan_color_rgb = static_cast<std::uint32_t>(*player.clan_color_property & 0xFFFFFF);
    } else {
      logger()->warn("player '{}' has no clanColor; using team color", player.name);
      out.clan_color_rgb = player.relation == 0 ? kSelfColour : player.relation == 1 ? kAllyColour : kEnemyColour;
    }
  }
  // The range check comes before the narrowing: 0x100000001 would otherwise become division 1.
  // Zero and negative values leave the id unset.
  if (player.division && *player.division >= 1 && *player.division <= 0xFFFFFFFF) {
    out.division_id = static_cast<std::uint32_t>(*player.division);
  }
  out.is_replay_perspective = player.relation == 0;
  return out;
}

std::optional<ExportChatMessage> export_chat_message(const ChatInput& message) {
  if (!message.sender_account_id) return std::nullopt;
  // One bad numeric reference makes the whole decoding fail, and the message then keeps its raw
  // text.
  return ExportChatMessage{*message.sender_account_id, message.channel,
                           decode_html_entities(message.text).value_or(message.text)};
}

ExportVehicle export_vehicle(const BattlePlayer& player, const DisplayRow& row) {
  ExportVehicle v;
  v.player = export_player_record(player);
  v.index = player.ship_index;
  v.name = row.ship_name;
  v.nation = player.ship_nation;
  v.class_ = row.species;
  v.tier = row.tier;
  v.is_test_ship = row.is_test_ship;
  // Any relation other than 0 and 1 counts as enemy, the same rule as in relation_text.
  v.is_enemy = row.relation != 0 && row.relation != 1;
  v.raw_config = player.ship_config;
  v.translated_build = row.translated_build;
  // The captain index is used only if the ship config is present too; otherwise the fixed id is
  // written.
  v.captain_id = player.ship_config && player.captain_index ? *player.captain_index : "PCW001";
  if (row.server_results) v.server_results = server_results_of(row);
  v.observed_results = ObservedResults{row.observed_damage, row.observed_kills};
  v.skill_meta_info = row.skills;
  v.time_lived_secs = row.time_lived_secs;
  v.relation = relation_text(row.relation);
  v.division_label = row.division_label;
  v.achievements = row.achievements;
  v.ribbons = row.ribbons;
  // Rating and category go out together: a band without a known category leaves both unset.
  if (row.personal_rating_band) {
    if (auto category = personal_rating_category(*row.personal_rating_band)) {
      v.personal_rating = row.personal_rating;
      v.personal_rating_category = std::string(*category);
    }
  }
  return v;
}

std::optional<ReplayExport> build_replay_export(const DisplayHeader& header, const std::vector<DisplayRow>& rows,
                                                const std::vector<BattlePlayer>& battle_players,
                                                const std::vector<ChatInput>& chat, bool include_restricted) {
  // Rows and players are matched by position alone, so unequal lengths would pair the wrong ones
  // or read past the end.
  if (rows.size() != battle_players.size()) {
    logger()->error("the normalized roster and the battle report's own must be the same players ({} rows, {} players)",
                    rows.size(), battle_players.size());
    return std::nullopt;
  }
  ReplayExport record;
  record.metadata = header;
  record.vehicles.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) record.vehicles.push_back(export_vehicle(battle_players[i], rows[i]));
  for (const auto& message : chat) {
    if (auto exported = export_chat_message(message)) record.game_chat.push_back(std::move(*exported));
  }
  if (!include_restricted) record = strip_restricted_data(std::move(record));
  return record;
}

// Works in one pass and never rescans its output: "&amp;lt;" gives "&lt;". An unknown name stays
// as written, while a bad numeric reference gives nullopt for the whole text.
std::optional<std::string> decode_html_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out.push_back(text[i++]);
      continue;
    }
    const auto end = text.find(';', i);
    // At most 11 characters may stand between '&' and ';'. With more, or with no ';' at all, the
    // '&' is plain text.
    if (end == std::string_view::npos || end - i > 12) {
      out.push_back(text[i++]);
      continue;
    }
    const auto name = text.substr(i + 1, end - i - 1);
    if (name.starts_with('#')) {
      const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
      const auto digits = name.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      // Digits must fill the whole reference, so "&#12a;" fails, as does a number too big for 32
      // bits. Surrogates are refused because UTF-8 cannot encode them.
      if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || cp == 0 || cp > 0x10FFFF ||
          (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
      }
      krev_core::append_utf8(out, static_cast<char32_t>(cp));
    } else {
      static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
          {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xc2\xa0"}};
      const auto* found = std::ranges::find_if(kNamed, [&](const auto& e) { return e.first == name; });
      if (found == std::end(kNamed)) {
        // Only the '&' is passed over, so a reference starting further on is still found: "&&amp;"
        // gives "&&".
        out.push_back(text[i++]);  // not a reference we know: kept as written
        continue;
      }
      out.append(found->second);
    }
    i = end + 1;
  }
  return out;
}

std::string export_file_stem(const krev_replays::ReplayMeta& meta,
                             const dovuzeruro::game_params::GameDataLookup& game_data) {
  const auto labels = listing_row::resolve_listing_labels(listing_row::replay_header_summary(meta), game_data);
  std::string stem = labels.ship_name + "_" + labels.map_name + "_" + labels.scenario_name + "_" +
                     labels.game_type_name + "_" + labels.date_time;
  // Colons have to go here, since single_component leaves them alone. "a.b 1:2" becomes "a-b-1-2",
  // and the "_" between the labels stays.
  for (auto& c : stem) {
    if (c == ' ' || c == '.' || c == ':') c = '-';
  }
  return single_component(std::move(stem));
}

}  // namespace quillhaven_viewmodel::replay_export
