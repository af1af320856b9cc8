#include "quillhaven/task/game_folder/game_folder.hpp"

#include "quillhaven/task/replay_parser/load_replay.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>

namespace quillhaven::task::game_folder {
namespace {

state::task::ReplayLoadSource load_source(const state::tab_state::TabState& state) {
  auto lock = state.settings->read();
  return state.settings->value().auto_load_latest_replay ? state::task::ReplayLoadSource::AutoLoad
                                                         : state::task::ReplayLoadSource::SessionStatsOnly;
}

void load_new_replay(state::tab_state::TabState& state, const std::filesystem::path& path) {
  const auto source = load_source(state);
  auto snapshot = data::game_data::loaded_game_data(state);
  if (!snapshot) return;  // no game data: the event is dropped
  state.background_tasks.push_back(replay_parser::spawn_load_replay_thread(std::move(*snapshot), path, source));
}

void reload_replay(state::tab_state::TabState& state, const std::filesystem::path& path,
                   const FolderServices& services) {
  const auto source = load_source(state);
  std::vector<replay_parser::SharedReplay> open;
  if (services.open_replays_with_path) open = services.open_replays_with_path(path);
  if (open.empty()) {
    load_new_replay(state, path);
    return;
  }
  for (const auto& replay : open) {
    auto snapshot = data::game_data::loaded_game_data(state);
    if (!snapshot) continue;
    // A reload still parsing holds the read lock for as long as the parse takes: the GUI thread empties the
    // replay only when the write lock is free at once, else the new reload does it on its own thread.
    bool cleared = false;
    if (std::unique_lock lock(replay->lock, std::try_to_lock); lock.owns_lock()) {
      replay->clear_parse();
      cleared = true;
    }
    state.background_tasks.push_back(replay_parser::load_replay_in_background(*snapshot, replay, source, !cleared));
  }
}

}  // namespace

void apply_replay_folder_events(state::tab_state::TabState& state, const FolderServices& services) {
  std::unique_lock parser(*state.parser_lock, std::try_to_lock);
  if (!parser.owns_lock()) {
    // The parser is busy with the folder; the events wait in their queue for a later frame.
    if (state.watcher_events && state.gui_context) {
      state.gui_context->request_repaint_after(std::chrono::seconds(1), std::source_location::current());
    }
    return;
  }
  if (!state.watcher_events) return;
  auto messages = state.watcher_events->drain(state.gui_context);
  // Copying a replay in gives its creation and a run of modifications: one load per file and drain.
  std::set<std::filesystem::path> loading;
  for (auto& message : messages) {
    auto* event = std::get_if<ReplayFolderEvent>(&message);
    if (!event) continue;
    if (const auto* created = std::get_if<ReplayFolderEvent::ReplayCreated>(&event->value)) {
      if (!loading.insert(created->path).second) continue;
    } else if (const auto* modified = std::get_if<ReplayFolderEvent::ReplayModified>(&event->value)) {
      if (!loading.insert(modified->path).second) continue;
    }
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, ReplayFolderEvent::ReplayCreated>) {
            load_new_replay(state, e.path);
          } else if constexpr (std::is_same_v<E, ReplayFolderEvent::ReplayModified>) {
            reload_replay(state, e.path, services);
          } else if constexpr (std::is_same_v<E, ReplayFolderEvent::FileRemoved>) {
            if (services.remove_from_default_listing) services.remove_from_default_listing(e.path);
          } else if constexpr (std::is_same_v<E, ReplayFolderEvent::ArenaInfoCreated>) {
            apply_live_arena_info(state, e.path, services);
          } else if constexpr (std::is_same_v<E, ReplayFolderEvent::ParserStopped>) {
            std::string text = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("error.replay_parser_stopped"),
                                                                  {{"error", e.reason}});
            state.toasts->with([&](std::vector<state::tab_state::Toast>& toasts) {
              toasts.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Error, std::move(text)));
            });
          }
        },
        event->value);
  }
}

}  // namespace quillhaven::task::game_folder
