/*
 * Builds replay context menus as lists of entries, draws them with ImGui and carries out the
 * clicked action. The public menu functions choose a list from their arguments and hand it to
 * draw_entries, which passes a click on to apply_replay_menu_action with the same paths and base
 * id. File and clipboard actions go through the callbacks in ReplayMenuPorts, while the remaining
 * actions only store a request in the UI memory for other code to pick up. reveal_in_file_manager
 * is separate from the menus and starts an external opener on a file's folder.
 */
#include "quillhaven/ui/inspector/report_texts/context_menus.hpp"

#include "krev_core/utf8.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

namespace quillhaven::ui::inspector::report_texts {

namespace {

using Action = ReplayMenuAction;
using quillhaven_i18n::counted;
namespace memory_keys = state::ui_memory::keys;

ReplayMenuEntry entry(Action action, std::string_view text, std::optional<char32_t> glyph = std::nullopt) {
  return {action, std::string(text), glyph};
}
// An entry without an action is what draw_entries takes for a separator line, so the text and
// glyph stay empty.
ReplayMenuEntry separator() { return {std::nullopt, {}, std::nullopt}; }

// Only a count of 1 selects the singular text; 0 takes the plural form too. With "Copy " and "
// Replays", a count of 3 gives "Copy 3 Replays".
std::string counted_english(std::size_t count, std::string_view one, std::string_view many_before,
                            std::string_view many_after) {
  if (count == 1) return std::string(one);
  return std::string(many_before) + std::to_string(count) + std::string(many_after);
}

// Copies the range into an owning list, because a request kept in the UI memory can outlive the
// span it was made from.
state::ui_memory::ReplayPathList as_list(ReplayPaths paths) { return {paths.begin(), paths.end()}; }

void draw_entries(const std::vector<ReplayMenuEntry>& entries, ReplayPaths paths, std::uint64_t base_id,
                  ReplayMenuPorts& ports) {
  int index = 0;
  for (const auto& item : entries) {
    if (!item.action) {
      ImGui::Separator();
      continue;
    }
    // The index keeps ImGui ids distinct even when two labels are equal. Separators leave the loop
    // body before the push, so each PushID is matched by the PopID below.
    ImGui::PushID(index++);
    const std::string label = item.glyph ? app::menus::icon_label(*item.glyph, item.text) : item.text;
    // A menu item closes its popup when clicked.
    if (ImGui::MenuItem(label.c_str())) apply_replay_menu_action(*item.action, paths, base_id, ports);
    ImGui::PopID();
  }
}

}  // namespace

// The list has 11 entries without a game directory and 12 with one. The extra entry sits between
// the file actions and the render actions.
std::vector<ReplayMenuEntry> replay_menu_entries(bool has_game_dir, bool alt_held) {
  using quillhaven_i18n::text;
  std::vector<ReplayMenuEntry> out = {
      entry(Action::OpenInNewTab, text("ui.replay.context.open_in_new_tab"), ICON_OPEN_IN_NEW_TAB),
      separator(),
      entry(Action::CopyPath, text("ui.replay.context.copy_path"), ICON_COPY),
      entry(Action::CopyFiles, text("ui.replay.context.copy_replay"), ICON_COPY),
      entry(Action::ShowInFileManager, text("ui.replay.context.show_in_explorer"), ICON_FILE_MANAGER),
  };
  if (has_game_dir) {
    // Holding Alt swaps the entry in this one slot, so the replay controls and the game launch are
    // not offered together.
    out.push_back(alt_held ? entry(Action::ShowReplayControls, text("ui.replay.context.show_replay_controls"),
                                   ICON_REPLAY_CONTROLS)
                           : entry(Action::OpenInGame, text("ui.replay.context.open_in_game"), ICON_OPEN_IN_GAME));
  }
  out.insert(out.end(), {
                            entry(Action::RenderReplay, text("ui.replay.context.render_replay"), ICON_RENDER_REPLAY),
                            entry(Action::RenderToVideo, text("ui.replay.context.render_to_video")),
                            entry(Action::RenderToClipboard, text("ui.replay.context.render_to_clipboard")),
                            separator(),
                            entry(Action::SetSessionStats, text("ui.replay.context.set_session_stats_one")),
                            entry(Action::AddSessionStats, text("ui.replay.context.add_session_stats_one")),
                        });
  return out;
}

// Offers just the actions that work on the whole path list. Those that look at the first path
// alone, such as copying the path or revealing the file, are left out.
std::vector<ReplayMenuEntry> replay_selection_menu_entries(std::size_t count) {
  return {
      entry(Action::RenderToVideo,
            counted(count, "ui.replay.context.render_to_video", "ui.replay.context.render_to_video_many")),
      entry(Action::RenderToClipboard,
            counted(count, "ui.replay.context.render_to_clipboard", "ui.replay.context.render_to_clipboard_many")),
      separator(),
      entry(Action::CopyFiles, counted(count, "ui.replay.context.copy_replay", "ui.replay.context.copy_replays")),
      entry(Action::SetSessionStats,
            counted(count, "ui.replay.context.set_session_stats_one", "ui.replay.context.set_session_stats_many")),
      entry(Action::AddSessionStats,
            counted(count, "ui.replay.context.add_session_stats_one", "ui.replay.context.add_session_stats_many")),
  };
}

// Render captions come from translation keys, while the copy and session captions are put together
// in English here. A count of 5 gives "Set as Session Stats (5 replays)".
std::vector<ReplayMenuEntry> search_results_menu_entries(std::size_t count) {
  return {
      entry(Action::CopyFiles, counted_english(count, "Copy Replay", "Copy ", " Replays")),
      entry(Action::RenderToVideo,
            counted(count, "ui.replay.context.render_to_video", "ui.replay.context.render_to_video_many")),
      entry(Action::RenderToClipboard,
            counted(count, "ui.replay.context.render_to_clipboard", "ui.replay.context.render_to_clipboard_many")),
      separator(),
      entry(Action::SetSessionStats,
            counted_english(count, "Set as Session Stats (1 replay)", "Set as Session Stats (", " replays)")),
      entry(Action::AddSessionStats,
            counted_english(count, "Add to Session Stats (1 replay)", "Add to Session Stats (", " replays)")),
  };
}

// Keys combined with base_id keep a request tied to the view that opened the menu; keys hashed
// without it name one slot shared by every view.
void apply_replay_menu_action(ReplayMenuAction action, ReplayPaths paths, std::uint64_t base_id,
                              ReplayMenuPorts& ports) {
  using state::ui_memory::ConfirmationRequest;
  using state::ui_memory::gui_id;
  auto& memory = ports.memory;
  // Calling front() on an empty span is undefined, so an empty list yields an empty path, which
  // the single-path actions then pass on as it is.
  const std::filesystem::path first = paths.empty() ? std::filesystem::path() : paths.front();
  switch (action) {
    case Action::OpenInNewTab: memory.store(gui_id(base_id, memory_keys::OPEN_REPLAY_NEW_TAB), first); break;
    case Action::CopyPath: {
      const std::string text = krev_core::utf8_lossy(first.native());
      // Text is the one port with a fallback: without a callback it goes to ImGui's clipboard.
      // CopyFiles and ShowInFileManager do nothing when their callback is not set.
      if (ports.copy_text) {
        ports.copy_text(text);
      } else {
        ImGui::SetClipboardText(text.c_str());
      }
      break;
    }
    case Action::CopyFiles:
      if (ports.copy_files) ports.copy_files(paths);
      break;
    case Action::ShowInFileManager:
      if (ports.reveal) ports.reveal(first);
      break;
    case Action::ShowReplayControls: memory.store(gui_id(memory_keys::OPEN_REPLAY_CONTROLS_WINDOW), true); break;
    case Action::OpenInGame:
      // Nothing is launched here; the request waits for confirmation. SetSessionStats writes to
      // the same key, so the two share one pending slot.
      memory.store(gui_id(memory_keys::PENDING_CONFIRMATION_REQUEST),
                   ConfirmationRequest{ConfirmationRequest::OpenInGame{first}});
      break;
    case Action::RenderReplay: memory.store(gui_id(base_id, memory_keys::CONTEXT_MENU_RENDER_REPLAY), first); break;
    case Action::RenderToVideo: memory.store(gui_id(base_id, memory_keys::BATCH_RENDER_REPLAYS), as_list(paths)); break;
    case Action::RenderToClipboard:
      memory.store(gui_id(base_id, memory_keys::BATCH_RENDER_CLIPBOARD), as_list(paths));
      break;
    case Action::SetSessionStats:
      memory.store(gui_id(memory_keys::PENDING_CONFIRMATION_REQUEST),
                   ConfirmationRequest{ConfirmationRequest::SetAsSessionStats{as_list(paths)}});
      break;
    case Action::AddSessionStats:
      // Adding has a key of its own and skips the confirmation that replacing the session stats
      // goes through.
      memory.store(gui_id(memory_keys::ADD_TO_SESSION_STATS_REQUEST), as_list(paths));
      break;
  }
}

void replay_context_menu(ReplayMenuPorts& ports, const std::filesystem::path& path, std::string_view krev_dir,
                         std::uint64_t base_id) {
  // Alt is read on each call, so the entry can change while the menu is open.
  const bool alt_held = ImGui::GetIO().KeyAlt;
  // The single path is wrapped as a one-element span over the caller's object, without a copy. An
  // empty krev_dir hides the game entry.
  draw_entries(replay_menu_entries(!krev_dir.empty(), alt_held), ReplayPaths(&path, 1), base_id, ports);
}

void replay_selection_context_menu(ReplayMenuPorts& ports, ReplayPaths paths, std::uint64_t base_id) {
  draw_entries(replay_selection_menu_entries(paths.size()), paths, base_id, ports);
}

void search_results_context_menu(ReplayMenuPorts& ports, ReplayPaths paths, std::uint64_t base_id) {
  if (paths.empty()) return;
  draw_entries(search_results_menu_entries(paths.size()), paths, base_id, ports);
}

// Opens the folder that holds the file, not the file itself, so the file may be gone as long as
// its folder exists. Failures come back as text in the expected value.
std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& file,
                                                        app::frame_windows::ProcessLauncher& launcher,
                                                        std::span<const std::filesystem::path> openers,
                                                        std::span<const std::string> environment) {
  std::error_code error;
  // A bare file name has an empty parent path, so the path is made absolute before the folder is
  // taken from it.
  const std::filesystem::path folder = std::filesystem::absolute(file, error).parent_path();
  if (error || !std::filesystem::is_directory(folder, error)) {
    return std::unexpected("the folder of " + krev_core::utf8_lossy(file.native()) + " does not exist");
  }
  for (const auto& opener : openers) {
    // Candidates are tried in the order given, and relative ones are skipped so that the choice
    // does not depend on the working directory. The error_code overload turns an unreadable
    // candidate into a skip instead of an exception.
    if (!opener.is_absolute() || !std::filesystem::is_regular_file(opener, error)) continue;
    const std::string argument = folder.native();
    // The first usable opener decides the result: if its launch fails, that error is returned and
    // later candidates are not tried. The span points at the local argument, which lives until
    // launch returns.
    return launcher.launch(opener, std::span(&argument, 1), environment);
  }
  return std::unexpected(std::string("no file manager opener was found"));
}

}  // namespace quillhaven::ui::inspector::report_texts
