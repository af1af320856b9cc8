/*
 * Runs the body of a replay workspace tab for each frame: it makes that workspace the active one,
 * applies a pending alternative perspective, starts background work for the listing, then draws
 * the layout. The chat, timeline and controls windows are shared by all workspaces and drawn by
 * the first body of a frame, following the workspace that body made active. Work outside the GUI
 * goes through a set of port functions, and most of them may be empty, which switches off their
 * feature. Flags and one-shot requests arrive through the UI memory.
 */
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/data/game_data/command_scheme.hpp"
#include "quillhaven/replay/timeline_view/timeline_view.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"
#include "quillhaven/task/directory_scan/ingest.hpp"
#include "quillhaven/task/indexing/replay_index.hpp"
#include "quillhaven/task/replay_parser/load_replay.hpp"
#include "quillhaven/ui/inspector/panels/chat_view.hpp"
#include "quillhaven/ui/inspector/replay_tab/replay_tab.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/logging.hpp"
#include "krev_replays/replay_file.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quillhaven::ui::inspector::replay_tab {

namespace {

namespace fs = std::filesystem;
namespace keys = state::ui_memory::keys;
using state::ui_memory::gui_id;

constexpr std::string_view kChatGlyph = "\xee\x85\xba";  // U+E17A

auto log() { return krev_core::logging::get("quillhaven::ui::replay_parser"); }

// The workspace the windows follow: the current one, or the main one when the id names none.
state::replay_workspace::ReplayWorkspace& current_workspace(state::tab_state::TabState& state) {
  auto* workspace = state::workspaces::find_workspace(state, state.active_workspace);
  return workspace != nullptr ? *workspace : state.replay_workspace;
}

// Null when no game data is loaded or the current build is not cached. The build's lock is held
// only while the shared pointer is copied; the copy keeps the provider alive afterwards.
std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> current_provider(
    const state::tab_state::TabState& state) {
  if (!state.krev_data) return nullptr;
  auto build = state.krev_data->cached_build(state.current_build);
  if (!build || !*build) return nullptr;
  std::shared_lock lock((*build)->lock);
  return (*build)->data.game_metadata;
}

// The returns before the window is drawn leave the stored flag alone, so a chat window that is
// switched on reappears once a replay with chat has the focus and its lock is free.
void game_chat_window(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory,
                      const ReplayTabPorts& ports) {
  const auto flag_id = gui_id(keys::SHOW_GAME_CHAT);
  bool open = memory.get<bool>(flag_id).value_or(false);
  if (!open) return;
  const auto replay = state::listing::focused_workspace_tab(current_workspace(state).dock);
  if (!replay) return;
  // A parse holding the replay keeps the window away for this frame only.
  std::shared_lock lock(replay->lock, std::try_to_lock);
  if (!lock.owns_lock() || !replay->battle_report || replay->battle_report->game_chat.empty()) return;
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
  std::string title(kChatGlyph);
  title += ' ';
  title += quillhaven_i18n::text("ui.replay.game_chat");
  // The fixed id after ### keeps the window's position and size when the language changes.
  title += "###replay_game_chat_window";
  if (ImGui::Begin(title.c_str(), &open)) {
    panels::game_chat_view(replay->battle_report, *state.toasts, current_provider(state), ports.ask_file);
  }
  // ImGui wants End after every Begin, even when Begin returns false for a collapsed window.
  ImGui::End();
  lock.unlock();
  // Begin clears the flag when the user closes the window; storing it here keeps the window closed
  // in the next frame.
  memory.store(flag_id, open);
}

// Needs both the stored flag and a focused replay; the flag is not changed here when there is
// none.
void timeline(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory, const ReplayTabPorts& ports) {
  if (!memory.get<bool>(gui_id(keys::SHOW_TIMELINE)).value_or(false)) return;
  const auto replay = state::listing::focused_workspace_tab(current_workspace(state).dock);
  if (!replay) return;
  replay::timeline_view::timeline_window(memory, replay, *state.toasts, ports.ask_file);
}

void controls_window(ReplayTabState& tabs) {
  if (!tabs.controls_window_open) return;
  ImGui::SetNextWindowSize(ImVec2(360, 420), ImGuiCond_FirstUseEver);
  const std::string title =
      std::string(quillhaven_i18n::text("ui.replay.controls.window_title")) + "###replay_controls_window";
  if (ImGui::Begin(title.c_str(), &tabs.controls_window_open)) {
    panels::replay_controls_view(tabs.key_command_scheme);
  }
  ImGui::End();
}

}  // namespace

