#include "quillhaven_config/query/sql.hpp"

#include "query/text.hpp"
#include "quillhaven_config/query/vocabulary.hpp"
#include "quillhaven_config/query/zone.hpp"

#include "krev_core/enum_table.hpp"
#include "krev_core/utf8.hpp"

#include <array>

namespace quillhaven_config::query {

namespace {

constexpr std::string_view kFalse = "1=0";
// The battle's arena id that roster subqueries follow: the match row's, or (equal to it) its summary row's.
constexpr std::string_view kMatchArena = "m.arena_id";
constexpr std::string_view kSummaryArena = "ms.arena_id";

}  // namespace

// push_leaf_condition with the roster subqueries following `arena`.
void push_leaf_of(std::span<const MapNameEntry> known_maps, QueryBuilder& builder, const QueryExpr& leaf,
                  std::string_view arena);

namespace {

constexpr auto kMatchColumns = krev_core::enum_table<MatchField, std::string_view, MATCH_FIELD_COUNT>({
    {MatchField::Map, "m.map"},
    {MatchField::GameType, "m.game_type"},
    {MatchField::GameMode, "m.game_mode_id"},
    {MatchField::MatchGroup, "m.match_group"},
    {MatchField::Date, "m.timestamp"},
    {MatchField::Build, "m.version_build"},
    {MatchField::Outcome, "r.outcome"},
    {MatchField::Group, "r.source_id"},
    {MatchField::ResultsAvailable, "r.results_available"},
});

constexpr auto kRosterColumns = krev_core::enum_table<RosterField, std::string_view, ROSTER_FIELD_COUNT>({
    {RosterField::Relation, "v.relation"},
    {RosterField::Division, "v.division_id"},
    {RosterField::Account, "v.account_id"},
    {RosterField::Name, "v.player_name"},
    {RosterField::Clan, "v.clan"},
    {RosterField::Realm, "v.realm"},
    {RosterField::Ship, "v.ship_id"},
    {RosterField::ShipIndex, "v.ship_index"},
    {RosterField::Nation, "v.nation"},
    {RosterField::Class, "v.species"},
    {RosterField::Tier, "v.tier"},
    {RosterField::TestShip, "v.is_test_ship"},
    {RosterField::Damage, "v.damage"},
    {RosterField::Kills, "v.kills"},
    {RosterField::Spotting, "v.spotting"},
    {RosterField::Potential, "v.potential"},
    {RosterField::Received, "v.received"},
    {RosterField::Pr, "v.pr"},
    {RosterField::Rating, "v.pr"},
    {RosterField::Survived, "v.survived"},
    {RosterField::Disconnected, "v.disconnected"},
    {RosterField::StreamSniper, "v.is_stream_sniper"},
    {RosterField::SniperLogin, "v.sniper_twitch_login"},
});

// The battle's row shows one recording, the chosen record `r`: "self" is its recording player, and an
// expression about that player reads the player's figures from the record, so it tests what the row shows
// (the players' rows keep the view of whichever recording wrote them last, and may hold other figures).
constexpr std::string_view kSelfPlayer = "v.account_id = r.self_account_id";
constexpr std::string_view kNotSelfPlayer = "v.account_id IS NOT r.self_account_id";

// The players' relations are those of the recording that wrote them last, and `r`'s recording player may be
// any of them: its side follows from the side the rows give it (self and ally being one side; of a player
// with several rows, the row of the lowest ship id), which each battle looks up once and then tests its
// players against constant words, so the relation index still finds them. A recording player without a row
// reads the rows as they are.
enum class RecorderSide : std::uint8_t { Rows, Ally, Enemy };

bool names_relation(const RosterTerm& term, RelationValue value) {
  const auto* relation = std::get_if<RelationValue>(&term.value);
  return term.field == RosterField::Relation && relation != nullptr && *relation == value;
}
bool names_self(const RosterTerm& term) { return names_relation(term, RelationValue::Self); }
bool is_self_relation(const RosterTerm& term) { return names_self(term) && !is_negated(term.op); }
bool is_other_relation(const RosterTerm& term) {
  return !is_negated(term.op) &&
         (names_relation(term, RelationValue::Ally) || names_relation(term, RelationValue::Enemy));
}

// Whose rows an expression can hold for: the recording player's alone, never theirs, or anyone's.
enum class Whose : std::uint8_t { Recorder, Others, Anyone };

bool is_figure(RosterField field) {
  return field == RosterField::Damage || field == RosterField::Kills || field == RosterField::Pr ||
         field == RosterField::Rating || field == RosterField::Survived;
}

// The column of `field`; for the recording player, the record's own figure, as the row shows it.
std::string_view roster_column(RosterField field, Whose whose) {
  if (whose == Whose::Recorder) {
    switch (field) {
      case RosterField::Damage: return "r.self_damage";
      case RosterField::Kills: return "r.self_kills";
      case RosterField::Pr:
      case RosterField::Rating: return "r.self_pr";
      case RosterField::Survived: return "r.self_survived";
      default: break;
    }
  } else if (whose == Whose::Anyone) {
    switch (field) {
      case RosterField::Damage:
        return "CASE WHEN v.account_id = r.self_account_id THEN r.self_damage ELSE v.damage END";
      case RosterField::Kills: return "CASE WHEN v.account_id = r.self_account_id THEN r.self_kills ELSE v.kills END";
      case RosterField::Pr:
      case RosterField::Rating: return "CASE WHEN v.account_id = r.self_account_id THEN r.self_pr ELSE v.pr END";
      case RosterField::Survived:
        return "CASE WHEN v.account_id = r.self_account_id THEN r.self_survived ELSE v.survived END";
      default: break;
    }
  }
  return kRosterColumns.at(static_cast<std::size_t>(field));
}

// The stored words of the recording player's own side and of the other side.
std::string_view own_side(RecorderSide side) {
  return side == RecorderSide::Enemy ? "v.relation = 'enemy'" : "v.relation IN ('self', 'ally')";
}
std::string_view other_side(RecorderSide side) {
  return side == RecorderSide::Enemy ? "v.relation IN ('self', 'ally')" : "v.relation = 'enemy'";
}

void push_relation(QueryBuilder& builder, QueryOp op, RelationValue relation, RecorderSide side) {
  if (relation == RelationValue::Self) {
    builder.push(is_negated(op) ? kNotSelfPlayer : kSelfPlayer);
  } else if (side == RecorderSide::Rows) {
    push_word_condition(builder, "v.relation", op, relation_word(relation));
  } else {
    if (is_negated(op)) builder.push("NOT (");
    if (relation == RelationValue::Enemy) {
      builder.push(other_side(side));
    } else {
      builder.push("(").push(own_side(side)).push(" AND ").push(kNotSelfPlayer).push(")");
    }
    if (is_negated(op)) builder.push(")");
  }
}

void push_division_filter(QueryBuilder& builder, QueryOp op, DivisionValue division, RecorderSide side) {
  const bool negated = is_negated(op);
  if (negated) builder.push("NOT (");
  switch (division) {
    case DivisionValue::Mine:
      // The division of the record's recording player, among the players on that player's side.
      builder.push("(v.division_id IS NOT NULL AND ")
          .push(own_side(side))
          .push(
              " AND v.division_id = (SELECT s.division_id FROM indexed_vehicle s WHERE s.arena_id = m.arena_id AND "
              "s.account_id = r.self_account_id ORDER BY s.ship_id LIMIT 1))");
      break;
    case DivisionValue::Any: builder.push("v.division_id IS NOT NULL"); break;
    case DivisionValue::None: builder.push("v.division_id IS NULL"); break;
  }
  if (negated) builder.push(")");
}

// Whether an expression reads the recording player's side (an ally, enemy or own-division term), and whether
// it has an ally term, whose words also differ when the rows make the recording player an ally: the rows' own
// recording player is then one of its allies.
struct SidesRead {
  bool side = false;
  bool ally = false;
};

struct Band {
  std::optional<double> lower;
  std::optional<double> upper;
};
constexpr std::array<Band, PERSONAL_RATING_TIER_COUNT> kBands = {{
    {std::nullopt, 750.0},
    {750.0, 1100.0},
    {1100.0, 1350.0},
    {1350.0, 1550.0},
    {1550.0, 1750.0},
    {1750.0, 2100.0},
    {2100.0, 2450.0},
    {2450.0, std::nullopt},
}};

void push_presence(QueryBuilder& builder, std::string_view column, QueryOp op) {
  builder.push(column).push(op == QueryOp::IsSet ? " IS NOT NULL" : " IS NULL");
}

void push_boolean(QueryBuilder& builder, std::string_view column, QueryOp op, bool value) {
  builder.push(column).push(is_negated(op) ? " <> " : " = ").bind(value);
}

// The whole local day of the instant: [its local midnight, the next day's local midnight).
void push_day_range(QueryBuilder& builder, QueryOp op, Instant instant) {
  const TimeZone zone = TimeZone::current();
  const LocalDate day = to_local_date(instant, zone);
  const std::int64_t start = local_midnight(day, zone).value_or(instant.seconds);
  const LocalDate next = civil_from_days(days_from_civil(day) + 1);
  const std::int64_t end = local_midnight(next, zone).value_or(start);
  if (op == QueryOp::Ne) {
    builder.push("(m.timestamp < ").bind(start).push(" OR m.timestamp >= ").bind(end).push(")");
  } else {
    builder.push("(m.timestamp >= ").bind(start).push(" AND m.timestamp < ").bind(end).push(")");
  }
}

void push_map_condition(QueryBuilder& builder, std::span<const MapNameEntry> known_maps, QueryOp op,
                        const std::string& text) {
  const std::string typed = ascii_lower(text);
  std::vector<const std::string*> stored;
  for (const auto& entry : known_maps) {
    const std::string display = ascii_lower(entry.display_name);
    const bool selected = op == QueryOp::Contains ? display.find(typed) != std::string::npos : display == typed;
    if (selected) stored.push_back(&entry.stored_name);
  }
  if (stored.empty()) {
    push_text_condition(builder, "m.map", op, text);
    return;
  }
  builder.push("(");
  push_text_condition(builder, "m.map", op, text);
  builder.push(is_negated(op) ? " AND m.map NOT IN (" : " OR m.map IN (");
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (i != 0) builder.push(", ");
    builder.bind(*stored[i]);
  }
  builder.push("))");
}

void push_compare(QueryBuilder& builder, std::span<const MapNameEntry> known_maps, const QueryExpr::Compare& compare) {
  const std::string_view column = kMatchColumns.at(static_cast<std::size_t>(compare.field));
  if (compare.op == QueryOp::IsSet || compare.op == QueryOp::IsNotSet) {
    push_presence(builder, column, compare.op);
    return;
  }
  const auto& v = compare.value;
  switch (compare.field) {
    case MatchField::Map:
      if (const auto* text = std::get_if<std::string>(&v))
        return push_map_condition(builder, known_maps, compare.op, *text);
      break;
    case MatchField::GameType:
    case MatchField::MatchGroup:
      if (const auto* text = std::get_if<std::string>(&v))
        return push_text_condition(builder, column, compare.op, *text);
      break;
    case MatchField::GameMode:
      if (const auto* mode = std::get_if<GameModeValue>(&v)) {
        return push_integer_condition(builder, column, compare.op, game_mode_id(*mode));
      }
      break;
    case MatchField::Date:
      if (const auto* instant = std::get_if<Instant>(&v)) {
        if (compare.op == QueryOp::Eq || compare.op == QueryOp::Ne)
          return push_day_range(builder, compare.op, *instant);
        return push_integer_condition(builder, column, compare.op, instant->seconds);
      }
      break;
    case MatchField::Build:
      if (const auto* n = std::get_if<std::int64_t>(&v)) return push_integer_condition(builder, column, compare.op, *n);
      break;
    case MatchField::Outcome:
      if (const auto* o = std::get_if<Outcome>(&v))
        return push_word_condition(builder, column, compare.op, outcome_word(*o));
      break;
    case MatchField::Group:
      if (const auto* g = std::get_if<GroupValue>(&v))
        return push_integer_condition(builder, column, compare.op, g->source_id);
      break;
    case MatchField::ResultsAvailable:
      if (const auto* b = std::get_if<bool>(&v)) return push_boolean(builder, column, compare.op, *b);
      break;
  }
  builder.push(kFalse);
}

void push_term(QueryBuilder& builder, const RosterTerm& term, Whose whose, RecorderSide side) {
  const std::string_view column = roster_column(term.field, whose);
  if (term.op == QueryOp::IsSet || term.op == QueryOp::IsNotSet) {
    push_presence(builder, column, term.op);
    return;
  }
  const auto& v = term.value;
  switch (term.field) {
    case RosterField::Relation:
      if (const auto* r = std::get_if<RelationValue>(&v)) return push_relation(builder, term.op, *r, side);
      break;
    case RosterField::Division:
      if (const auto* d = std::get_if<DivisionValue>(&v)) return push_division_filter(builder, term.op, *d, side);
      break;
    case RosterField::Account:
      if (const auto* a = std::get_if<AccountIdValue>(&v))
        return push_integer_condition(builder, column, term.op, a->id);
      break;
    case RosterField::Ship:
      // Ship ids are stored as SQLite integers; the bit pattern is kept for ids above 2^63.
      if (const auto* s = std::get_if<ShipIdValue>(&v)) {
        return push_integer_condition(builder, column, term.op, static_cast<std::int64_t>(s->id));
      }
      break;
    case RosterField::Name:
    case RosterField::Clan:
    case RosterField::Realm:
    case RosterField::ShipIndex:
    case RosterField::Nation:
    case RosterField::SniperLogin:
      if (const auto* text = std::get_if<std::string>(&v)) return push_text_condition(builder, column, term.op, *text);
      break;
    case RosterField::Class:
      if (const auto* c = std::get_if<ShipClassValue>(&v))
        return push_word_condition(builder, column, term.op, ship_class_name(*c));
      break;
    case RosterField::Tier:
    case RosterField::Damage:
    case RosterField::Kills:
    case RosterField::Spotting:
    case RosterField::Potential:
    case RosterField::Received:
      if (const auto* n = std::get_if<std::int64_t>(&v)) return push_integer_condition(builder, column, term.op, *n);
      break;
    case RosterField::Pr:
      if (const auto* x = std::get_if<double>(&v)) return push_real_condition(builder, column, term.op, *x);
      break;
    case RosterField::Rating:
      if (const auto* band = std::get_if<PersonalRatingTier>(&v))
        return push_rating_condition(builder, column, term.op, *band);
      break;
    case RosterField::TestShip:
    case RosterField::Survived:
    case RosterField::Disconnected:
    case RosterField::StreamSniper:
      if (const auto* b = std::get_if<bool>(&v)) return push_boolean(builder, column, term.op, *b);
      break;
  }
  builder.push(kFalse);
}

template <class Expr, class Leaf>
void push_tree(QueryBuilder& builder, const Expr& expr, const Leaf& leaf, std::size_t depth) {
  if (depth > QUERY_TREE_DEPTH_LIMIT) {
    builder.push(kFalse);
    return;
  }
  auto list = [&](const auto& items, std::string_view empty, std::string_view separator) {
    if (items.empty()) {
      builder.push(empty);
      return;
    }
    builder.push("(");
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i != 0) builder.push(separator);
      push_tree(builder, items[i], leaf, depth + 1);
    }
    builder.push(")");
  };
  if (const auto* all = std::get_if<typename Expr::And>(&expr.node)) return list(all->items, "1=1", " AND ");
  if (const auto* any = std::get_if<typename Expr::Or>(&expr.node)) return list(any->items, kFalse, " OR ");
  if (const auto* negation = std::get_if<typename Expr::Not>(&expr.node)) {
    builder.push("NOT (");
    push_tree(builder, *negation->child, leaf, depth + 1);
    builder.push(")");
    return;
  }
  leaf(expr);
}

