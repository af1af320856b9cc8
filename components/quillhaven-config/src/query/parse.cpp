#include "quillhaven_config/query/parse.hpp"

#include "query/text.hpp"
#include "quillhaven_config/query/vocabulary.hpp"
#include "quillhaven_config/query/zone.hpp"

#include "krev_core/saturating_cast.hpp"
#include "krev_core/try.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quillhaven_config::query {

namespace {

constexpr std::string_view kLabelTerm = "a filter term";
constexpr std::string_view kLabelGroup = "a parenthesised group";
constexpr std::string_view kLabelQuantifier = "a quantifier";
constexpr std::string_view kLabelNot = "not";
constexpr std::string_view kLabelRosterField = "a roster field";
constexpr std::string_view kLabelCount = "a comparison after count(...), such as >=3";

// The present of relative dates while parse_query runs on this thread.
thread_local std::optional<Instant> t_parse_clock;

class ParseClockGuard {
 public:
  explicit ParseClockGuard(Instant now) : previous_(t_parse_clock) { t_parse_clock = now; }
  ~ParseClockGuard() { t_parse_clock = previous_; }
  ParseClockGuard(const ParseClockGuard&) = delete;
  ParseClockGuard& operator=(const ParseClockGuard&) = delete;

 private:
  std::optional<Instant> previous_;
};

void add_label(std::vector<std::string_view>& labels, std::string_view label) {
  for (std::string_view l : labels) {
    if (l == label) return;
  }
  labels.push_back(label);
}

// A failed recogniser: soft failures let the enclosing alternative try something else.
struct Failure {
  bool committed = false;
  std::vector<std::string_view> labels;
  std::optional<QueryParseError> cause;
  std::size_t pos = 0;
};

template <class T>
using Result = std::expected<T, Failure>;

std::unexpected<Failure> soft(std::size_t pos) { return std::unexpected(Failure{false, {}, std::nullopt, pos}); }
std::unexpected<Failure> committed(std::size_t pos) { return std::unexpected(Failure{true, {}, std::nullopt, pos}); }
std::unexpected<Failure> committed(QueryParseError::Kind kind, std::size_t start, std::size_t end) {
  return std::unexpected(Failure{true, {}, QueryParseError{std::move(kind), start, end}, start});
}

std::string unquote(std::string_view raw) {
  const std::string_view t = krev_core::trim_unicode(raw);
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return std::string(t);
  const std::string_view inner = t.substr(1, t.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    out.push_back(inner[i]);
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
  }
  return out;
}

bool all_digits(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::uint64_t> parse_digits(std::string_view t) {
  if (!all_digits(t)) return std::nullopt;
  std::uint64_t v = 0;
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> parse_signed(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  const auto magnitude = parse_digits(t);
  if (!magnitude) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (*magnitude > kMax + 1) return std::nullopt;
    return *magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(*magnitude);
  }
  if (*magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(*magnitude);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  return parse_digits(t);
}

// A float in the usual decimal notation (also inf and nan); out-of-range values saturate.
std::optional<double> parse_float(std::string_view t) {
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) return std::nullopt;
  }
  if (t.empty()) return std::nullopt;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ptr != t.data() + t.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    const std::string copy(t);
    return std::strtod(copy.c_str(), nullptr);
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
  const std::string w = ascii_lower(text);
  if (!w.empty() && (w.back() == 'k' || w.back() == 'm')) {
    const double factor = w.back() == 'k' ? 1e3 : 1e6;
    const auto base = parse_float(std::string_view(w).substr(0, w.size() - 1));
    if (!base) return std::nullopt;
    return krev_core::saturating_cast<std::int64_t>(std::round(*base * factor));
  }
  return parse_signed(w);
}

Instant clock_now() { return t_parse_clock ? *t_parse_clock : Instant::now(); }

std::optional<Instant> parse_relative_date(std::string_view t) {
  if (t.size() < 3 || t.front() != '-') return std::nullopt;
  std::int64_t unit = 0;
  switch (t.back()) {
    case 'd': unit = 86400; break;
    case 'h': unit = 3600; break;
    case 'w': unit = 604800; break;
    case 'y': unit = 31536000; break;
    default: return std::nullopt;
  }
  const auto n = parse_digits(t.substr(1, t.size() - 2));
  if (!n || *n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  std::int64_t span = 0;
  std::int64_t result = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(*n), unit, &span)) return std::nullopt;
  if (__builtin_sub_overflow(clock_now().seconds, span, &result)) return std::nullopt;
  // The text forms of a date write four-digit years only; a day's margin keeps the local date of any
  // zone within year 0, so every date read here can be written back.
  static const std::int64_t earliest = krev_core::days_from_civil({0, 1, 2}) * 86400;
  if (!krev_core::is_representable(result) || result < earliest) return std::nullopt;
  return Instant{result, 0};
}