// Whole seconds since the Unix epoch, the unit in which requeue_changed_files compares times, so
// two writes within the same second look alike. A missing or unreadable file gives nullopt instead
// of an exception.
std::optional<std::int64_t> file_mtime_seconds(const fs::path& path) {
  std::error_code error;
  const auto time = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  const auto system = std::chrono::file_clock::to_sys(time);
  return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

// Fills the ports that need only the state and free functions; those that need the application are
// added by install_replay_tab. The row summaries port keeps a pointer to the state, which must
// therefore outlive the returned ports.
ReplayTabPorts default_ports(const state::tab_state::TabState& state) {
  ReplayTabPorts ports;
  ports.spawn_load_replay = [](data::game_data::LoadedGameData snapshot, const fs::path& path) {
    return task::replay_parser::spawn_load_replay_thread(std::move(snapshot), path,
                                                         state::task::ReplayLoadSource::ManualOpen);
  };
  ports.reparse = [](const data::game_data::LoadedGameData& snapshot, task::replay_parser::SharedReplay replay) {
    return task::replay_parser::load_replay_in_background(snapshot, std::move(replay),
                                                          state::task::ReplayLoadSource::Reload);
  };
  // The pool is read at each start: the program opens its database after the ports are made.
  ports.start_row_summaries = [state = &state](WorkspaceId id, state::task::SourceId source,
                                               std::uint64_t generation) -> std::optional<state::task::BackgroundTask> {
    if (!state->db_pool) return std::nullopt;
    return task::directory_scan::start_load_row_summaries(*state->db_pool, source, id, generation);
  };
  ports.widest_listing_row = widest_listing_row;
  ports.index_generation = task::indexing::replay_index_generation;
  ports.file_mtime = file_mtime_seconds;
  ports.load_command_scheme = data::game_data::load_command_scheme;
  return ports;
}

void apply_alt_perspective(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory,
                           const ReplayTabPorts& ports) {
  // Taking the request removes it, so every exit below ends it for good and nothing is tried again
  // in the next frame.
  auto request = memory.take<state::ui_memory::AltPerspectiveRequest>(gui_id(keys::ALT_PERSPECTIVE_PENDING));
  if (!request) return;
  // The request holds the replay weakly, so a tab closed in the meantime is not kept alive by it.
  const auto replay = request->replay.lock();
  if (!replay) {
    log()->warn("alt-perspective re-parse: replay was dropped (workspace {})", request->workspace);
    return;
  }
  if (!request->other) return;
  // The request may share the recording with other holders; the replay keeps its own copy.
  krev_replays::ReplayFile other = *request->other;
  request->other.reset();
  std::string player;
  std::size_t alt_count = 0;
  {
    std::unique_lock lock(replay->lock);
    // The replay's own file never becomes another perspective of itself.
    if (other.raw_meta == replay->file.raw_meta && other.packet_data == replay->file.packet_data) {
      log()->warn("alt-perspective re-parse: the recording is the replay itself (workspace {})", request->workspace);
      return;
    }
    // The name is read first because the next line moves the recording away. The lock ends with
    // this block, before the toast and the re-parse.
    player = other.meta.playerName;
    replay->add_alt_perspective(std::move(other));
    alt_count = replay->alt_perspectives.size();
  }
  log()->info("pushed alt-perspective; triggering re-parse (player {}, alt_count {}, workspace {})", player, alt_count,
              request->workspace);
  // The menu closed when the file was chosen; this is the user's sign that the recording was taken.
  std::string added = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.replay.load_alt_perspective_added"),
                                                         {{"player", std::string_view(player)}});
  state.toasts->with([&](std::vector<state::tab_state::Toast>& toasts) {
    toasts.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Success, std::move(added)));
  });
  // The perspective is already part of the replay at this point; without game data only the
  // re-parse is left out.
  auto snapshot = data::game_data::loaded_game_data(state);
  if (!snapshot) {
    log()->warn("alt-perspective re-parse: no replay dependencies available");
    return;
  }
  if (ports.reparse) state.background_tasks.push_back(ports.reparse(*snapshot, replay));
}