// Longer terms keep the plain reading, which also keeps SQLite's error for a LIKE pattern that is too long.
constexpr std::size_t kIndexedTermLimit = 1000;

template <class Fn>
bool any_term(const RosterExpr& expr, const Fn& fn, std::size_t depth) {
  if (depth > QUERY_TREE_DEPTH_LIMIT) return true;
  if (const auto* term = std::get_if<RosterTerm>(&expr.node)) return fn(*term);
  if (const auto* all = std::get_if<RosterExpr::And>(&expr.node)) {
    for (const auto& item : all->items)
      if (any_term(item, fn, depth + 1)) return true;
    return false;
  }
  if (const auto* any = std::get_if<RosterExpr::Or>(&expr.node)) {
    for (const auto& item : any->items)
      if (any_term(item, fn, depth + 1)) return true;
    return false;
  }
  return any_term(*std::get<RosterExpr::Not>(expr.node).child, fn, depth + 1);
}

// A term that every player row matching `expr` satisfies: the expression itself or a member of its
// top-level conjunction.
template <class Fn>
const RosterTerm* required_term(const RosterExpr& expr, const Fn& fn, std::size_t depth) {
  if (depth > QUERY_TREE_DEPTH_LIMIT) return nullptr;
  if (const auto* term = std::get_if<RosterTerm>(&expr.node)) return fn(*term) ? term : nullptr;
  if (const auto* all = std::get_if<RosterExpr::And>(&expr.node)) {
    for (const auto& item : all->items)
      if (const auto* found = required_term(item, fn, depth + 1)) return found;
  }
  return nullptr;
}