std::optional<Instant> parse_date_value(std::string_view t) {
  if (const auto date = krev_core::parse_iso_date(t)) {
    if (const auto midnight = local_midnight(*date)) return Instant{*midnight, 0};
    return std::nullopt;
  }
  if (const auto instant = krev_core::parse_rfc3339(t)) return *instant;
  return parse_relative_date(t);
}

// How a term token splits into field, operator and value (absolute byte offsets).
struct Split {
  std::size_t field_begin;
  std::size_t field_end;
  std::string op;
  std::size_t value_begin;
  std::size_t value_end;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::size_t pos() const { return pos_; }

  void skip_blanks() {
    while (std::size_t n = white_space_at(s_, pos_)) pos_ += n;
  }

  // One level of a list: operands joined by a separator that `read_separator` consumes (or an
  // optional one for and-lists). One operand is the operand itself; more make a `List`.
  template <class Expr, class List, class Operand, class Separator>
  [[nodiscard]] Result<Expr> level(Operand operand, Separator read_separator) {
    auto first = KREV_TRY(operand());
    std::vector<Expr> items;
    items.push_back(std::move(first));
    while (true) {
      const std::size_t save = pos_;
      skip_blanks();
      if (!read_separator()) {
        pos_ = save;
        break;
      }
      auto next = operand();
      if (!next) {
        if (next.error().committed) return next;
        pos_ = save;
        break;
      }
      items.push_back(std::move(*next));
    }
    if (items.size() == 1) return std::move(items.front());
    return Expr(List{std::move(items)});
  }

  // "or" or "|", with blanks after it.
  bool read_or_word() {
    if (pos_ < s_.size() && s_[pos_] == '|') {
      ++pos_;
    } else if (keyword_at(pos_, "or")) {
      pos_ += 2;
    } else {
      return false;
    }
    skip_blanks();
    return true;
  }

  // An optional "and" with blanks after it; two primaries side by side are joined all the same.
  bool read_and_word() {
    if (keyword_at(pos_, "and")) {
      pos_ += 3;
      skip_blanks();
    }
    return true;
  }

  template <class Expr, class Primary>
  [[nodiscard]] Result<Expr> or_of_ands(Primary primary) {
    auto and_level = [&] { return level<Expr, typename Expr::And>(primary, [this] { return read_and_word(); }); };
    return level<Expr, typename Expr::Or>(and_level, [this] { return read_or_word(); });
  }

  [[nodiscard]] Result<QueryExpr> query_or() {
    return or_of_ands<QueryExpr>([this] { return primary(); });
  }

  [[nodiscard]] Result<RosterExpr> roster_or() {
    return or_of_ands<RosterExpr>([this] { return roster_primary(); });
  }

 private:
  bool keyword_at(std::size_t p, std::string_view keyword) const {
    return p + keyword.size() <= s_.size() && ascii_iequals(s_.substr(p, keyword.size()), keyword) &&
           boundary_at(s_, p + keyword.size());
  }

  bool read_negation() {
    if (keyword_at(pos_, "not")) {
      pos_ += 3;
      return true;
    }
    if (pos_ < s_.size() && s_[pos_] == '-') {
      ++pos_;
      return true;
    }
    return false;
  }

