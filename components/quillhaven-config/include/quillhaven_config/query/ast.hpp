#pragma once
// The search query tree: match-level expressions over whole battles and roster expressions over
// one player row, quantified. Built by parse_query, never changed afterwards.

#include "krev_core/instant.hpp"
#include "krev_core/personal_rating_tier.hpp"

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven_config::query {

using krev_core::Instant;

// Personal-rating bands, in code order.
using PersonalRatingTier = krev_core::PersonalRatingTier;
inline constexpr std::size_t PERSONAL_RATING_TIER_COUNT = 8;
// "bad", "below-average", ... in code order.
std::string_view personal_rating_tier_name(PersonalRatingTier tier);
// ASCII-folded band name, with or without its hyphens; nothing for anything else.
std::optional<PersonalRatingTier> personal_rating_tier_from_str(std::string_view text);

// Each enum below is declared from one list, which also gives its count of enumerators; the tables
// that follow an enum (vocabulary, SQL columns) are checked against that count when compiled.
#define QH_QUERY_ENUMERATOR(name) name,
#define QH_QUERY_PLUS_ONE(name) +1

#define QH_QUERY_MATCH_FIELDS(X) \
  X(Map)                         \
  X(GameType)                    \
  X(GameMode)                    \
  X(MatchGroup)                  \
  X(Date)                        \
  X(Build)                       \
  X(Outcome)                     \
  X(Group)                       \
  X(ResultsAvailable)
enum class MatchField : std::uint8_t { QH_QUERY_MATCH_FIELDS(QH_QUERY_ENUMERATOR) };
inline constexpr std::size_t MATCH_FIELD_COUNT = 0 QH_QUERY_MATCH_FIELDS(QH_QUERY_PLUS_ONE);

#define QH_QUERY_ROSTER_FIELDS(X) \
  X(Relation)                     \
  X(Division)                     \
  X(Account)                      \
  X(Name)                         \
  X(Clan)                         \
  X(Realm)                        \
  X(Ship)                         \
  X(ShipIndex)                    \
  X(Nation)                       \
  X(Class)                        \
  X(Tier)                         \
  X(TestShip)                     \
  X(Damage)                       \
  X(Kills)                        \
  X(Spotting)                     \
  X(Potential)                    \
  X(Received)                     \
  X(Pr)                           \
  X(Rating)                       \
  X(Survived)                     \
  X(Disconnected)                 \
  X(StreamSniper)                 \
  X(SniperLogin)
enum class RosterField : std::uint8_t { QH_QUERY_ROSTER_FIELDS(QH_QUERY_ENUMERATOR) };
inline constexpr std::size_t ROSTER_FIELD_COUNT = 0 QH_QUERY_ROSTER_FIELDS(QH_QUERY_PLUS_ONE);

#define QH_QUERY_OPS(X) \
  X(Contains)           \
  X(Equals)             \
  X(NotEquals)          \
  X(Eq)                 \
  X(Ne)                 \
  X(Gt)                 \
  X(Ge)                 \
  X(Lt)                 \
  X(Le)                 \
  X(Is)                 \
  X(IsNot)              \
  X(IsSet)              \
  X(IsNotSet)
enum class QueryOp : std::uint8_t { QH_QUERY_OPS(QH_QUERY_ENUMERATOR) };
inline constexpr std::size_t QUERY_OP_COUNT = 0 QH_QUERY_OPS(QH_QUERY_PLUS_ONE);

#undef QH_QUERY_MATCH_FIELDS
#undef QH_QUERY_ROSTER_FIELDS
#undef QH_QUERY_OPS
#undef QH_QUERY_ENUMERATOR
#undef QH_QUERY_PLUS_ONE

enum class QueryValueKind : std::uint8_t {
  Text,
  Integer,
  Real,
  Boolean,
  Outcome,
  Relation,
  Division,
  ShipClass,
  ShipId,
  AccountId,
  Group,
  Date,
  GameMode,
  Rating
};

enum class Outcome : std::uint8_t { Win, Loss, Draw, Unknown };
enum class RelationValue : std::uint8_t { Self, Ally, Enemy };
enum class DivisionValue : std::uint8_t { Mine, Any, None };
enum class ShipClassValue : std::uint8_t { AirCarrier, Battleship, Cruiser, Destroyer, Submarine, Auxiliary };
enum class CountComparison : std::uint8_t { Eq, Ne, Gt, Ge, Lt, Le };

// Strong wrappers keep the id kinds apart inside the value variant.
struct ShipIdValue {
  std::uint64_t id;
  friend bool operator==(const ShipIdValue&, const ShipIdValue&) = default;
};
struct AccountIdValue {
  std::int64_t id;
  friend bool operator==(const AccountIdValue&, const AccountIdValue&) = default;
};
struct GroupValue {
  std::int64_t source_id;
  friend bool operator==(const GroupValue&, const GroupValue&) = default;
};
// Position 0..28 in the game-mode name table.
struct GameModeValue {
  std::uint8_t position;
  friend bool operator==(const GameModeValue&, const GameModeValue&) = default;
};
struct Absent {
  friend bool operator==(const Absent&, const Absent&) = default;
};

// One value of a comparison; the alternative index matches QueryValueKind, Absent comes last.
using QueryValue =
    std::variant<std::string, std::int64_t, double, bool, Outcome, RelationValue, DivisionValue, ShipClassValue,
                 ShipIdValue, AccountIdValue, GroupValue, Instant, GameModeValue, PersonalRatingTier, Absent>;

// The kind of a value, or nothing for Absent.
std::optional<QueryValueKind> value_kind(const QueryValue& value);

// The list and negation nodes shared by both levels of the tree.
template <class Expr>
struct AndOf {
  std::vector<Expr> items;
  friend bool operator==(const AndOf&, const AndOf&) = default;
};
template <class Expr>
struct OrOf {
  std::vector<Expr> items;
  friend bool operator==(const OrOf&, const OrOf&) = default;
};
// Owns its one child; copies are deep.
template <class Expr>
struct NotOf {
  std::unique_ptr<Expr> child;
  explicit NotOf(std::unique_ptr<Expr> negated) : child(std::move(negated)) {}
  NotOf(const NotOf& other) : child(std::make_unique<Expr>(*other.child)) {}
  NotOf& operator=(const NotOf& other) {
    if (this != &other) child = std::make_unique<Expr>(*other.child);
    return *this;
  }
  NotOf(NotOf&&) noexcept = default;
  NotOf& operator=(NotOf&&) noexcept = default;
  ~NotOf() = default;
  friend bool operator==(const NotOf& a, const NotOf& b) { return *a.child == *b.child; }
};

struct RosterTerm {
  RosterField field;
  QueryOp op;
  QueryValue value;
  friend bool operator==(const RosterTerm&, const RosterTerm&) = default;
};

// A roster expression, evaluated against one player row.
struct RosterExpr {
  using And = AndOf<RosterExpr>;
  using Or = OrOf<RosterExpr>;
  using Not = NotOf<RosterExpr>;
  using Node = std::variant<RosterTerm, And, Or, Not>;
  Node node;

  RosterExpr(RosterTerm term) : node(std::move(term)) {}   // NOLINT(google-explicit-constructor)
  RosterExpr(And list) : node(std::move(list)) {}          // NOLINT(google-explicit-constructor)
  RosterExpr(Or list) : node(std::move(list)) {}           // NOLINT(google-explicit-constructor)
  RosterExpr(Not negation) : node(std::move(negation)) {}  // NOLINT(google-explicit-constructor)
  static RosterExpr negate(RosterExpr child) { return Not(std::make_unique<RosterExpr>(std::move(child))); }

  RosterExpr(const RosterExpr& other);
  RosterExpr& operator=(const RosterExpr& other);
  RosterExpr(RosterExpr&&) noexcept = default;
  RosterExpr& operator=(RosterExpr&&) noexcept = default;
  // Iterative, so a deep tree never overflows the stack while it is dropped.
  ~RosterExpr();

  friend bool operator==(const RosterExpr&, const RosterExpr&) = default;
};

struct RosterQuantifier {
  enum class Kind : std::uint8_t { Any, None, Count };
  Kind kind = Kind::Any;
  CountComparison comparison = CountComparison::Eq;  // Count only
  std::uint32_t count = 0;                           // Count only
  friend bool operator==(const RosterQuantifier&, const RosterQuantifier&) = default;
};

// A match-level expression.
struct QueryExpr {
  struct Compare {
    MatchField field;
    QueryOp op;
    QueryValue value;
    friend bool operator==(const Compare&, const Compare&) = default;
  };
  struct Roster {
    RosterExpr expr;
    RosterQuantifier quantifier;
    friend bool operator==(const Roster&, const Roster&) = default;
  };
  struct FreeText {
    std::string text;
    friend bool operator==(const FreeText&, const FreeText&) = default;
  };
  using And = AndOf<QueryExpr>;
  using Or = OrOf<QueryExpr>;
  using Not = NotOf<QueryExpr>;
  using Node = std::variant<Compare, Roster, FreeText, And, Or, Not>;
  Node node;

  QueryExpr() : node(And{}) {}
  QueryExpr(Compare leaf) : node(std::move(leaf)) {}      // NOLINT(google-explicit-constructor)
  QueryExpr(Roster leaf) : node(std::move(leaf)) {}       // NOLINT(google-explicit-constructor)
  QueryExpr(FreeText leaf) : node(std::move(leaf)) {}     // NOLINT(google-explicit-constructor)
  QueryExpr(And list) : node(std::move(list)) {}          // NOLINT(google-explicit-constructor)
  QueryExpr(Or list) : node(std::move(list)) {}           // NOLINT(google-explicit-constructor)
  QueryExpr(Not negation) : node(std::move(negation)) {}  // NOLINT(google-explicit-constructor)
  static QueryExpr negate(QueryExpr child) { return Not(std::make_unique<QueryExpr>(std::move(child))); }

  QueryExpr(const QueryExpr& other);
  QueryExpr& operator=(const QueryExpr& other);
  QueryExpr(QueryExpr&&) noexcept = default;
  QueryExpr& operator=(QueryExpr&&) noexcept = default;
  ~QueryExpr();

  friend bool operator==(const QueryExpr&, const QueryExpr&) = default;
};

// How deep a tree the renderer and the SQL builder walk; parse_query never builds a deeper one.
// Below this depth a subtree is taken as matching nothing.
inline constexpr std::size_t QUERY_TREE_DEPTH_LIMIT = 1024;

// A readable dump of a tree, for test failures and logs ("Or[And[a, b], c]").
std::string debug_string(const QueryExpr& expr);

}  // namespace quillhaven_config::query
