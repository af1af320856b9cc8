#include "quillhaven_viewmodel/query_bar/suggest.hpp"

#include "query_bar/text.hpp"

#include "krev_core/unicode.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven_config/query/vocabulary.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace quillhaven_viewmodel::query_bar {

namespace q = quillhaven_config::query;

namespace {

using Kind = RosterQuantifier::Kind;

RosterExpr term(RosterField field, QueryOp op, QueryValue value) { return RosterTerm{field, op, std::move(value)}; }

QueryExpr quantified(Kind kind, std::vector<RosterExpr> body, q::CountComparison cmp = {}, std::uint32_t n = 0) {
  RosterExpr expr = body.size() == 1 ? std::move(body.front()) : RosterExpr(RosterExpr::And{std::move(body)});
  return QueryExpr::Roster{std::move(expr), RosterQuantifier{kind, cmp, n}};
}

RosterExpr scope_is(RelationValue relation) { return term(RosterField::Relation, QueryOp::Is, relation); }

constexpr std::array<std::string_view, 5> kScopeLabelKeys = {
    "ui.search.suggest.scope_self", "ui.search.suggest.scope_ally", "ui.search.suggest.scope_enemy",
    "ui.search.suggest.scope_division", "ui.search.suggest.scope_anyone"};
constexpr std::array<std::string_view, 5> kScopeNames = {"self", "ally", "enemy", "division", "anyone"};
constexpr std::array kScopes = {RosterScope::Self, RosterScope::Ally, RosterScope::Enemy, RosterScope::Division,
                                RosterScope::Anyone};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_word_character(char32_t cp) {
  const auto category = U_MASK(u_charType(static_cast<UChar32>(cp)));
  return (category & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace

std::size_t last_word_start(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t space = krev_core::white_space_at(text, i);
    if (space > 0) {
      i += space;
      start = i;
    } else {
      i += krev_core::decode_utf8(text, i).length;
    }
  }
  return start;
}

namespace {

bool is_operator_character(char c) { return c == '<' || c == '>' || c == '!' || c == ':' || c == '='; }

}  // namespace

const std::array<QueryPreset, 7> QUERY_PRESETS = {{
    {"divmate_test_ship", "ui.search.suggest.preset_divmate_test_ship",
     [] {
       return quantified(Kind::Any, {term(RosterField::Division, QueryOp::Is, DivisionValue::Mine),
                                     term(RosterField::TestShip, QueryOp::Is, true)});
     }},
    {"no_enemy_cv", "ui.search.suggest.preset_no_enemy_cv",
     [] {
       return quantified(Kind::None, {scope_is(RelationValue::Enemy),
                                      term(RosterField::Class, QueryOp::Is, ShipClassValue::AirCarrier)});
     }},
    {"all_enemies_died", "ui.search.suggest.preset_all_enemies_died",
     [] {
       return quantified(Kind::None, {scope_is(RelationValue::Enemy), term(RosterField::Survived, QueryOp::Is, true)});
     }},
    {"high_damage_enemies", "ui.search.suggest.preset_high_damage_enemies",
     [] {
       return quantified(Kind::Count,
                         {scope_is(RelationValue::Enemy), term(RosterField::Damage, QueryOp::Gt, std::int64_t{100000})},
                         q::CountComparison::Ge, 3);
     }},
    {"stream_sniper", "ui.search.suggest.preset_stream_sniper",
     [] { return quantified(Kind::Any, {term(RosterField::StreamSniper, QueryOp::Is, true)}); }},
    {"i_survived", "ui.search.suggest.preset_i_survived",
     [] {
       return quantified(Kind::Any, {scope_is(RelationValue::Self), term(RosterField::Survived, QueryOp::Is, true)});
     }},
    {"i_disconnected", "ui.search.suggest.preset_i_disconnected",
     [] {
       return quantified(Kind::Any,
                         {scope_is(RelationValue::Self), term(RosterField::Disconnected, QueryOp::Is, true)});
     }},
}};

const QueryPreset* find_query_preset(std::string_view id) {
  for (const auto& preset : QUERY_PRESETS)
    if (preset.id == id) return &preset;
  return nullptr;
}

std::string scoped_field_label(RosterField field, RosterScope scope) {
  return scoped_field_text(tr(kScopeLabelKeys.at(static_cast<std::size_t>(scope))), roster_field_label(field));
}

std::vector<Suggestion> query_suggestion_presets() {
  using S = SuggestionSection;
  namespace a = suggestion_action;
  std::vector<Suggestion> out;
  out.reserve(70);
  for (const auto& preset : QUERY_PRESETS)
    out.push_back({tr(preset.label_key), a::Preset{preset.id}, std::string(preset.id), S::Preset});
  for (std::size_t i = 0; i < q::MATCH_FIELD_COUNT; ++i) {
    const auto field = static_cast<MatchField>(i);
    out.push_back({match_field_label(field), a::MatchField{field}, std::string(match_field_keyword(field)), S::Match});
  }
  struct Named {
    std::string_view key;
    RosterField field;
    RosterScope scope;
  };
  for (const Named& n : {Named{"my_damage", RosterField::Damage, RosterScope::Self},
                         Named{"enemy_ship", RosterField::Ship, RosterScope::Enemy},
                         Named{"allied_ship", RosterField::Ship, RosterScope::Ally},
                         Named{"player_in_match", RosterField::Account, RosterScope::Anyone},
                         Named{"someone_in_division", RosterField::Name, RosterScope::Division}}) {
    out.push_back({tr(std::string("ui.search.suggest.") + std::string(n.key)), a::RosterField{n.field, n.scope},
                   std::string(n.key), S::Roster});
  }
  for (RosterField field : {RosterField::Damage, RosterField::Kills, RosterField::Spotting, RosterField::Potential,
                            RosterField::Received, RosterField::Pr, RosterField::Rating}) {
    for (RosterScope scope : kScopes) {
      if (field == RosterField::Damage && scope == RosterScope::Self) continue;  // "my_damage" above
      out.push_back({scoped_field_label(field, scope), a::RosterField{field, scope},
                     "stat." + std::string(roster_field_keyword(field)) + "." +
                         std::string(kScopeNames[static_cast<std::size_t>(scope)]),
                     S::Roster});
    }
  }
  for (RosterField field : {RosterField::Relation, RosterField::Division, RosterField::Name, RosterField::Clan,
                            RosterField::Realm, RosterField::Ship, RosterField::ShipIndex, RosterField::Nation,
                            RosterField::Class, RosterField::Tier, RosterField::TestShip, RosterField::Survived,
                            RosterField::Disconnected, RosterField::StreamSniper, RosterField::SniperLogin}) {
    out.push_back({scoped_field_label(field, RosterScope::Anyone), a::RosterField{field, RosterScope::Anyone},
                   std::string(roster_field_keyword(field)), S::Roster});
  }
  return out;
}

std::optional<int> match_rank(std::string_view text, std::string_view needle) {
  const std::string folded = ascii_lower(text);
  if (folded.starts_with(needle)) return 0;
  for (std::size_t i = 0; i < folded.size();) {
    const auto unit = krev_core::decode_utf8(folded, i);
    if (!unit.valid || !is_word_character(unit.code_point)) {
      i += unit.length;
      continue;
    }
    std::size_t end = i;
    while (end < folded.size()) {
      const auto next = krev_core::decode_utf8(folded, end);
      if (!next.valid || !is_word_character(next.code_point)) break;
      end += next.length;
    }
    if (std::string_view(folded).substr(i, end - i).starts_with(needle)) return 1;
    i = end;
  }
  if (folded.find(needle) != std::string::npos) return 2;
  return std::nullopt;
}

std::vector<std::size_t> rank_suggestions(std::string_view typed, const std::vector<Suggestion>& suggestions) {
  const std::string_view trimmed = krev_core::trim_unicode(typed);
  std::vector<std::size_t> out;
  if (trimmed.empty()) {
    for (std::size_t i = 0; i < suggestions.size(); ++i) out.push_back(i);
    return out;
  }
  const std::string needle = ascii_lower(trimmed);
  std::vector<std::pair<std::size_t, int>> kept;
  for (std::size_t i = 0; i < suggestions.size(); ++i)
    if (auto rank = match_rank(suggestions[i].label, needle)) kept.emplace_back(i, *rank);
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  for (const auto& [index, rank] : kept) out.push_back(index);
  return out;
}

bool matches_filter_text(std::string_view text, std::string_view typed) {
  const std::string_view trimmed = krev_core::trim_unicode(typed);
  return trimmed.empty() || match_rank(text, ascii_lower(trimmed)).has_value();
}

std::string value_word_label(ValueKind kind, std::string_view word) {
  switch (kind) {
    case ValueKind::Boolean:
      if (word == "true" || word == "false") return bool_label(word == "true");
      break;
    case ValueKind::Outcome:
      for (auto o : {Outcome::Win, Outcome::Loss, Outcome::Draw, Outcome::Unknown})
        if (word == q::outcome_word(o)) return outcome_label(o);
      break;
    case ValueKind::Relation:
      for (auto r : {RelationValue::Self, RelationValue::Ally, RelationValue::Enemy})
        if (word == q::relation_word(r)) return relation_label(r);
      break;
    case ValueKind::Division:
      if (auto d = q::division_from_keyword(word)) return division_label(*d);
      break;
    case ValueKind::ShipClass:
      if (auto c = q::parse_ship_class_word(word)) return ship_class_label(*c);
      break;
    case ValueKind::GameMode:
      for (std::uint8_t i = 0; i < q::GAME_MODE_COUNT; ++i)
        if (word == q::game_mode_name(GameModeValue{i})) return game_mode_label(GameModeValue{i});
      break;
    case ValueKind::Rating:
      if (auto t = PersonalRatingTier::from_str(word)) return rating_label(*t);
      break;
    default: break;
  }
  return std::string(word);
}

ValueChoices search_field_value_kind(bool roster, std::size_t field) {
  if (roster ? field >= q::ROSTER_FIELD_COUNT : field >= q::MATCH_FIELD_COUNT) return value_choices::FreeInput{};
  const ValueKind kind =
      roster ? roster_field_kind(static_cast<RosterField>(field)) : match_field_kind(static_cast<MatchField>(field));
  if (auto words = q::value_completions(kind)) {
    value_choices::Words out;
    for (auto& word : *words) out.entries.emplace_back(value_word_label(kind, word), std::move(word));
    return out;
  }
  const bool lookup = roster ? (static_cast<RosterField>(field) == RosterField::Account ||
                                static_cast<RosterField>(field) == RosterField::Ship)
                             : (static_cast<MatchField>(field) == MatchField::Map ||
                                static_cast<MatchField>(field) == MatchField::Group);
  if (lookup) return value_choices::Lookup{};
  return value_choices::FreeInput{};
}

std::optional<OperatorSplit> split_at_operator(std::string_view word) {
  const auto first = std::find_if(word.begin(), word.end(), is_operator_character);
  if (first == word.end()) return std::nullopt;
  const auto after = std::find_if_not(first, word.end(), is_operator_character);
  const auto at = static_cast<std::size_t>(first - word.begin());
  const auto end = static_cast<std::size_t>(after - word.begin());
  return OperatorSplit{word.substr(0, at), word.substr(at, end - at), word.substr(end)};
}

std::optional<ValueLookup> lookup_for_typed_word(std::string_view input) {
  const auto split = split_at_operator(input.substr(last_word_start(input)));
  if (!split) return std::nullopt;
  std::string_view field_word = split->field;
  if (const auto dot = field_word.rfind('.'); dot != std::string_view::npos) field_word.remove_prefix(dot + 1);
  if (auto roster = q::roster_field_from_keyword(field_word)) {
    if (*roster == RosterField::Account) return value_lookup::Players{std::string(split->rest)};
    if (*roster == RosterField::Ship) return value_lookup::Ships{std::string(split->rest)};
    return std::nullopt;
  }
  if (auto match = q::match_field_from_keyword(field_word)) {
    if (*match == MatchField::Map) return value_lookup::Maps{};
    if (*match == MatchField::Group) return value_lookup::Groups{};
  }
  return std::nullopt;
}

std::string replace_last_value(std::string_view input, std::string_view completion) {
  const std::size_t start = last_word_start(input);
  std::string out(input.substr(0, start));
  if (const auto split = split_at_operator(input.substr(start))) {
    out += split->field;
    out += split->op;
  }
  out += completion;
  return out;
}

namespace {

// A near keyword of the field's own level; else, for a field typed outside a quantifier that names a player's
// field (or nearly), the recording player's, as the bar's own "my damage" suggestion reads it.
std::optional<std::string> field_suggestion(const quillhaven_config::query::QueryParseError::UnknownField& unknown) {
  if (unknown.suggestion) return std::string(*unknown.suggestion);
  const std::string typed = ascii_lower(unknown.field);
  if (q::roster_field_from_keyword(typed)) return "me." + typed;
  if (auto near = q::suggest_roster_field(typed)) return "me." + std::string(*near);
  return std::nullopt;
}

}  // namespace

ParseErrorText parse_error_text(const quillhaven_config::query::QueryParseError& error) {
  using E = quillhaven_config::query::QueryParseError;
  struct Visitor {
    ParseErrorText operator()(const E::Expected&) const { return {tr("ui.search.bar.error_unexpected"), {}}; }
    ParseErrorText operator()(const E::UnknownField& e) const {
      return {tr_with("ui.search.bar.error_unknown_field", {{"field", e.field}}), field_suggestion(e)};
    }
    ParseErrorText operator()(const E::InvalidOperator& e) const {
      return {tr_with("ui.search.bar.error_operator", {{"op", e.op}, {"field", e.keyword}}), {}};
    }
    ParseErrorText operator()(const E::BadValue& e) const {
      return {tr_with("ui.search.bar.error_value", {{"field", e.keyword}}), {}};
    }
    ParseErrorText operator()(const E::UnbalancedParenthesis&) const {
      return {tr("ui.search.bar.error_parenthesis"), {}};
    }
    ParseErrorText operator()(const E::TooDeep&) const { return {tr("ui.search.bar.error_too_deep"), {}}; }
  };
  return std::visit(Visitor{}, error.kind);
}

}  // namespace quillhaven_viewmodel::query_bar