bool is_presence(QueryOp op) { return op == QueryOp::IsSet || op == QueryOp::IsNotSet; }

// An equality that one of the roster indexes answers: the lower-cased name or the account id.
bool is_player_equality(const RosterTerm& term) {
  if (is_presence(term.op) || is_negated(term.op)) return false;
  if (term.field == RosterField::Name)
    return term.op != QueryOp::Contains && std::holds_alternative<std::string>(term.value);
  return term.field == RosterField::Account && sql_operator(term.op) == "=" &&
         std::holds_alternative<AccountIdValue>(term.value);
}

// A positive text test of the name or the clan: the row's text then contains the term as a LIKE pattern.
bool is_contained_text(const RosterTerm& term) {
  return (term.field == RosterField::Name || term.field == RosterField::Clan) && !is_presence(term.op) &&
         !is_negated(term.op) && std::holds_alternative<std::string>(term.value);
}

// The relations, the own division and the recording player's figures read the battle's record, so the rows
// of a term about them cannot be listed apart from the battle.
bool reads_the_battle(const RosterExpr& expr) {
  return any_term(
      expr,
      [](const RosterTerm& term) {
        const auto* division = std::get_if<DivisionValue>(&term.value);
        return term.field == RosterField::Relation || is_figure(term.field) ||
               (term.field == RosterField::Division && division != nullptr && *division == DivisionValue::Mine);
      },
      0);
}