  // Tries labelled alternatives from one position; the first success wins.
  template <class Expr, class... Alternatives>
  [[nodiscard]] Result<Expr> first_of(std::pair<std::string_view, Alternatives>... alternatives) {
    const std::size_t start = pos_;
    Failure merged{false, {}, std::nullopt, start};
    std::optional<Result<Expr>> outcome;
    auto attempt = [&](std::string_view label, auto& alternative) {
      if (outcome) return;
      pos_ = start;
      auto result = alternative();
      if (result || result.error().committed) {
        outcome = std::move(result);
        return;
      }
      Failure& failure = result.error();
      for (std::string_view l : failure.labels) add_label(merged.labels, l);
      add_label(merged.labels, label);
      if (!merged.cause && failure.cause) merged.cause = std::move(failure.cause);
      merged.pos = std::max(merged.pos, failure.pos);
    };
    (attempt(alternatives.first, alternatives.second), ...);
    if (outcome) return std::move(*outcome);
    return std::unexpected(std::move(merged));
  }

  [[nodiscard]] Result<QueryExpr> primary() {
    const bool negated = read_negation();
    if (negated) skip_blanks();
    auto result = first_of<QueryExpr>(std::pair{kLabelGroup, [this] { return group(); }},
                                      std::pair{kLabelQuantifier, [this] { return quantifier(); }},
                                      std::pair{kLabelTerm, [this] { return filter_term(); }});
    if (result && negated) return QueryExpr::negate(std::move(*result));
    return result;
  }

  [[nodiscard]] Result<RosterExpr> roster_primary() {
    const bool negated = read_negation();
    if (negated) skip_blanks();
    auto result = first_of<RosterExpr>(std::pair{kLabelGroup, [this] { return roster_group(); }},
                                       std::pair{kLabelRosterField, [this] { return roster_term(); }});
    if (result && negated) return RosterExpr::negate(std::move(*result));
    return result;
  }

  class DepthGuard {
   public:
    explicit DepthGuard(std::size_t& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    std::size_t& depth_;
  };

  template <class Expr, class Inner>
  [[nodiscard]] Result<Expr> parenthesised(Inner inner) {
    if (pos_ >= s_.size() || s_[pos_] != '(') return soft(pos_);
    if (depth_ >= QUERY_NESTING_LIMIT) return committed(QueryParseError::TooDeep{}, pos_, pos_ + 1);
    ++pos_;
    DepthGuard guard(depth_);
    skip_blanks();
    auto result = KREV_TRY(inner());
    skip_blanks();
    if (pos_ >= s_.size() || s_[pos_] != ')') return soft(pos_);
    ++pos_;
    return result;
  }

  [[nodiscard]] Result<QueryExpr> group() {
    return parenthesised<QueryExpr>([this] { return query_or(); });
  }

  [[nodiscard]] Result<RosterExpr> roster_group() {
    return parenthesised<RosterExpr>([this] { return roster_or(); });
  }

  [[nodiscard]] Result<QueryExpr> quantifier() {
    const std::size_t keyword_start = pos_;
    RosterQuantifier quantifier;
    if (keyword_at(pos_, "any")) {
      quantifier.kind = RosterQuantifier::Kind::Any;
      pos_ += 3;
    } else if (keyword_at(pos_, "none")) {
      quantifier.kind = RosterQuantifier::Kind::None;
      pos_ += 4;
    } else if (keyword_at(pos_, "count")) {
      quantifier.kind = RosterQuantifier::Kind::Count;
      pos_ += 5;
    } else {
      return soft(pos_);
    }
    skip_blanks();
    if (pos_ >= s_.size() || s_[pos_] != '(') return soft(pos_);
    if (depth_ >= QUERY_NESTING_LIMIT) return committed(QueryParseError::TooDeep{}, pos_, pos_ + 1);
    ++pos_;
    std::optional<RosterExpr> inner;
    {
      DepthGuard guard(depth_);
      skip_blanks();
      auto roster = roster_or();
      if (!roster) {
        roster.error().committed = true;
        return std::unexpected(std::move(roster.error()));
      }
      inner = std::move(*roster);
    }
    skip_blanks();
    if (pos_ >= s_.size() || s_[pos_] != ')') return committed(pos_);
    ++pos_;
    if (quantifier.kind == RosterQuantifier::Kind::Count) {
      const std::size_t after = pos_;
      auto bad_count = [&] { return committed(QueryParseError::Expected{{kLabelCount}}, keyword_start, after); };
      skip_blanks();
      static constexpr std::array<std::pair<std::string_view, CountComparison>, 6> kComparisons = {{
          {">=", CountComparison::Ge},
          {"<=", CountComparison::Le},
          {"!=", CountComparison::Ne},
          {">", CountComparison::Gt},
          {"<", CountComparison::Lt},
          {"=", CountComparison::Eq},
      }};
      bool found = false;
      for (const auto& [symbol, comparison] : kComparisons) {
        if (s_.substr(pos_, symbol.size()) == symbol) {
          quantifier.comparison = comparison;
          pos_ += symbol.size();
          found = true;
          break;
        }
      }
      if (!found) return bad_count();
      skip_blanks();
      const std::size_t digits_start = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      const auto count = parse_digits(s_.substr(digits_start, pos_ - digits_start));
      if (!count || *count > std::numeric_limits<std::uint32_t>::max()) return bad_count();
      quantifier.count = static_cast<std::uint32_t>(*count);
    }
    return QueryExpr::Roster{std::move(*inner), quantifier};
  }

