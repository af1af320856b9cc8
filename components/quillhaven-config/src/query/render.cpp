/*
 * Turns query trees back into the text of the query language. The public to_text overloads feed
 * one recursive template that writes the and/or/not structure and hands whatever is not a group to
 * a leaf renderer. For whole queries that renderer writes comparisons, quoted free text and roster
 * quantifiers, and a roster quantifier starts a second walk over its own nested tree. Values end
 * in value_to_text, which picks the written form by the type held. No state is kept between calls,
 * but the precedence numbers passed down must agree with the tests that add parentheses.
 */
#include "quillhaven_config/query/render.hpp"

#include "query/text.hpp"
#include "quillhaven_config/query/vocabulary.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace quillhaven_config::query {

namespace {

// Stands in for a subtree deeper than QUERY_TREE_DEPTH_LIMIT: the empty or-group, which matches nothing.
constexpr std::string_view kTooDeep = "not ()";

// `context` says what encloses the expression: 0 nothing, 1 an or-list, 2 an and-list, 3 a not.
// Since "and" binds tighter than "or", an and-group inside an or-list stays bare (a and b or c),
// while an or-group inside an and-list is wrapped: (a or b) and c. A group nested in one of its
// own kind is wrapped too, so the text keeps the nesting of the tree.
template <class Expr, class Leaf>
std::string render_list(const Expr& expr, RenderContext context, const Leaf& leaf, std::size_t depth) {
  if (depth > QUERY_TREE_DEPTH_LIMIT) return std::string(kTooDeep);
  auto join = [&](const auto& items, std::string_view separator, RenderContext child_context) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i != 0) out += separator;
      out += render_list(items[i], child_context, leaf, depth + 1);
    }
    return out;
  };
  if (const auto* all = std::get_if<typename Expr::And>(&expr.node)) {
    // An empty group has no items to join, so it needs a spelling of its own; the same holds for
    // the empty or-group below.
    if (all->items.empty()) return "()";
    std::string out = join(all->items, " and ", 2);
    return context >= 2 ? "(" + out + ")" : out;
  }
  if (const auto* any = std::get_if<typename Expr::Or>(&expr.node)) {
    if (any->items.empty()) return "not ()";
    std::string out = join(any->items, " or ", 1);
    return context != 0 ? "(" + out + ")" : out;
  }
  if (const auto* negation = std::get_if<typename Expr::Not>(&expr.node)) {
    // Context 3 wraps a group of two or more items, and a nested not, in parentheses: not (a and
    // b), not (not a). A leaf stays bare.
    std::string out = "not " + render_list(*negation->child, 3, leaf, depth + 1);
    return context == 3 ? "(" + out + ")" : out;
  }
  return leaf(expr);
}

std::string render_term(const RosterTerm& term) {
  return render_comparison(roster_field_info(term.field).keyword, term.op, term.value);
}

// The shorthand prefix.term for the two shapes the parser builds from it, or nothing.
std::optional<std::string> shorthand(const RosterExpr& expr) {
  if (const auto* term = std::get_if<RosterTerm>(&expr.node)) return "anyone." + render_term(*term);
  const auto* all = std::get_if<RosterExpr::And>(&expr.node);
  if (all == nullptr || all->items.size() != 2) return std::nullopt;
  const auto* first = std::get_if<RosterTerm>(&all->items[0].node);
  const auto* second = std::get_if<RosterTerm>(&all->items[1].node);
  // The prefix can only express a plain Is on the first term, so another operator there, or a
  // nested group in either place, falls back to the full any(...) form. Order counts as well: a
  // relation in second place is not shortened.
  if (first == nullptr || second == nullptr || first->op != QueryOp::Is) return std::nullopt;
  if (first->field == RosterField::Relation) {
    if (const auto* relation = std::get_if<RelationValue>(&first->value)) {
      return std::string(relation_word(*relation)) + "." + render_term(*second);
    }
  }
  if (first->field == RosterField::Division) {
    // Mine is the one division value with a prefix; the others are written out in full.
    if (const auto* division = std::get_if<DivisionValue>(&first->value);
        division && *division == DivisionValue::Mine) {
      return "div." + render_term(*second);
    }
  }
  return std::nullopt;
}

// An instant with a fraction of a second, or on a day for which local_midnight yields no value,
// takes the RFC 3339 form, so no precision is lost.
std::string render_date(Instant instant) {
  const TimeZone zone = TimeZone::current();
  const LocalDate local = to_local_date(instant, zone);
  // A plain date reads back as the earliest local midnight, so only that instant may be written as one.
  if (instant.nanos == 0 && local_midnight(local, zone) == instant.seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", local.year, local.month, local.day);
    return buf;
  }
  return krev_core::format_rfc3339_utc(instant);
}

