#pragma once
// The clan-history upload and the manual Discord post as background jobs, with the process-wide records
// the user interface reads: the history progress, the battles already posted and each manual post's status.

#include "quillhaven/data/game_data_download/progress_sinks.hpp"
#include "quillhaven/state/discord_status/discord_status.hpp"
#include "quillhaven/util/threads/shared.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace quillhaven::data::game_data {
struct GameDataRegistry;
}

namespace quillhaven::integrations::sharing {

// Posting (InProgress), Posted, or Notice (Failed, with the text shown to the user).
using ManualPostStatus = state::discord_status::DiscordPostStatus;

// Counters and texts of the clan-history upload; `running` while its thread works.
struct ClanHistoryProgress {
  std::optional<std::string> status;
  std::optional<std::string> last_error;
  std::array<std::uint64_t, 7> counters{};
  bool running = false;
  // The game version whose data is being fetched, and that step's (done, total) objects; the status shows
  // the step's progress only while a label is set.
  std::optional<std::string> downloading_build;
  std::uint64_t files_done = 0;
  std::uint64_t files_total = 0;
};
using ClanHistorySlot = util::threads::Locked<std::optional<ClanHistoryProgress>>;
ClanHistorySlot& clan_history_progress();
// The batch download's progress sink for the sharing job: stores each (done, total) pair as the current
// step's progress, only while the record is present and has a step label.
data::game_data_download::ProgressSink clan_status_sink(ClanHistorySlot& slot);

// What the history thread owns.
struct ClanHistoryJob {
  std::filesystem::path replays_folder;
  std::shared_ptr<data::game_data::GameDataRegistry> krev_data;
  std::optional<std::filesystem::path> download_cache;  // where missing builds are fetched into
  std::string clan_code;                                // a credential: never logged
  bool at_startup = false;
};
// Walks the folder and sends the clan battles not yet sent, keeping the progress record up to date.
using SendClanTrajectoires = std::function<void(const ClanHistoryJob&, ClanHistorySlot&)>;

// The battles already posted to Discord, kept in "discord_parties_postees.json" as an object from
// party key to the replay's file name. A key or name that is not UTF-8 (or holds a NUL) is stored as a NUL
// followed by its bytes percent-encoded, and read back to the same bytes.
class PostedStore {
 public:
  explicit PostedStore(std::filesystem::path file);
  // Reads the file; a missing or unreadable file is an empty record.
  static std::shared_ptr<PostedStore> load(std::filesystem::path file);
  // The record in the file's text, kept in `file`; text that is not a JSON object is an empty record.
  static std::shared_ptr<PostedStore> from_text(std::filesystem::path file, std::string_view text);

  bool contains(std::string_view key) const;
  // Marks the key in memory only, while a post of it runs.
  void insert(std::string key);
  void remove(std::string_view key);
  // Records the key as posted and rewrites the file (a failure is logged).
  void mark_posted(const std::string& key, const std::string& replay_file_name);

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> keys_;
  std::map<std::string, std::string, std::less<>> files_;
};

// What a manual post sends: the webhook address (a credential), the message and the battle's video.
struct DiscordPostData {
  std::string webhook_url;
  std::string message_json;
  std::optional<std::filesystem::path> video;
  std::uint64_t max_video_bytes = 25ULL << 20;
};
using PostOutcome = std::expected<void, std::string>;
struct PostOutcomes {
  PostOutcome text;
  PostOutcome video;
};
using PostReplay = std::function<PostOutcomes(const DiscordPostData&)>;

// Posts the message as JSON, then uploads the video as a multipart request. Failure texts never hold
// the webhook address.
PostOutcomes post_replay_to_discord(const DiscordPostData& data);
// None when both succeeded, else the failure texts (an empty one counts) in order joined by " ; ".
std::optional<std::string> join_post_errors(const PostOutcomes& outcomes);
// `text` without the webhook address, its path, or any URL's user information, path or query.
std::string scrub_webhook(std::string_view text, std::string_view webhook_url);

struct ManualPostJob {
  DiscordPostData data;
  std::string party_key;
  std::string replay_file_name;
};

// The jobs of "clan-trajectoires-historique" and "discord-manual-post".
void clan_trajectoires_history_thread(const ClanHistoryJob& job, const SendClanTrajectoires& send,
                                      ClanHistorySlot& progress);
void discord_manual_post_thread(ManualPostJob job, const PostReplay& post, PostedStore& store);

// Starts the history upload unless the record is absent or running; the record is reset and marked running.
bool spawn_clan_history_thread(ClanHistoryJob job, SendClanTrajectoires send, ClanHistorySlot& progress);
// Starts a manual post unless one of the key is in progress; the key counts as posted meanwhile.
bool spawn_manual_discord_post(ManualPostJob job, PostReplay post, std::shared_ptr<PostedStore> store);

}  // namespace quillhaven::integrations::sharing
