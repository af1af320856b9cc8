/*
 * Turns query fields, operators, quantifiers and values into display text for the query bar. Enum
 * labels come from arrays of translation keys indexed by the enum's numeric value, except game
 * modes, whose key is built from the mode's name. Keywords, value kinds, operator lists and
 * symbols are read from the query vocabulary. value_label dispatches on the type a value holds and
 * hands enum values to the same label functions that callers can use directly. Ship, player and
 * group ids are looked up in the LabelContext and shown as numbers when no name is found.
 */
#include "quillhaven_viewmodel/query_bar/labels.hpp"

#include "query_bar/text.hpp"

#include "krev_core/time_zone.hpp"
#include "krev_core/unicode.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven_config/query/vocabulary.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace quillhaven_viewmodel::query_bar {

namespace q = quillhaven_config::query;


namespace {

// Indexed by the numeric value of MatchField, so a field added or moved there needs the same
// change here. Too few keys would still compile and leave empty ones at the end.
constexpr std::array<std::string_view, q::MATCH_FIELD_COUNT> kMatchLabelKeys = {
    "ui.search.field.map",         "ui.search.field.game_type", "ui.search.field.game_mode",
    "ui.search.field.match_group", "ui.search.field.date",      "ui.search.field.build",
    "ui.search.field.outcome",     "ui.search.field.group",     "ui.search.field.results_available"};

// Must stay in RosterField order; two swapped keys would compile and show the wrong labels.
constexpr std::array<std::string_view, q::ROSTER_FIELD_COUNT> kRosterLabelKeys = {
    "ui.search.field.relation",       "ui.search.field.division",      "ui.search.field.player_present",
    "ui.search.field.name",           "ui.search.field.clan",          "ui.search.field.realm",
    "ui.search.field.ship",           "ui.search.field.ship_index",    "ui.search.field.nation",
    "ui.search.field.class",          "ui.search.field.tier",          "ui.search.field.test_ship",
    "ui.search.field.stat_damage",    "ui.search.field.stat_kills",    "ui.search.field.stat_spotting",
    "ui.search.field.stat_potential", "ui.search.field.stat_received", "ui.search.field.stat_pr",
    "ui.search.field.rating",         "ui.search.field.stat_survived", "ui.search.field.stat_disconnected",
    "ui.search.field.stream_sniper",  "ui.search.field.sniper_login"};

// Must stay in QueryOp order, since operator_label uses the operator's number as the index.
constexpr std::array<std::string_view, q::QUERY_OP_COUNT> kOpLabelKeys = {
    "ui.search.op.contains", "ui.search.op.equals", "ui.search.op.not_equals", "ui.search.op.eq", "ui.search.op.ne",
    "ui.search.op.gt",       "ui.search.op.ge",     "ui.search.op.lt",         "ui.search.op.le", "ui.search.op.is",
    "ui.search.op.is_not",   "ui.search.op.is_set", "ui.search.op.is_not_set"};

// Indexed by the quantifier's comparison, so the keys must follow the order of that enum. They are
// used only for quantifiers of kind Count.
constexpr std::array<std::string_view, 6> kCountKeys = {"ui.search.quant_eq", "ui.search.quant_ne",
                                                        "ui.search.quant_gt", "ui.search.quant_ge",
                                                        "ui.search.quant_lt", "ui.search.quant_le"};

// The sizes of this table and the next three are plain numbers, not vocabulary counts. A new
// enumerator beyond the end would compile and get an empty label until its key is added.
constexpr std::array<std::string_view, 4> kOutcomeKeys = {"ui.search.outcome_win", "ui.search.outcome_loss",
                                                          "ui.search.outcome_draw", "ui.search.outcome_unknown"};
constexpr std::array<std::string_view, 3> kRelationKeys = {
    "ui.search.value.relation_self", "ui.search.value.relation_ally", "ui.search.value.relation_enemy"};
constexpr std::array<std::string_view, 3> kDivisionKeys = {
    "ui.search.value.division_mine", "ui.search.value.division_any", "ui.search.value.division_none"};
constexpr std::array<std::string_view, 6> kClassKeys = {
    "ui.search.value.class_air_carrier", "ui.search.value.class_battleship", "ui.search.value.class_cruiser",
    "ui.search.value.class_destroyer",   "ui.search.value.class_submarine",  "ui.search.value.class_auxiliary"};
// Indexed by the tier's code(), not by a cast enum, so the keys must follow the numbering of those
// codes.
constexpr std::array<std::string_view, q::PERSONAL_RATING_TIER_COUNT> kRatingKeys = {
    "ui.search.value.rating_bad",    "ui.search.value.rating_below_average", "ui.search.value.rating_average",
    "ui.search.value.rating_good",   "ui.search.value.rating_very_good",     "ui.search.value.rating_great",
    "ui.search.value.rating_unicum", "ui.search.value.rating_super_unicum"};

// A value outside the table gives an empty label. The cast to size_t also turns a negative value
// into a huge index, so the single comparison covers both ends.
template <class Enum, std::size_t N>
std::string label_of(const std::array<std::string_view, N>& keys, Enum value) {
  const auto i = static_cast<std::size_t>(value);
  return i < N ? tr(keys[i]) : std::string();
}

// Null means the id has no known name: 42 then shows as "#42". A name that is present but empty is
// shown as it is.
std::string id_label(const std::string* name, auto id) { return name != nullptr ? *name : "#" + std::to_string(id); }

}  // namespace

