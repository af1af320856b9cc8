#pragma once
// The replay listing of one workspace as the listing panel draws it: the progress line, then the flat,
// row-virtualised list or the tree grouped by date or ship. A workspace body calls `replay_listing_view`
// once per frame inside the panel.

#include "quillhaven/state/listing/listing_cache.hpp"
#include "quillhaven/state/listing/listing_rows.hpp"
#include "quillhaven/state/listing/preview_status.hpp"
#include "quillhaven/state/task/ids.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillhaven::state::tab_state {
class TabState;
}
namespace quillhaven::state::ui_memory {
class UiMemory;
}
namespace quillhaven::task::replay_parser {
class Replay;
}
namespace quillhaven::state::replay_workspace {
struct ReplayWorkspace;
}

namespace quillhaven::ui::inspector::listing {

// The replays open in a workspace's tabs, by path.
using OpenReplays = std::unordered_map<std::filesystem::path, std::shared_ptr<task::replay_parser::Replay>>;

// What a hover preview is asked for: the replay, the map shown while the picture is made, and the caption.
struct PreviewRequest {
  state::listing::ReplayKey replay;
  std::int64_t file_mtime = 0;
  std::string map_name;
  std::string caption;
};

// The neighbours the listing reaches; an empty one leaves its feature out.
struct ListingViewPorts {
  // The recording player's figures in the open replay at a path; none when no replay there is open or it has
  // no battle report yet.
  std::function<std::optional<state::listing::LiveRowStats>(const OpenReplays&, const std::filesystem::path&)>
      live_row_stats;
  // The contents of a replay's context menu, and of a menu for several replays.
  std::function<void(const state::listing::ReplayKey&, const std::string& game_folder, state::task::WorkspaceId)>
      replay_context_menu;
  std::function<void(const std::vector<state::listing::ReplayKey>&, state::task::WorkspaceId)>
      replay_selection_context_menu;
  // Draws the animated preview inside an open tooltip; empty while previews cannot be made.
  std::function<void(const PreviewRequest&)> preview_popup;
  // True while there is no database, so that no folder can be scanned or read and the rows never come.
  std::function<bool()> database_unavailable;
  // Runs after the listing was drawn: pending renders and the replay a row asked to open.
  std::function<void(state::task::WorkspaceId, std::optional<state::listing::ReplayKey> open_request)> after_rows;
};

// Hands the workspace its row summaries and moves the summaries generation on.
void apply_row_summaries(state::replay_workspace::ReplayWorkspace& workspace,
                         const std::vector<std::shared_ptr<const state::listing::ReplayRowSummary>>& summaries);

// Counts of groups holding an open replay whose live outcome differs from its summary's, by group position;
// they start from the cached counts.
using CorrectedCounts = std::unordered_map<std::uint32_t, state::listing::WinLoss>;
void correct_group_counts(CorrectedCounts& counts, std::uint32_t group, const state::listing::GroupHeaders& headers,
                          std::optional<state::listing::RowOutcome> summary_outcome,
                          state::listing::RowOutcome live_outcome);

// max(width_so_far, the wider of the entry's two lines laid out unwrapped in the current font); by ship the
// first line is the map alone. The workspace layout folds it over the entries to fit the listing panel.
[[nodiscard]] float listing_row_width(const state::replay_workspace::ReplayWorkspace& workspace,
                                      const dovuzeruro::game_params::GameDataLookup& provider,
                                      const ListingViewPorts& ports, state::listing::RowGrouping grouping,
                                      const std::optional<std::string>& locale, float width_so_far,
                                      const state::listing::ListingEntry& entry);

// The widest line the grouped tree shows: each group's header beside its arrow, and the rows of width
// `widest_row` indented under it; `widest_row` itself when the listing is not grouped.
[[nodiscard]] float grouped_listing_width(const state::replay_workspace::ReplayWorkspace& workspace,
                                          const dovuzeruro::game_params::GameDataLookup& provider,
                                          state::listing::RowGrouping grouping, float widest_row);

// The hover preview's body inside an open tooltip: a 384 by 384 point picture drawn by `draw_picture` at the
// cursor, taking its place (left blank when empty), a spinner over it while the preview is made, the status
// label and the caption. Returns the delay after which the GUI should be drawn again, if any.
std::optional<std::chrono::nanoseconds> replay_preview_popup(const state::listing::PreviewState& state,
                                                             std::string_view caption,
                                                             const std::function<void(float size)>& draw_picture);

void replay_listing_view(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory,
                         state::task::WorkspaceId workspace_id, const ListingViewPorts& ports);

}  // namespace quillhaven::ui::inspector::listing
