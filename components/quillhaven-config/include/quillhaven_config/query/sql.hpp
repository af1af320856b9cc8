#pragma once
// Compiles a query tree into the WHERE condition of the search statement. Every value from the
// query is bound as a parameter; only our own column names and operator symbols reach the text.
// The condition refers to `m` (indexed_match) and `r` (the chosen replay_record).

#include "quillhaven_config/query/ast.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven_config::query {

using SqlValue = std::variant<std::int64_t, double, bool, std::string>;

// A statement under construction: SQL text plus the values of its "?" placeholders, in order.
class QueryBuilder {
 public:
  QueryBuilder& push(std::string_view text) {
    sql_ += text;
    return *this;
  }
  QueryBuilder& bind(SqlValue value) {
    sql_ += '?';
    args_.push_back(std::move(value));
    return *this;
  }
  const std::string& sql() const { return sql_; }
  const std::vector<SqlValue>& args() const { return args_; }

 private:
  std::string sql_;
  std::vector<SqlValue> args_;
};

// A known map: its name as the index stores it and the name users read and type.
struct MapNameEntry {
  std::string stored_name;
  std::string display_name;
};

void push_sql(const QueryExpr& expr, QueryBuilder& builder, std::span<const MapNameEntry> known_maps);

// Answers, for a term of the query, with the battles whose texts contain it when they are few (as a JSON
// array of arena ids, looked up beforehand in the trigram index); nothing when the battles' texts are to
// be read as the ordered walk meets them.
using TextIndexChoice = std::function<std::optional<std::string>(const std::string& term)>;

// The condition of push_sql written for the index's speed-only tables, with the same truth value for every
// battle: besides `m` and `r` it reads `ms`, the battle's row of indexed_match_summary. A player condition
// with a name or account equality lists that player's battles first (or, when it reads the battle, starts from
// them where the choice has them few); free text and name or clan tests first look for the term in all of the
// battle's texts at once.
void push_indexed_sql(const QueryExpr& expr, QueryBuilder& builder, std::span<const MapNameEntry> known_maps,
                      const TextIndexChoice& use_text_index);
// The terms push_indexed_sql asks the choice about (those text_index_serves accepts, of conditions without a
// player of indexed_players), in tree order.
std::vector<std::string> indexed_text_terms(const QueryExpr& expr);
// A player every battle of a player condition has among its players (a required name or account equality
// of a condition that must read the battle, such as one about the recording player): `sql` lists that
// player's battles from the players' indexes, with `value` as ?1 and the listing's limit as ?2.
// push_indexed_sql asks the choice about `key`, which begins with a NUL, so that no text term is the same.
struct PlayerBattles {
  std::string key;
  std::string_view sql;
  SqlValue value;
};
// The players push_indexed_sql asks the choice about, in tree order.
std::vector<PlayerBattles> indexed_players(const QueryExpr& expr);
// Whether the trigram index can narrow a LIKE test of '%' || term || '%': valid UTF-8 without NUL, of a
// bounded length, with three characters in a row between the wildcards % and _.
bool text_index_serves(std::string_view term);
void push_leaf_condition(std::span<const MapNameEntry> known_maps, QueryBuilder& builder, const QueryExpr& leaf);
void push_roster_condition(QueryBuilder& builder, const RosterExpr& expr);

void push_text_condition(QueryBuilder& builder, std::string_view column, QueryOp op, const std::string& text);
void push_word_condition(QueryBuilder& builder, std::string_view column, QueryOp op, std::string_view word);
void push_integer_condition(QueryBuilder& builder, std::string_view column, QueryOp op, std::int64_t value);
void push_real_condition(QueryBuilder& builder, std::string_view column, QueryOp op, double value);
void push_division_filter(QueryBuilder& builder, QueryOp op, DivisionValue division);
void push_rating_condition(QueryBuilder& builder, std::string_view column, QueryOp op, PersonalRatingTier band);
void push_rating_band(QueryBuilder& builder, std::string_view column, PersonalRatingTier band);
void push_is_not_null(QueryBuilder& builder, std::string_view column);

// The SQL comparison symbol of an operator ("=", "<>", ">", ...).
std::string_view sql_operator(QueryOp op);
// not-equals, ne and is-not.
bool is_negated(QueryOp op);

}  // namespace quillhaven_config::query