std::string_view match_field_keyword(MatchField field) { return q::match_field_info(field).keyword; }
std::string_view roster_field_keyword(RosterField field) { return q::roster_field_info(field).keyword; }
ValueKind match_field_kind(MatchField field) { return q::match_field_info(field).kind; }
ValueKind roster_field_kind(RosterField field) { return q::roster_field_info(field).kind; }
std::span<const QueryOp> match_field_operators(MatchField field) { return q::match_field_info(field).accepted; }
std::span<const QueryOp> roster_field_operators(RosterField field) { return q::roster_field_info(field).accepted; }
bool takes_value(QueryOp op) { return q::query_op_takes_value(op); }
std::string_view operator_symbol(QueryOp op) { return q::query_op_written(op); }

std::string match_field_label(MatchField field) { return label_of(kMatchLabelKeys, field); }
std::string roster_field_label(RosterField field) { return label_of(kRosterLabelKeys, field); }
std::string operator_label(QueryOp op) { return label_of(kOpLabelKeys, op); }

// Any and None ignore the count and comparison. For Count, the comparison picks the key and the
// number fills "n": index 3 with a count of 2 gives "ui.search.quant_ge" with n = 2.
std::string quantifier_label(const RosterQuantifier& quantifier) {
  switch (quantifier.kind) {
    case RosterQuantifier::Kind::Any: return tr("ui.search.quant_any");
    case RosterQuantifier::Kind::None: return tr("ui.search.quant_none");
    case RosterQuantifier::Kind::Count: break;
  }
  const std::string n = std::to_string(quantifier.count);
  const auto i = static_cast<std::size_t>(quantifier.comparison);
  return i < kCountKeys.size() ? tr_with(kCountKeys[i], {{"n", n}}) : std::string();
}

std::string bool_label(bool value) { return tr(value ? "ui.search.bool_true" : "ui.search.bool_false"); }
std::string outcome_label(Outcome value) { return label_of(kOutcomeKeys, value); }
std::string relation_label(RelationValue value) { return label_of(kRelationKeys, value); }
std::string division_label(DivisionValue value) { return label_of(kDivisionKeys, value); }
std::string ship_class_label(ShipClassValue value) { return label_of(kClassKeys, value); }
std::string rating_label(PersonalRatingTier value) { return label_of(kRatingKeys, value.code()); }

std::string game_mode_label(GameModeValue value) {
  // Positions past the end are turned away before game_mode_name is asked for a name.
  if (value.position >= q::GAME_MODE_COUNT) return std::string();
  std::string key = "ui.search.value.game_mode_";
  // Translation keys use underscores where mode names have hyphens, so a mode named "a-b" is
  // looked up as "ui.search.value.game_mode_a_b".
  for (char c : q::game_mode_name(value)) key.push_back(c == '-' ? '_' : c);
  return tr(key);
}

