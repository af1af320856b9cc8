/*
 * Turns query text into trees, and trees, paths and token rows back into strings, so that tests
 * can compare whole structures with short literals. The functions are inline because more than one
 * test source includes them.
 */
#pragma once
// Queries parsed from text, and token rows written compactly, for the query bar's tests.

#include "quillhaven_viewmodel/query_bar/tokens.hpp"

#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/query/render.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillhaven_viewmodel::query_bar::testing {

inline QueryExpr parse(std::string_view text) {
  auto parsed = quillhaven_config::query::parse_query(text, quillhaven_config::query::Instant{1700000000, 0});
  // EXPECT, since ASSERT needs a function that returns void. Text that does not parse marks the
  // test as failed and yields a default QueryExpr, so the caller carries on.
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error().to_string());
  return parsed ? std::move(*parsed) : QueryExpr();
}

inline std::string text_of(const QueryExpr& query) { return quillhaven_config::query::to_text(query); }

// Path {1, 0} gives "[1,0]", and the empty path, the root, gives "[]".
inline std::string path_text(const QueryPath& path) {
  std::string out = "[";
  for (std::size_t i = 0; i < path.size(); ++i) out += (i ? "," : "") + std::to_string(path[i]);
  return out + "]";
}

// "Chip[1,0]d1", "Conn(Or)[1]d1", "Open(And)[0]d1", "Close[0]d1", "Not[]d0", "QOpen(no)[0]d1", "QClose[0]d1",
// "Input[]d0".
inline std::vector<std::string> describe(const std::vector<QueryToken>& tokens) {
  std::vector<std::string> out;
  for (const auto& t : tokens) {
    // A token holds one kind, so one branch at most sets this. A new kind without a branch would
    // print with no name, as in "[0]d1".
    std::string kind;
    if (std::holds_alternative<token_kind::Chip>(t.kind)) kind = "Chip";
    if (auto* c = std::get_if<token_kind::Connector>(&t.kind))
      kind = c->kind == GroupKind::And ? "Conn(And)" : "Conn(Or)";
    if (std::holds_alternative<token_kind::Not>(t.kind)) kind = "Not";
    if (auto* o = std::get_if<token_kind::GroupOpen>(&t.kind))
      kind = o->kind == GroupKind::And ? "Open(And)" : "Open(Or)";
    if (std::holds_alternative<token_kind::GroupClose>(t.kind)) kind = "Close";
    if (auto* q = std::get_if<token_kind::QuantifierOpen>(&t.kind)) kind = "QOpen(" + q->label + ")";
    if (std::holds_alternative<token_kind::QuantifierClose>(t.kind)) kind = "QClose";
    if (std::holds_alternative<token_kind::Input>(t.kind)) kind = "Input";
    out.push_back(kind + path_text(t.path) + "d" + std::to_string(t.depth));
  }
  return out;
}

}  // namespace quillhaven_viewmodel::query_bar::testing
