#pragma once
// Right-click menus on replay files outside an opened replay: one replay (a replay list row), several
// replays (the player tracker's lists) and the search tab's selected rows. A click does a small thing
// at once (clipboard, file manager) or leaves a request in the GUI memory for the replay workspace or the
// frame loop, then closes the menu. The menus keep no state.

#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::app::frame_windows {
class ProcessLauncher;
}

namespace quillhaven::ui::inspector::report_texts {

using ReplayPaths = std::span<const std::filesystem::path>;

enum class ReplayMenuAction : std::uint8_t {
  OpenInNewTab,
  CopyPath,
  CopyFiles,
  ShowInFileManager,
  ShowReplayControls,
  OpenInGame,
  RenderReplay,
  RenderToVideo,
  RenderToClipboard,
  SetSessionStats,
  AddSessionStats,
};

inline constexpr char32_t ICON_OPEN_IN_NEW_TAB = 0xE0F4;
inline constexpr char32_t ICON_COPY = 0xE196;
inline constexpr char32_t ICON_FILE_MANAGER = 0xE24A;
inline constexpr char32_t ICON_REPLAY_CONTROLS = 0xE2D8;
inline constexpr char32_t ICON_OPEN_IN_GAME = 0xE26E;
inline constexpr char32_t ICON_RENDER_REPLAY = 0xE3D0;

// One row of a menu: a separator, or a button with its text, its glyph (shown before the text when the
// font has it) and what a click does.
struct ReplayMenuEntry {
  std::optional<ReplayMenuAction> action;  // none: a separator
  std::string text;
  std::optional<char32_t> glyph;
  friend bool operator==(const ReplayMenuEntry&, const ReplayMenuEntry&) = default;
};

// The entries in the current language. The game entry shows only with a game folder, and turns into
// Show Replay Controls while Alt is held.
std::vector<ReplayMenuEntry> replay_menu_entries(bool has_game_dir, bool alt_held);
// Count forms: the one forms for exactly one replay, the many forms (with the count) otherwise.
std::vector<ReplayMenuEntry> replay_selection_menu_entries(std::size_t count);
// The copy and session entries are fixed English texts; the render entries are translated.
std::vector<ReplayMenuEntry> search_results_menu_entries(std::size_t count);

// What the menus reach outside the GUI memory.
struct ReplayMenuPorts {
  state::ui_memory::UiMemory& memory;
  // The files as one list on the clipboard; failures are ignored.
  std::function<void(ReplayPaths)> copy_files;
  // Shows the file's folder in the desktop's file manager.
  std::function<void(const std::filesystem::path&)> reveal;
  // Text to the clipboard; ImGui's clipboard when empty.
  std::function<void(std::string_view)> copy_text;
};

// Does what a click on the entry does, for the paths of the menu. Requests under a child id use `base_id`
// as their scope; the confirmation and session requests are application-wide.
void apply_replay_menu_action(ReplayMenuAction action, ReplayPaths paths, std::uint64_t base_id,
                              ReplayMenuPorts& ports);

// Drawn once per frame while the caller's popup is open; a clicked entry acts and closes the popup.
void replay_context_menu(ReplayMenuPorts& ports, const std::filesystem::path& path, std::string_view krev_dir,
                         std::uint64_t base_id);
void replay_selection_context_menu(ReplayMenuPorts& ports, ReplayPaths paths, std::uint64_t base_id);
// `paths` are the replay files behind the selected rows, in selection order; nothing is drawn without any.
void search_results_context_menu(ReplayMenuPorts& ports, ReplayPaths paths, std::uint64_t base_id);

// Opens the folder that holds `file` with the first opener that is an absolute path to an existing
// file, started with an argument vector (never a shell) and without the GPU loader variables.
[[nodiscard]] std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& file,
                                                                      app::frame_windows::ProcessLauncher& launcher,
                                                                      std::span<const std::filesystem::path> openers,
                                                                      std::span<const std::string> environment);

}  // namespace quillhaven::ui::inspector::report_texts