  std::size_t token_end(std::size_t p) const {
    bool quoted = false;
    while (p < s_.size()) {
      const char c = s_[p];
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && boundary_at(s_, p)) {
        break;
      }
      ++p;
    }
    return p;
  }

  // Reads a term token, taking a following is-set / is-not-set word into it. Nothing for an
  // empty token or a bare and / or / not.
  std::optional<std::pair<std::size_t, std::size_t>> read_term_token() {
    const std::size_t start = pos_;
    std::size_t end = token_end(start);
    const std::string_view token = s_.substr(start, end - start);
    if (token.empty() || ascii_iequals(token, "and") || ascii_iequals(token, "or") || ascii_iequals(token, "not")) {
      return std::nullopt;
    }
    std::size_t look = end;
    while (std::size_t n = white_space_at(s_, look)) look += n;
    if (look > end) {
      const std::size_t next_end = token_end(look);
      const std::string_view next = s_.substr(look, next_end - look);
      if (ascii_iequals(next, "is-set") || ascii_iequals(next, "is-not-set")) end = next_end;
    }
    pos_ = end;
    return std::pair{start, end};
  }

  bool preceded_by_boundary(std::size_t p, std::size_t token_start) const {
    if (p == token_start) return true;
    const char c = s_[p - 1];
    if (c == '(' || c == ')' || c == '|') return true;
    for (std::size_t len = 1; len <= 3 && len <= p - token_start; ++len) {
      if (white_space_at(s_, p - len) == len) return true;
    }
    return false;
  }

  std::optional<Split> split_token(std::size_t start, std::size_t end) const {
    auto make = [&](std::size_t field_end, std::string op, std::size_t value_begin) -> std::optional<Split> {
      const std::string_view field = krev_core::trim_unicode(s_.substr(start, field_end - start));
      if (field.empty()) return std::nullopt;
      const std::size_t trimmed_end = static_cast<std::size_t>(field.data() - s_.data()) + field.size();
      return Split{start, trimmed_end, std::move(op), value_begin, end};
    };
    for (std::string_view word : {std::string_view("is-not-set"), std::string_view("is-set")}) {
      bool quoted = false;
      for (std::size_t p = start; p < end; ++p) {
        if (s_[p] == '"') {
          quoted = !quoted;
          continue;
        }
        if (quoted || !preceded_by_boundary(p, start)) continue;
        if (p + word.size() > end || !ascii_iequals(s_.substr(p, word.size()), word)) continue;
        if (p + word.size() != end && !boundary_at(s_, p + word.size())) continue;
        return make(p, std::string(word), end);
      }
    }
    for (std::string_view symbol : {">=", "<=", "!=", ">", "<", "=", ":"}) {
      bool quoted = false;
      for (std::size_t p = start; p < end; ++p) {
        if (s_[p] == '"') {
          quoted = !quoted;
          continue;
        }
        if (!quoted && s_.substr(p, symbol.size()) == symbol && p + symbol.size() <= end) {
          return make(p, std::string(symbol), p + symbol.size());
        }
      }
    }
    return std::nullopt;
  }

