#pragma once
// What an opened replay's tab shows of the battle: the header line (result, the recording player's rating,
// the Actions menu, the chat toggle, the manual Discord post and the renderer), the summary line and the
// results table.

#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/state/discord_status/discord_status.hpp"
#include "quillhaven/ui/inspector/panels/actions_menu.hpp"
#include "quillhaven/ui/inspector/results_table/player_table.hpp"
#include "quillhaven/ui/inspector/results_table/summary_line.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::ui::inspector::results_table {

inline constexpr char32_t kIncompleteGlyph = 0xE2CE;
inline constexpr char32_t kChatGlyph = 0xE17A;
inline constexpr char32_t kDiscordGlyph = 0xE0F2;
inline constexpr char32_t kRenderGlyph = 0xE3D0;

// The recording player's result: the battle report's when it knows one, else the display report's
// (0 victory, 1 defeat, 2 draw); none when neither knows.
std::optional<std::uint8_t> battle_result(const krev_battle_world::report::BattleReport& report,
                                          const task::replay_parser::BattleDisplayReport* display);

struct ResultLabel {
  char32_t glyph = 0;
  std::string_view key;
  Rgba colour;
};
std::optional<ResultLabel> result_label(std::uint8_t result, bool dark);

struct RatingLabel {
  std::string text;  // "PR: 1234 (Very Good)"
  std::uint8_t band = 0;
  friend bool operator==(const RatingLabel&, const RatingLabel&) = default;
};
// The recording player's rating for this one battle; none without a vehicle or row of the recording player,
// a known result, expected values for the ship, or when that row's values are withheld.
std::optional<RatingLabel> recording_player_rating(const krev_replays::ReplayMeta& meta,
                                                   std::optional<std::uint8_t> result,
                                                   const task::replay_parser::BattleDisplayReport* display,
                                                   const task::replay_parser::ExpectedValuesData* expected);

// The key of a manual post, the automatic post's for the same replay: the signed arena id when there is a
// battle report, else the replay's file name.
std::string discord_post_key(const krev_battle_world::report::BattleReport* report,
                             const std::optional<std::filesystem::path>& path);

struct DiscordButton {
  bool enabled = false;
  std::string hover;
  friend bool operator==(const DiscordButton&, const DiscordButton&) = default;
};
DiscordButton discord_button(std::string_view trimmed_webhook, bool has_game_data,
                             const std::optional<state::discord_status::DiscordPostStatus>& status);

struct DiscordStatusLine {
  std::string text;
  std::optional<Rgba> colour;
  std::optional<std::string> hover;
  bool repaint_soon = false;  // while sending: the text follows the post without input
  friend bool operator==(const DiscordStatusLine&, const DiscordStatusLine&) = default;
};
// None without a status. A failure's text never shows the webhook address.
std::optional<DiscordStatusLine> discord_status_line(
    const std::optional<state::discord_status::DiscordPostStatus>& status, std::string_view webhook, bool dark);

// Where the video of a manual post goes: the Discord render folder, else the export folder, else a folder of
// this user's own under the temporary folder (created 0700, never a link or another user's).
std::optional<std::filesystem::path> discord_output_folder(std::string_view render_dir, std::string_view export_dir,
                                                           const std::filesystem::path& temp_root);

// What a manual post needs; the thread renders the video and posts it.
struct DiscordPostRequest {
  std::string key;
  std::string replay_file_name;
  std::string webhook;  // a credential: never logged
  std::filesystem::path replay_path;
  std::filesystem::path video_path;
  std::optional<nlohmann::ordered_json> export_record;
  std::uint32_t video_speed = 20;
  data::game_data::SharedBuildData build;
};

// What the renderer window is opened with. It is made under the replay's lock and carries what the opening
// needs of the replay, so the opening never locks the replay again.
struct RendererRequest {
  std::string title;
  std::string default_file_name;
  std::weak_ptr<task::replay_parser::Replay> replay;
  std::optional<std::filesystem::path> path;  // the replay's file
  data::game_data::SharedBuildData build;
  bool debug_mode = false;
  // The other recordings merged into the replay, in the order they were added: metadata JSON and packets.
  std::vector<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> perspectives;
};

// The renderer window's title: the recording player, the map and the file name without its extension.
std::string renderer_title(const krev_replays::ReplayMeta& meta, std::string_view map_text,
                           const std::optional<std::filesystem::path>& path);

struct DiscordPostSettings {
  std::string render_dir;  // the Discord render folder setting
  std::string export_dir;  // the export folder setting
  std::uint32_t video_speed = 20;
  std::filesystem::path temp_root;
};
// The post of the replay's battle; none without both reports, a file path, or a folder for the video.
std::optional<DiscordPostRequest> discord_post_request(const task::replay_parser::Replay& replay, std::string key,
                                                       std::string webhook,
                                                       const data::game_data::SharedBuildData& build,
                                                       const DiscordPostSettings& settings);

// Neighbours the header reaches; an empty hook leaves its part out.
struct BattleViewPorts {
  // The loaded game data of a build, without loading; none when it is not loaded.
  std::function<std::optional<data::game_data::SharedBuildData>(const krev_core::GameVersion&)> game_data;
  bool game_data_loaded = false;  // whether any game data was loaded (the Render button shows)
  std::function<std::optional<state::discord_status::DiscordPostStatus>(std::string_view key)> post_status =
      state::discord_status::discord_post_status;
  std::function<void(DiscordPostRequest)> spawn_discord_post;
  std::function<void(RendererRequest)> open_renderer;
  std::function<void(float seconds)> repaint_after;
  GameText game_text;  // the build's texts of game names ("IDS_" keys)
};

// What a click on Render opens; none, with the warning "No data for build N" logged, without game data for
// the replay's build.
std::optional<RendererRequest> renderer_request(const task::replay_parser::Replay& replay, const BattleViewPorts& ports,
                                                std::weak_ptr<task::replay_parser::Replay> handle, bool debug_mode);

struct BattleViewContext {
  state::tab_state::TabState& state;
  state::ui_memory::UiMemory& memory;
  std::weak_ptr<task::replay_parser::Replay> replay_handle;
  std::uint64_t workspace = 0;
  TableInputs table;
  BattleViewPorts ports;
  replay::timeline_view::AskFile ask_file;
  std::function<void(panels::FileViewerEntry)> open_viewer;
};

// The table's inputs from the working state: settings, expected values and the shared sort order.
TableInputs table_inputs(state::tab_state::TabState& state);

// Fills `outcome` while drawing the header line.
struct HeaderOutcome {
  bool has_self_row = false;
  bool hide_own_values = false;
  bool hide_own_values_changed = false;
};
void show_battle_header(BattleViewContext& context, task::replay_parser::Replay& replay, HeaderOutcome& outcome);
// A change of the hide-own-values box goes to the recording player's row before the table is drawn.
void apply_header_outcome(task::replay_parser::BattleDisplayReport& display, const HeaderOutcome& outcome);

// The whole battle view of one replay; the caller holds the replay's write lock. Nothing without a battle
// report.
void show_battle_view(BattleViewContext& context, task::replay_parser::Replay& replay);

}  // namespace quillhaven::ui::inspector::results_table