SidesRead sides_read(const RosterExpr& expr) {
  SidesRead out;
  out.ally = any_term(
      expr, [](const RosterTerm& term) { return names_relation(term, RelationValue::Ally); }, 0);
  out.side = out.ally || any_term(
                             expr,
                             [](const RosterTerm& term) {
                               const auto* division = std::get_if<DivisionValue>(&term.value);
                               return names_relation(term, RelationValue::Enemy) ||
                                      (term.field == RosterField::Division && division != nullptr &&
                                       *division == DivisionValue::Mine);
                             },
                             0);
  return out;
}

// Whether every player row matching `expr` is in the recording player's division.
bool needs_own_division(const RosterExpr& expr) {
  return required_term(
             expr,
             [](const RosterTerm& term) {
               const auto* division = std::get_if<DivisionValue>(&term.value);
               return term.field == RosterField::Division && !is_presence(term.op) && !is_negated(term.op) &&
                      division != nullptr && *division == DivisionValue::Mine;
             },
             0) != nullptr;
}

void push_roster_condition_of(QueryBuilder& builder, const RosterExpr& expr, RecorderSide side) {
  const Whose whose = required_term(expr, is_self_relation, 0) != nullptr    ? Whose::Recorder
                      : required_term(expr, is_other_relation, 0) != nullptr ? Whose::Others
                                                                             : Whose::Anyone;
  push_tree(
      builder, expr, [&](const RosterExpr& leaf) { push_term(builder, std::get<RosterTerm>(leaf.node), whose, side); },
      0);
}

