/*
 * Routes replays, folder listings and session statistics to the workspaces held in `TabState`. Id
 * 0 stands for the built-in replay workspace, which lives outside the `workspaces` map, so code
 * that covers all workspaces handles it separately. Files are matched to workspaces by path
 * components, and a new workspace is made when none contains the file. Listing events and
 * statistics requests are then applied to that same state.
 */
#include "quillhaven/state/workspaces/workspaces.hpp"

#include <cctype>
#include <utility>

namespace quillhaven::state::workspaces {

namespace {

bool is_separator(char c, PathStyle style) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

bool is_drive_prefix(std::string_view text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) != 0 && text[1] == ':';
}

std::string text_of(const std::filesystem::path& path) { return path.string(); }

}  // namespace

replay_workspace::ReplayWorkspace* find_workspace(TabState& state, WorkspaceId id) {
  // Id 0 is never looked up in the map, so `next_workspace_id` must not hand it out.
  if (id.value() == 0) return &state.replay_workspace;
  const auto found = state.workspaces.find(id);
  return found == state.workspaces.end() ? nullptr : &found->second;
}

void open_replay_in_active_workspace(TabState& state, std::shared_ptr<quillhaven::task::replay_parser::Replay> replay) {
  replay_workspace::ReplayWorkspace* target = find_workspace(state, state.active_workspace);
  // The active id may name a workspace that is no longer in the map; the replay then opens in the
  // built-in one.
  if (target == nullptr) target = &state.replay_workspace;
  target->open_replay_tab(std::move(replay));
}

// Reuses a workspace already on this folder, so opening a folder twice gives the same id. Only the
// map is searched, not the built-in workspace.
WorkspaceId workspace_for_directory(TabState& state, std::filesystem::path folder, PathStyle style) {
  for (const auto& [id, workspace] : state.workspaces) {
    if (workspace.directory && same_path(*workspace.directory, folder, style)) return id;
  }
  const WorkspaceId id{state.next_workspace_id++};
  state.workspaces.emplace(id, replay_workspace::ReplayWorkspace::on_directory(std::move(folder)));
  return id;
}

std::optional<WorkspaceId> workspace_containing(const TabState& state, const std::filesystem::path& file,
                                                PathStyle style) {
  const auto file_components = path_components(text_of(file), style);
  std::optional<WorkspaceId> best;
  std::size_t best_depth = 0;
  // The deepest containing directory wins: for "/r/a/x", a workspace on "/r" has depth 2 and one
  // on "/r/a" has depth 3, so the second is chosen.
  auto consider = [&](WorkspaceId id, const replay_workspace::ReplayWorkspace& workspace) {
    if (!workspace.directory) return;
    const auto dir = path_components(text_of(*workspace.directory), style);
    if (dir.size() > file_components.size() || !std::equal(dir.begin(), dir.end(), file_components.begin())) return;
    // Equal depths keep the earlier candidate.
    if (!best || dir.size() > best_depth) {
      best = id;
      best_depth = dir.size();
    }
  };
  // Going first, the built-in workspace wins a tie with a map entry on the same directory.
  consider(WorkspaceId{0}, state.replay_workspace);
  for (const auto& [id, workspace] : state.workspaces) consider(id, workspace);
  return best;
}

std::optional<ReplayFileWorkspace> workspace_for_replay_file(TabState& state, const std::filesystem::path& file,
                                                             PathStyle style) {
  // No folder is returned here, so a filled folder tells the caller that the file was outside
  // every workspace directory.
  if (auto id = workspace_containing(state, file, style)) return ReplayFileWorkspace{*id, std::nullopt};

  const std::string text = text_of(file);
  std::size_t cut = text.size();
  while (cut > 0 && !is_separator(text[cut - 1], style)) --cut;
  // A bare file name has no folder to open.
  if (cut == 0) return std::nullopt;
  // The folder without the separators before the file name; a bare root ("/", "C:\\") stays whole.
  std::size_t end = cut;
  while (end > 0 && is_separator(text[end - 1], style)) --end;
  // For "/x" the trimming leaves end at 0, and for "C:\x" at 2; adding one restores the root
  // separator, giving "/" and "C:\".
  if (end == 0 || (style == PathStyle::Windows && end == 2 && is_drive_prefix(text))) end += 1;
  std::filesystem::path folder(text.substr(0, end));
  if (folder.empty()) return std::nullopt;
  const WorkspaceId id = workspace_for_directory(state, folder, style);
  return ReplayFileWorkspace{id, std::move(folder)};
}

