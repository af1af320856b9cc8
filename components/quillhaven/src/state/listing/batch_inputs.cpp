/*
 * Turns the nodes selected in the listing into a list of distinct replays, and decides whether
 * encoding runs on the CPU.
 */
#include "quillhaven/state/listing/batch_inputs.hpp"

#include <algorithm>
#include <unordered_set>

namespace quillhaven::state::listing {

// Only the path decides what is a duplicate, not the key's second part: paths A, B, A give A, B.
std::vector<ReplayKey> first_occurrences(std::vector<ReplayKey> selection) {
  std::unordered_set<std::filesystem::path> seen;
  std::vector<ReplayKey> kept;
  kept.reserve(selection.size());
  for (auto& key : selection) {
    if (seen.insert(key.first).second) kept.push_back(std::move(key));
  }
  return kept;
}

// A group stands for all its leaves, so selecting a group and one of its leaves yields that replay
// once. Leaves that no longer resolve are skipped.
std::vector<ReplayKey> collect_selected_replays(const std::vector<NodeId>& selected, const ListingNodeMaps& maps) {
  std::vector<ReplayKey> replays;
  const auto add_leaf = [&](NodeId leaf) {
    if (auto key = maps.replay_of(leaf)) replays.push_back(std::move(*key));
  };
  for (const NodeId node : selected) {
    if (const auto group = maps.group_children.find(node); group != maps.group_children.end()) {
      for (const NodeId leaf : group->second) add_leaf(leaf);
    } else {
      add_leaf(node);
    }
  }
  return first_occurrences(std::move(replays));
}

bool use_cpu_encoder(bool prefer_cpu_encoder, const EncoderProbe& probe, std::optional<VideoCodec> chosen) {
  if (prefer_cpu_encoder) return true;
  // Also true for an empty probe.
  if (std::ranges::none_of(probe, [](const auto& codec) { return codec.second; })) return true;
  if (!chosen) return false;
  const auto it = probe.find(*chosen);
  return it == probe.end() || !it->second;
}

}  // namespace quillhaven::state::listing
