#pragma once
// Replay files dragged onto the window: a dark overlay says what dropping would do, and one dropped
// file opens as a replay chosen by hand.

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/task/background_task.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven::app::file_drop {

// A file the window reports as hovering or dropped; the path is missing when the system gave none.
struct DroppedFile {
  std::optional<std::filesystem::path> path;
};

// This frame's hovering and dropped files, as the window collected them.
struct FileDropInput {
  std::vector<DroppedFile> hovered;
  std::vector<DroppedFile> dropped;
};

// "Drop to load\n" + the name for one readable file that is not a folder and whose name is valid
// text; "Only one file at a time, please." for several; none otherwise.
std::optional<std::string> hover_text(const std::vector<DroppedFile>& hovered);

// Paints the whole display dark with `text` centred over it, above every window.
void draw_drop_overlay(const std::string& text);

// Starts replay loads with the loaded game data.
class ReplayLoadStarter {
 public:
  virtual ~ReplayLoadStarter() = default;
  // Takes a snapshot of the loaded game data; false when none is loaded.
  virtual bool snapshot_game_data() = 0;
  // Starts the "load-replay" thread on that snapshot as a manual open.
  virtual std::optional<state::task::BackgroundTask> start_manual_load(const std::filesystem::path& replay) = 0;
};

// The frame step: the overlay while files hover, and a load for exactly one dropped file with a path
// when game data is loaded (remembered as the current replay, so the next start reopens it).
void handle_file_drop(state::tab_state::TabState& state, const FileDropInput& input, ReplayLoadStarter& loader);

}  // namespace quillhaven::app::file_drop
