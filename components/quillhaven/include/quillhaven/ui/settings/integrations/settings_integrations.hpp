#pragma once
// The settings tab's integration sections: automatic Discord posts, clan sharing, collaboration sessions and
// Twitch. Each body draws inside the frame's section and edits the shared settings; the work they configure
// (posting, uploads, the Twitch task) is reached through the ports below, and shows as not available
// without them.

#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/integrations/clan_upload/clan_upload.hpp"
#include "quillhaven/integrations/sharing/sharing.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_config/settings/store.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven::ui::settings::integrations {

namespace cfg = quillhaven_config::settings;

// The videos directly in the folder of automatically rendered videos.
struct VideoFolderSummary {
  std::uint64_t videos = 0;
  double mebibytes = 0;
  bool operator==(const VideoFolderSummary&) const = default;
};
// A name counts when its extension (after the last dot, the dot not first) is exactly "mp4".
bool counts_as_video(std::string_view name);
// Sizes as the directory entries report them, links not followed; a folder that cannot be listed is empty.
VideoFolderSummary summarize_video_folder(const std::filesystem::path& folder);
// Deletes every counted entry as a file (a link as the link itself); what cannot be deleted stays.
// Returns how many were deleted.
std::size_t empty_video_folder(const std::filesystem::path& folder);
// The folders that hold the posts' videos: where they go now (the chosen folder, else the export folder) and
// the default folder under `temp_root` when it exists, which a post made without a chosen folder filled.
std::vector<std::filesystem::path> discord_video_folders(const cfg::ReplaySettings& replay,
                                                         const std::filesystem::path& temp_root);
// The summaries of every folder added up, and the deletions of every folder.
VideoFolderSummary summarize_video_folders(std::span<const std::filesystem::path> folders);
std::size_t empty_video_folders(std::span<const std::filesystem::path> folders);
// The folder line and whether it is the orange warning (1024 MiB or more, unrounded).
std::pair<std::string, bool> video_folder_line(const VideoFolderSummary& summary);

inline constexpr std::uint32_t DISCORD_VIDEO_SPEEDS[] = {5, 10, 15, 20};

// The Discord section's body; holds the settings write lock for the whole section.
void discord_section_ui(cfg::SettingsHandle& settings, app::menus::FolderPicker& picker);

// The outcome of the last send of one kind. Its words are kept as they came and worded at each draw.
struct SendStatus {
  quillhaven_i18n::Worded message;
  std::int64_t sent_at_unix_seconds = 0;
  bool ok = false;
};

// The clan-battle history upload's progress.
struct ClanHistoryProgress {
  std::optional<std::string> downloading_build;
  std::uint64_t files_done = 0;
  std::uint64_t files_total = 0;
  std::optional<quillhaven_i18n::Worded> last_error;
  std::uint64_t to_go = 0;
  std::uint64_t sent = 0;
  std::uint64_t unreadable = 0;
  std::uint64_t already_sent = 0;
  std::uint64_t other_player = 0;
  std::uint64_t failed = 0;
  std::uint64_t builds_downloaded = 0;
  bool running = false;
};

// The integration's status records as the section shows them.
SendStatus shown_send_status(const ::quillhaven::integrations::clan_upload::SendStatus& status);
ClanHistoryProgress shown_history_progress(const ::quillhaven::integrations::sharing::ClanHistoryStatus& status);

// What the section reads of and starts in the clan sharing integration.
class ClanSharingPort {
 public:
  virtual ~ClanSharingPort() = default;
  virtual void start_update_check() = 0;
  // Whether a check can start now (a build with self-update and an allowed server); the row's button is
  // greyed out otherwise, as the File menu's entry is.
  virtual bool update_check_available() { return true; }
  virtual bool self_update_in_build() { return true; }
  virtual std::optional<SendStatus> clan_upload_status() = 0;
  virtual std::optional<SendStatus> clan_trajectoires_status() = 0;
  virtual std::optional<ClanHistoryProgress> clan_history_progress() = 0;
  virtual std::optional<std::filesystem::path> clan_history_replay_files() = 0;
  // Whether it started; the settings tab always passes "not at start-up".
  virtual bool start_clan_history_upload() = 0;
};

// The trimmed code is exactly 32 ASCII letters or digits.
bool clan_code_is_valid(std::string_view code);
struct HistoryButtonInputs {
  bool upload_enabled = false;
  bool code_valid = false;
  bool replays_folder_known = false;
  bool game_data_loaded = false;
  bool running = false;
  bool server_usable = true;  // the group server's address is set and may carry the code
};
bool history_button_enabled(const HistoryButtonInputs& inputs);
// The status line's text after its "OK - " or error prefix: `format` (a translated text) has "%{time}",
// filled with the send time in the local time zone ("%d/%m %H:%M"), and "%{message}", in the language shown now.
std::string send_status_text(const SendStatus& status, std::string_view format);
std::string history_progress_text(const ClanHistoryProgress& progress);
// The download line while running with a build being downloaded; none otherwise.
std::optional<std::string> history_download_text(const ClanHistoryProgress& progress);

// The line that says why nothing can be sent to the group server at `address`; none when it can be.
std::optional<std::string> group_server_problem(std::string_view address);

// The clan sharing section's body. Without a port the uploads show as not available. While a history upload
// runs it asks `gui` for a repaint after 500 ms.
void clan_sharing_section_ui(cfg::SettingsHandle& settings, ClanSharingPort* port, bool game_data_loaded,
                             const util::ui_channel::GuiHandle& gui);

void session_section_ui(cfg::SettingsHandle& settings);

struct MonitoredChannel {
  std::string name;
  bool operator==(const MonitoredChannel&) const = default;
};
using TwitchUpdate = std::variant<cfg::Token, MonitoredChannel>;

// The Twitch task's view of the token, copied under its state's read lock.
struct TwitchValidation {
  bool token_invalid = false;
  // Set once the Twitch API client validated the token.
  bool validated = false;
  // What is left of its lifetime; none for a token that never expires.
  std::optional<std::chrono::nanoseconds> remaining;
};

enum class TokenState { NoToken, Invalid, Checking, Valid };
TokenState token_state(bool token_stored, const TwitchValidation& validation);

// The Twitch task's side: its shared state and its bounded update queue.
class TwitchPort {
 public:
  virtual ~TwitchPort() = default;
  virtual TwitchValidation validation() = 0;
  // False while no Twitch task runs (no queue).
  virtual bool queue_exists() = 0;
  enum class Sent : std::uint8_t { Sent, Full, Closed };
  // Never waits: a full queue hands the update back as Full.
  virtual Sent try_send(const TwitchUpdate& update) = 0;
};

// What the Twitch section keeps between frames: the newest update of each kind that a full queue refused,
// sent again on later frames, so the GUI never waits on the queue.
struct TwitchSectionState {
  std::optional<cfg::Token> pending_token;
  std::optional<MonitoredChannel> pending_channel;
};

struct TwitchLinks {
  // The outside chat client's sign-in page; empty while none is configured.
  std::string login_page;
};

// The Twitch section's body. Without a port a pasted token is still stored, and the section says the Twitch
// integration is not available.
void twitch_section_ui(cfg::SettingsHandle& settings, TwitchPort* port, TwitchSectionState& section,
                       const TwitchLinks& links, app::menus::GuiCommands* gui);

}  // namespace quillhaven::ui::settings::integrations
