#include "quillhaven/integrations/replay_outputs/replay_outputs.hpp"

#include "krev_core/file_name.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "quillhaven/integrations/discord/party_key.hpp"
#include "quillhaven/util/error/debug_form.hpp"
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

}  // namespace

std::expected<std::filesystem::path, krev_core::ErrorReport> export_target(const std::filesystem::path& folder,
                                                                           std::string_view stem,
                                                                           std::string_view extension) {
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
  if (auto written = write_export_file(folder, stem, format, record); !written) {
    log()->error("failed to write data export file: {}", written.error().to_string());
  }
}

std::string debug_string(const DiscordPostJob& job) {
  using util::error::debug_path;
  return util::error::debug_struct(
      "DiscordPostJob", {{"webhook_url", job.webhook_url.empty() ? std::string("\"\"") : std::string("<redacted>")},
                         {"replay_path", debug_path(job.replay_path)},
                         {"video_path", debug_path(job.video_path)},
                         {"export_value", job.export_value ? std::string("Some(..)") : std::string("None")},
                         {"render_options", job.render_options_json ? std::string("Some(..)") : std::string("None")},
                         {"video_speed", std::to_string(job.video_speed)}});
}

bool is_recent(krev_core::Instant battle_start, krev_core::Instant now) {
  // Whole seconds of now − start, truncated toward zero.
  std::int64_t seconds = now.seconds - battle_start.seconds;
  const std::int32_t nanos = now.nanos - battle_start.nanos;
  if (seconds > 0 && nanos < 0) --seconds;
  if (seconds < 0 && nanos > 0) ++seconds;
  return seconds < RECENT_BATTLE_SECONDS;
}

discord::PostOutcomes discord_posting_unavailable(const DiscordPostJob& job) {
  krev_core::logging::get("quillhaven::task::replays")
      ->warn("not posting {} to Discord: posting is not available in this build", job.replay_path.string());
  const std::string why = "posting is not available in this build";
  return discord::PostOutcomes{std::unexpected(why), std::unexpected(why)};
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
  const bool auto_post = stored && settings.discord_auto_post;

  std::optional<std::string> render_options;
  if (auto loaded = quillhaven_config::tables::block_on(
          runtime, [&] { return quillhaven_config::tables::load_render_options(pool); })) {
    render_options = *loaded;
  }

  const bool recent = replay.battle_start && is_recent(*replay.battle_start, now);
  const std::string key = discord::party_key(replay.arena_id ? discord::PartySource(*replay.arena_id)
                                                             : discord::PartySource(replay.replay_path));
  if (!auto_post || settings.discord_webhook_url.empty()) return AutoPostOutcome::NotPosted;
  if (settings.discord_clan_only ? !(replay.is_clan_battle && recent) : !recent) return AutoPostOutcome::NotPosted;
  if (posted.contains(key)) return AutoPostOutcome::NotPosted;

  const std::filesystem::path render_folder =
      settings.discord_render_dir.empty() ? export_folder : std::filesystem::path(settings.discord_render_dir);
  auto video = export_target(render_folder, replay.stem, "mp4");
  if (!video) {
    log()->error("Auto-Discord: {}", video.error().to_string());
    return AutoPostOutcome::NotPosted;
  }
  log()->debug("Auto-Discord: rendu vidéo vers {}", video->string());

  DiscordPostJob job;
  job.webhook_url = settings.discord_webhook_url;
  job.replay_path = replay.replay_path;
  job.video_path = *video;
  if (replay.record) {
    try {
      job.export_value = quillhaven_viewmodel::replay_export::to_json_value(*replay.record);
    } catch (const std::exception&) {
      job.export_value.reset();
    }
  }
  job.render_options_json = std::move(render_options);
  job.build_data = replay.build_data;
  job.video_speed = settings.discord_video_speed;

  const discord::PostOutcomes outcome = post(job);
  if (outcome.text || outcome.video) {
    posted.mark_posted(key, replay.replay_path.filename().string());
    return AutoPostOutcome::Posted;
  }
  posted.insert(key);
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
  if (!settings.auto_export_data || !parsed.battle_report_with_results || !parsed.display_report) {
    return AutoPostOutcome::NotPosted;
  }
  if (replay.record) {
    write_replay_data_export(settings.auto_export_path, replay.stem, export_format(settings.auto_export_format),
                             *replay.record);
  } else {
    log()->error("failed to write data export file: the export record could not be built");
  }
  if (!runtime || !pool) return AutoPostOutcome::NotPosted;
  return auto_post_to_discord(*runtime, *pool, replay, settings.auto_export_path, now, read_settings, posted, post);
}

}  // namespace quillhaven::integrations::replay_outputs
