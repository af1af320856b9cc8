/*
 * Translates between the words of a query and the enum values behind them, using constant tables
 * for fields, operators and game modes. Field and value parsers fold ASCII case and return nullopt
 * for a word they don't know, while the writers index an array by the enum value, so the order of
 * entries matters in both directions. Operators are parsed together with the field's value kind,
 * because one symbol stands for different operators on different kinds. A separate one-edit search
 * offers a field name for a misspelt word.
 */
#include "quillhaven_config/query/vocabulary.hpp"

#include "krev_core/utf8.hpp"
#include "query/text.hpp"

#include "krev_core/enum_table.hpp"

#include <array>
#include <cstdint>

namespace quillhaven_config::query {

namespace {

using enum QueryOp;
using K = QueryValueKind;

// These lists have to agree with parse_query_op, which turns "=" into Equals for text, Is for
// enumerated kinds and Eq for the rest. A field whose list held the wrong one of the three would
// not contain the operator parsed for it.
constexpr std::array kTextOps = {Contains, Equals, NotEquals};
constexpr std::array kTextSetOps = {Contains, Equals, NotEquals, IsSet, IsNotSet};
constexpr std::array kEnumOps = {Is, IsNot};
constexpr std::array kEnumSetOps = {Is, IsNot, IsSet, IsNotSet};
constexpr std::array kOrderedOps = {Eq, Ne, Gt, Ge, Lt, Le};
constexpr std::array kOrderedSetOps = {Eq, Ne, Gt, Ge, Lt, Le, IsSet, IsNotSet};
// is_enumerated counts ratings as enumerated, so "=" parses to Is and not Eq; hence Is and IsNot
// next to the ordering operators.
constexpr std::array kRatingOps = {Is, IsNot, Gt, Ge, Lt, Le};

// The slot is the enumerator's numeric value: match_field_info indexes by it and
// match_field_from_keyword casts a slot back. An empty second string means the field has no alias.
constexpr auto kMatchFields = krev_core::enum_table<MatchField, MatchFieldInfo, MATCH_FIELD_COUNT>({
    {MatchField::Map, {"map", "", K::Text, kTextOps}},
    {MatchField::GameType, {"game-type", "type", K::Text, kTextOps}},
    {MatchField::GameMode, {"game-mode", "mode", K::GameMode, kEnumOps}},
    {MatchField::MatchGroup, {"match-group", "", K::Text, kTextOps}},
    {MatchField::Date, {"date", "when", K::Date, kOrderedOps}},
    {MatchField::Build, {"build", "", K::Integer, kOrderedSetOps}},
    {MatchField::Outcome, {"outcome", "result", K::Outcome, kEnumOps}},
    {MatchField::Group, {"group", "source", K::Group, kEnumOps}},
    {MatchField::ResultsAvailable, {"results-available", "", K::Boolean, kEnumOps}},
});

// Keywords and aliases are searched together and the first matching slot wins, so a word used
// twice would reach only the earlier field.
constexpr auto kRosterFields = krev_core::enum_table<RosterField, RosterFieldInfo, ROSTER_FIELD_COUNT>({
    {RosterField::Relation, {"relation", "", K::Relation, kEnumOps}},
    {RosterField::Division, {"division", "div", K::Division, kEnumOps}},
    {RosterField::Account, {"account", "", K::AccountId, kEnumOps}},
    {RosterField::Name, {"name", "player", K::Text, kTextOps}},
    {RosterField::Clan, {"clan", "", K::Text, kTextOps}},
    {RosterField::Realm, {"realm", "", K::Text, kTextSetOps}},
    {RosterField::Ship, {"ship", "", K::ShipId, kEnumOps}},
    {RosterField::ShipIndex, {"ship-index", "", K::Text, kTextOps}},
    {RosterField::Nation, {"nation", "", K::Text, kTextOps}},
    {RosterField::Class, {"class", "species", K::ShipClass, kEnumOps}},
    {RosterField::Tier, {"tier", "", K::Integer, kOrderedOps}},
    {RosterField::TestShip, {"test-ship", "test", K::Boolean, kEnumOps}},
    {RosterField::Damage, {"damage", "dmg", K::Integer, kOrderedSetOps}},
    {RosterField::Kills, {"kills", "", K::Integer, kOrderedSetOps}},
    {RosterField::Spotting, {"spotting", "spot", K::Integer, kOrderedSetOps}},
    {RosterField::Potential, {"potential", "pot", K::Integer, kOrderedSetOps}},
    {RosterField::Received, {"received", "tanked", K::Integer, kOrderedSetOps}},
    {RosterField::Pr, {"pr", "", K::Real, kOrderedSetOps}},
    {RosterField::Rating, {"rating", "", K::Rating, kRatingOps}},
    {RosterField::Survived, {"survived", "", K::Boolean, kEnumSetOps}},
    {RosterField::Disconnected, {"disconnected", "", K::Boolean, kEnumSetOps}},
    {RosterField::StreamSniper, {"stream-sniper", "sniper", K::Boolean, kEnumSetOps}},
    {RosterField::SniperLogin, {"sniper-login", "", K::Text, kTextSetOps}},
});

// The operator's name in the vocabulary, and how a rendered query writes it.
struct OpText {
  std::string_view name;
  std::string_view written;
};
// Equals, Eq and Is are all written "=", so reading a written operator back needs the field's
// kind. A query that said ":" on an enumerated field is written with "=", since it was parsed to
// Is.
constexpr auto kOpTexts = krev_core::enum_table<QueryOp, OpText, QUERY_OP_COUNT>({
    {Contains, {"contains", ":"}},
    {Equals, {"equals", "="}},
    {NotEquals, {"not-equals", "!="}},
    {Eq, {"eq", "="}},
    {Ne, {"ne", "!="}},
    {Gt, {"gt", ">"}},
    {Ge, {"ge", ">="}},
    {Lt, {"lt", "<"}},
    {Le, {"le", "<="}},
    {Is, {"is", "="}},
    {IsNot, {"is-not", "!="}},
    {IsSet, {"is-set", "is-set"}},
    {IsNotSet, {"is-not-set", "is-not-set"}},
});

struct GameMode {
  std::string_view name;
  // Independent of the array position: "domination" sits at position 4 but has id 7.
  std::int32_t id;
};
// GameModeValue holds a position in this array, so inserting or reordering entries changes which
// mode an existing value names. Position 0 is "invalid", which value_completions and
// game_mode_names leave out. If GAME_MODE_COUNT were larger than the list, the remaining slots
// would have empty names and id 0.
constexpr std::array<GameMode, GAME_MODE_COUNT> kGameModes = {{
    {"invalid", -1},
    {"test", 0},
    {"standard", 1},
    {"singlebase", 2},
    {"domination", 7},
    {"tutorial", 8},
    {"megabase", 9},
    {"forts", 10},
    {"standard-domination", 11},
    {"epicenter", 12},
    {"assault-defense", 13},
    {"pve", 14},
    {"arms-race", 15},
    {"epicenter-ring", 16},
    {"anti-standard", 17},
    {"attack-defense", 18},
    {"torpedo-beat", 19},
    {"team-battle-royale", 20},
    {"escape-to-portal", 21},
    {"domination-asymm", 22},
    {"key-battle", 23},
    {"portal-2021", 24},
    {"team-battle-royale-2021", 25},
    {"convoy-event", 26},
    {"convoy-airship", 27},
    {"two-teams-battle-royale", 28},
    {"pinata-event", 29},
    {"respawns", 30},
    {"respawns-sectors", 31},
}};

// Repeats the keywords and aliases of kRosterFields by hand, so a new field is not suggested until
// it is added here too. The size must match the word count: a spare slot would be an empty string,
// which is one edit away from any single character.
constexpr std::array<std::string_view, 32> kRosterSuggestions = {
    "relation", "division",   "div",    "account",  "name",         "player",        "clan",      "realm",
    "ship",     "ship-index", "nation", "class",    "species",      "tier",          "test-ship", "test",
    "damage",   "dmg",        "kills",  "spotting", "spot",         "potential",     "pot",       "received",
    "tanked",   "pr",         "rating", "survived", "disconnected", "stream-sniper", "sniper",    "sniper-login"};
constexpr std::array<std::string_view, 14> kMatchSuggestions = {
    "map",  "game-type", "type",    "game-mode", "mode",  "match-group", "date",
    "when", "build",     "outcome", "result",    "group", "source",      "results-available"};

// Returns the slot, which the callers cast to their enum. Only the query word is folded, so table
// entries have to be lowercase.
template <class Table>
auto field_from_keyword(const Table& table, std::string_view text) -> std::optional<std::size_t> {
  const std::string folded = ascii_lower(text);
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Without the empty-alias test, an empty word would match the first field that has no alias,
    // such as "map".
    if (folded == table[i].keyword || (!table[i].alias.empty() && folded == table[i].alias)) return i;
  }
  return std::nullopt;
}

bool is_enumerated(QueryValueKind kind) {
  switch (kind) {
    case K::Text:
    case K::Integer:
    case K::Real:
    case K::Date: return false;
    // A new kind counts as enumerated unless it is listed above, and then takes Is and IsNot for
    // "=" and "!=".
    default: return true;
  }
}

// Decodes UTF-8 into code points; each ill-formed byte stands for itself so that comparison stays exact.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const krev_core::Utf8Unit unit = krev_core::decode_utf8(text, i);
    if (unit.valid) {
      out.push_back(unit.code_point);
    } else {
      // Outside Unicode, never equal to a real character.
      for (std::size_t k = 0; k < unit.length; ++k) out.push_back(0x110000u + static_cast<unsigned char>(text[i + k]));
    }
    // Relies on a length of at least 1 for ill-formed input as well; a zero would loop forever.
    i += unit.length;
  }
  return out;
}