// The shortest digits that read back as `v`, laid out without an exponent. Fixed notation alone
// would spell out every exact digit of a large double (1e23 as 99999999999999991611392).
std::string render_real(double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (ec != std::errc()) return "0";
  const std::string_view text(buf, end);
  // Infinity and NaN are written without an exponent, so they must leave before the search for
  // 'e'.
  if (!std::isfinite(v)) return std::string(text);
  // text is [-]d[.ddd]e(+|-)xx
  const bool negative = text.front() == '-';
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // std::from_chars rejects a leading plus sign but accepts a minus, so only the plus is skipped.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  // Digits before the decimal point.
  const long point = static_cast<long>(exponent) + 1;
  const long count = static_cast<long>(digits.size());
  std::string out = negative ? "-" : "";
  // 0.00125 arrives as 1.25e-03: digits 125, point -2, hence "0.", two zeros, then 125.
  if (point <= 0) {
    out.append("0.").append(static_cast<std::size_t>(-point), '0').append(digits);
  } else if (point >= count) {
    // 1e23 has one digit and point 24, so 23 zeros follow. When point equals count, as for 125,
    // none are added.
    out.append(digits).append(static_cast<std::size_t>(point - count), '0');
  } else {
    // 12.5 arrives as 1.25e+01: point 2 splits digits 125 into 12 and 5.
    out.append(digits, 0, static_cast<std::size_t>(point)).append(".").append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace

// The caller's `context` applies to the outermost group, so text meant for an and-list can be
// requested with 2 and comes back already wrapped where needed.
std::string to_text(const QueryExpr& expr, RenderContext context,
                    const std::function<std::string(const QueryExpr&)>& leaf_renderer) {
  return render_list(expr, context, leaf_renderer, 0);
}

std::string to_text(const RosterExpr& expr, RenderContext context,
                    const std::function<std::string(const RosterTerm&)>& term_renderer) {
  // render_list has dealt with And, Or and Not before it calls the leaf, so the node must hold a
  // RosterTerm here; std::get would throw otherwise.
  return render_list(
      expr, context, [&](const RosterExpr& leaf) { return term_renderer(std::get<RosterTerm>(leaf.node)); }, 0);
}

std::string to_text(const QueryExpr& expr) { return to_text(expr, 0, render_query_leaf); }

std::string render_query_leaf(const QueryExpr& leaf) {
  if (const auto* compare = std::get_if<QueryExpr::Compare>(&leaf.node)) {
    return render_comparison(match_field_info(compare->field).keyword, compare->op, compare->value);
  }
  if (const auto* free = std::get_if<QueryExpr::FreeText>(&leaf.node)) return quote_query_text(free->text);
  if (const auto* roster = std::get_if<QueryExpr::Roster>(&leaf.node)) {
    const auto& q = roster->quantifier;
    if (q.kind == RosterQuantifier::Kind::Any) {
      // Only Any has a shorthand. None and Count keep their wrapper, as the prefix form could not
      // show the difference.
      if (auto short_form = shorthand(roster->expr)) return *short_form;
    }
    // Context 0 is enough because the quantifier's own parentheses already enclose the inner text.
    const std::string inner = to_text(roster->expr, 0, render_term);
    switch (q.kind) {
      case RosterQuantifier::Kind::Any: return "any(" + inner + ")";
      case RosterQuantifier::Kind::None: return "none(" + inner + ")";
      case RosterQuantifier::Kind::Count:
        return "count(" + inner + ")" + std::string(count_comparison_written(q.comparison)) + std::to_string(q.count);
    }
  }
  return std::string(kTooDeep);
}

std::string render_comparison(std::string_view keyword, QueryOp op, const QueryValue& value) {
  // Presence tests take no operand, so `value` is ignored and the operator is set off by a space;
  // the other operators are joined directly to keyword and value.
  if (op == QueryOp::IsSet || op == QueryOp::IsNotSet) {
    return std::string(keyword) + " " + std::string(query_op_written(op));
  }
  return std::string(keyword) + std::string(query_op_written(op)) + value_to_text(value);
}

// std::visit needs an overload for each alternative of QueryValue, so a new value type has to be
// given its written form here. Absent becomes empty text.
std::string value_to_text(const QueryValue& value) {
  struct Visitor {
    std::string operator()(const std::string& v) const { return quote_query_text(v); }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return render_real(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(Outcome v) const { return std::string(outcome_word(v)); }
    std::string operator()(RelationValue v) const { return std::string(relation_word(v)); }
    std::string operator()(DivisionValue v) const { return std::string(division_word(v)); }
    std::string operator()(ShipClassValue v) const { return ascii_lower(ship_class_name(v)); }
    std::string operator()(ShipIdValue v) const { return std::to_string(v.id); }
    std::string operator()(AccountIdValue v) const { return std::to_string(v.id); }
    std::string operator()(GroupValue v) const { return std::to_string(v.source_id); }
    std::string operator()(Instant v) const { return render_date(v); }
    std::string operator()(GameModeValue v) const { return std::string(game_mode_name(v)); }
    std::string operator()(PersonalRatingTier v) const { return std::string(personal_rating_tier_name(v)); }
    std::string operator()(Absent) const { return {}; }
  };
  return std::visit(Visitor{}, value);
}

std::string quote_query_text(std::string_view text) {
  // Empty text must be quoted or nothing would be written for it.
  bool quote = text.empty() || text.front() == '-' || contains_white_space(text);
  for (char c : text) quote = quote || c == '(' || c == ')' || c == '|' || c == '"';
  for (std::string_view symbol : {">=", "<=", "!=", ">", "<", "=", ":", "is-not-set", "is-set"}) {
    quote = quote || text.find(symbol) != std::string_view::npos;
  }
  const std::string folded = ascii_lower(text);
  // Only a whole word counts, in any letter case: And is quoted, android is not.
  quote = quote || folded == "and" || folded == "or" || folded == "not";
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    out.push_back(c);
    // A quote inside the text is doubled, so a"b becomes "a""b".
    if (c == '"') out.push_back('"');
  }
  return out + "\"";
}

// The braces show where each leaf starts and ends, which tells the words of a leaf apart from the
// connectives and parentheses of the tree.
std::string debug_string(const QueryExpr& expr) {
  return to_text(expr, 0, [](const QueryExpr& leaf) {
    std::string out = "{";
    out += render_query_leaf(leaf);
    out += '}';
    return out;
  });
}

}  // namespace quillhaven_config::query