bool lists_players_first(const QueryExpr::Roster& roster) {
  return roster.quantifier.kind != RosterQuantifier::Kind::Count && !reads_the_battle(roster.expr) &&
         required_term(roster.expr, is_player_equality, 0) != nullptr;
}

// A term some text of the battle (its map, or a player's name, clan or ship name) contains whenever the
// leaf holds.
const std::string* leaf_text_term(const QueryExpr& leaf) {
  if (const auto* free = std::get_if<QueryExpr::FreeText>(&leaf.node)) return &free->text;
  if (const auto* roster = std::get_if<QueryExpr::Roster>(&leaf.node)) {
    if (roster->quantifier.kind != RosterQuantifier::Kind::Any || lists_players_first(*roster)) return nullptr;
    if (const auto* term = required_term(roster->expr, is_contained_text, 0))
      return &std::get<std::string>(term->value);
  }
  return nullptr;
}

// The player of a leaf whose rows cannot be listed first, found through the players' indexes instead: the
// search then starts from that player's battles when they are few, where the trigram index would read
// every battle's text for a name most battles' texts nearly contain.
std::optional<PlayerBattles> leaf_player(const QueryExpr& leaf) {
  const auto* roster = std::get_if<QueryExpr::Roster>(&leaf.node);
  if (roster == nullptr || roster->quantifier.kind != RosterQuantifier::Kind::Any || lists_players_first(*roster))
    return std::nullopt;
  const RosterTerm* term = required_term(roster->expr, is_player_equality, 0);
  if (term == nullptr) return std::nullopt;
  // The recording player of the battle's row recorded one of the battle's records.
  const bool self = required_term(roster->expr, is_self_relation, 0) != nullptr;
  const std::string kind = self ? std::string("\0self ", 6) : std::string(1, '\0');
  if (const auto* name = std::get_if<std::string>(&term->value)) {
    return PlayerBattles{
        kind + std::string("name\0", 5) + *name,
        self ? "SELECT DISTINCT v.arena_id FROM indexed_vehicle v JOIN replay_record rr ON rr.arena_id = "
               "v.arena_id AND rr.self_account_id = v.account_id WHERE LOWER(v.player_name) = LOWER(?1) "
               "LIMIT ?2"
             : "SELECT DISTINCT arena_id FROM indexed_vehicle WHERE LOWER(player_name) = LOWER(?1) "
               "LIMIT ?2",
        *name};
  }
  const auto id = std::get<AccountIdValue>(term->value).id;
  return PlayerBattles{kind + std::string("account\0", 8) + std::to_string(id),
                       self
                           ? "SELECT DISTINCT v.arena_id FROM indexed_vehicle v JOIN replay_record rr ON rr.arena_id = "
                             "v.arena_id AND rr.self_account_id = v.account_id WHERE v.account_id = ?1 LIMIT ?2"
                           : "SELECT DISTINCT arena_id FROM indexed_vehicle WHERE account_id = ?1 LIMIT ?2",
                       id};
}