// The first candidate within one edit wins, not the closest: "pt" is one edit from both "pot" and
// "pr" and gives "pot", which is listed earlier. An exact match also counts.
template <std::size_t N>
std::optional<std::string_view> suggest(const std::array<std::string_view, N>& candidates, std::string_view word) {
  const std::string folded = ascii_lower(word);
  for (std::string_view candidate : candidates) {
    if (is_one_edit_away(folded, candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

const MatchFieldInfo& match_field_info(MatchField field) { return kMatchFields.at(static_cast<std::size_t>(field)); }
const RosterFieldInfo& roster_field_info(RosterField field) {
  return kRosterFields.at(static_cast<std::size_t>(field));
}

std::optional<MatchField> match_field_from_keyword(std::string_view text) {
  if (auto i = field_from_keyword(kMatchFields, text)) return static_cast<MatchField>(*i);
  return std::nullopt;
}

std::optional<RosterField> roster_field_from_keyword(std::string_view text) {
  if (auto i = field_from_keyword(kRosterFields, text)) return static_cast<RosterField>(*i);
  return std::nullopt;
}

std::string_view query_op_name(QueryOp op) { return kOpTexts.at(static_cast<std::size_t>(op)).name; }
std::string_view query_op_written(QueryOp op) { return kOpTexts.at(static_cast<std::size_t>(op)).written; }
// Depends on declaration order: operators up to and including IsNot take a value, and IsSet and
// IsNotSet come after it. A value-taking operator declared behind IsNot would be misreported here.
bool query_op_takes_value(QueryOp op) { return static_cast<std::uint8_t>(op) <= static_cast<std::uint8_t>(IsNot); }

// Expects the exact symbol or lowercase word, with no case folding. The result is not checked
// against a field's operator list: ">" gives Gt even for text, whose lists lack it, so acceptance
// has to be tested separately.
std::optional<QueryOp> parse_query_op(std::string_view text, QueryValueKind kind) {
  const bool text_kind = kind == K::Text;
  const bool enumerated = is_enumerated(kind);
  // Colon differs from "=" only for text, where it means a substring-style Contains instead of
  // Equals.
  if (text == ":") return text_kind ? Contains : enumerated ? Is : Eq;
  if (text == "=") return text_kind ? Equals : enumerated ? Is : Eq;
  if (text == "!=") return text_kind ? NotEquals : enumerated ? IsNot : Ne;
  if (text == ">") return Gt;
  if (text == ">=") return Ge;
  if (text == "<") return Lt;
  if (text == "<=") return Le;
  if (text == "is-set") return IsSet;
  if (text == "is-not-set") return IsNotSet;
  return std::nullopt;
}

std::string_view count_comparison_written(CountComparison comparison) {
  // Must follow the order of the CountComparison enumerators; at() throws std::out_of_range for a
  // value past the sixth.
  constexpr std::array<std::string_view, 6> kWritten = {"=", "!=", ">", ">=", "<", "<="};
  return kWritten.at(static_cast<std::size_t>(comparison));
}

// An unrecognised word such as "2" gives nullopt rather than false, so callers can tell a bad
// value from a negative one.
std::optional<bool> parse_boolean_word(std::string_view text) {
  const std::string w = ascii_lower(text);
  if (w == "true" || w == "yes" || w == "1") return true;
  if (w == "false" || w == "no" || w == "0") return false;
  return std::nullopt;
}

std::optional<Outcome> parse_outcome_word(std::string_view text) {
  const std::string w = ascii_lower(text);
  if (w == "win") return Outcome::Win;
  if (w == "loss") return Outcome::Loss;
  if (w == "draw") return Outcome::Draw;
  if (w == "unknown") return Outcome::Unknown;
  return std::nullopt;
}

std::optional<RelationValue> parse_relation_word(std::string_view text) {
  const std::string w = ascii_lower(text);
  if (w == "self" || w == "me") return RelationValue::Self;
  if (w == "ally" || w == "friendly") return RelationValue::Ally;
  if (w == "enemy") return RelationValue::Enemy;
  return std::nullopt;
}

// "yes" and "true" mean Any, not Mine, whereas the bare "div" prefix in shorthand_prefix means
// Mine.
std::optional<DivisionValue> division_from_keyword(std::string_view text) {
  const std::string w = ascii_lower(text);
  if (w == "mine" || w == "my") return DivisionValue::Mine;
  if (w == "any" || w == "yes" || w == "true") return DivisionValue::Any;
  if (w == "none" || w == "no" || w == "solo" || w == "false") return DivisionValue::None;
  return std::nullopt;
}

std::optional<ShipClassValue> parse_ship_class_word(std::string_view text) {
  const std::string w = ascii_lower(text);
  // "aircarrier" is needed for the round trip: ship_class_name writes "AirCarrier", which folds to
  // this word.
  if (w == "cv" || w == "carrier" || w == "aircarrier") return ShipClassValue::AirCarrier;
  if (w == "bb" || w == "battleship") return ShipClassValue::Battleship;
  // Both cruiser codes collapse into one class, so which of them was typed cannot be recovered
  // when the value is written.
  if (w == "ca" || w == "cl" || w == "cruiser") return ShipClassValue::Cruiser;
  if (w == "dd" || w == "destroyer") return ShipClassValue::Destroyer;
  if (w == "ss" || w == "sub" || w == "submarine") return ShipClassValue::Submarine;
  if (w == "aux" || w == "auxiliary") return ShipClassValue::Auxiliary;
  return std::nullopt;
}

std::optional<GameModeValue> parse_game_mode_name(std::string_view text) {
  const std::string w = ascii_lower(text);
  // The search starts at 0, so "invalid" is accepted here although it is never offered as a
  // completion.
  for (std::size_t i = 0; i < kGameModes.size(); ++i) {
    if (w == kGameModes[i].name) return GameModeValue{static_cast<std::uint8_t>(i)};
  }
  return std::nullopt;
}

std::string_view outcome_word(Outcome outcome) {
  // Indexed by the enum value, so the words must stay in enumerator order; each is also a word
  // parse_outcome_word accepts, which lets written queries be read back. The relation and division
  // writers below follow the same rule.
  constexpr std::array<std::string_view, 4> kWords = {"win", "loss", "draw", "unknown"};
  return kWords.at(static_cast<std::size_t>(outcome));
}
std::string_view relation_word(RelationValue relation) {
  constexpr std::array<std::string_view, 3> kWords = {"self", "ally", "enemy"};
  return kWords.at(static_cast<std::size_t>(relation));
}
std::string_view division_word(DivisionValue division) {
  constexpr std::array<std::string_view, 3> kWords = {"mine", "any", "none"};
  return kWords.at(static_cast<std::size_t>(division));
}
std::string_view ship_class_name(ShipClassValue ship_class) {
  constexpr std::array<std::string_view, 6> kNames = {"AirCarrier", "Battleship", "Cruiser",
                                                      "Destroyer",  "Submarine",  "Auxiliary"};
  return kNames.at(static_cast<std::size_t>(ship_class));
}

// A position beyond the table throws std::out_of_range, unlike game_mode_names, which skips it.
std::string_view game_mode_name(GameModeValue mode) { return kGameModes.at(mode.position).name; }
std::int32_t game_mode_id(GameModeValue mode) { return kGameModes.at(mode.position).id; }

std::vector<std::string> game_mode_names(std::span<const std::uint8_t> positions) {
  std::vector<std::string> out;
  for (std::uint8_t p : positions) {
    // Drops position 0 and anything past the table, so the result can be shorter than the input;
    // order and duplicates are kept.
    if (p != 0 && p < kGameModes.size()) out.emplace_back(kGameModes[p].name);
  }
  return out;
}

// Offers one main word per value, not every synonym: "ally" is listed but "friendly", which
// parse_relation_word also takes, is not. Kinds without a fixed list here, such as text, numbers
// and ship ids, give nullopt instead of an empty list.
std::optional<std::vector<std::string>> value_completions(QueryValueKind kind) {
  auto list = [](std::initializer_list<std::string_view> words) {
    return std::vector<std::string>(words.begin(), words.end());
  };
  switch (kind) {
    case K::Relation: return list({"self", "ally", "enemy"});
    case K::Division: return list({"mine", "any", "none"});
    case K::ShipClass: return list({"aircarrier", "battleship", "cruiser", "destroyer", "submarine", "auxiliary"});
    case K::Rating: {
      std::vector<std::string> out;
      // Casting the counter assumes the tier kinds are numbered from 0 without gaps.
      for (std::size_t i = 0; i < PERSONAL_RATING_TIER_COUNT; ++i) {
        out.emplace_back(personal_rating_tier_name(PersonalRatingTier(static_cast<PersonalRatingTier::Kind>(i))));
      }
      return out;
    }
    case K::Boolean: return list({"true", "false"});
    case K::Outcome: return list({"win", "loss", "draw", "unknown"});
    case K::GameMode: {
      std::vector<std::string> out;
      // Starts at 1 to leave out "invalid".
      for (std::size_t i = 1; i < kGameModes.size(); ++i) out.emplace_back(kGameModes[i].name);
      return out;
    }
    default: return std::nullopt;
  }
}

std::optional<std::vector<std::string>> accepted_values(QueryValueKind kind) {
  // Other kinds give nullopt even when value_completions has words for them, as with relations and
  // ratings.
  if (kind == K::Boolean || kind == K::Outcome || kind == K::GameMode) return value_completions(kind);
  return std::nullopt;
}

// True for equal texts or ones that differ by a single insertion, deletion or substitution. Two
// swapped letters count as two edits, so "teir" does not match "tier". Working on code points
// makes an accented letter one edit from its plain form, where its UTF-8 bytes would count as
// more.
bool is_one_edit_away(std::string_view a_text, std::string_view b_text) {
  const std::u32string a = code_points(a_text);
  const std::u32string b = code_points(b_text);
  const std::u32string& longer = a.size() >= b.size() ? a : b;
  const std::u32string& shorter = a.size() >= b.size() ? b : a;
  // The subtraction cannot wrap, because longer is never the smaller of the two.
  if (longer.size() - shorter.size() >= 2) return false;
  std::size_t i = 0;
  while (i < shorter.size() && shorter[i] == longer[i]) ++i;
  // The shorter text is a prefix of the longer, leaving at most one extra character, as with "dmg"
  // and "dmgs".
  if (i == shorter.size()) return true;
  // Same length: skip the differing character in both and require equal tails.
  if (longer.size() == shorter.size()) return longer.compare(i + 1, std::u32string::npos, shorter, i + 1) == 0;
  // Skip the extra character in the longer text only. For "ship" and "shp" the scan stops at 2,
  // and "p" from index 3 equals "p" from index 2.
  return longer.compare(i + 1, std::u32string::npos, shorter, i) == 0;
}

std::optional<std::string_view> suggest_roster_field(std::string_view word) {
  return suggest(kRosterSuggestions, word);
}
std::optional<std::string_view> suggest_match_field(std::string_view word) { return suggest(kMatchSuggestions, word); }

// The lookup is exact, so a preference stored under "damage" is not found through the alias "dmg"
// or other casing.
std::optional<QueryOp> preferred_operator(const std::map<std::string, QueryOp>& preferences,
                                          std::string_view field_keyword, std::span<const QueryOp> accepted) {
  const auto it = preferences.find(std::string(field_keyword));
  // A preference for IsSet or IsNotSet is ignored, even if the field accepts it, because the
  // result must be an operator that takes a value.
  if (it == preferences.end() || !query_op_takes_value(it->second)) return std::nullopt;
  // A stored preference may not suit the field: Gt is returned for "damage" but gives nullopt for
  // "name", whose list has no ordering operators.
  for (QueryOp op : accepted) {
    if (op == it->second) return op;
  }
  return std::nullopt;
}

// The caller has to fold the prefix first; "Me" would match nothing.
std::optional<ShorthandPrefix> shorthand_prefix(std::string_view folded_prefix) {
  auto relation = [](RelationValue r) { return ShorthandPrefix{RosterTerm{RosterField::Relation, Is, QueryValue(r)}}; };
  if (folded_prefix == "me" || folded_prefix == "self") return relation(RelationValue::Self);
  if (folded_prefix == "ally") return relation(RelationValue::Ally);
  if (folded_prefix == "enemy") return relation(RelationValue::Enemy);
  if (folded_prefix == "div" || folded_prefix == "division") {
    return ShorthandPrefix{RosterTerm{RosterField::Division, Is, QueryValue(DivisionValue::Mine)}};
  }
  // A default ShorthandPrefix marks a recognised prefix that sets no relation or division term,
  // which differs from the nullopt for an unknown prefix.
  if (folded_prefix == "any" || folded_prefix == "anyone") return ShorthandPrefix{};
  return std::nullopt;
}

}  // namespace quillhaven_config::query
