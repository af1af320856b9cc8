#pragma once
// The Current Match sub-tab: the roster of the battle in progress, its toolbar, and the debug picker that
// lets a finished replay stand in for a live battle.

#include "quillhaven/data/game_data/game_icons.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/ui/player_tracker/team_tables.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::ui::player_tracker {

// The view's names for the two waiting states of the live statistics.
using ResolvingRoster = quillhaven_viewmodel::player_tracker::LiveStatsStatus::Resolving;
using FetchingStats = quillhaven_viewmodel::player_tracker::LiveStatsStatus::Fetching;

// The stream-name hints of the team rows, drawn from the working state of the frame; empty (nothing drawn)
// until the integrations fill it. It keeps no state of its own, so any program's frame may call it.
using StreamNamesSource = std::function<void(const state::tab_state::TabState& state, std::string_view player_name,
                                             Instant battle_start, std::optional<std::string>& copied)>;
StreamNamesSource& current_match_stream_names();

// A game icon file as a texture; none without a GPU or for a file that does not decode. The program's wiring
// gives it to the tab; while it is empty the class column draws its stand-ins.
using IconTexturePort = std::function<std::optional<ImTextureID>(const data::game_data::IconFile&)>;

// The sub-tab body, once per frame.
void show_current_match(state::tab_state::TabState& state, const IconTexturePort& icon_textures = {});
// The nested dock's name for the same tab body.
inline void show_current_match_tab(state::tab_state::TabState& state, const IconTexturePort& icon_textures = {}) {
  show_current_match(state, icon_textures);
}

// The class icons of a build's icon table through `textures`; none for a class the table lacks.
ClassIconPort class_icons_of(const data::game_data::ShipIconMap& icons, const IconTexturePort& textures);

struct DebugReplayChoice {
  std::filesystem::path path;
  std::uint8_t kind = 0;  // the listing entry's kind byte
  std::string label;
  std::optional<Instant> match_time;
};

// Every listing entry of the main workspace, then of the others by id; dated ones first (newest first),
// then by label.
std::vector<DebugReplayChoice> collect_debug_replay_choices(const state::tab_state::TabState& state);
void sort_debug_replay_choices(std::vector<DebugReplayChoice>& choices);

struct DebugReplayPick {
  std::filesystem::path path;
  std::uint8_t kind = 0;
};
// The combo's text: the label of the first choice at the picked path, else none.
std::optional<std::string> picked_label(const std::vector<DebugReplayChoice>& choices,
                                        const std::optional<DebugReplayPick>& pick);
// The picker's row; the clicked choice, if any, also becomes `pick`.
std::optional<DebugReplayChoice> debug_replay_picker_rows(const std::vector<DebugReplayChoice>& choices,
                                                          std::optional<DebugReplayPick>& pick);
// Feeds a picked replay through the path a live battle takes; a replay that cannot be read is ignored.
void feed_debug_replay(state::tab_state::TabState& state, const DebugReplayChoice& choice);

// The toolbar's changes, written back after the tracker's lock is released.
struct ToolbarChanges {
  std::optional<WinRateMode> win_rate_mode;
  std::optional<CurrentMatchViewMode> view_mode;
};
// What the toolbar shows of the statistics lookup: a spinner with the step, or the failure in the warning
// colour; nothing while idle or ready.
struct LiveStatusText {
  std::string text;
  bool spinner = false;
  friend bool operator==(const LiveStatusText&, const LiveStatusText&) = default;
};
std::optional<LiveStatusText> live_status_text(const quillhaven_viewmodel::player_tracker::LiveStatsStatus& status);
void current_match_toolbar(WinRateMode win_rate_mode, CurrentMatchViewMode view_mode,
                           const quillhaven_viewmodel::player_tracker::LiveStatsStatus& status, ToolbarChanges& changes,
                           bool dark_mode);

// What one frame of the view reads besides the tracker.
struct CurrentMatchInputs {
  const dovuzeruro::game_params::GameMetadataProvider* game_data = nullptr;  // the live build's, when loaded
  std::optional<std::string> locale;
  bool dark_mode = true;
  Instant now;
  const StreamNamesPort* stream_names = nullptr;
  const PlayerPages* pages = nullptr;
  const ClassIconPort* class_icons = nullptr;
};
// What the frame asks for, carried out once the tracker's lock is released.
struct CurrentMatchRequests {
  TrackerRowRequests rows;
  ToolbarChanges toolbar;
};
// The part drawn under the tracker's write lock: the no-match text, or the toolbar and both team blocks.
CurrentMatchRequests draw_current_match(quillhaven_viewmodel::player_tracker::PlayerTracker& tracker,
                                        const CurrentMatchInputs& inputs);
// The copy toast and clipboard, the Search tab hand-over and the mode write-backs.
void carry_out_current_match_requests(state::tab_state::TabState& state, const CurrentMatchRequests& requests);

}  // namespace quillhaven::ui::player_tracker
