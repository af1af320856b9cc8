#pragma once
// The query bar's vocabulary in words of the current UI language: fields, operators, quantifiers and
// values of a search query, and the ship texts of search results.

#include "quillhaven_config/query/ast.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovuzeruro::game_params {
class GameDataLookup;
}

namespace quillhaven_viewmodel::query_bar {

using quillhaven_config::query::DivisionValue;
using quillhaven_config::query::GameModeValue;
using quillhaven_config::query::MatchField;
using quillhaven_config::query::Outcome;
using quillhaven_config::query::PersonalRatingTier;
using quillhaven_config::query::QueryExpr;
using quillhaven_config::query::QueryOp;
using quillhaven_config::query::QueryValue;
using quillhaven_config::query::RelationValue;
using quillhaven_config::query::RosterExpr;
using quillhaven_config::query::RosterField;
using quillhaven_config::query::RosterQuantifier;
using quillhaven_config::query::RosterTerm;
using quillhaven_config::query::ShipClassValue;
using ValueKind = quillhaven_config::query::QueryValueKind;
// Field keyword -> operator, as the search settings keep them.
using OperatorPrefs = std::map<std::string, QueryOp>;

struct ReplayGroupName {
  std::int64_t id = 0;
  std::string name;
};

// What the labels look values up in; filled by the search tab.
struct LabelContext {
  std::optional<std::string> locale;  // for grouped numbers
  std::map<std::uint64_t, std::string> ship_names;
  std::map<std::int64_t, std::string> player_names;
  std::vector<ReplayGroupName> groups;
};

std::string_view match_field_keyword(MatchField field);
std::string_view roster_field_keyword(RosterField field);
ValueKind match_field_kind(MatchField field);
ValueKind roster_field_kind(RosterField field);
// In catalogue order; never empty.
std::span<const QueryOp> match_field_operators(MatchField field);
std::span<const QueryOp> roster_field_operators(RosterField field);
bool takes_value(QueryOp op);
// What the bar writes for an operator in query text (":", ">=", "is-set").
std::string_view operator_symbol(QueryOp op);

std::string match_field_label(MatchField field);
std::string roster_field_label(RosterField field);
std::string operator_label(QueryOp op);
std::string quantifier_label(const RosterQuantifier& quantifier);
std::string value_label(const QueryValue& value, const LabelContext& ctx);

std::string bool_label(bool value);
std::string outcome_label(Outcome value);
std::string relation_label(RelationValue value);
std::string division_label(DivisionValue value);
std::string ship_class_label(ShipClassValue value);
std::string game_mode_label(GameModeValue value);
std::string rating_label(PersonalRatingTier value);

// The first character in its full lower-case mapping, the rest unchanged.
std::string lowercase_first(std::string_view text);
// A scope and a field's label as one phrase, in the interface language's order ("Enemy damage", "Я: урон",
// "自分のダメージ"): the field's first letter is lower-cased as inside a sentence, except in German, which
// capitalises its nouns, and in an abbreviation ("PR").
std::string scoped_field_text(std::string_view scope, std::string_view field);

// The ship column of a search result row.
std::optional<std::string> ship_label_for_row(std::optional<std::uint64_t> ship_id,
                                              const std::optional<std::string>& stored_name,
                                              const std::optional<std::string>& translated);

// The translated name of a ship parameter of one build's game data; none without game data, without such
// a parameter or without a translation.
std::optional<std::string> ship_display_for_param(std::uint64_t ship_id,
                                                  const dovuzeruro::game_params::GameDataLookup* provider);

}  // namespace quillhaven_viewmodel::query_bar