// std::visit needs a callable overload for every type in QueryValue. Give a newly added type its
// own one, because a type that converts implicitly could silently land in an existing overload.
std::string value_label(const QueryValue& value, const LabelContext& ctx) {
  struct Visitor {
    const LabelContext& ctx;
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(std::int64_t n) const { return format_grouped_signed(n, ctx.locale); }
    // std::round sends halves away from zero, so 2.5 shows as 3, where "{:.0f}" alone would print
    // 2. NaN and infinities skip the rounding and print by name.
    std::string operator()(double x) const {
      if (!std::isfinite(x)) return fmt::format("{}", x);
      // Adding 0.0 turns a rounded -0 into 0.
      return fmt::format("{:.0f}", std::round(x) + 0.0);
    }
    std::string operator()(bool b) const { return bool_label(b); }
    std::string operator()(Outcome o) const { return outcome_label(o); }
    std::string operator()(RelationValue r) const { return relation_label(r); }
    std::string operator()(DivisionValue d) const { return division_label(d); }
    std::string operator()(ShipClassValue c) const { return ship_class_label(c); }
    std::string operator()(q::ShipIdValue s) const {
      auto it = ctx.ship_names.find(s.id);
      return id_label(it == ctx.ship_names.end() ? nullptr : &it->second, s.id);
    }
    std::string operator()(q::AccountIdValue a) const {
      auto it = ctx.player_names.find(a.id);
      return id_label(it == ctx.player_names.end() ? nullptr : &it->second, a.id);
    }
    // Groups come as a list, not a map, so the first one with a matching id wins. Without a match,
    // source id 7 shows as "#7".
    std::string operator()(q::GroupValue g) const {
      for (const auto& group : ctx.groups)
        if (group.id == g.source_id) return group.name;
      return "#" + std::to_string(g.source_id);
    }
    // Shows the calendar day in local time, so the same instant can give different dates in
    // different time zones.
    std::string operator()(const q::Instant& at) const {
      const auto date = krev_core::to_local_date(at);
      return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
    }
    std::string operator()(GameModeValue m) const { return game_mode_label(m); }
    std::string operator()(PersonalRatingTier t) const { return rating_label(t); }
    std::string operator()(q::Absent) const { return std::string(); }
  };
  return std::visit(Visitor{ctx}, value);
}

// Works on the first code point, not the first byte, so a multibyte letter such as "É" is
// lowercased whole. The rest is kept: "Ship Name" becomes "ship Name".
std::string lowercase_first(std::string_view text) {
  if (text.empty()) return std::string();
  const auto unit = krev_core::decode_utf8(text, 0);
  // An ill-formed first byte is left as it stands.
  if (!unit.valid) return std::string(text);
  return krev_core::to_lower_unicode(text.substr(0, unit.length)) + std::string(text.substr(unit.length));
}

// Joins scope and field through a translated pattern, which decides their order. The field
// normally loses its capital there, with the exceptions worked out below.
std::string scoped_field_text(std::string_view scope, std::string_view field) {
  bool abbreviation = false;
  if (!field.empty()) {
    const auto first = krev_core::decode_utf8(field, 0);
    // A field of a single character has no second letter to judge by, so it never counts as an
    // abbreviation.
    if (first.valid && first.length < field.size()) {
      const auto second = krev_core::decode_utf8(field, first.length);
      const std::string_view letter = field.substr(first.length, second.length);
      // An uppercase second letter marks an abbreviation: "PR" stays "PR", while "Damage" becomes
      // "damage". Digits and spaces equal their own lowercase form and so do not count.
      abbreviation = second.valid && krev_core::to_lower_unicode(letter) != letter;
    }
  }
  // German writes nouns with a capital, so lowercasing the field would misspell it.
  const bool keep = abbreviation || quillhaven_i18n::current_locale_code() == "de";
  const std::string shown = keep ? std::string(field) : lowercase_first(field);
  return tr_with("ui.search.scoped_field", {{"scope", scope}, {"field", shown}});
}

// Tries the translated name, then the stored name, then the id in brackets. A stored name that
// only repeats the id is no name: id 42 stored as "42" gives "[42]". Without an id there is no
// label, even if a name was passed.
std::optional<std::string> ship_label_for_row(std::optional<std::uint64_t> ship_id,
                                              const std::optional<std::string>& stored_name,
                                              const std::optional<std::string>& translated) {
  if (!ship_id) return std::nullopt;
  if (translated) return *translated;
  const std::string digits = std::to_string(*ship_id);
  if (stored_name && !stored_name->empty() && *stored_name != digits) return *stored_name;
  return "[" + digits + "]";
}

}  // namespace quillhaven_viewmodel::query_bar
