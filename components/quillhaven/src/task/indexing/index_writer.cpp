/*
 * Turns a parsed replay into index rows and gets them into the database, one replay at a time or
 * through a batch. Without a batch, write hands the replay straight to index_replay. With one,
 * rows builds the data, queue adds it, and once add reports that a flush is due the batch is
 * written on the runtime or from the calling thread. Rows short of that point wait for a later
 * flush. Copies of an IndexWriter share its batch pointer, so the callbacks built further down
 * feed and flush the same rows.
 */
#include "quillhaven/task/indexing/index_writer.hpp"

#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/rpc/enums.hpp"
#include "dovuzeruro/rpc/named_enum.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <spdlog/spdlog.h>

#include <string>
#include <variant>

namespace quillhaven::task::indexing {

namespace ri = indexing;
namespace vm = quillhaven_viewmodel::index_record;
namespace br = krev_replay_insights::battle_report;

namespace {

// Unknown becomes an empty value and not false, so a ship whose fate is not known is not stored as
// destroyed.
std::optional<bool> survived_of(br::ShipSurvival survival) {
  switch (survival) {
    case br::ShipSurvival::Survived: return true;
    case br::ShipSurvival::Destroyed: return false;
    case br::ShipSurvival::Unknown: break;
  }
  return std::nullopt;
}

ri::IndexReportPlayer index_player(const br::PlayerResultRow& result,
                                   const krev_replay_insights::expected_values::PersonalRating& rating) {
  ri::IndexReportPlayer player;
  vm::IndexDisplayRow& row = player.row;
  row.is_self = result.is_self;
  row.excluded = result.is_bot;
  row.account_id = static_cast<std::uint64_t>(result.account_id);
  row.survived = survived_of(result.survival);
  const auto& server = result.server_results;
  row.has_server_results = server.has_value();
  if (server) {
    row.server_damage = server->damage.value_or(0);
    // A negative count is raised to 0 before the cast, as -1 would otherwise become
    // 18446744073709551615.
    row.server_kills = static_cast<std::uint64_t>(std::max<std::int64_t>(server->ships_killed.value_or(0), 0));
  }
  // personal_rating takes the value either way, but the band and vehicle.pr are set only for a
  // real rating, so their absence is what marks a player as unrated.
  const bool rated = rating.band != krev_replay_insights::expected_values::NO_RATING_BAND;
  row.personal_rating = rating.value;
  if (rated) row.personal_rating_band = rating.band;

  vm::IndexedVehicleRow& vehicle = row.vehicle;
  vehicle.account_id = result.account_id;
  vehicle.player_name = result.player_name;
  vehicle.clan = result.clan_tag;
  vehicle.realm = result.realm;
  vehicle.ship_id = result.ship_id;
  vehicle.ship_index = result.ship_index;
  vehicle.ship_name = result.ship_name;
  vehicle.nation = result.ship_nation;
  if (result.species) vehicle.species = std::string(dovuzeruro::game_params::species_name(*result.species));
  vehicle.tier = result.ship_tier.value_or(0);
  // Self is tested first, so the recording player's own row is never marked as ally or enemy
  // whatever its relation value. Of the rest, 1 is an ally and every other value an enemy.
  vehicle.relation = result.is_self ? "self" : result.relation == 1 ? "ally" : "enemy";
  vehicle.division_id = result.division_id;
  vehicle.survived = row.survived;
  if (server) {
    vehicle.damage = server->damage;
    // Taken from the clamped count, so a missing number shows as 0 here, while missing damage
    // stays empty.
    vehicle.kills = row.server_kills;
    vehicle.spotting = server->scouting_damage;
    vehicle.potential = server->potential_damage;
    vehicle.received = server->received_damage;
  }
  if (rated) vehicle.pr = rating.value;
  vehicle.is_test_ship = result.is_test_ship;
  player.disconnected = std::holds_alternative<br::Disconnected>(result.connection);
  return player;
}

}  // namespace

namespace {

// Fills in as much as its input offers. No battle gives the path, the own ship id and the results
// flag; a battle without a display report adds the battle part; with both, the header and players
// follow. The display report is a parameter of its own so that IndexWriter::rows can pass one the
// replay does not hold.
ri::IndexableReplay indexable_replay_with(const replay_parser::Replay& replay,
                                          const replay_parser::BattleDisplayReport* display) {
  ri::IndexableReplay out;
  out.path = replay.path;
  out.meta_self_ship_id = ri::self_ship_id_of(replay.file.meta);
  out.results_unavailable =
      replay.results_presence != static_cast<std::uint8_t>(replay_parser::ResultsPresence::Present);
  const auto& battle = replay.battle_report;
  if (!battle) return out;

  ri::IndexBattle indexed;
  indexed.arena_id = battle->arena_id;
  indexed.build = battle->game_version.build;
  indexed.game_mode_id = ri::stored_game_mode_id(battle->game_mode);
  indexed.unrecognised_mode_id = battle->game_mode.unknown_id().value_or(0);
  // The results' own outcome comes first, the battle world's after it.
  const std::uint8_t outcome = display != nullptr ? display->recording_outcome() : battle->outcome_code();
  // Codes 0 to 2 are stored; a code of 3 or more leaves the outcome empty.
  if (outcome <= 2) indexed.outcome = outcome;
  out.battle = indexed;
  if (display == nullptr) return out;

  ri::IndexReport report;
  const auto& results = display->results;
  report.header.map = results.map_name;
  const auto known = battle->game_mode.known();
  report.header.game_mode =
      known ? std::string(dovuzeruro::rpc::kind_name(*known)) : std::to_string(replay.file.meta.gameMode);
  report.header.game_type = results.game_type;
  report.header.match_group = results.match_group;
  report.header.timestamp = display->timestamp.seconds;
  // A mode without a stored id falls back to its unrecognised id, which is 0 when the battle has
  // none.
  report.header.game_mode_id =
      indexed.game_mode_id ? static_cast<std::uint32_t>(*indexed.game_mode_id) : indexed.unrecognised_mode_id;
  report.players.reserve(results.players.size());
  // Ratings are matched to players by position. With 24 players and 20 ratings, the players at 20
  // to 23 get a default rating instead of a read past the end.
  for (std::size_t i = 0; i < results.players.size(); ++i) {
    const auto rating = i < display->result_ratings.size() ? display->result_ratings[i]
                                                           : krev_replay_insights::expected_values::PersonalRating{};
    report.players.push_back(index_player(results.players[i], rating));
  }
  out.report = std::move(report);
  return out;
}

}  // namespace

ri::IndexableReplay indexable_replay(const replay_parser::Replay& replay) {
  return indexable_replay_with(replay, replay.display_report.get());
}

// A missing display report is built here when there is a session, and it stays on the replay. That
// changes the replay, so a caller that shares it must hold its lock exclusively, as
// finish_replay_parse does.
std::expected<void, krev_core::ErrorReport> IndexWriter::write(replay_parser::Replay& replay, indexing::SourceId source,
                                                               bool constants_mismatch, bool overwrite) const {
  if (!runtime) return std::unexpected(krev_core::ErrorReport("no database runtime to write the index with"));
  if (!batch) {
    if (!replay.battle_report) return std::unexpected(krev_core::ErrorReport("replay has no parsed battle to index"));
    if (!replay.display_report && session) replay.build_report(*session);
    if (!replay.display_report) return std::unexpected(krev_core::ErrorReport("replay has no display report to index"));
    const auto expected = session ? session->expected_values() : nullptr;
    const auto fit = constants_mismatch ? ri::ConstantsFit::Mismatched : ri::ConstantsFit::Matched;
    return ri::index_replay(*runtime, pool, indexable_replay(replay), source, now(), expected, fit, overwrite);
  }
  // The replay keeps the whole report, as it did when each replay was written alone.
  if (!replay.display_report && replay.battle_report && session) replay.build_report(*session);
  auto built = rows(replay, source, constants_mismatch);
  if (!built) return std::unexpected(std::move(built.error()));
  return queue(std::move(*built), constants_mismatch, overwrite);
}

// Leaves the replay as it was and needs neither runtime nor batch, so rows can be made where the
// replay is parsed and handed to queue later.
std::expected<indexing::ReplayIndexRows, krev_core::ErrorReport> IndexWriter::rows(const replay_parser::Replay& replay,
                                                                                   indexing::SourceId source,
                                                                                   bool constants_mismatch) const {
  if (!replay.battle_report) return std::unexpected(krev_core::ErrorReport("replay has no parsed battle to index"));
  // Without a report of its own the replay gets only the part the index reads: its rows and fire chances
  // are most of a report's cost and no index column comes from them.
  std::unique_ptr<replay_parser::BattleDisplayReport> results;
  // This points either into the replay or at results, which is why results is declared outside the
  // branch: it must live until the rows are prepared.
  const replay_parser::BattleDisplayReport* display = replay.display_report.get();
  if (display == nullptr && session) {
    results = replay.results_report(*session);
    display = results.get();
  }
  if (display == nullptr) return std::unexpected(krev_core::ErrorReport("replay has no display report to index"));
  const auto expected = session ? session->expected_values() : nullptr;
  const auto fit = constants_mismatch ? ri::ConstantsFit::Mismatched : ri::ConstantsFit::Matched;
  return ri::prepare_index_rows(indexable_replay_with(replay, display), source, now(), expected, fit);
}

// Success means that the rows were queued, not that they were written: a later write failure
// reaches the log and not the caller.
std::expected<void, krev_core::ErrorReport> IndexWriter::queue(indexing::ReplayIndexRows rows, bool constants_mismatch,
                                                               bool overwrite) const {
  if (!runtime) return std::unexpected(krev_core::ErrorReport("no database runtime to write the index with"));
  if (!batch) return std::unexpected(krev_core::ErrorReport("no batch to queue the index rows in"));
  const auto fit = constants_mismatch ? ri::ConstantsFit::Mismatched : ri::ConstantsFit::Matched;
  // A false from add means that no flush is due yet, and the rows wait for a later one.
  if (!batch->add(std::move(rows), overwrite, fit)) return {};
  // A batch that cannot be written now stays queued for the next flush; this replay's rows are among them.
  const auto warn = [](const krev_core::ErrorReport& error) {
    krev_core::logging::get("quillhaven::replay_index")->warn("{}", error.to_string());
  };
  // On a runtime's own thread the blocking flush stops the program as a misuse, as it always has.
  if (runtime->is_current_thread() || quillhaven_config::tables::Runtime::thread_drives_a_runtime()) {
    if (auto flushed = flush(); !flushed) warn(flushed.error());
    return {};
  }
  // The batch is written on the runtime while the caller parses and queues the next; it waits here only when
  // that one is due before the last is written.
  if (!batch->claim_background_flush()) return {};
  // Pairs the claim with background_flush_ended, even if the flush throws or the task is dropped
  // without running. The task holds it through a shared pointer because a copied task with a plain
  // member would signal the end once for each copy.
  struct Ended {
    std::shared_ptr<indexing::IndexBatch> batch;
    ~Ended() { batch->background_flush_ended(); }
  };
  runtime->spawn([ended = std::make_shared<Ended>(batch), batch = batch, warn] {
    // The task already runs on the runtime, so it calls the batch directly and not
    // IndexWriter::flush, which blocks its caller until the runtime has done the work.
    auto flushed = batch->flush();
    if (!flushed) {
      warn(krev_core::ErrorReport::from(flushed.error(), flushed.error().to_string())
               .context("failed to write the index rows of " + std::to_string(batch->pending()) + " replays"));
      return;
    }
    const auto log = krev_core::logging::get("quillhaven::replay_index");
    for (const auto& [path, error] : flushed->failed) {
      log->warn("failed to index replay {}: {}", path.string(), error.to_string());
    }
  });
  return {};
}

// A flush that fails as a whole is returned as an error, while single replays that were refused
// are only logged and the call still succeeds. An empty batch succeeds even without a runtime,
// because that test comes first.
std::expected<void, krev_core::ErrorReport> IndexWriter::flush() const {
  if (!batch || batch->pending() == 0) return {};
  if (!runtime) return std::unexpected(krev_core::ErrorReport("no database runtime to write the index with"));
  auto flushed = quillhaven_config::tables::block_on(*runtime, [&] { return batch->flush(); });
  if (!flushed) {
    return std::unexpected(
        krev_core::ErrorReport::from(flushed.error(), flushed.error().to_string())
            .context("failed to write the index rows of " + std::to_string(batch->pending()) + " replays"));
  }
  const auto log = krev_core::logging::get("quillhaven::replay_index");
  for (const auto& [path, error] : flushed->failed) {
    log->warn("failed to index replay {}: {}", path.string(), error.to_string());
  }
  return {};
}

BatchedIndex batched_index(IndexWriter writer, indexing::IndexBatch::Limits limits) {
  // Must be set before the callbacks below copy the writer: each copy then holds the same batch,
  // so what one queues another can flush.
  writer.batch = std::make_shared<indexing::IndexBatch>(writer.pool, limits);
  return BatchedIndex{[writer](replay_parser::Replay& replay, indexing::SourceId source, bool constants_mismatch,
                               bool overwrite) { return writer.write(replay, source, constants_mismatch, overwrite); },
                      [writer] { return writer.flush(); },
                      [batch = writer.batch] { return batch->lost() + batch->pending(); },
                      [writer](const replay_parser::Replay& replay, indexing::SourceId source,
                               bool constants_mismatch) { return writer.rows(replay, source, constants_mismatch); },
                      [writer](indexing::ReplayIndexRows rows, bool constants_mismatch, bool overwrite) {
                        return writer.queue(std::move(rows), constants_mismatch, overwrite);
                      }};
}

// Setting index_rows and queue_index_rows together makes makes_rows_ahead true, so background
// parses make their rows in the first half and index serves as the fallback. Both ways of queueing
// fix overwrite at false.
void use_batched_index(BackgroundParsePorts& ports, IndexWriter writer, std::function<bool()> outputs_read_report) {
  auto batched = batched_index(writer);
  ports.index = [write = batched.write](replay_parser::Replay& replay, indexing::SourceId source,
                                        bool constants_mismatch) {
    return write(replay, source, constants_mismatch, false);
  };
  ports.index_rows = std::move(batched.rows);
  ports.queue_index_rows = [queue = std::move(batched.queue)](indexing::ReplayIndexRows rows, bool constants_mismatch) {
    return queue(std::move(rows), constants_mismatch, false);
  };
  // This port gives its caller no result, so a failed flush ends here as a warning.
  ports.flush_index = [flush = std::move(batched.flush)] {
    if (auto flushed = flush(); !flushed) {
      krev_core::logging::get("quillhaven::task::replays")->warn("{}", flushed.error().to_string());
    }
  };
  ports.outputs_read_report = std::move(outputs_read_report);
  ports.build_report = [session = writer.session](replay_parser::Replay& replay) {
    if (!replay.display_report && replay.battle_report && session) replay.build_report(*session);
  };
}

// The parse is stored before the write, which needs the battle report it brings. The writer is
// copied so that a session made from this replay's game data applies to this call alone, while the
// copy still adds to the same batch, if there is one.
std::expected<void, krev_core::ErrorReport> parse_and_index_opened(replay_parser::Replay& replay, std::uint32_t build,
                                                                   bool constants_mismatch, indexing::SourceId source,
                                                                   const data::game_data::LoadedGameData& game_data,
                                                                   const IndexWriter& writer) {
  auto parsed = replay.parse(std::to_string(build));
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  replay.store_parse(std::move(*parsed));
  IndexWriter bound = writer;
  bound.session = std::make_shared<replay_parser::RegistryReportSession>(
      game_data.krev_data, game_data.personal_rating_data, game_data.debug_mode);
  return bound.write(replay, source, constants_mismatch, false);
}

// Returns the function that indexes one opened replay and the flush that belongs to it. Both share
// one batch with default limits, so the flush has to be called after the last replay for the
// remaining rows to be written.
std::pair<IndexOpened, std::function<std::expected<std::size_t, krev_core::ErrorReport>()>> directory_read_index(
    const quillhaven_config::db::DbPool& pool, std::shared_ptr<quillhaven_config::tables::Runtime> runtime) {
  IndexWriter writer{std::move(runtime), pool, nullptr};
  writer.batch = std::make_shared<indexing::IndexBatch>(writer.pool, indexing::IndexBatch::Limits{});
  IndexOpened index = [writer](replay_parser::Replay& replay, std::uint32_t build, bool constants_mismatch,
                               indexing::SourceId source, const data::game_data::LoadedGameData& game_data) {
    return parse_and_index_opened(replay, build, constants_mismatch, source, game_data, writer);
  };
  // A refusal may come in a flush the writes make themselves: each call counts those since the last.
  auto counted = std::make_shared<std::size_t>(0);
  auto flush = [writer, counted]() -> std::expected<std::size_t, krev_core::ErrorReport> {
    if (auto flushed = writer.flush(); !flushed) return std::unexpected(std::move(flushed.error()));
    const std::size_t lost = writer.batch->lost();
    // If the running total is 3 at the first call and 5 at the second, they return 3 and 2. A
    // failed flush returns before this point, so its losses are counted by the next call that
    // succeeds. The shared pointer lets copies of the function use one count.
    return lost - std::exchange(*counted, lost);
  };
  return {std::move(index), std::move(flush)};
}

}  // namespace quillhaven::task::indexing
