/*
 * Produces what follows a parsed battle: a data export file and an automatic Discord post.
 * write_outputs_after_parse is the entry; it writes the export if that is switched on, then calls
 * auto_post_to_discord, whose result it returns. An export failure is logged and does not stop the
 * post. The post goes through its checks in order, claims the battle in the PostedStore, and each
 * return after that either marks it as posted or releases it. Both outputs build their file names
 * through export_target.
 */
#include "quillhaven/integrations/replay_outputs/replay_outputs.hpp"

#include "krev_core/file_name.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven/integrations/discord/party_key.hpp"
#include "quillhaven/integrations/discord/video_folder.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_config/tables/small_tables.hpp"
#include "quillhaven_viewmodel/replay_export/writers.hpp"

#include <spdlog/spdlog.h>

#include <system_error>

namespace quillhaven::integrations::replay_outputs {
namespace {

namespace rx = quillhaven_viewmodel::replay_export;

std::shared_ptr<spdlog::logger> log() { return krev_core::logging::get("quillhaven::replay_outputs"); }

// Collects the writer's bytes; the file is written in one step afterwards.
class StringSink final : public rx::ExportSink {
 public:
  [[nodiscard]] rx::WriteResult write(std::string_view bytes) override {
    text.append(bytes);
    return {};
  }
  std::string text;
};

// The webhook as the battle header takes it: white space pasted around the address is not part of it.
std::string_view trim(std::string_view text) {
  // The ASCII blanks are listed instead of asking the locale. "\t abc \n" gives "abc", and blanks
  // alone give an empty text, which later means no post.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::expected<std::filesystem::path, krev_core::ErrorReport> export_target(const std::filesystem::path& folder,
                                                                           std::string_view stem,
                                                                           std::string_view extension) {
  // Only the stem is cleaned; the extension is taken as given. A stem that file_name_component
  // leaves as "b1" gives "b1.mp4" with "mp4", and join_file_name then checks the full name against
  // the folder.
  std::string name = krev_core::file_name_component(stem);
  name += '.';
  name += extension;
  auto target = krev_core::join_file_name(folder, name);
  if (!target) {
    return std::unexpected(krev_core::ErrorReport("the file name does not stay inside the export folder"));
  }
  return *target;
}

std::expected<std::filesystem::path, krev_core::ErrorReport> write_export_file(const std::filesystem::path& folder,
                                                                               std::string_view stem,
                                                                               ReplayExportFormat format,
                                                                               const ReplayExport& record) {
  auto target = export_target(folder, stem, rx::export_extension(format));
  if (!target) return std::unexpected(std::move(target.error()).context("failed to create export file"));
  // The record is written to memory first, so a writer error ends the call before the target is
  // touched and an existing export stays.
  StringSink sink;
  if (auto written = rx::write_replay_export(record, format, sink); !written) {
    return std::unexpected(krev_core::ErrorReport(written.error().to_string()).context("failed to write export file"));
  }
  auto replaced = krev_core::replace_file(*target, sink.text);
  if (!replaced) {
    const bool creating = replaced.error().step == krev_core::ReplaceFileError::Step::CreateTemporary;
    return std::unexpected(krev_core::ErrorReport(replaced.error().code.message())
                               .context(creating ? "failed to create export file" : "failed to write export file"));
  }
  return *target;
}

void write_replay_data_export(const std::filesystem::path& folder, std::string_view stem, ReplayExportFormat format,
                              const ReplayExport& record) {
  // The error stops here, in the log, so the caller goes on with the Discord post.
  if (auto written = write_export_file(folder, stem, format, record); !written) {
    log()->error("failed to write data export file: {}", written.error().to_string());
  }
}

bool is_recent(krev_core::Instant battle_start, krev_core::Instant now) {
  // Whole seconds of now − start, truncated toward zero.
  std::int64_t seconds = now.seconds - battle_start.seconds;
  const std::int32_t nanos = now.nanos - battle_start.nanos;
  // With start 5.9 s and now 10.2 s, the seconds differ by 5 and the nanos by -0.7 s, so 5 becomes
  // 4. With start 8.2 s and now 5.5 s, -3 and +0.3 s become -2. A start in the future gives zero
  // or less, which is below any positive limit.
  if (seconds > 0 && nanos < 0) --seconds;
  if (seconds < 0 && nanos > 0) ++seconds;
  return seconds < RECENT_BATTLE_SECONDS;
}

AutoPostOutcome auto_post_to_discord(quillhaven_config::tables::Runtime& runtime,
                                     const quillhaven_config::db::DbPool& pool, const AutoPostReplay& replay,
                                     const std::filesystem::path& export_folder, krev_core::Instant now,
                                     const ReadReplaySettings& read_settings, discord::PostedStore& posted,
                                     const PostReplayToDiscord& post) {
  std::optional<quillhaven_config::settings::ReplaySettings> stored;
  if (read_settings) stored = quillhaven_config::tables::block_on(runtime, [&] { return read_settings(); });
  // Without a readable record the defaults hold, and they keep the automatic post off.
  const quillhaven_config::settings::ReplaySettings settings =
      stored.value_or(quillhaven_config::settings::ReplaySettings{});
  // stored is tested as well, so that defaults alone cannot start a post.
  const bool auto_post = stored && settings.discord_auto_post;

  std::optional<std::string> render_options;
  // A failed load leaves the options empty and the post goes on without them.
  if (auto loaded = quillhaven_config::tables::block_on(
          runtime, [&] { return quillhaven_config::tables::load_render_options(pool); })) {
    render_options = *loaded;
  }

  const bool recent = replay.battle_start && is_recent(*replay.battle_start, now);
  // Two files carrying the same arena id share one key. Without an id the file name stands in, so
  // a renamed copy counts as another battle.
  const std::string key = discord::party_key(replay.arena_id ? discord::PartySource(*replay.arena_id)
                                                             : discord::PartySource(replay.replay_path));
  const std::string webhook(trim(settings.discord_webhook_url));
  if (!auto_post || webhook.empty()) return AutoPostOutcome::NotPosted;
  // A battle without a start time is not recent and is not posted. With discord_clan_only set, a
  // recent clan battle passes and any other recent battle does not.
  if (settings.discord_clan_only ? !(replay.is_clan_battle && recent) : !recent) return AutoPostOutcome::NotPosted;
  // Comes after the other tests because it claims the key: asked earlier, a battle they refuse
  // would stay claimed for the run.
  if (!posted.needs_post(key)) return AutoPostOutcome::NotPosted;

  // The manual post's folder, so that the settings' folder line counts both posts' videos.
  std::error_code no_temp;
  // On error temp_directory_path returns an empty path, which video_folder reads as having no
  // temporary root.
  const auto render_folder = discord::video_folder(settings.discord_render_dir, export_folder.native(),
                                                   std::filesystem::temp_directory_path(no_temp));
  if (!render_folder) {
    log()->error("Auto-Discord: no folder for the video");
    posted.release(key);
    return AutoPostOutcome::NotPosted;
  }
  auto video = export_target(*render_folder, replay.stem, "mp4");
  if (!video) {
    log()->error("Auto-Discord: {}", video.error().to_string());
    posted.release(key);
    return AutoPostOutcome::NotPosted;
  }
  log()->debug("Auto-Discord: rendu vidéo vers {}", video->string());

  DiscordPostJob job;
  job.webhook_url = webhook;
  job.replay_path = replay.replay_path;
  job.video_path = *video;
  if (replay.record) {
    try {
      job.export_value = quillhaven_viewmodel::replay_export::to_json_value(*replay.record);
    } catch (const std::exception&) {
      // A record that cannot be converted costs the job just its export value; the post is still
      // tried.
      job.export_value.reset();
    }
  }
  job.render_options_json = std::move(render_options);
  job.game_data = replay.build_data;
  job.video_speed = settings.discord_video_speed;

  discord::DiscordPostOutcome outcome;
  try {
    outcome = post(job);
  } catch (...) {
    // A panic in the post must not keep the battle claimed for the rest of the run.
    posted.release(key);
    throw;
  }
  // One delivered part is enough: with a video error but no stats error the battle is marked as
  // posted and not tried again. When both fail, the release lets a later call try once more.
  if (!outcome.video_error || !outcome.stats_error) {
    posted.mark_posted(key, krev_core::utf8_lossy(replay.replay_path.filename().native()));
    return AutoPostOutcome::Posted;
  }
  posted.release(key);
  return AutoPostOutcome::Failed;
}

ReplayExportFormat export_format(quillhaven_config::settings::ReplayExportFormat format) {
  switch (format) {
    case quillhaven_config::settings::ReplayExportFormat::Json: return ReplayExportFormat::Json;
    case quillhaven_config::settings::ReplayExportFormat::Cbor: return ReplayExportFormat::Cbor;
    case quillhaven_config::settings::ReplayExportFormat::Csv: return ReplayExportFormat::Csv;
  }
  return ReplayExportFormat::Json;
}

AutoPostOutcome write_outputs_after_parse(const ExportSettings& settings, const ParsedForOutputs& parsed,
                                          const AutoPostReplay& replay, quillhaven_config::tables::Runtime* runtime,
                                          const quillhaven_config::db::DbPool* pool, krev_core::Instant now,
                                          const ReadReplaySettings& read_settings, discord::PostedStore& posted,
                                          const PostReplayToDiscord& post) {
  // Both are needed; a report still waiting for its results gives neither file nor post.
  if (!parsed.battle_report_with_results || !parsed.display_report) return AutoPostOutcome::NotPosted;
  // Each output has its own switch: the post follows the Discord settings alone.
  if (settings.auto_export_data && replay.record) {
    write_replay_data_export(settings.auto_export_path, replay.stem, export_format(settings.auto_export_format),
                             *replay.record);
  } else if (settings.auto_export_data) {
    log()->error("failed to write data export file: the export record could not be built");
  }
  // The export above needs no database, so it is done before this test.
  if (!runtime || !pool) return AutoPostOutcome::NotPosted;
  return auto_post_to_discord(*runtime, *pool, replay, settings.auto_export_path, now, read_settings, posted, post);
}

}  // namespace quillhaven::integrations::replay_outputs