// Every battle for which the leaf holds passes the text test, so the test is only a cheaper first look; the
// leaf itself still decides. (The trigram index folds letter case beyond ASCII, LIKE does not: the index only
// ever lists more battles than LIKE would, and LIKE then checks each.) Both are 0 or 1 (or NULL from the leaf alone),
// so CASE gives what AND would, while making sure the one text test runs before the leaf's subqueries.
void push_indexed_leaf(std::span<const MapNameEntry> known_maps, QueryBuilder& builder, const QueryExpr& leaf,
                       const TextIndexChoice& use_text_index) {
  if (const auto* roster = std::get_if<QueryExpr::Roster>(&leaf.node);
      roster != nullptr && lists_players_first(*roster)) {
    const bool any = roster->quantifier.kind == RosterQuantifier::Kind::Any;
    builder.push(any ? "m.arena_id IN (" : "m.arena_id NOT IN (")
        .push("SELECT v.arena_id FROM indexed_vehicle v WHERE ");
    push_roster_condition(builder, roster->expr);
    builder.push(")");
    return;
  }
  const auto player = leaf_player(leaf);
  if (player) {
    if (auto battles = use_text_index(player->key)) {
      builder.push("(m.arena_id IN (SELECT value FROM json_each(").bind(std::move(*battles)).push(")) AND ");
      push_leaf_of(known_maps, builder, leaf, kSummaryArena);
      builder.push(")");
      return;
    }
  }
  const std::string* term = leaf_text_term(leaf);
  if (term == nullptr) return push_leaf_of(known_maps, builder, leaf, kSummaryArena);
  // The player's battles all hold the player's name, so when they are too many to list, so are the name's.
  if (auto battles = !player && text_index_serves(*term) ? use_text_index(*term) : std::nullopt) {
    builder.push("(m.arena_id IN (SELECT value FROM json_each(").bind(std::move(*battles)).push(")) AND ");
    push_leaf_of(known_maps, builder, leaf, kSummaryArena);
    builder.push(")");
    return;
  }
  builder.push("CASE WHEN ms.body LIKE '%' || LOWER(").bind(*term).push(") || '%' THEN ");
  push_leaf_of(known_maps, builder, leaf, kSummaryArena);
  builder.push(" ELSE 0 END");
}

void collect_text_terms(const QueryExpr& expr, std::vector<std::string>& out, std::size_t depth) {
  if (depth > QUERY_TREE_DEPTH_LIMIT) return;
  if (const auto* all = std::get_if<QueryExpr::And>(&expr.node)) {
    for (const auto& item : all->items) collect_text_terms(item, out, depth + 1);
  } else if (const auto* any = std::get_if<QueryExpr::Or>(&expr.node)) {
    for (const auto& item : any->items) collect_text_terms(item, out, depth + 1);
  } else if (const auto* negation = std::get_if<QueryExpr::Not>(&expr.node)) {
    collect_text_terms(*negation->child, out, depth + 1);
  } else if (const std::string* term = leaf_text_term(expr);
             term != nullptr && text_index_serves(*term) && !leaf_player(expr)) {
    out.push_back(*term);
  }
}

void collect_players(const QueryExpr& expr, std::vector<PlayerBattles>& out, std::size_t depth) {
  if (depth > QUERY_TREE_DEPTH_LIMIT) return;
  if (const auto* all = std::get_if<QueryExpr::And>(&expr.node)) {
    for (const auto& item : all->items) collect_players(item, out, depth + 1);
  } else if (const auto* any = std::get_if<QueryExpr::Or>(&expr.node)) {
    for (const auto& item : any->items) collect_players(item, out, depth + 1);
  } else if (const auto* negation = std::get_if<QueryExpr::Not>(&expr.node)) {
    collect_players(*negation->child, out, depth + 1);
  } else if (auto player = leaf_player(expr)) {
    out.push_back(std::move(*player));
  }
}

}  // namespace

std::vector<PlayerBattles> indexed_players(const QueryExpr& expr) {
  std::vector<PlayerBattles> out;
  collect_players(expr, out, 0);
  return out;
}

void push_indexed_sql(const QueryExpr& expr, QueryBuilder& builder, std::span<const MapNameEntry> known_maps,
                      const TextIndexChoice& use_text_index) {
  push_tree(
      builder, expr, [&](const QueryExpr& leaf) { push_indexed_leaf(known_maps, builder, leaf, use_text_index); }, 0);
}

std::vector<std::string> indexed_text_terms(const QueryExpr& expr) {
  std::vector<std::string> out;
  collect_text_terms(expr, out, 0);
  return out;
}

