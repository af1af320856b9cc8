#pragma once
// What the query bar offers while the user types: preset searches and fields (ranked by the typed
// text), the value choices of a field, and readers of the text typed so far.

#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_viewmodel/query_bar/seed.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace quillhaven_viewmodel::query_bar {

enum class SuggestionSection : std::uint8_t { Preset, Match, Roster };

namespace suggestion_action {
struct MatchField {
  quillhaven_config::query::MatchField field;
  friend bool operator==(const MatchField&, const MatchField&) = default;
};
struct RosterField {
  quillhaven_config::query::RosterField field;
  RosterScope scope;
  friend bool operator==(const RosterField&, const RosterField&) = default;
};
struct Preset {
  std::string_view id;
  friend bool operator==(const Preset&, const Preset&) = default;
};
}  // namespace suggestion_action
using SuggestionAction =
    std::variant<suggestion_action::MatchField, suggestion_action::RosterField, suggestion_action::Preset>;

struct Suggestion {
  std::string label;
  SuggestionAction action;
  std::string key;
  SuggestionSection section = SuggestionSection::Preset;
};

struct QueryPreset {
  std::string_view id;
  std::string_view label_key;
  QueryExpr (*build)();  // one quantifier leaf
};
extern const std::array<QueryPreset, 7> QUERY_PRESETS;
const QueryPreset* find_query_preset(std::string_view id);

// Every suggestion, in the current UI language.
std::vector<Suggestion> query_suggestion_presets();
std::string scoped_field_label(RosterField field, RosterScope scope);
// Indices of the suggestions whose label matches `typed`, best first.
std::vector<std::size_t> rank_suggestions(std::string_view typed, const std::vector<Suggestion>& suggestions);
// 0: the text starts with `needle`; 1: a word does; 2: it occurs. `needle` is already in lower case.
std::optional<int> match_rank(std::string_view text, std::string_view needle);
bool matches_filter_text(std::string_view text, std::string_view typed);

namespace value_choices {
struct Words {
  std::vector<std::pair<std::string, std::string>> entries;  // (label, word)
  friend bool operator==(const Words&, const Words&) = default;
};
struct Lookup {
  friend bool operator==(const Lookup&, const Lookup&) = default;
};
struct FreeInput {
  friend bool operator==(const FreeInput&, const FreeInput&) = default;
};
}  // namespace value_choices
using ValueChoices = std::variant<value_choices::Words, value_choices::Lookup, value_choices::FreeInput>;

// `field` indexes RosterField when `roster`, MatchField otherwise.
ValueChoices search_field_value_kind(bool roster, std::size_t field);
std::string value_word_label(ValueKind kind, std::string_view word);

namespace value_lookup {
struct Players {
  std::string prefix;
  friend bool operator==(const Players&, const Players&) = default;
};
struct Ships {
  std::string prefix;
  friend bool operator==(const Ships&, const Ships&) = default;
};
struct Groups {
  friend bool operator==(const Groups&, const Groups&) = default;
};
struct Maps {
  friend bool operator==(const Maps&, const Maps&) = default;
};
}  // namespace value_lookup
using ValueLookup = std::variant<value_lookup::Players, value_lookup::Ships, value_lookup::Groups, value_lookup::Maps>;

struct OperatorSplit {
  std::string_view field;
  std::string_view op;
  std::string_view rest;
  friend bool operator==(const OperatorSplit&, const OperatorSplit&) = default;
};
// Just past the last Unicode white-space character of `text`, 0 when there is none.
std::size_t last_word_start(std::string_view text);
std::optional<OperatorSplit> split_at_operator(std::string_view word);
std::optional<ValueLookup> lookup_for_typed_word(std::string_view input);
std::string replace_last_value(std::string_view input, std::string_view completion);

// Why typed text does not parse, in words of the UI language, and the field the user likely meant when the
// field is unknown: a near keyword of its own level, or a player's field read as the recording player's
// ("damage" gives "me.damage").
struct ParseErrorText {
  std::string message;
  std::optional<std::string> suggestion;
};
ParseErrorText parse_error_text(const quillhaven_config::query::QueryParseError& error);

}  // namespace quillhaven_viewmodel::query_bar
