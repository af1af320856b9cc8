#pragma once
// The query text parser: search text into a QueryExpr, or an error that says what was expected
// where (byte offsets into the text).

#include "quillhaven_config/query/ast.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven_config::query {

// Groups and quantifiers nest at most this deep; deeper input is refused where it goes too deep.
inline constexpr std::size_t QUERY_NESTING_LIMIT = 256;

struct QueryParseError {
  struct Expected {
    std::vector<std::string_view> labels;
    friend bool operator==(const Expected&, const Expected&) = default;
  };
  struct UnknownField {
    std::string field;
    std::optional<std::string_view> suggestion;
    friend bool operator==(const UnknownField&, const UnknownField&) = default;
  };
  struct InvalidOperator {
    std::string op;
    std::vector<std::string_view> accepted;
    std::string_view keyword;
    friend bool operator==(const InvalidOperator&, const InvalidOperator&) = default;
  };
  struct BadValue {
    std::string_view keyword;
    std::optional<std::vector<std::string>> values;
    friend bool operator==(const BadValue&, const BadValue&) = default;
  };
  struct UnbalancedParenthesis {
    friend bool operator==(const UnbalancedParenthesis&, const UnbalancedParenthesis&) = default;
  };
  // Groups or quantifiers nested deeper than QUERY_NESTING_LIMIT.
  struct TooDeep {
    friend bool operator==(const TooDeep&, const TooDeep&) = default;
  };
  using Kind = std::variant<Expected, UnknownField, InvalidOperator, BadValue, UnbalancedParenthesis, TooDeep>;

  Kind kind;
  std::size_t start = 0;  // byte offsets, start <= end
  std::size_t end = 0;

  // "unexpected input, expected one of: ...", "unknown field x", ...
  std::string to_string() const;
  friend bool operator==(const QueryParseError&, const QueryParseError&) = default;
};

// Parses one query; `now` fixes the present for relative dates such as -7d.
[[nodiscard]] std::expected<QueryExpr, QueryParseError> parse_query(std::string_view text, Instant now);

// 00:00 today in the current zone, "today" taken from the parse clock while parse_query runs on
// this thread and from the system clock otherwise.
Instant current_query_date();

// Reads one value text of any kind (roster word rules for the roster kinds).
std::optional<QueryValue> parse_roster_value(QueryValueKind kind, std::string_view text);

}  // namespace quillhaven_config::query