bool text_index_serves(std::string_view term) {
  if (term.size() > kIndexedTermLimit || !krev_core::is_valid_utf8(term)) return false;
  std::size_t run = 0;
  bool served = false;
  for (const char c : term) {
    if (c == '\0') return false;
    if (c == '%' || c == '_') {
      run = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++run >= 3) {
      served = true;  // the trigram tokenizer counts characters, not bytes
    }
  }
  return served;
}

std::string_view sql_operator(QueryOp op) {
  switch (op) {
    case QueryOp::Contains:
    case QueryOp::Equals:
    case QueryOp::Eq:
    case QueryOp::Is: return "=";
    case QueryOp::NotEquals:
    case QueryOp::Ne:
    case QueryOp::IsNot: return "<>";
    case QueryOp::Gt: return ">";
    case QueryOp::Ge: return ">=";
    case QueryOp::Lt: return "<";
    case QueryOp::Le: return "<=";
    case QueryOp::IsSet:
    case QueryOp::IsNotSet: break;
  }
  return "=";
}

bool is_negated(QueryOp op) { return op == QueryOp::NotEquals || op == QueryOp::Ne || op == QueryOp::IsNot; }

void push_sql(const QueryExpr& expr, QueryBuilder& builder, std::span<const MapNameEntry> known_maps) {
  push_tree(
      builder, expr, [&](const QueryExpr& leaf) { push_leaf_condition(known_maps, builder, leaf); }, 0);
}

void push_roster_condition(QueryBuilder& builder, const RosterExpr& expr) {
  push_roster_condition_of(builder, expr, RecorderSide::Rows);
}

void push_leaf_condition(std::span<const MapNameEntry> known_maps, QueryBuilder& builder, const QueryExpr& leaf) {
  push_leaf_of(known_maps, builder, leaf, kMatchArena);
}

void push_leaf_of(std::span<const MapNameEntry> known_maps, QueryBuilder& builder, const QueryExpr& leaf,
                  std::string_view arena) {
  const auto vehicles_of_battle = [&] {
    builder.push("SELECT 1 FROM indexed_vehicle v WHERE v.arena_id = ").push(arena).push(" AND ");
  };
  if (const auto* compare = std::get_if<QueryExpr::Compare>(&leaf.node))
    return push_compare(builder, known_maps, *compare);
  if (const auto* free = std::get_if<QueryExpr::FreeText>(&leaf.node)) {
    builder.push("(");
    push_text_condition(builder, "m.map", QueryOp::Contains, free->text);
    builder.push(" OR EXISTS (");
    vehicles_of_battle();
    builder.push("(");
    push_text_condition(builder, "v.player_name", QueryOp::Contains, free->text);
    builder.push(" OR ");
    push_text_condition(builder, "v.clan", QueryOp::Contains, free->text);
    builder.push(" OR ");
    push_text_condition(builder, "v.ship_name", QueryOp::Contains, free->text);
    builder.push(")))");
    return;
  }
  if (const auto* roster = std::get_if<QueryExpr::Roster>(&leaf.node)) {
    // The comparison of a count, written after `counted`.
    const auto quantified_count = [&](std::string_view counted) {
      constexpr std::array<std::string_view, 6> kSql = {"=", "<>", ">", ">=", "<", "<="};
      builder.push(counted).push(" ").push(kSql.at(static_cast<std::size_t>(roster->quantifier.comparison))).push(" ");
      builder.bind(static_cast<std::int64_t>(roster->quantifier.count));
    };
    const auto quantified = [&](RecorderSide side) {
      switch (roster->quantifier.kind) {
        case RosterQuantifier::Kind::Any:
        case RosterQuantifier::Kind::None:
          builder.push(roster->quantifier.kind == RosterQuantifier::Kind::Any ? "EXISTS (" : "NOT EXISTS (");
          vehicles_of_battle();
          push_roster_condition_of(builder, roster->expr, side);
          builder.push(")");
          return;
        case RosterQuantifier::Kind::Count: {
          builder.push("(SELECT COUNT(*) FROM indexed_vehicle v WHERE v.arena_id = ").push(arena).push(" AND ");
          push_roster_condition_of(builder, roster->expr, side);
          return quantified_count(")");
        }
      }
    };
    const SidesRead sides = sides_read(roster->expr);
    if (!sides.side) return quantified(RecorderSide::Rows);
    if (arena == kSummaryArena && needs_own_division(roster->expr)) {
      // Most recording players play alone: one look at their row gives their side and whether they have a
      // division; without one (or without a row) no player is in it, which decides the condition without
      // reading the other players.
      builder.push("CASE COALESCE((SELECT CASE WHEN s.division_id IS NULL THEN 0 WHEN s.relation = 'enemy' THEN 1");
      if (sides.ally) builder.push(" WHEN s.relation = 'ally' THEN 2");
      builder.push(" ELSE 3 END FROM indexed_vehicle s WHERE s.arena_id = ")
          .push(arena)
          .push(" AND s.account_id = r.self_account_id ORDER BY s.ship_id LIMIT 1), 0) WHEN 0 THEN ");
      switch (roster->quantifier.kind) {
        case RosterQuantifier::Kind::Any: builder.push("0"); break;
        case RosterQuantifier::Kind::None: builder.push("1"); break;
        case RosterQuantifier::Kind::Count: quantified_count("0"); break;
      }
      builder.push(" WHEN 1 THEN ");
      quantified(RecorderSide::Enemy);
      if (sides.ally) {
        builder.push(" WHEN 2 THEN ");
        quantified(RecorderSide::Ally);
      }
      builder.push(" ELSE ");
      quantified(RecorderSide::Rows);
      builder.push(" END");
      return;
    }
    // The summary path reads the copy of the recording player's side its record keeps.
    if (arena == kSummaryArena) {
      builder.push("CASE r.self_relation WHEN 'enemy' THEN ");
    } else {
      builder.push("CASE (SELECT s.relation FROM indexed_vehicle s WHERE s.arena_id = ")
          .push(arena)
          .push(" AND s.account_id = r.self_account_id ORDER BY s.ship_id LIMIT 1) WHEN 'enemy' THEN ");
    }
    quantified(RecorderSide::Enemy);
    if (sides.ally) {
      builder.push(" WHEN 'ally' THEN ");
      quantified(RecorderSide::Ally);
    }
    builder.push(" ELSE ");
    quantified(RecorderSide::Rows);
    builder.push(" END");
    return;
  }
  builder.push(kFalse);
}

