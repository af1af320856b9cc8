/*
 * Turns a parsed replay and its battle report into index rows and writes them to the database. The
 * rows are built first, with one for each player who is not excluded; ratings are then worked out
 * where the report brought none, and last the player names are compared with Twitch logins seen
 * around the time of the battle. index_replay goes through all of these steps and the write.
 * prepare_index_rows stops after the ratings and leaves out everything that needs the database.
 */
#include "quillhaven/task/indexing/replay_index.hpp"

#include "dovuzeruro/rpc/enums.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "krev_replays/replay_meta.hpp"
#include "quillhaven_config/query/vocabulary.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_viewmodel/stream_sniper/stream_sniper.hpp"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <array>
#include <exception>

namespace quillhaven::task::indexing {
namespace {

namespace ev = krev_replay_insights::expected_values;
namespace vm = quillhaven_viewmodel::index_record;

std::shared_ptr<spdlog::logger> log() { return krev_core::logging::get("quillhaven::replay_index"); }

constexpr std::int64_t kSniperWindowBefore = 120;
constexpr std::int64_t kSniperWindowAfter = 1200;

// Values above the signed 64-bit maximum turn negative but keep their bits, so a ship id can be
// cast back unchanged. For damage a negative number is no use, which is why fill_personal_ratings
// tests for it.
std::optional<std::int64_t> as_signed(std::optional<std::uint64_t> value) {
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

// The rating of one battle in one ship; none without values for the ship.
std::optional<double> one_battle_rating(const ev::ExpectedValuesData& data, std::uint64_t ship_id, std::uint64_t damage,
                                        std::int64_t frags, bool won) {
  // The rating works on totals over many battles, so a single battle is passed as a list of one
  // entry. A win with 80000 damage and 2 frags becomes 80000, 2, 1 battle, 1 win; a loss has 0 as
  // its last number.
  const std::array<ev::ShipBattleTotals, 1> totals = {ev::ShipBattleTotals{ship_id, damage, frags, 1, won ? 1U : 0U}};
  auto rated = ev::ExpectedValuesData::rating(&data, totals);
  if (!rated) return std::nullopt;
  return rated->value;
}

}  // namespace

std::string_view debug_string(ConstantsFit fit) { return fit == ConstantsFit::Matched ? "Matched" : "Mismatched"; }

// A mode the enum does not know gives none; its raw number is not passed on as an id.
std::optional<std::int32_t> stored_game_mode_id(const dovuzeruro::rpc::GameMode& mode) {
  const auto known = mode.known();
  if (!known) return std::nullopt;
  return quillhaven_config::query::game_mode_id(
      quillhaven_config::query::GameModeValue{static_cast<std::uint8_t>(*known)});
}

// Takes the ship of the first vehicle with relation 0, and none if the list has no such vehicle.
std::optional<std::uint64_t> self_ship_id_of(const krev_replays::ReplayMeta& meta) {
  for (const auto& vehicle : meta.vehicles) {
    if (vehicle.relation == 0) return vehicle.shipId;
  }
  return std::nullopt;
}

// Gives none for an empty path, a file that cannot be examined or a time before 1970. Fractions of
// a second are dropped.
std::optional<std::int64_t> file_mtime_seconds(const std::filesystem::path& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  if (info.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

// Needs both the battle and the report, and gives none if one is missing. An unknown game mode or
// mismatched constants do not stop it: the mode id stays unset or the results are withheld, and
// the rows are still made.
std::optional<ReplayIndexRows> build_index_rows(const IndexableReplay& replay, SourceId source_id, Instant indexed_at,
                                                ConstantsFit constants_fit) {
  if (!replay.battle || !replay.report) return std::nullopt;
  const IndexBattle& battle = *replay.battle;

  if (!battle.game_mode_id) {
    log()->warn("replay for arena {}: unrecognised game mode id {}; game_mode_id will stay unset", battle.arena_id,
                battle.unrecognised_mode_id);
  }
  // This block only logs. The withholding itself is asked for through withhold_results in the
  // context below.
  if (constants_fit == ConstantsFit::Mismatched) {
    if (battle.build != 0) {
      log()->info("suppressing results for arena {}: constants do not match this build build={} fit={}",
                  battle.arena_id, battle.build, debug_string(constants_fit));
    } else {
      log()->info("suppressing results for arena {}: constants do not match this build fit={}", battle.arena_id,
                  debug_string(constants_fit));
    }
  }
  // Build 0 stands for an unknown build and is stored as none, so that it cannot pass for a real
  // number.
  const std::optional<std::uint32_t> version_build =
      battle.build != 0 ? std::optional<std::uint32_t>(battle.build) : std::nullopt;
  const std::filesystem::path path = replay.path.value_or(std::filesystem::path());
  // Read from the disk at indexing time; if the file has gone since it was parsed, the time is
  // unset and the rows are still built.
  const auto mtime = replay.path ? file_mtime_seconds(path) : std::nullopt;

  // A copy, because the battle result is replaced with the outcome of the battle and the report
  // must stay as it is.
  vm::IndexDisplayHeader header = replay.report->header;
  header.battle_result = battle.outcome;
  std::vector<vm::IndexDisplayRow> display_rows;
  display_rows.reserve(replay.report->players.size());
  // Excluded players are passed along as well; the record comes back without them, which the
  // pairing loop further down depends on.
  for (const auto& player : replay.report->players) display_rows.push_back(player.row);

  vm::IndexContext context;
  context.file_mtime = mtime;
  context.self_ship_id = replay.meta_self_ship_id;
  context.replay_path = path.string();
  context.version_build = version_build;
  context.arena_id = battle.arena_id;
  context.source_id = source_id.value;
  context.indexed_at = indexed_at.seconds;
  context.results_missing = replay.results_unavailable;
  context.withhold_results = constants_fit == ConstantsFit::Mismatched;
  const vm::IndexRecord record = vm::build_index_record(header, display_rows, context);

  ReplayIndexRows rows;
  rows.arena_id = battle.arena_id;
  rows.source_id = source_id;
  rows.replay_path = path;
  rows.file_mtime = mtime;
  rows.outcome = record.outcome;
  rows.self_account_id = as_signed(record.self_account_id);
  rows.self_ship_id = as_signed(record.self_ship_id);
  rows.self_survived = record.self_survived;
  rows.self_damage = as_signed(record.self_damage);
  rows.self_kills = as_signed(record.self_kills);
  rows.self_pr = record.self_pr;
  rows.results_available = record.results_available;
  rows.indexed_at = indexed_at;
  // Filled by position, so this order has to follow the fields of the row type.
  rows.match_row = {battle.arena_id,     header.timestamp, header.map,         header.game_mode,
                    battle.game_mode_id, header.game_type, header.match_group, version_build};

  // The view model's rows follow the players that are not excluded, in report order.
  auto vehicle = record.vehicles.begin();
  // Walks both lists in step. With players A, B and C, of whom B is excluded, the record holds
  // rows for A and C: B is passed over without advancing the iterator, and C meets its own row.
  // Advancing for B as well would give C no row at all.
  for (const auto& player : replay.report->players) {
    if (player.row.excluded) continue;
    // Ends the walk if the record has fewer rows than expected, before the end iterator is
    // dereferenced.
    if (vehicle == record.vehicles.end()) break;
    const vm::IndexedVehicleRow& in = *vehicle++;
    IndexedVehicleRow out;
    out.arena_id = battle.arena_id;
    out.account_id = static_cast<std::uint64_t>(in.account_id);
    out.player_name = in.player_name;
    out.clan = in.clan;
    out.realm = in.realm;
    out.ship_id = in.ship_id;
    out.ship_index = in.ship_index;
    out.ship_name = in.ship_name;
    out.nation = in.nation;
    out.species = in.species;
    out.tier = in.tier;
    out.relation = in.relation;
    out.division_id = in.division_id;
    out.survived = in.survived;
    out.damage = in.damage;
    out.kills = in.kills;
    out.spotting = in.spotting;
    out.potential = in.potential;
    out.received = in.received;
    out.pr = in.pr;
    out.is_test_ship = in.is_test_ship;
    // Comes from the report's player and not from the record row, so the two must be paired
    // correctly.
    out.disconnected = player.disconnected;
    rows.vehicles.push_back(std::move(out));
  }
  return rows;
}

// Fills in ratings only where none is set and damage is known. A ship without expected values
// stays unrated, and ratings already present are kept.
void fill_personal_ratings(ReplayIndexRows& rows, const ev::ExpectedValuesData& expected_values) {
  const std::string_view outcome = vm::outcome_text(rows.outcome);
  // The test for negative damage comes before the cast to unsigned, which would turn -1 into an
  // enormous number.
  if (!rows.self_pr && rows.self_ship_id && rows.self_damage && *rows.self_damage >= 0) {
    rows.self_pr = one_battle_rating(expected_values, static_cast<std::uint64_t>(*rows.self_ship_id),
                                     static_cast<std::uint64_t>(*rows.self_damage), rows.self_kills.value_or(0),
                                     vm::vehicle_side_won(outcome, "self", "self"));
  }
  for (auto& vehicle : rows.vehicles) {
    if (vehicle.pr || !vehicle.damage) continue;
    const auto kills = static_cast<std::int64_t>(vehicle.kills.value_or(0));
    // The outcome is that of the recording player, so whether this vehicle won is derived from its
    // relation to that player. Unknown kills count as 0.
    vehicle.pr = one_battle_rating(expected_values, vehicle.ship_id, *vehicle.damage, kills,
                                   vm::vehicle_side_won(outcome, vehicle.relation, "self"));
  }
}

// Returns at once without observations, leaving the flags as they were. Otherwise the flag is set
// to true or false for each vehicle with an account id.
void mark_stream_snipers(std::span<IndexedVehicleRow> vehicles, std::span<const TwitchObservation> observations) {
  if (observations.empty() || vehicles.empty()) return;
  for (auto& vehicle : vehicles) {
    // Account id 0 is left out even if the player name would match a login.
    if (vehicle.account_id == 0) continue;
    // The first observation in the query's order that matches wins.
    const auto match = quillhaven_viewmodel::stream_sniper::first_matching_twitch_name(
        observations, vehicle.player_name, [](const TwitchObservation& o) -> std::string_view { return o.login; });
    vehicle.is_stream_sniper = match.has_value();
    if (match) vehicle.sniper_twitch_login = observations[*match].login;
  }
}

namespace {

// The part shared by index_replay and prepare_index_rows. A replay without a battle or report is
// an error, whereas missing expected values only mean that no ratings are added.
std::expected<ReplayIndexRows, krev_core::ErrorReport> rated_rows(const IndexableReplay& replay, SourceId source_id,
                                                                  Instant indexed_at,
                                                                  const ExpectedValuesSnapshot& expected_values,
                                                                  ConstantsFit constants_fit) {
  auto rows = build_index_rows(replay, source_id, indexed_at, constants_fit);
  if (!rows) return std::unexpected(krev_core::ErrorReport("replay carries no parsed report to index"));
  if (expected_values) fill_personal_ratings(*rows, *expected_values);
  return std::move(*rows);
}

// The search window is taken from the match row, so the rows must be built before this is called.
// A failed query is logged and nothing more: the rows are still written, just without new sniper
// marks.
void mark_snipers_from_db(const DbPool& pool, ReplayIndexRows& rows) {
  const auto [start, end] = sniper_window(rows.match_row.timestamp);
  if (auto observations = twitch_observations_between(pool, start, end)) {
    mark_stream_snipers(rows.vehicles, *observations);
  } else {
    log()->warn("failed to fetch twitch observations for sniper detection: {}", observations.error().to_string());
  }
}

}  // namespace

// The window reaches further forward than back: a battle starting at 10000 gives 9880 to 11200.
std::pair<std::int64_t, std::int64_t> sniper_window(std::int64_t battle_start) {
  return {battle_start - kSniperWindowBefore, battle_start + kSniperWindowAfter};
}

std::expected<ReplayIndexRows, krev_core::ErrorReport> prepare_index_rows(const IndexableReplay& replay,
                                                                          SourceId source_id, Instant indexed_at,
                                                                          const ExpectedValuesSnapshot& expected_values,
                                                                          ConstantsFit constants_fit) {
  return rated_rows(replay, source_id, indexed_at, expected_values, constants_fit);
}

std::expected<void, krev_core::ErrorReport> index_replay(quillhaven_config::tables::Runtime& runtime,
                                                         const DbPool& pool, const IndexableReplay& replay,
                                                         SourceId source_id, Instant indexed_at,
                                                         const ExpectedValuesSnapshot& expected_values,
                                                         ConstantsFit constants_fit, bool overwrite_derived) {
  // A replay without a report returns its error here, before the database is touched.
  auto rows = KREV_TRY(rated_rows(replay, source_id, indexed_at, expected_values, constants_fit));
  // Marking comes before the write, which stores the rows as they stand. The lambda's result is
  // handed back through block_on, so the rows it captures by reference outlive its use of them.
  auto written = quillhaven_config::tables::block_on(runtime, [&]() -> std::expected<void, IndexError> {
    mark_snipers_from_db(pool, rows);
    return write_replay_index_rows(pool, rows, overwrite_derived, constants_fit);
  });
  if (!written) {
    return std::unexpected(krev_core::ErrorReport::from(written.error(), written.error().to_string())
                               .context("failed to write replay index rows"));
  }
  return {};
}

// For callers that need only a yes or no: the error is logged here and reduced to false.
bool index_parsed_replay(quillhaven_config::tables::Runtime& runtime, const DbPool& pool, const IndexableReplay& replay,
                         SourceId source_id, Instant indexed_at, const ExpectedValuesSnapshot& expected_values,
                         ConstantsFit constants_fit, bool overwrite_derived) {
  auto indexed =
      index_replay(runtime, pool, replay, source_id, indexed_at, expected_values, constants_fit, overwrite_derived);
  if (!indexed) log()->warn("failed to index replay: {}", indexed.error().to_string());
  return indexed.has_value();
}

}  // namespace quillhaven::task::indexing
