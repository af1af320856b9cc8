/*
 * Turns queries and token rows into short strings, so that a failed comparison in a query bar test
 * can be read directly. Queries go in as text through the real parser, and paths and tokens come
 * out as compact words. The printer for queries sits in their own namespace because GoogleTest
 * finds it by argument-dependent lookup.
 */
#pragma once
// Queries from text and compact token rows for the query bar's tests.

#include "quillhaven/ui/search/query_bar/query_bar.hpp"

#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/query/render.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillhaven_config::query {
// Failures show queries as their text.
inline void PrintTo(const QueryExpr& query, std::ostream* os) { *os << debug_string(query); }
}  // namespace quillhaven_config::query

namespace quillhaven::ui::search::query_bar::testing {

inline QueryExpr parse(std::string_view text) {
  auto parsed = quillhaven_config::query::parse_query(text, quillhaven_config::query::Instant::now());
  // An EXPECT, since a fatal assertion cannot be used in a function that returns a value. The test
  // goes on with an empty query.
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error().to_string());
  return parsed ? std::move(*parsed) : QueryExpr();
}

inline std::string text_of(const QueryExpr& query) { return quillhaven_config::query::to_text(query); }

// The path {1, 0} becomes "[1,0]", and the empty path of the root becomes "[]".
inline std::string path_text(const QueryPath& path) {
  std::string out = "[";
  for (std::size_t i = 0; i < path.size(); ++i) out += (i ? "," : "") + std::to_string(path[i]);
  return out + "]";
}

// "Pill[1,0]d1", "Conn[1]d1", "Open[1]d1", "Close[1]d1", "Not[0]d0", "QOpen[0]d1", "QClose[0]d1", "Caret[]d0".
inline std::vector<std::string> describe(const std::vector<QueryToken>& tokens) {
  namespace tk = vm::token_kind;
  // Indexed by the variant's index, so the order must match the order of the token kinds. A new
  // kind needs its name at the same place.
  static constexpr const char* kNames[] = {"Pill", "Conn", "Not", "Open", "Close", "QOpen", "QClose", "Caret"};
  std::vector<std::string> out;
  for (const auto& t : tokens)
    out.push_back(std::string(kNames[t.kind.index()]) + path_text(t.path) + "d" + std::to_string(t.depth));
  return out;
}

inline std::vector<std::string> paths_text(const std::vector<QueryPath>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(path_text(p));
  return out;
}

// A bar holding the query of `text`.
inline QueryBar bar_with(std::string_view text) {
  QueryBar bar;
  // Empty text skips the parser and gives the empty query directly.
  bar.set_query(text.empty() ? QueryExpr() : parse(text));
  return bar;
}

}  // namespace quillhaven::ui::search::query_bar::testing