  template <class Info>
  [[nodiscard]] Result<std::pair<QueryOp, QueryValue>> read_operator_and_value(
      const Info& info, const Split& split, std::size_t field_begin, std::optional<std::vector<std::string>> values) {
    const auto op = parse_query_op(split.op, info.kind);
    bool accepted = false;
    for (QueryOp a : info.accepted) accepted = accepted || (op && *op == a);
    if (!accepted) {
      std::vector<std::string_view> written;
      for (QueryOp a : info.accepted) written.push_back(query_op_written(a));
      return committed(QueryParseError::InvalidOperator{split.op, std::move(written), info.keyword}, field_begin,
                       split.field_end);
    }
    if (*op == QueryOp::IsSet || *op == QueryOp::IsNotSet) return std::pair{*op, QueryValue(Absent{})};
    auto value = parse_roster_value(info.kind, s_.substr(split.value_begin, split.value_end - split.value_begin));
    if (!value) {
      return committed(QueryParseError::BadValue{info.keyword, std::move(values)}, split.value_begin, split.value_end);
    }
    return std::pair{*op, std::move(*value)};
  }

  [[nodiscard]] Result<RosterTerm> read_roster_term(std::size_t field_begin, const Split& split) {
    const std::string_view field_text = s_.substr(field_begin, split.field_end - field_begin);
    const auto field = roster_field_from_keyword(field_text);
    if (!field) {
      return committed(QueryParseError::UnknownField{std::string(field_text), suggest_roster_field(field_text)},
                       field_begin, split.field_end);
    }
    const auto& info = roster_field_info(*field);
    auto read = KREV_TRY(read_operator_and_value(info, split, field_begin, value_completions(info.kind)));
    return RosterTerm{*field, read.first, std::move(read.second)};
  }

  [[nodiscard]] Result<QueryExpr> filter_term() {
    const std::size_t start = pos_;
    const auto token = read_term_token();
    if (!token) return soft(start);
    const auto split = split_token(token->first, token->second);
    if (!split) return QueryExpr::FreeText{unquote(s_.substr(token->first, token->second - token->first))};

    const std::string_view field_text = s_.substr(split->field_begin, split->field_end - split->field_begin);
    if (const std::size_t dot = field_text.find('.'); dot != std::string_view::npos) {
      if (const auto prefix = shorthand_prefix(ascii_lower(field_text.substr(0, dot)))) {
        auto term = KREV_TRY(read_roster_term(split->field_begin + dot + 1, *split));
        RosterQuantifier any{RosterQuantifier::Kind::Any, CountComparison::Eq, 0};
        if (!prefix->condition) return QueryExpr::Roster{RosterExpr(std::move(term)), any};
        std::vector<RosterExpr> both;
        both.emplace_back(*prefix->condition);
        both.emplace_back(std::move(term));
        return QueryExpr::Roster{RosterExpr(RosterExpr::And{std::move(both)}), any};
      }
    }
    const auto field = match_field_from_keyword(field_text);
    if (!field) {
      return committed(QueryParseError::UnknownField{std::string(field_text), suggest_match_field(field_text)},
                       split->field_begin, split->field_end);
    }
    const auto& info = match_field_info(*field);
    auto read = KREV_TRY(read_operator_and_value(info, *split, split->field_begin, accepted_values(info.kind)));
    return QueryExpr::Compare{*field, read.first, std::move(read.second)};
  }

  [[nodiscard]] Result<RosterExpr> roster_term() {
    const std::size_t start = pos_;
    const auto token = read_term_token();
    if (!token) return soft(start);
    const auto split = split_token(token->first, token->second);
    if (!split) return committed(QueryParseError::Expected{{kLabelRosterField}}, token->first, token->second);
    auto term = KREV_TRY(read_roster_term(split->field_begin, *split));
    return RosterExpr(std::move(term));
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
};

QueryParseError balance_or_expected(std::string_view text, std::vector<std::string_view> labels, std::size_t stop) {
  std::vector<std::size_t> open;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '(') {
      open.push_back(i);
    } else if (!quoted && c == ')') {
      if (open.empty()) return QueryParseError{QueryParseError::UnbalancedParenthesis{}, i, i + 1};
      open.pop_back();
    }
  }
  if (!open.empty()) return QueryParseError{QueryParseError::UnbalancedParenthesis{}, open.back(), open.back() + 1};
  if (labels.empty()) labels = {kLabelTerm, kLabelGroup, kLabelQuantifier, kLabelNot};
  stop = std::min(stop, text.size());
  return QueryParseError{QueryParseError::Expected{std::move(labels)}, stop, text.size()};
}

}  // namespace