void apply_listing_event(TabState& state, task::ListingEvent event) {
  replay_workspace::ReplayWorkspace* workspace = find_workspace(state, event.workspace());
  // An event may arrive after its workspace is gone, and is then dropped.
  if (workspace == nullptr) return;

  std::visit(
      [&](auto&& e) {
        using E = std::decay_t<decltype(e)>;
        // `Found` carries the full set of present paths and only removes entries outside it; the
        // entries themselves arrive in `Batch` events, which add or overwrite.
        if constexpr (std::is_same_v<E, task::ListingEvent::Found>) {
          ++workspace->listing_generation;
          if (workspace->listing) {
            std::erase_if(*workspace->listing, [&](const auto& entry) { return !e.paths.contains(entry.first); });
          }
        } else if constexpr (std::is_same_v<E, task::ListingEvent::Batch>) {
          ++workspace->listing_generation;
          // The inspector tab then looks for files changed since the index read them.
          workspace->listing_changed = true;
          if (!workspace->listing) workspace->listing.emplace();
          for (auto& [path, entry] : e.entries) workspace->listing->insert_or_assign(path, std::move(entry));
          workspace->listing_state = task::ListingState{task::ListingState::Listed{e.first, e.second}};
          // A stored position belongs to one source, so it is cleared when the source changes.
          if (workspace->listing_source != e.source) {
            workspace->listing_source = e.source;
            workspace->listing_source_position.reset();
          }
        } else {
          workspace->listing_state = std::move(e.state);
        }
      },
      std::move(event.value));
}

std::vector<std::shared_ptr<quillhaven::task::replay_parser::Replay>> open_replays(const TabState& state) {
  std::vector<std::shared_ptr<quillhaven::task::replay_parser::Replay>> out = state.replay_workspace.open_replays();
  for (const auto& [id, workspace] : state.workspaces) {
    auto more = workspace.open_replays();
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

void apply_session_stats_request(TabState& state, const SessionStatsServices& services) {
  if (!state.pending_session_stats_additions) return;
  std::vector<std::filesystem::path> paths = std::move(*state.pending_session_stats_additions);
  // Moving from the vector leaves the optional engaged, so without this reset the request would
  // run again on the next call.
  state.pending_session_stats_additions.reset();

  if (state.replace_session_stats) services.records->clear_games();

  // Taken once before the loop, so replays whose loading starts below are not searched.
  const auto open = open_replays(state);
  for (const auto& path : paths) {
    std::shared_ptr<quillhaven::task::replay_parser::Replay> replay;
    for (const auto& candidate : open) {
      if (candidate && services.replays.file_path(*candidate) == path) {
        replay = candidate;
        break;
      }
    }
    if (replay) {
      if (auto game = services.replays.session_stat(*replay)) services.records->add_game(std::move(*game));
      // An open replay is not loaded again, even when it yields no statistic.
      continue;
    }
    // Without game data the replay cannot be read; the request drops it silently.
    if (auto task = services.spawn_load_replay(path, task::ReplayLoadSource::SessionStatsOnly)) {
      state.background_tasks.push_back(std::move(*task));
    }
  }

  services.records->show_overview();
}

void remove_chart_config(TabState&, SessionStatsRecords& records, std::uint64_t chart_id) {
  records.remove_chart_config(chart_id);
}

}  // namespace quillhaven::state::workspaces
