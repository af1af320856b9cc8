/*
 * Builds the Discord message for one battle from its exported JSON record: a heading with outcome,
 * map and mode, the date, then a table per team inside a code block. The helpers pass pointers
 * into the record and answer null or a default for a missing or wrongly typed field, so an
 * incomplete record still gives a message. Those pointers are valid only while the record lives
 * unchanged. Length is checked last, on the finished text.
 */
#include "quillhaven/integrations/discord/stats_text.hpp"

#include "quillhaven/integrations/discord/columns.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillhaven::integrations::discord {
namespace {

using Json = nlohmann::ordered_json;

// Accepts null and returns null, so lookups can be chained: a missing "battle_result" makes the
// inner call return null and the outer one too.
const Json* member(const Json* object, std::string_view name) {
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto it = object->find(name);
  return it == object->end() ? nullptr : &*it;
}

const std::string* text_of(const Json* value) {
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::optional<std::int64_t> team_of(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    // An unsigned id above INT64_MAX does not fit the signed result and is treated as no team.
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

// Only ASCII letters matter here: no other scalar lowers to a single ASCII letter of the words compared
// (the Kelvin sign lowers to "k", which none of them holds).
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  // Resuming after the inserted text keeps a replacement that contains the search text from being
  // replaced again. The search text must not be empty.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

enum class Outcome : std::uint8_t { Victory, Defeat, Draw, Undetermined };

Outcome outcome_of(const Json* metadata, std::optional<std::int64_t> own_team) {
  const Json* result = member(metadata, "battle_result");
  const std::string* type_text = text_of(member(result, "type"));
  const std::string type = type_text != nullptr ? ascii_lower(*type_text) : std::string();
  const auto winner = team_of(member(result, "team_id"));
  // A draw is decided by the word alone, before teams are compared. Otherwise the team ids win
  // over the word: own team 1 and winner 0 give Defeat even when the type says "win". The words
  // decide only when one of the ids is unknown.
  if (type == "tie" || type == "draw") return Outcome::Draw;
  if (own_team && winner) return *own_team == *winner ? Outcome::Victory : Outcome::Defeat;
  if (type == "win" || type == "victory") return Outcome::Victory;
  if (type == "loss" || type == "defeat") return Outcome::Defeat;
  return Outcome::Undetermined;
}

std::string_view heading(Outcome outcome) {
  switch (outcome) {
    case Outcome::Victory: return "\xF0\x9F\x8F\x86 **VICTOIRE**";  // 🏆
    case Outcome::Defeat:
      // The literal is split because a hex escape takes all the hex digits that follow: F and A
      // would otherwise join \x89.
      return "\xF0\x9F\x92\x80 **D\xC3\x89"
             "FAITE**";                                                                 // 💀 DÉFAITE
    case Outcome::Draw: return "\xF0\x9F\xA4\x9D **MATCH NUL**";                        // 🤝
    case Outcome::Undetermined: return "\xE2\x9A\x94\xEF\xB8\x8F **R\xC3\x89SULTAT**";  // ⚔️ RÉSULTAT
  }
  return {};
}

bool all_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// "2024-03-07 21:45…" becomes "07/03/2024 21:45"; a shorter text (or one whose first 16 bytes are not all
// ASCII, which cannot be cut at those bytes) stays as it is.
std::string battle_date(const std::string* timestamp) {
  if (timestamp == nullptr) return {};
  const std::string_view t = *timestamp;
  if (t.size() < 16 || !all_ascii(t.substr(0, 16))) return std::string(t);
  std::string out;
  out.reserve(16);
  out.append(t.substr(8, 2)).append("/").append(t.substr(5, 2)).append("/").append(t.substr(0, 4));
  out.append(" ").append(t.substr(11, 5));
  return out;
}

std::int64_t damage_of(const Json& vehicle) {
  const Json* damage = member(member(&vehicle, "server_results"), "damage");
  return damage != nullptr ? whole_number(*damage).value_or(0) : 0;
}

std::vector<const Json*> team(const std::vector<const Json*>& vehicles, bool allies) {
  std::vector<const Json*> out;
  for (const Json* vehicle : vehicles) {
    const std::string* relation = text_of(member(vehicle, "relation"));
    // A vehicle without a text relation, or with one other than self, ally or enemy, appears in
    // neither table.
    if (relation == nullptr) continue;
    const bool ally = *relation == "self" || *relation == "ally";
    if (allies ? ally : *relation == "enemy") out.push_back(vehicle);
  }
  // Highest damage first; a stable sort leaves equal values in record order, so the same record
  // gives the same message.
  std::stable_sort(out.begin(), out.end(), [](const Json* a, const Json* b) { return damage_of(*a) > damage_of(*b); });
  return out;
}

void append_team(std::string& text, const std::vector<const Json*>& players, const std::string& header, bool show_pr) {
  text += header;
  text += '\n';
  for (const Json* player : players) {
    text += format_player_row(*player, show_pr);
    text += '\n';
  }
}

}  // namespace

std::string discord_stats_text(const Json& export_record) {
  const Json* metadata = member(&export_record, "metadata");
  std::vector<const Json*> vehicles;
  if (const Json* list = member(&export_record, "vehicles"); list != nullptr && list->is_array()) {
    for (const Json& vehicle : *list) vehicles.push_back(&vehicle);
  }

  std::optional<std::int64_t> own_team;
  // The first vehicle flagged as the replay's perspective decides, even when its team id is
  // unusable; then own_team stays empty and outcome_of falls back to the type word.
  for (const Json* vehicle : vehicles) {
    const Json* player = member(vehicle, "player");
    const Json* perspective = member(player, "is_replay_perspective");
    if (perspective != nullptr && perspective->is_boolean() && perspective->get<bool>()) {
      own_team = team_of(member(player, "team_id"));
      break;
    }
  }

  const std::string* map = text_of(member(metadata, "map"));
  const std::string* mode_text = text_of(member(metadata, "game_mode"));
  std::string mode = mode_text != nullptr ? *mode_text : std::string();
  replace_all(mode, "\xE2\x80\x94", "-");  // — becomes -

  // One non-null rating in either team turns the column on for both tables, so header and rows
  // keep the same layout.
  const bool show_pr = std::any_of(vehicles.begin(), vehicles.end(), [](const Json* vehicle) {
    const Json* rating = member(vehicle, "personal_rating");
    return rating != nullptr && !rating->is_null();
  });
  const std::string header = table_header_row(show_pr);

  std::string text(heading(outcome_of(metadata, own_team)));
  text += " \xE2\x80\x94 ";  // —
  text += map != nullptr ? *map : std::string("?");
  text += " \xC2\xB7 ";  // ·
  text += mode;
  text += "\n`";
  text += battle_date(text_of(member(metadata, "timestamp")));
  text += "`\n```\n";
  text += "\xF0\x9F\x9F\xA2 TON \xC3\x89QUIPE\n";  // 🟢 TON ÉQUIPE
  append_team(text, team(vehicles, true), header, show_pr);
  text += "\n\xF0\x9F\x94\xB4 ENNEMIS\n";  // 🔴 ENNEMIS
  append_team(text, team(vehicles, false), header, show_pr);
  text += "```";

  // The loop counts characters, skipping UTF-8 continuation bytes (10xxxxxx), so the cut does not
  // split one. If kStatsTextKept were 3, "aéb🟢" would be cut at byte 4, before the circle. The cut
  // drops the closing fence, so it is added again after the ellipsis.
  if (scalar_count(text) > kStatsTextLimit) {
    std::size_t kept = 0;
    std::size_t cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
      if (kept == kStatsTextKept) {
        cut = i;
        break;
      }
      ++kept;
    }
    text.resize(cut);
    text += "\n\xE2\x80\xA6```";  // …
  }
  return text;
}

}  // namespace quillhaven::integrations::discord
