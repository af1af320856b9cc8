#pragma once
// What the grouped replay tree does with its state besides drawing: collapsing every group of a large
// listing once, widening a selection of groups to their replays, and finding the replay that an
// activation or a double click opens. No GUI code.

#include "quillhaven/state/listing/listing_cache.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace quillhaven::ui::inspector::listing_requests {

using state::listing::ListingNodeMaps;
using state::listing::NodeId;
using state::listing::ReplayKey;

// Listings longer than this start with every group closed.
inline constexpr std::size_t kDefaultCollapseAbove = 500;

// Registers every group the tree state does not know yet as closed, once per workspace: `applied` is
// set by the call that collapses and stops later calls. Groups known already keep their state.
void apply_default_collapse(bool& applied, std::size_t replay_count, const state::listing::GroupedListing& tree,
                            state::ui_memory::TreeViewState& state);

// The selection with each selected group followed by those of its replays not selected yet; none when
// no replay was added, so the caller keeps the selection as it is.
[[nodiscard]] std::optional<std::vector<NodeId>> expand_group_selection(std::span<const NodeId> selected,
                                                                        const ListingNodeMaps& maps);

// The nodes a shift-click selects: those of `order` (the rows as they are shown, top to bottom) from `anchor`
// to `clicked`, both included, with the anchor first so that it stays the kept one; none when either is not
// shown, so the caller selects the clicked node alone.
[[nodiscard]] std::optional<std::vector<NodeId>> range_selection(std::span<const NodeId> order, NodeId anchor,
                                                                 NodeId clicked);

// The replay of the first id that is a replay leaf; later ids and groups are passed over.
[[nodiscard]] std::optional<ReplayKey> first_replay(std::span<const NodeId> ids, const ListingNodeMaps& maps);

}  // namespace quillhaven::ui::inspector::listing_requests
