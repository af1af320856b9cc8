#pragma once
// The tabs of a replay workspace's dock and the two look-ups of its focused tab that the listing and the
// inspector use: the replay it shows and the listing entry it was opened from.

#include "quillhaven/state/dock/layout.hpp"
#include "quillhaven/state/listing/listing_cache.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace quillhaven::task::replay_parser {
class Replay;
}

namespace quillhaven::state::listing {

struct WorkspaceTab {
  // None for a replay that was not opened from a listing.
  std::optional<ReplayKey> listing_key;
  std::shared_ptr<quillhaven::task::replay_parser::Replay> replay;
  std::uint64_t tab_number = 0;  // unique within the workspace
  bool operator==(const WorkspaceTab&) const = default;
};
using WorkspaceDock = dock::DockLayout<WorkspaceTab>;

// The active tab of the focused leaf; when the focus names no leaf, the first tab of the first leaf
// (surfaces in order, nodes in tree order) that holds one.
[[nodiscard]] const WorkspaceTab* focused_tab(const WorkspaceDock& dock);
[[nodiscard]] std::shared_ptr<quillhaven::task::replay_parser::Replay> focused_workspace_tab(const WorkspaceDock& dock);
// The focused tab's listing key; none when that tab has none, even if other tabs have one.
[[nodiscard]] std::optional<ReplayKey> focused_tab_listing_key(const WorkspaceDock& dock);

// Pushes a tab for the replay into the focused leaf, numbered from the workspace's counter.
void open_replay_tab(WorkspaceDock& dock, std::uint64_t& next_tab_number,
                     std::shared_ptr<quillhaven::task::replay_parser::Replay> replay,
                     std::optional<ReplayKey> listing_key);
// The same for a replay that was not opened from a listing.
void open_replay_tab(WorkspaceDock& dock, std::uint64_t& next_tab_number,
                     std::shared_ptr<quillhaven::task::replay_parser::Replay> replay);
// Shows the replay in the focused tab in place of its replay; a new tab when no tab is focused.
void open_in_focused_tab(WorkspaceDock& dock, std::uint64_t& next_tab_number,
                         std::shared_ptr<quillhaven::task::replay_parser::Replay> replay,
                         std::optional<ReplayKey> listing_key);

}  // namespace quillhaven::state::listing