void push_text_condition(QueryBuilder& builder, std::string_view column, QueryOp op, const std::string& text) {
  builder.push("LOWER(").push(column);
  if (op == QueryOp::Contains) {
    builder.push(") LIKE '%' || LOWER(").bind(text).push(") || '%'");
  } else if (is_negated(op)) {
    builder.push(") <> LOWER(").bind(text).push(")");
  } else {
    builder.push(") = LOWER(").bind(text).push(")");
  }
}

void push_word_condition(QueryBuilder& builder, std::string_view column, QueryOp op, std::string_view word) {
  builder.push(column).push(is_negated(op) ? " <> " : " = ").bind(std::string(word));
}

void push_integer_condition(QueryBuilder& builder, std::string_view column, QueryOp op, std::int64_t value) {
  builder.push(column).push(" ").push(sql_operator(op)).push(" ").bind(value);
}

void push_real_condition(QueryBuilder& builder, std::string_view column, QueryOp op, double value) {
  builder.push(column).push(" ").push(sql_operator(op)).push(" ").bind(value);
}

void push_division_filter(QueryBuilder& builder, QueryOp op, DivisionValue division) {
  push_division_filter(builder, op, division, RecorderSide::Rows);
}

void push_rating_condition(QueryBuilder& builder, std::string_view column, QueryOp op, PersonalRatingTier band) {
  const Band& b = kBands.at(band.code());
  if (is_negated(op)) {
    builder.push("NOT (");
    push_rating_band(builder, column, band);
    builder.push(")");
    return;
  }
  switch (op) {
    case QueryOp::Gt:
      if (!b.upper) return void(builder.push(kFalse));
      builder.push(column).push(" >= ").bind(*b.upper);
      return;
    case QueryOp::Ge:
      if (!b.lower) return push_is_not_null(builder, column);
      builder.push(column).push(" >= ").bind(*b.lower);
      return;
    case QueryOp::Lt:
      if (!b.lower) return void(builder.push(kFalse));
      builder.push(column).push(" < ").bind(*b.lower);
      return;
    case QueryOp::Le:
      if (!b.upper) return push_is_not_null(builder, column);
      builder.push(column).push(" < ").bind(*b.upper);
      return;
    default: push_rating_band(builder, column, band);
  }
}

void push_rating_band(QueryBuilder& builder, std::string_view column, PersonalRatingTier band) {
  const Band& b = kBands.at(band.code());
  if (!b.lower) {
    builder.push(column).push(" < ").bind(*b.upper);
  } else if (!b.upper) {
    builder.push(column).push(" >= ").bind(*b.lower);
  } else {
    builder.push("(")
        .push(column)
        .push(" >= ")
        .bind(*b.lower)
        .push(" AND ")
        .push(column)
        .push(" < ")
        .bind(*b.upper)
        .push(")");
  }
}

void push_is_not_null(QueryBuilder& builder, std::string_view column) { builder.push(column).push(" IS NOT NULL"); }

}  // namespace quillhaven_config::query
