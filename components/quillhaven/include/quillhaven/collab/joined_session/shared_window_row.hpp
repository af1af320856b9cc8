#pragma once
// One row of the session panel's list of shared windows: the window's title and, while no renderer
// window shows it here, an "Open" button that opens one or shows the closed one again.

#include "quillhaven/collab/joined_session/collab_client.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace quillhaven::collab::joined_session {

// A window that the joined session shares: its id in the session, its title, and the two texts that the
// renderer window is opened with.
struct SharedWindowInfo {
  std::uint64_t window_id = 0;
  std::string title;
  std::string replay_name;
  std::string game_version;
  std::string map_name;
};

// Titles longer than this many bytes are cut.
inline constexpr std::size_t kSharedWindowTitleBytes = 40;

// The title as the row shows it: a title over 40 bytes keeps its first 39 (cut at a character boundary) and
// ends with "…".
[[nodiscard]] std::string shared_window_title(std::string_view title);
// The window glyph, a blank and the shown title.
[[nodiscard]] std::string shared_window_row_text(std::string_view title);

// The session replay ids that the open listed renderer windows watch, taken under one lock of the list; the
// panel marks the rows of these replays as shown.
[[nodiscard]] std::set<std::uint64_t> collect_watched_replay_ids(replay::session_steps::SessionSteps& steps);

// What "Open" does: shows the listed window that watches `window_id` again (reconnected to the joined
// session), or opens a new one. A new window records the id even without a joined session, so a second
// click shows it again instead of opening another.
void open_shared_window(state::tab_state::TabState& state, replay::session_steps::SessionSteps& steps,
                        CollabClientSteps& client, const util::ui_channel::GuiHandle& gui,
                        const SharedWindowInfo& info);

// Draws the row; a click on "Open" runs `open_shared_window`.
void shared_window_row(state::tab_state::TabState& state, replay::session_steps::SessionSteps& steps,
                       CollabClientSteps& client, const util::ui_channel::GuiHandle& gui, const SharedWindowInfo& info,
                       bool window_open);
// The session window's name for the same row.
inline void shared_replay_row(state::tab_state::TabState& state, replay::session_steps::SessionSteps& steps,
                              CollabClientSteps& client, const util::ui_channel::GuiHandle& gui,
                              const SharedWindowInfo& info, bool window_open) {
  shared_window_row(state, steps, client, gui, info, window_open);
}

}  // namespace quillhaven::collab::joined_session
