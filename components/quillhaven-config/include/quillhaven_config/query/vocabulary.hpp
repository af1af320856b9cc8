#pragma once
// The words of the query language: fields with keywords, aliases, value kinds and accepted
// operators; operator symbols; value words; game modes; completions; one-edit suggestions.

#include "quillhaven_config/query/ast.hpp"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven_config::query {

struct MatchFieldInfo {
  std::string_view keyword;
  std::string_view alias;  // empty when there is none
  QueryValueKind kind;
  std::span<const QueryOp> accepted;
};

struct RosterFieldInfo {
  std::string_view keyword;
  std::string_view alias;
  QueryValueKind kind;
  std::span<const QueryOp> accepted;
};

const MatchFieldInfo& match_field_info(MatchField field);
const RosterFieldInfo& roster_field_info(RosterField field);

// Keyword or alias, after ASCII lower-casing.
std::optional<MatchField> match_field_from_keyword(std::string_view text);
std::optional<RosterField> roster_field_from_keyword(std::string_view text);

// "contains", "equals", ... as kept in the saved operator preferences.
std::string_view query_op_name(QueryOp op);
// ":", "=", "!=", ... , "is-set", "is-not-set".
std::string_view query_op_written(QueryOp op);
// The written operator read for a field of the given kind; compared exactly.
std::optional<QueryOp> parse_query_op(std::string_view text, QueryValueKind kind);
// Only contains to is-not take a value.
bool query_op_takes_value(QueryOp op);
std::string_view count_comparison_written(CountComparison comparison);

std::optional<bool> parse_boolean_word(std::string_view text);
std::optional<Outcome> parse_outcome_word(std::string_view text);
std::optional<RelationValue> parse_relation_word(std::string_view text);
std::optional<DivisionValue> division_from_keyword(std::string_view text);
std::optional<ShipClassValue> parse_ship_class_word(std::string_view text);
std::optional<GameModeValue> parse_game_mode_name(std::string_view text);

std::string_view outcome_word(Outcome outcome);
std::string_view relation_word(RelationValue relation);
std::string_view division_word(DivisionValue division);
// "AirCarrier", "Battleship", ... as the index stores them.
std::string_view ship_class_name(ShipClassValue ship_class);

inline constexpr std::size_t GAME_MODE_COUNT = 29;
std::string_view game_mode_name(GameModeValue mode);
// The game's numeric id that the index stores for the mode at this position.
std::int32_t game_mode_id(GameModeValue mode);
// Names of the given positions in the given order; position 0 is left out.
std::vector<std::string> game_mode_names(std::span<const std::uint8_t> positions);

// Completion lists by kind; nothing for kinds without a word list.
std::optional<std::vector<std::string>> value_completions(QueryValueKind kind);
// value_completions restricted to the enumerated kinds of match fields (Boolean, Outcome, GameMode).
std::optional<std::vector<std::string>> accepted_values(QueryValueKind kind);

// One substitution, insertion or deletion at most, over Unicode characters.
bool is_one_edit_away(std::string_view a, std::string_view b);
std::optional<std::string_view> suggest_roster_field(std::string_view word);
std::optional<std::string_view> suggest_match_field(std::string_view word);

// The saved operator for a field keyword, when it takes a value and the field accepts it.
std::optional<QueryOp> preferred_operator(const std::map<std::string, QueryOp>& preferences,
                                          std::string_view field_keyword, std::span<const QueryOp> accepted);

// Shorthand prefixes of prefix.term: the condition they add, or nothing for any/anyone.
struct ShorthandPrefix {
  std::optional<RosterTerm> condition;
};
std::optional<ShorthandPrefix> shorthand_prefix(std::string_view folded_prefix);

}  // namespace quillhaven_config::query
