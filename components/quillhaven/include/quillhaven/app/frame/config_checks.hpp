#pragma once
// The working-state calls of every frame and the two configuration checks that the user must fix in
// the settings: an invalid Twitch token and an unusable game folder. Each problem is announced once,
// when it arises, by an error toast that stays until closed, and marks the settings as needing
// attention while it lasts.

#include "quillhaven/app/frame/ports.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillhaven::app::frame {

// The id of the settings tab's game-folder text field; the tab creates it as
// PushOverrideID(0), InputText(KREV_DIR_FIELD_LABEL, ...), PopID(), so that its ImGui id is this one.
inline constexpr std::string_view KREV_DIR_FIELD_LABEL = "##settings.krev_dir_field";
unsigned int krev_dir_field_id();
// True while that field has keyboard focus (the user is typing a folder).
bool krev_dir_field_has_focus();

// Moves an add-to-session-statistics request from the GUI memory into the working state.
void take_session_stats_request(state::ui_memory::UiMemory& memory, state::tab_state::TabState& state);

// What each check saw last.
struct ConfigEdges {
  bool twitch_token_was_invalid = false;
  bool game_dir_was_invalid = false;
  // Whether a Twitch token is stored, read under the settings lock only after the change counter
  // moved, and once more in the frame after, since a writer counts before it takes the lock.
  bool twitch_token_stored = false;
  std::optional<std::uint64_t> token_read_at;
  bool read_token_again = true;
};

// The Twitch-token check, the game-folder check (skipped while the field has focus) and the
// settings-need-attention mark.
void check_configuration(state::tab_state::TabState& state, ConfigEdges& edges, const FramePorts& ports,
                         bool krev_dir_field_focused);

}  // namespace quillhaven::app::frame
