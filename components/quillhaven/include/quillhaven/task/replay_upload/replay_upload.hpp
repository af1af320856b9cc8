#pragma once
// The upload of one parsed replay to the outside ship-build site as the data-sharing mode allows: nothing,
// one build record per player, or the replay file itself, held back while the battle's results may still
// come. Blocking; runs on the caller's background thread. The callers remember what was sent.

#include "krev_core/game_version.hpp"
#include "krev_core/instant.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/indexing/background_parse.hpp"
#include "quillhaven_config/settings/types.hpp"
#include "quillhaven_viewmodel/build_site/build_site.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven::task::replay_parser {
class Replay;
}

namespace quillhaven::task::replay_upload {

using DataSharingMode = quillhaven_config::settings::DataSharingMode;
using quillhaven_viewmodel::build_site::BuildSitePlayer;
using ShipBuildUpload = quillhaven_viewmodel::build_site::ShipBuildPayload;

inline constexpr std::string_view REPLAYS_PATH = "/api/replays";
// How long a raw upload waits for the battle's results after the replay was first seen.
inline constexpr std::int64_t kRawUploadHoldSeconds = 1800;

enum class SkipReason : std::uint8_t { SharingOff, Ineligible, TestShip };

struct UploadOutcome {
  struct NotSent {
    SkipReason reason;
  };
  struct Sent {};
  struct Held {
    krev_core::Instant deadline;
  };
  struct Failed {};
  std::variant<NotSent, Sent, Held, Failed> value;
};

// One player record of the parsed replay, as the upload reads it.
struct UploadPlayer {
  std::uint32_t relation = 0;             // 0: the recording player
  std::optional<std::string> ship_group;  // the ship parameter's group text
  std::optional<std::string> realm;
  std::uint8_t selected = 1;  // only players marked 1 have their builds sent
  BuildSitePlayer build;
};

struct UploadContext {
  std::span<const std::uint8_t> replay_bytes;
  std::string replay_path;  // for log lines
  std::optional<std::string> game_type;
  krev_core::GameVersion game_version;
  std::vector<UploadPlayer> players;
  bool results_pending = false;
  krev_core::Instant first_seen;
};

// The deadline while a raw upload waits for the results: first seen + 30 minutes while results are pending
// and that moment has not come; none otherwise.
std::optional<krev_core::Instant> raw_upload_hold(bool results_pending, krev_core::Instant first_seen,
                                                  krev_core::Instant now);

// The player's build record, or none (logged) without a realm or without build data.
std::optional<ShipBuildUpload> player_build_payload(std::string_view replay_path, std::int64_t account_id,
                                                    const std::optional<std::string>& realm, const UploadPlayer& player,
                                                    const krev_core::GameVersion& version, std::string_view game_type,
                                                    const quillhaven_viewmodel::build_site::gp::GameDataLookup& params);

// Sends the requests in order and stops at the first failure or non-2xx answer.
UploadOutcome send_upload_requests(std::string_view replay_path,
                                   const std::vector<state::tab_state::HullforgeRequest>& requests,
                                   const state::tab_state::HullforgeClient& client);

UploadOutcome upload_replay_builds(const UploadContext& context,
                                   const quillhaven_viewmodel::build_site::gp::GameDataLookup& params,
                                   DataSharingMode mode, const state::tab_state::HullforgeClient& client,
                                   krev_core::Instant now);

// The upload's view of a parsed replay: its metadata and its battle report's players. Call with the
// replay's lock held shared. `params` resolves the ships and captains.
UploadContext upload_context_of(const replay_parser::Replay& replay, std::span<const std::uint8_t> bytes,
                                std::string replay_path, bool results_pending, krev_core::Instant first_seen,
                                const quillhaven_viewmodel::build_site::gp::GameDataLookup& params);

// The background parse's upload: reads the sharing mode from the settings, anchors the raw upload's wait
// at the path's first recorded sight (in the database when there is one) and uploads with the replay's own
// game data.
std::function<indexing::UploadOutcome(const replay_parser::Replay&, const indexing::LoadedReplayFile&)>
background_upload_port(std::shared_ptr<const state::tab_state::HullforgeClient> client,
                       std::shared_ptr<quillhaven_config::settings::SettingsHandle> settings,
                       std::optional<quillhaven_config::db::DbPool> pool);

// The background parse's form of an outcome.
indexing::UploadOutcome to_parse_outcome(const UploadOutcome& outcome);

}  // namespace quillhaven::task::replay_upload
