/*
 * Condenses replay metadata into two small summaries, one for a listing row and one for a live
 * arena. Both take the build from the client version text, and the overload for owned metadata
 * goes through its reference view, so the fields are picked in one place.
 */
#include "quillhaven_viewmodel/listing_row/header_summary.hpp"

#include "krev_core/game_version.hpp"
#include "krev_replay_insights/replay_time/replay_time.hpp"

namespace quillhaven_viewmodel::listing_row {
namespace {

// A build of 0 is reported as absent, just like a version text that doesn't parse.
std::optional<std::uint32_t> build_of(std::string_view client_version) {
  const auto version = krev_core::GameVersion::try_from_client_exe(client_version);
  if (!version || version->build == 0) return std::nullopt;
  return version->build;
}

// The first vehicle with relation 0 is taken as the own ship; a null list, or one without such a
// vehicle, gives none.
std::optional<GameParamId> own_ship(const std::vector<krev_replays::VehicleInfoMeta>* vehicles) {
  if (vehicles == nullptr) return std::nullopt;
  for (const auto& vehicle : *vehicles) {
    if (vehicle.relation == 0) return GameParamId{vehicle.shipId};
  }
  return std::nullopt;
}

}  // namespace

ReplayHeaderSummary replay_header_summary(const krev_replays::ReplayMetaRef& meta) {
  return {own_ship(meta.vehicles),    std::string(meta.mapName),  std::string(meta.gameType.value_or("")),
          std::string(meta.scenario), std::string(meta.dateTime), build_of(meta.clientVersionFromExe)};
}

ReplayHeaderSummary replay_header_summary(const krev_replays::ReplayMeta& meta) {
  return replay_header_summary(meta.as_ref());
}

std::optional<LiveArenaSummary> live_arena_summary(const krev_replays::ReplayMeta& meta) {
  LiveArenaSummary summary;
  summary.build = build_of(meta.clientVersionFromExe);
  summary.players.reserve(meta.vehicles.size());
  for (const auto& vehicle : meta.vehicles) {
    summary.players.push_back({vehicle.name, GameParamId{vehicle.shipId}, vehicle.relation});
  }
  // The start time is required: if it doesn't parse, the whole summary is dropped, players
  // included.
  const auto started = krev_replay_insights::replay_time::parse_replay_datetime(meta.dateTime);
  if (!started) return std::nullopt;
  summary.started_at = *started;
  return summary;
}

}  // namespace quillhaven_viewmodel::listing_row