std::string QueryParseError::to_string() const {
  struct Visitor {
    std::string operator()(const Expected& e) const {
      std::string out = "unexpected input, expected one of: ";
      for (std::size_t i = 0; i < e.labels.size(); ++i) {
        if (i != 0) out += ", ";
        out += e.labels[i];
      }
      return out;
    }
    std::string operator()(const UnknownField& e) const { return "unknown field " + e.field; }
    std::string operator()(const InvalidOperator& e) const {
      return "operator " + e.op + " is not valid for field " + std::string(e.keyword);
    }
    std::string operator()(const BadValue& e) const { return "could not read a value for " + std::string(e.keyword); }
    std::string operator()(const UnbalancedParenthesis&) const { return "unbalanced parenthesis"; }
    std::string operator()(const TooDeep&) const {
      return "query nests deeper than " + std::to_string(QUERY_NESTING_LIMIT) + " levels";
    }
  };
  return std::visit(Visitor{}, kind);
}

std::expected<QueryExpr, QueryParseError> parse_query(std::string_view text, Instant now) {
  if (krev_core::trim_unicode(text).empty()) return QueryExpr(QueryExpr::And{});
  ParseClockGuard clock(now);
  Parser parser(text);
  parser.skip_blanks();
  auto result = parser.query_or();
  if (result) {
    parser.skip_blanks();
    if (parser.pos() == text.size()) return std::move(*result);
    return std::unexpected(balance_or_expected(text, {}, parser.pos()));
  }
  Failure& failure = result.error();
  if (failure.cause) return std::unexpected(std::move(*failure.cause));
  return std::unexpected(balance_or_expected(text, std::move(failure.labels), failure.pos));
}

Instant current_query_date() {
  const Instant now = clock_now();
  if (const auto midnight = local_midnight(to_local_date(now))) return Instant{*midnight, 0};
  return now;
}

std::optional<QueryValue> parse_roster_value(QueryValueKind kind, std::string_view raw) {
  const std::string_view trimmed = krev_core::trim_unicode(raw);
  std::string text = unquote(trimmed);
  if (kind == QueryValueKind::Text) {
    if (text.empty() && trimmed != "\"\"") return std::nullopt;
    return QueryValue(std::move(text));
  }
  if (text.empty()) return std::nullopt;
  auto wrap = [](const auto& optional_value) -> std::optional<QueryValue> {
    if (!optional_value) return std::nullopt;
    return QueryValue(*optional_value);
  };
  switch (kind) {
    case QueryValueKind::Text: break;
    case QueryValueKind::Integer: return wrap(parse_integer(text));
    case QueryValueKind::Real: {
      const auto v = parse_float(text);
      if (!v || std::isnan(*v)) return std::nullopt;
      return QueryValue(*v);
    }
    case QueryValueKind::Boolean: return wrap(parse_boolean_word(text));
    case QueryValueKind::Outcome: return wrap(parse_outcome_word(text));
    case QueryValueKind::Relation: return wrap(parse_relation_word(text));
    case QueryValueKind::Division: return wrap(division_from_keyword(text));
    case QueryValueKind::ShipClass: return wrap(parse_ship_class_word(text));
    case QueryValueKind::ShipId:
      if (const auto v = parse_unsigned(text)) return QueryValue(ShipIdValue{*v});
      return std::nullopt;
    case QueryValueKind::AccountId:
      if (const auto v = parse_signed(text)) return QueryValue(AccountIdValue{*v});
      return std::nullopt;
    case QueryValueKind::Group:
      if (const auto v = parse_signed(text)) return QueryValue(GroupValue{*v});
      return std::nullopt;
    case QueryValueKind::Date: return wrap(parse_date_value(text));
    case QueryValueKind::GameMode: return wrap(parse_game_mode_name(text));
    case QueryValueKind::Rating: return wrap(personal_rating_tier_from_str(text));
  }
  return std::nullopt;
}

}  // namespace quillhaven_config::query
