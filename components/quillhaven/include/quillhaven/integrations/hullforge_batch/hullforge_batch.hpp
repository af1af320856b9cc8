#pragma once
// "Send all replays to Hullforge": one background pass over a set of listed replays that uploads every
// replay not sent before (or every one, ignoring the record) while data sharing is on, with progress and
// the counts of what it tried and sent.

#include "krev_core/error_report.hpp"
#include "krev_core/instant.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/state/upload_records/raw_upload_deadline.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/settings/store.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

namespace quillhaven_config::tables {
class Runtime;
}

namespace quillhaven::integrations::hullforge_batch {

using DataSharingMode = quillhaven_config::settings::DataSharingMode;
// Path texts of the replays already sent; shared with the live watcher.
using SentStore = std::unordered_set<std::string>;

// What became of one upload.
struct UploadOutcome {
  struct Sent {};
  struct Skipped {
    std::uint8_t reason = 0;  // 0: sharing is off; other values: the battle can never be sent
  };
  struct DeferredUntil {
    state::upload_records::RawUploadDeadline deadline;
  };
  struct Failed {
    std::string error;
  };
  std::variant<Sent, Skipped, DeferredUntil, Failed> value;
};

struct UploadRequest {
  std::vector<std::uint8_t> bytes;  // the replay file, moved in
  std::string path_text;
  krev_core::Instant first_seen;
};

// A replay opened with its build's game data, as the replay code hands it to the pass. The pass owns it
// and drops it before the next replay.
class OpenedReplay {
 public:
  virtual ~OpenedReplay() = default;
  // The file's bytes, taken once for the upload request.
  virtual std::vector<std::uint8_t> take_bytes() = 0;
  // The build number of the replay's game data.
  virtual std::uint32_t build_number() const = 0;
  // Parses the battle; the replay stays held exclusively until it is dropped.
  [[nodiscard]] virtual std::expected<void, krev_core::ErrorReport> parse(std::string_view build_text) = 0;
  // Sends the players' builds (and in replays mode the file) to the site.
  virtual UploadOutcome upload(UploadRequest request, DataSharingMode mode) = 0;
};

// The services of the replay code, the database and the site that the pass reaches.
struct UploadPorts {
  // Reads the replay with its build's game data, retrying a file that is not ready yet.
  std::function<std::expected<std::unique_ptr<OpenedReplay>, krev_core::ErrorReport>(const std::filesystem::path&)>
      open_replay;
  // The first time the path was ever seen, recorded now when it is new; the error's text on failure.
  std::function<std::expected<krev_core::Instant, std::string>(std::string_view path_text, krev_core::Instant now)>
      record_first_seen;
  // Records the path as sent for good; the error's text on failure.
  std::function<std::expected<void, std::string>(std::string_view path_text)> mark_sent;
  // The setting data_sharing_mode, read under the settings' read access.
  std::function<DataSharingMode()> sharing_mode;
  std::function<krev_core::Instant()> now = krev_core::Instant::now;
};

struct BatchRequest {
  std::set<std::filesystem::path> paths;  // ascending, compared component by component
  bool ignore_cache = false;
  util::threads::Shared<SentStore> sent;
  UploadPorts ports;
};

// The ports the program serves today: the sent record in the database (on the shared runtime; without a
// pool or runtime the record stays in memory only) and the sharing setting.
std::function<std::expected<void, std::string>(std::string_view)> mark_sent_in_database(
    std::shared_ptr<quillhaven_config::tables::Runtime> runtime, std::optional<quillhaven_config::db::DbPool> pool);
std::function<DataSharingMode()> sharing_mode_setting(
    std::shared_ptr<quillhaven_config::settings::SettingsHandle> settings);

// The text of a caught failure: the message of a standard exception or of a thrown string, else
// "non-string panic payload".
std::string replay_panic_message(const std::exception_ptr& payload);

// The pass itself, on the calling thread: progress (0, total), then (i, total) after every replay, then
// exactly one result (an error report when the pass itself fails).
void send_replays_to_hullforge_thread(BatchRequest request,
                                      const util::ui_channel::UiProgressSender<state::task::ProgressPair>& progress,
                                      const util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>& result);

// Starts "send-replays-to-hullforge" and returns the task that shows its progress and receives its counts.
state::task::BackgroundTask start_send_replays_to_hullforge(BatchRequest request, util::ui_channel::GuiHandle gui);

}  // namespace quillhaven::integrations::hullforge_batch
