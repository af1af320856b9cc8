#pragma once
// The Actions menu of an opened replay's results table: the match timeline, launching the game, the replay
// controls, merging another player's recording of the battle, hiding the test ship's figures, the chat and
// results exports, and in debug mode the raw metadata. Entries that other parts act on leave a request in
// the GUI memory; files are chosen through the picker port and written through a temporary sibling.

#include "quillhaven/replay/timeline_view/file_port.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven/ui/inspector/panels/raw_json.hpp"
#include "quillhaven_viewmodel/replay_export/record.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace krev_replays {
struct ReplayFile;
}

namespace quillhaven::ui::inspector::panels {

using quillhaven_viewmodel::replay_export::ReplayExport;
using quillhaven_viewmodel::replay_export::ReplayExportFormat;

// A read-only text window that the frame loop draws: title, text, and the extension that picks its
// highlighting.
struct FileViewerEntry {
  std::string title;
  std::string text;
  std::string extension;
};

struct ReplayActionsContext {
  state::tab_state::TabState& state;          // settings (game folder, debug mode) and toasts
  state::ui_memory::UiMemory& memory;         // where the requests go
  const task::replay_parser::Replay& replay;  // the caller holds its lock for the call
  std::weak_ptr<task::replay_parser::Replay> replay_handle;
  std::uint64_t workspace = 0;
  // The recording player's row: none without one, else whether it sails a test ship.
  std::optional<bool> self_row_is_test_ship;
  bool& hide_stats;  // the row's hide-stats flag, edited in place
  bool& changed;     // set when the menu changes `hide_stats`
  replay::timeline_view::AskFile ask_file;
  std::function<void(FileViewerEntry)> open_viewer;
  // The debug entries of the raw battle results (drawn by the results part); may be empty.
  std::function<void()> battle_results_entries;
};

// Draws the menu body into the open Actions menu.
void replay_actions_menu(ReplayActionsContext& context);

// The merge entry's label: the icon, "Load Other Team Perspective..." and " (N)" once N recordings are merged.
std::string alt_perspective_label(const task::replay_parser::Replay& replay);

// Reads `chosen` and checks that it is another recording of the opened replay's battle: same client version,
// a battle id that can be found and matches the replay's (when it has one), and not a recording the replay
// already holds. The refusal texts are shown in the error toast.
[[nodiscard]] std::expected<std::shared_ptr<const krev_replays::ReplayFile>, std::string> check_alt_perspective(
    const task::replay_parser::Replay& replay, const std::filesystem::path& chosen);

// The picker's answer for the merge entry: checks the file against the replay (if it is still open) and
// either stores the request under "alt_perspective_pending" or adds the error toast.
void accept_alt_perspective_choice(const std::weak_ptr<task::replay_parser::Replay>& replay, std::uint64_t workspace,
                                   const std::filesystem::path& chosen, state::ui_memory::UiMemory& memory,
                                   replay::timeline_view::Toasts& toasts);

// The proposed name of a results export: the battle's export stem, ".", the format's extension, as one
// file-name component.
std::string results_file_name(const task::replay_parser::Replay& replay, ReplayExportFormat format);
// The file contents of `record` in `format`: indented JSON, CBOR, or CSV with a header row.
[[nodiscard]] std::expected<std::string, std::string> results_file_contents(ReplayExport record,
                                                                            ReplayExportFormat format);
// Builds the record from the replay's reports (with everything kept when `keep_everything`), then asks for
// the file and writes it; a failure is logged as "Failed to write results to file: ..." and toasted.
void export_results(const task::replay_parser::Replay& replay, ReplayExportFormat format, bool keep_everything,
                    const replay::timeline_view::AskFile& ask_file, replay::timeline_view::Toasts& toasts);

}  // namespace quillhaven::ui::inspector::panels