// Called every frame, and starts at most one load per index generation. With summaries of
// generation 4, nothing happens until the index reports 5, and a load still running holds back the
// next.
void request_row_summaries(state::tab_state::TabState& state, const ReplayTabPorts& ports, WorkspaceId id) {
  auto* workspace = state::workspaces::find_workspace(state, id);
  if (workspace == nullptr || workspace->loading_row_summaries || !ports.index_generation) return;
  const std::uint64_t generation = ports.index_generation();
  if (workspace->summaries_index_generation == generation) return;
  if (!ports.start_row_summaries || !workspace->listing_source || !workspace->directory) return;
  auto task = ports.start_row_summaries(id, *workspace->listing_source, generation);
  // The generation is recorded only once a task exists, so a start that was not possible yet, for
  // example because the database is not open, is tried again in the next frame.
  if (!task) return;
  workspace->loading_row_summaries = true;
  workspace->summaries_index_generation = generation;
  state.background_tasks.push_back(std::move(*task));
}

void requeue_changed_files(state::tab_state::TabState& state, const ReplayTabPorts& ports, WorkspaceId id) {
  auto* workspace = state::workspaces::find_workspace(state, id);
  if (workspace == nullptr) return;
  // The mark is cleared as it is read, so the listing is walked once per change and not in every
  // frame.
  const bool changed = std::exchange(workspace->listing_changed, false);
  if (!changed || !ports.requeue_file || !workspace->listing) return;
  std::vector<std::pair<fs::path, std::uint8_t>> sent;
  for (const auto& [path, entry] : *workspace->listing) {
    // Files already waiting are not sent twice, and files without a loaded summary are left alone
    // because there is no earlier time to compare with.
    if (workspace->queued_paths.contains(path)) continue;
    const auto summary = workspace->row_summaries.find(path);
    if (summary == workspace->row_summaries.end() || !summary->second) continue;
    const std::optional<std::int64_t> cached = summary->second->file_mtime;
    const std::optional<std::int64_t> now = ports.file_mtime ? ports.file_mtime(path) : std::nullopt;
    // Only two known and equal times count as unchanged. A cached 1700 against 1700 is skipped;
    // 1700 against 1705, or a time missing on either side, sends the file again.
    if (cached && now && *cached == *now) continue;
    const std::uint8_t flag = entry ? entry->origin : 0;
    // Only files the port accepted are remembered as queued; a refused one stays free to be sent
    // at a later listing change.
    if (ports.requeue_file(path, flag)) sent.emplace_back(path, flag);
  }
  for (auto& [path, flag] : sent) workspace->queued_paths.emplace(std::move(path), flag);
}

void take_controls_request(state::tab_state::TabState& state, ReplayTabState& tabs, state::ui_memory::UiMemory& memory,
                           const ReplayTabPorts& ports) {
  if (!memory.take<bool>(gui_id(keys::OPEN_REPLAY_CONTROLS_WINDOW))) return;
  // The scheme is loaded at the first request and kept for later ones. If none is found, the next
  // request looks again, and the window opens all the same with its "unavailable" message.
  if (!tabs.key_command_scheme && state.krev_data && ports.load_command_scheme) {
    tabs.key_command_scheme = ports.load_command_scheme(state.krev_data->loaded_builds());
  }
  tabs.controls_window_open = true;
}

void build_replay_parser_tab(state::tab_state::TabState& state, ReplayTabState& tabs,
                             state::ui_memory::UiMemory& memory, const ReplayTabPorts& ports, WorkspaceId ws_id) {
  const bool known = state::workspaces::find_workspace(state, ws_id) != nullptr;
  // Set before anything else because the shared windows find their workspace through it. An id
  // that no longer exists gives 0.
  state.active_workspace = known ? ws_id : WorkspaceId{0};
  apply_alt_perspective(state, memory, ports);
  if (known) {
    // Only for a workspace that still exists; the alternative perspective above carries its own
    // replay and needs none.
    request_row_summaries(state, ports, ws_id);
    requeue_changed_files(state, ports, ws_id);
  }

  ImGui::BeginChild("replay_parser_tab", ImVec2(0, 0), false);
  if (known) {
    show_workspace_layout(state, tabs, ports, ws_id);
  } else {
    // The windows below then follow the main workspace.
    app::repeated_widgets::centred_text(quillhaven_i18n::text("ui.replay.workspace_closed"));
  }
  ImGui::EndChild();

  // Several workspace bodies can be drawn in one frame with the same tab state. The frame number
  // lets only the first draw the windows, which would otherwise get their content twice.
  if (tabs.windows_frame == ImGui::GetFrameCount()) return;
  tabs.windows_frame = ImGui::GetFrameCount();
  game_chat_window(state, memory, ports);
  timeline(state, memory, ports);
  // Taken before the window is drawn, so a request opens the window in the same frame.
  take_controls_request(state, tabs, memory, ports);
  controls_window(tabs);
}

}  // namespace quillhaven::ui::inspector::replay_tab
