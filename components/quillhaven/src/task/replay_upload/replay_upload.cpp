/*
 * Decides whether a parsed replay is shared with the Hullforge service and sends it in the form
 * that the sharing mode asks for: the raw file, or one build record per selected player.
 * upload_context_of gathers what the decision needs, upload_replay_builds checks it and posts the
 * requests, and to_parse_outcome translates the answer for the indexing side.
 * background_upload_port ties these together behind a callback, reading the settings afresh on
 * each call. Raw uploads may be held back for a while when the battle results are still missing.
 */
#include "quillhaven/task/replay_upload/replay_upload.hpp"

#include "krev_battle_world/report/battle_report.hpp"
#include "krev_battle_world/report/players.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/state/upload_records/first_seen.hpp"
#include "quillhaven/state/upload_records/raw_upload_deadline.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"

#include <spdlog/spdlog.h>

#include <cctype>

namespace quillhaven::task::replay_upload {
namespace {

namespace gp = quillhaven_viewmodel::build_site::gp;

std::shared_ptr<spdlog::logger> log() { return krev_core::logging::get("quillhaven::task::replay_upload"); }

bool blank(std::string_view text) {
  // Empty text counts as blank as well. The cast is needed because isspace is undefined for
  // negative char values.
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The recording player sails a real ship: the parameter has a group and it does not begin with "demo".
bool passes_test_ship_check(const std::vector<UploadPlayer>& players) {
  for (const auto& player : players) {
    // Relation 0 marks the recording player, and the first such entry decides. Without one, as
    // with an empty player list, the check fails.
    if (player.relation != 0) continue;
    if (!player.ship_group) return false;
    return !player.ship_group->starts_with("demo");
  }
  return false;
}

}  // namespace

// Gives the time until which an upload must wait, or nothing when it may go now. The deadline
// itself is no longer held: if the hold were 60 seconds and the file first seen at second 100,
// second 159 would still wait until 160, and second 160 would not.
std::optional<krev_core::Instant> raw_upload_hold(bool results_pending, krev_core::Instant first_seen,
                                                  krev_core::Instant now) {
  if (!results_pending) return std::nullopt;
  krev_core::Instant deadline = first_seen;
  deadline.seconds += kRawUploadHoldSeconds;
  if (now < deadline) return deadline;
  return std::nullopt;
}

std::optional<ShipBuildUpload> player_build_payload(std::string_view replay_path, std::int64_t account_id,
                                                    const std::optional<std::string>& realm, const UploadPlayer& player,
                                                    const krev_core::GameVersion& version, std::string_view game_type,
                                                    const gp::GameDataLookup& params) {
  // A record cannot be tied to a player without a realm, so this player is skipped with a log
  // entry and the others still go ahead.
  if (!realm || blank(*realm)) {
    log()->error("skipping Hullforge player because realm is missing or empty replay_path={} player_id={}", replay_path,
                 account_id);
    return std::nullopt;
  }
  auto record = quillhaven_viewmodel::build_site::ship_build_site_record(player.build, *realm, version,
                                                                         std::string(game_type), params);
  if (!record) {
    log()->error("skipping Hullforge player because build data is unavailable replay_path={} player_id={}", replay_path,
                 account_id);
  }
  return record;
}

// Posts the requests in order and stops at the first failure. Those before it have been posted by
// then, even though the outcome as a whole is Failed.
UploadOutcome send_upload_requests(std::string_view replay_path,
                                   const std::vector<state::tab_state::HullforgeRequest>& requests,
                                   const state::tab_state::HullforgeClient& client) {
  // An empty list counts as a failure and not as a success with nothing to do. This happens when
  // no player gave a usable record.
  if (requests.empty()) {
    log()->error("no valid Hullforge payloads for replay replay_path={}", replay_path);
    return {UploadOutcome::Failed{}};
  }
  for (const auto& request : requests) {
    auto status = client.post(request);
    // No status means that the request itself failed; a status outside 200 to 299 is an answer
    // that refuses it. 204 passes, while 302 and 404 do not.
    if (!status) {
      log()->error("error sending replay replay_path={} error={}", replay_path, status.error());
      return {UploadOutcome::Failed{}};
    }
    if (*status < 200 || *status > 299) {
      log()->error("Hullforge rejected replay replay_path={} status={}", replay_path, *status);
      return {UploadOutcome::Failed{}};
    }
  }
  return {UploadOutcome::Sent{}};
}

UploadOutcome upload_replay_builds(const UploadContext& context, const gp::GameDataLookup& params, DataSharingMode mode,
                                   const state::tab_state::HullforgeClient& client, krev_core::Instant now) {
  if (!context.game_type) {
    log()->debug("replay {} has no game type and is not eligible for upload", context.replay_path);
    return {UploadOutcome::NotSent{SkipReason::Ineligible}};
  }
  const std::string& game_type = *context.game_type;
  const bool eligible = game_type == "RandomBattle" || game_type == "RankedBattle";
  if (!eligible) log()->debug("game type is: {}", game_type);
  const bool real_ship = passes_test_ship_check(context.players);
  const auto hold = raw_upload_hold(context.results_pending, context.first_seen, now);
  // Eligibility is answered before the sharing mode, so an unsuitable battle is reported as
  // Ineligible even with sharing off. to_parse_outcome gives that reason a different code from
  // SharingOff.
  if (!eligible) return {UploadOutcome::NotSent{SkipReason::Ineligible}};

  switch (mode) {
    case DataSharingMode::Off: return {UploadOutcome::NotSent{SkipReason::SharingOff}};
    case DataSharingMode::Replays: {
      // The test ship check and the hold apply to raw uploads alone; build data goes out without
      // either. The ship comes first, so a test ship is skipped at once and not held.
      if (!real_ship) return {UploadOutcome::NotSent{SkipReason::TestShip}};
      if (hold) {
        log()->debug("holding raw upload for {} until results or {}", context.replay_path,
                     state::upload_records::debug_string(state::upload_records::RawUploadDeadline{*hold}));
        return {UploadOutcome::Held{*hold}};
      }
      std::vector<state::tab_state::HullforgeRequest> requests;
      // The bytes are copied into the request, which from then on does not depend on the caller's
      // buffer.
      requests.push_back({std::string(REPLAYS_PATH), "application/octet-stream",
                          std::string(context.replay_bytes.begin(), context.replay_bytes.end())});
      return send_upload_requests(context.replay_path, requests, client);
    }
    case DataSharingMode::BuildData: {
      std::vector<state::tab_state::HullforgeRequest> requests;
      for (const auto& player : context.players) {
        // upload_context_of sets this to 1 for humans and 0 for bots.
        if (player.selected != 1) continue;
        auto payload = player_build_payload(context.replay_path, player.build.account_id, player.realm, player,
                                            context.game_version, game_type, params);
        // One player without a record does not stop the rest. The upload fails for lack of
        // payloads just when none remain.
        if (!payload) continue;
        auto prepared = quillhaven_viewmodel::build_site::serialize(*payload, {});
        requests.push_back(
            {prepared.path, prepared.content_type.value_or("application/json"), prepared.body.value_or(std::string())});
      }
      auto outcome = send_upload_requests(context.replay_path, requests, client);
      if (std::holds_alternative<UploadOutcome::Sent>(outcome.value)) log()->debug("Successfully sent all builds");
      return outcome;
    }
  }
  // Reached if the mode holds a value outside the three cases, and then nothing is sent.
  return {UploadOutcome::NotSent{SkipReason::SharingOff}};
}

UploadContext upload_context_of(const replay_parser::Replay& replay, std::span<const std::uint8_t> bytes,
                                std::string replay_path, bool results_pending, krev_core::Instant first_seen,
                                const gp::GameDataLookup& params) {
  UploadContext context;
  // This is a view, so the caller's bytes must outlive the context.
  context.replay_bytes = bytes;
  context.replay_path = std::move(replay_path);
  context.game_type = replay.file.meta.gameType;
  // An unreadable version becomes a default one instead of failing, because the raw upload does
  // not use it.
  context.game_version = krev_core::GameVersion::try_from_client_exe(replay.file.meta.clientVersionFromExe)
                             .value_or(krev_core::GameVersion{});
  context.results_pending = results_pending;
  context.first_seen = first_seen;
  // Without a stored parse the player list stays empty. A raw upload then stops at the test ship
  // check, and a build data upload ends with no payloads.
  if (!replay.battle_report) return context;
  for (const auto& shared : replay.battle_report->players) {
    if (!shared) continue;
    const auto& state = shared->initial_state();
    UploadPlayer player;
    player.relation = shared->relation();
    player.realm = state.realm;
    // Bots have no builds of their own to share.
    player.selected = state.is_bot ? 0 : 1;
    player.build.account_id = state.db_id;
    if (shared->vehicle()) {
      // The lookup can come back empty or hold a null pointer, so both are tested before use.
      if (auto param = params.game_param_by_id(gp::GameParamId{shared->vehicle()->id().value()}); param && *param) {
        player.build.ship = *param;
        // The group is set when the parameter really is a vehicle. Otherwise it stays empty, which
        // passes_test_ship_check treats as not a real ship.
        if (const auto* vehicle = std::get_if<gp::Vehicle>(&(*param)->data)) player.ship_group = vehicle->group;
      }
    }
    // A player without a battle summary is still added, but has no captain or loadout. With a
    // summary, the loadout also depends on a ship configuration being present.
    if (const auto* summary = krev_battle_world::report::battle_summary(*shared)) {
      if (summary->captain) player.build.captain = summary->captain->param;
      const auto& props = summary->vehicle_state.props;
      if (props.ship_config) {
        quillhaven_viewmodel::build_site::PlayerLoadout loadout;
        loadout.modules = props.ship_config->units;
        loadout.upgrades = props.ship_config->modernization;
        loadout.consumables = props.ship_config->abilities;
        loadout.signals = props.ship_config->ensigns;
        using krev_replays::analyzer::SkillShipClass;
        loadout.air_carrier_skills = props.skills_for(SkillShipClass::AirCarrier);
        loadout.battleship_skills = props.skills_for(SkillShipClass::Battleship);
        loadout.cruiser_skills = props.skills_for(SkillShipClass::Cruiser);
        loadout.destroyer_skills = props.skills_for(SkillShipClass::Destroyer);
        loadout.submarine_skills = props.skills_for(SkillShipClass::Submarine);
        player.build.loadout = std::move(loadout);
      }
    }
    context.players.push_back(std::move(player));
  }
  return context;
}

indexing::UploadOutcome to_parse_outcome(const UploadOutcome& outcome) {
  using Kind = indexing::UploadOutcome::Kind;
  return std::visit(
      [](const auto& value) -> indexing::UploadOutcome {
        using T = std::decay_t<decltype(value)>;
        // The second field is 0 where a later try may turn out differently and 1 where it will
        // not. The deadline is filled for Held alone.
        if constexpr (std::is_same_v<T, UploadOutcome::NotSent>) {
          // Sharing off may change; an ineligible battle or a test ship never will.
          return {Kind::Skipped, static_cast<std::uint8_t>(value.reason == SkipReason::SharingOff ? 0 : 1), {}};
        } else if constexpr (std::is_same_v<T, UploadOutcome::Sent>) {
          return {Kind::Sent, 0, {}};
        } else if constexpr (std::is_same_v<T, UploadOutcome::Held>) {
          return {Kind::DeferredUntil, 0, value.deadline};
        } else {
          return {Kind::Failed, 0, {}};
        }
      },
      outcome.value);
}

std::function<indexing::UploadOutcome(const replay_parser::Replay&, const indexing::LoadedReplayFile&)>
background_upload_port(std::shared_ptr<const state::tab_state::HullforgeClient> client,
                       std::shared_ptr<quillhaven_config::settings::SettingsHandle> settings,
                       std::optional<quillhaven_config::db::DbPool> pool) {
  // The callback owns its client, settings and pool, so it can outlive the code that created it.
  return [client = std::move(client), settings = std::move(settings), pool = std::move(pool)](
             const replay_parser::Replay& replay, const indexing::LoadedReplayFile& loaded) -> indexing::UploadOutcome {
    // Stays Off when there are no settings, so nothing is sent without a stored choice.
    DataSharingMode mode = DataSharingMode::Off;
    if (settings) {
      // The settings lock ends with this block, well before the network requests start.
      auto lock = settings->read();
      mode = settings->value().settings.data_sharing_mode;
    }
    if (!client || !replay.game_metadata) {
      // With sharing off, a missing client or missing game data is no error, and the result equals
      // the one for SharingOff.
      if (mode == DataSharingMode::Off) return {indexing::UploadOutcome::Kind::Skipped, 0, {}};
      log()->error("no Hullforge client or game data for the upload of {}",
                   replay.path ? replay.path->string() : std::string());
      return {indexing::UploadOutcome::Kind::Failed, 0, {}};
    }
    const std::string path_text = replay.path ? replay.path->string() : std::string();
    // One reading of the clock serves as both the first sight and the current time, so a file seen
    // for the first time gets the full hold.
    const krev_core::Instant now = krev_core::Instant::now();
    krev_core::Instant first_seen = now;
    // Only the raw upload waits, so only it needs the anchor.
    if (mode == DataSharingMode::Replays && pool) {
      // The recorded time replaces the current one as the start of the hold. If recording fails,
      // the current time stays and the hold is counted from this call.
      if (auto recorded = state::upload_records::record_raw_upload_first_seen(*pool, path_text, now)) {
        first_seen = *recorded;
      } else {
        log()->warn("failed to record the first sight of {}: {}", path_text, recorded.error().message);
      }
    }
    // Held until the callback returns, posts included, so a writer of this replay waits for the
    // upload to finish.
    std::shared_lock lock(replay.lock);
    // Absent, Unknown and a replay without a stored parse all count as pending; Present alone
    // lifts the hold.
    const bool pending = replay.results_presence != static_cast<std::uint8_t>(replay_parser::ResultsPresence::Present);
    const UploadContext context =
        upload_context_of(replay, loaded.bytes, path_text, pending, first_seen, *replay.game_metadata);
    return to_parse_outcome(upload_replay_builds(context, *replay.game_metadata, mode, *client, now));
  };
}

}  // namespace quillhaven::task::replay_upload
