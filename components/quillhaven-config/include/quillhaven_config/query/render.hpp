#pragma once
// Writes a query tree back as canonical query text that parse_query reads as the same tree:
// fixed keywords, operators without blanks, minimal parentheses, quotes only where needed.

#include "quillhaven_config/query/ast.hpp"
#include "quillhaven_config/query/zone.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace quillhaven_config::query {

// Where a node stands: 0 whole expression, 1 or-operand, 2 and-operand, 3 under not.
using RenderContext = int;

std::string to_text(const QueryExpr& expr, RenderContext context,
                    const std::function<std::string(const QueryExpr&)>& leaf_renderer);
std::string to_text(const RosterExpr& expr, RenderContext context,
                    const std::function<std::string(const RosterTerm&)>& term_renderer);

// The canonical text of a whole query (context 0, render_query_leaf).
std::string to_text(const QueryExpr& expr);

// One Compare, FreeText or Roster leaf.
std::string render_query_leaf(const QueryExpr& leaf);
std::string render_comparison(std::string_view keyword, QueryOp op, const QueryValue& value);
std::string value_to_text(const QueryValue& value);
std::string quote_query_text(std::string_view text);

}  // namespace quillhaven_config::query
