/*
 * Supplies the working ports of the Hullforge batch. batch_upload_ports binds game data, client,
 * settings and database into functions, and open_replay yields a BatchReplay that holds one file's
 * bytes, game data and parsed battle. Its calls have an order: parse must succeed before upload,
 * and take_bytes hands over the bytes that the upload request carries. The lock on the shared
 * build data is held briefly, while the replay's own lock covers storing the parse and the whole
 * upload.
 */
#include "quillhaven/integrations/hullforge_batch/program_ports.hpp"

#include "quillhaven/state/upload_records/first_seen.hpp"
#include "quillhaven/task/indexing/background_parse.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven/task/replay_upload/replay_upload.hpp"

#include <shared_mutex>

namespace quillhaven::integrations::hullforge_batch {

using task::replay_upload::SkipReason;
using task::replay_upload::upload_context_of;
using task::replay_upload::upload_replay_builds;
using ReplayUploadOutcome = task::replay_upload::UploadOutcome;
using task::replay_upload::UploadContext;

namespace {

// One listed replay held for the batch: read whole, bound to its build's game data.
class BatchReplay final : public OpenedReplay {
 public:
  // The bytes and the file are separate members of loaded, moved out one after the other. The body
  // reads build_, as the parameter build has already been moved from.
  BatchReplay(task::indexing::LoadedReplayFile loaded, std::filesystem::path path,
              data::game_data::SharedBuildData build, std::shared_ptr<const state::tab_state::HullforgeClient> client)
      : bytes_(std::move(loaded.bytes)), build_(std::move(build)), client_(std::move(client)) {
    std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> metadata;
    std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;
    {
      // The shared lock keeps metadata, constants and build number from the same state of the
      // build. Copying the pointers lets the replay keep that data after the lock is released,
      // even if the build gets new data.
      std::shared_lock lock(build_->lock);
      metadata = build_->data.game_metadata;
      constants = build_->data.constants;
      build_number_ = build_->data.build;
    }
    replay_ = std::make_unique<task::replay_parser::Replay>(std::move(loaded.file), std::move(path),
                                                            std::move(metadata), std::move(constants));
  }
  std::vector<std::uint8_t> take_bytes() override { return std::move(bytes_); }
  std::uint32_t build_number() const override { return build_number_; }
  std::expected<void, krev_core::ErrorReport> parse(std::string_view build_text) override {
    // A resolved build may still have no metadata. Stopping at this point matters, as upload
    // dereferences it without a test.
    if (!replay_->game_metadata) return std::unexpected(krev_core::ErrorReport("no game data for the replay's build"));
    auto parsed = replay_->parse(build_text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    // Parsing runs before the exclusive lock is taken, which then covers just the storing of the
    // result.
    std::unique_lock lock(replay_->lock);
    replay_->store_parse(std::move(*parsed));
    return {};
  }
  UploadOutcome upload(UploadRequest request, DataSharingMode mode) override {
    using Out = UploadOutcome;
    if (!client_) return {Out::Failed{"no Hullforge client"}};
    // Held until the return, since the context is built from *replay_ and used by the upload.
    std::shared_lock lock(replay_->lock);
    const bool pending =
        replay_->results_presence != static_cast<std::uint8_t>(task::replay_parser::ResultsPresence::Present);
    const UploadContext context = upload_context_of(*replay_, request.bytes, request.path_text, pending,
                                                    request.first_seen, *replay_->game_metadata);
    const ReplayUploadOutcome outcome =
        upload_replay_builds(context, *replay_->game_metadata, mode, *client_, krev_core::Instant::now());
    return std::visit(
        [](const auto& value) -> Out {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, ReplayUploadOutcome::NotSent>) {
            // The code is 0 when sharing is off and 1 for any other reason.
            return {Out::Skipped{static_cast<std::uint8_t>(value.reason == SkipReason::SharingOff ? 0 : 1)}};
          } else if constexpr (std::is_same_v<T, ReplayUploadOutcome::Sent>) {
            return {Out::Sent{}};
          } else if constexpr (std::is_same_v<T, ReplayUploadOutcome::Held>) {
            return {Out::DeferredUntil{state::upload_records::RawUploadDeadline{value.deadline}}};
          } else {
            return {Out::Failed{"the upload failed"}};
          }
        },
        outcome.value);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  data::game_data::SharedBuildData build_;
  std::shared_ptr<const state::tab_state::HullforgeClient> client_;
  std::uint32_t build_number_ = 0;
  std::unique_ptr<task::replay_parser::Replay> replay_;
};

}  // namespace

UploadPorts batch_upload_ports(data::game_data::GameDataRegistry registry,
                               std::shared_ptr<const state::tab_state::HullforgeClient> client,
                               std::shared_ptr<quillhaven_config::settings::SettingsHandle> settings,
                               std::shared_ptr<quillhaven_config::tables::Runtime> runtime,
                               std::optional<quillhaven_config::db::DbPool> pool) {
  UploadPorts ports;
  ports.open_replay =
      [registry = std::move(registry), client = std::move(client)](
          const std::filesystem::path& path) -> std::expected<std::unique_ptr<OpenedReplay>, krev_core::ErrorReport> {
    auto loaded = task::indexing::load_replay_file(path);
    if (!loaded) return std::unexpected(std::move(loaded.error().report));
    auto version = krev_core::GameVersion::from_client_exe(loaded->file.meta.clientVersionFromExe);
    if (!version) return std::unexpected(krev_core::ErrorReport("the replay's game version cannot be read"));
    auto build = registry.resolve(*version);
    // A missing build ends the open before a BatchReplay exists, so its constructor can
    // dereference the build without a test.
    if (!build) {
      return std::unexpected(krev_core::ErrorReport("no game data for build " + std::to_string(version->build)));
    }
    return std::make_unique<BatchReplay>(std::move(*loaded), path, std::move(*build), client);
  };
  // The pool is copied into this function because mark_sent below moves it away, so this
  // assignment must come first.
  ports.record_first_seen = [pool](std::string_view path_text,
                                   krev_core::Instant now) -> std::expected<krev_core::Instant, std::string> {
    // Without a database there is nothing to remember, so each call answers with the time it was
    // given.
    if (!pool) return now;
    auto recorded = state::upload_records::record_raw_upload_first_seen(*pool, path_text, now);
    if (!recorded) return std::unexpected(recorded.error().message);
    return *recorded;
  };
  ports.mark_sent = mark_sent_in_database(std::move(runtime), std::move(pool));
  ports.sharing_mode = [settings = std::move(settings)] {
    // Missing settings count as sharing switched off, so the batch loop counts the replays but
    // uploads none.
    if (!settings) return DataSharingMode::Off;
    auto lock = settings->read();
    return settings->value().settings.data_sharing_mode;
  };
  return ports;
}

}  // namespace quillhaven::integrations::hullforge_batch
