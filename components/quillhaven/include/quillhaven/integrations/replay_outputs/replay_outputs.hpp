#pragma once
// What follows a background parse besides the index: the battle's data export file and the automatic Discord
// post of a recent battle (once per battle, optionally clan battles only).

#include "krev_core/error_report.hpp"
#include "krev_core/instant.hpp"
#include "quillhaven/integrations/discord/discord.hpp"
#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/settings/types.hpp"
#include "quillhaven_viewmodel/replay_export/record.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven_config::tables {
class Runtime;
}

namespace quillhaven::integrations::replay_outputs {

using quillhaven_viewmodel::replay_export::ReplayExport;
using quillhaven_viewmodel::replay_export::ReplayExportFormat;

// `folder`/<stem>.<extension>: the stem made one file-name component, the result checked to lie in `folder`.
[[nodiscard]] std::expected<std::filesystem::path, krev_core::ErrorReport> export_target(
    const std::filesystem::path& folder, std::string_view stem, std::string_view extension);

// Writes the record in `format` through a temporary sibling that is flushed, closed and renamed over the
// target, so a failure never leaves a partial file under the final name. Errors: "failed to create export
// file" or "failed to write export file", with the cause.
[[nodiscard]] std::expected<std::filesystem::path, krev_core::ErrorReport> write_export_file(
    const std::filesystem::path& folder, std::string_view stem, ReplayExportFormat format, const ReplayExport& record);
// The same, with a failure logged at error level as "failed to write data export file: ...".
void write_replay_data_export(const std::filesystem::path& folder, std::string_view stem, ReplayExportFormat format,
                              const ReplayExport& record);

// What an automatic post hands to the Discord side.
using discord::DiscordPostJob;
// Renders the battle's video to the job's video path and posts it with the stats message.
using PostReplayToDiscord = std::function<discord::DiscordPostOutcome(const DiscordPostJob&)>;
// The replay settings as stored (credentials opened); none when missing or unreadable.
using ReadReplaySettings = std::function<std::optional<quillhaven_config::settings::ReplaySettings>()>;

// A battle counts as recent up to 48 hours after its start, and when its start lies in the future.
inline constexpr std::int64_t RECENT_BATTLE_SECONDS = 172801;
bool is_recent(krev_core::Instant battle_start, krev_core::Instant now);

// What the post reads of the parsed replay.
struct AutoPostReplay {
  std::filesystem::path replay_path;
  std::string stem;                                // the export file stem
  std::optional<krev_core::Instant> battle_start;  // from the display report; none without one
  std::optional<std::int64_t> arena_id;            // from the battle report, through `signed_arena_id`
  bool is_clan_battle = false;
  const ReplayExport* record = nullptr;  // none when it could not be built
  data::game_data::SharedBuildData build_data;  // the battle's build; none when it is not loaded
};

enum class AutoPostOutcome : std::uint8_t { NotPosted, Posted, Failed };

// Posts when the settings ask for it, the battle is recent (and a clan battle when only those are posted) and
// the store says it is not posted yet (claiming it). A post with one message through is recorded in the store's
// file; one where both failed is released, so that a later parse of the replay tries again.
AutoPostOutcome auto_post_to_discord(quillhaven_config::tables::Runtime& runtime,
                                     const quillhaven_config::db::DbPool& pool, const AutoPostReplay& replay,
                                     const std::filesystem::path& export_folder, krev_core::Instant now,
                                     const ReadReplaySettings& read_settings, discord::PostedStore& posted,
                                     const PostReplayToDiscord& post);

// The export settings the parser thread mirrors.
struct ExportSettings {
  bool auto_export_data = false;
  std::filesystem::path auto_export_path;
  quillhaven_config::settings::ReplayExportFormat auto_export_format = {};
};
ReplayExportFormat export_format(quillhaven_config::settings::ReplayExportFormat format);

// What the outputs need to run at all: a battle report with its results, and the display report.
struct ParsedForOutputs {
  bool battle_report_with_results = false;
  bool display_report = false;
};

// Both outputs of one parsed replay with both reports: the export file when `auto_export_data` is on, then
// (whatever became of it) the Discord post as its own settings say, which also needs the database pool and
// the runtime.
AutoPostOutcome write_outputs_after_parse(const ExportSettings& settings, const ParsedForOutputs& parsed,
                                          const AutoPostReplay& replay, quillhaven_config::tables::Runtime* runtime,
                                          const quillhaven_config::db::DbPool* pool, krev_core::Instant now,
                                          const ReadReplaySettings& read_settings, discord::PostedStore& posted,
                                          const PostReplayToDiscord& post);

}  // namespace quillhaven::integrations::replay_outputs
