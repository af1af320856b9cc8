#pragma once
// What the replay listing view shows of one workspace's listing, derived from the listing's replay map
// and row summaries and rebuilt only when a generation, the game data's translations or the locale change.
// GUI thread only; results are shared, read-only values that stay valid while the cache replaces them.

#include "quillhaven/state/listing/listing_entry.hpp"
#include "quillhaven/state/listing/row_summary.hpp"
#include "quillhaven_viewmodel/listing_row/header_summary.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
class GameDataLookup;
}  // namespace dovuzeruro::game_params

namespace quillhaven::state::listing {

using quillhaven_viewmodel::listing_row::ReplayHeaderSummary;
using NodeId = std::uint64_t;
using Provider = dovuzeruro::game_params::GameDataLookup;

// The workspace's replays (keys compare and hash component by component) and row summaries.
using ReplayMap = std::unordered_map<std::filesystem::path, std::shared_ptr<const task::ListingEntry>>;
using SummaryMap = std::unordered_map<std::filesystem::path, std::shared_ptr<const listing::ReplayRowSummary>>;

// One listed replay; `origin` is handed on unchanged to the context menus.
struct ListingEntry {
  std::filesystem::path path;
  std::uint8_t origin = 0;
  std::shared_ptr<const task::ListingEntry> replay;

  const ReplayHeaderSummary& header() const { return replay->header; }
};
using SharedEntries = std::shared_ptr<const std::vector<ListingEntry>>;

// (path, origin) of a replay, as menus and requests pass it on.
using ReplayKey = std::pair<std::filesystem::path, std::uint8_t>;

struct ListingGroup {
  std::string label;
  std::vector<std::uint32_t> members;  // positions in the entries, ascending
  NodeId node_id = 0;
};

struct ListingNodeMaps {
  // Leaf ids to positions in `entries`, which the maps keep alive, so no path is copied per leaf.
  SharedEntries entries;
  std::unordered_map<NodeId, std::uint32_t> leaf_replays;
  std::unordered_map<NodeId, std::vector<NodeId>> group_children;  // in member order

  // (path, origin) of a leaf; none for an id that is no leaf.
  [[nodiscard]] std::optional<ReplayKey> replay_of(NodeId leaf) const;
};

struct GroupedListing {
  std::vector<ListingGroup> groups;  // by first appearance in the entries
  std::unordered_map<std::string, std::size_t> group_index;
  std::shared_ptr<const ListingNodeMaps> node_maps;
};
using SharedTree = std::shared_ptr<const GroupedListing>;

struct WinLoss {
  std::uint32_t wins = 0;
  std::uint32_t losses = 0;
  bool operator==(const WinLoss&) const = default;
};

struct GroupHeaders {
  std::vector<WinLoss> outcomes;
  std::vector<std::string> labels;
};
using SharedHeaders = std::shared_ptr<const GroupHeaders>;

// The inputs a workspace's owner keeps: it moves a generation on whenever it changes what the generation
// covers. The replay map is absent until the folder was read for the first time.
struct ListingInputs {
  const std::optional<ReplayMap>* replays = nullptr;
  std::uint64_t listing_generation = 0;
  const SummaryMap* summaries = nullptr;
  std::uint64_t summaries_generation = 0;
};

// Node ids of the grouped tree; the tree drawing derives the same ids from the same inputs.
NodeId group_node_id(std::uint64_t workspace_id, bool by_ship, std::string_view key);
NodeId leaf_node_id(std::uint64_t workspace_id, const std::filesystem::path& path);

// A byte string that orders paths as path::compare does (component by component), for sorting many.
[[nodiscard]] std::string path_order_key(const std::filesystem::path& path);

// Entries sorted by path, descending, component by component.
[[nodiscard]] std::vector<ListingEntry> collect_listing_entries(const ReplayMap& replays);

// By ship the translated name of the recording player's ship (or the spectator text); by date the part of
// the date text before its first blank.
[[nodiscard]] std::string listing_group_key(bool by_ship, const ReplayHeaderSummary& header,
                                            const dovuzeruro::game_params::GameDataLookup* provider);

[[nodiscard]] GroupedListing build_grouped_tree(std::uint64_t workspace_id, bool by_ship, const SharedEntries& entries,
                                                const dovuzeruro::game_params::GameDataLookup* provider);

// "label (n)" and, when any win or loss is known, " - wW/lL (p%)" with p rounded half to even.
[[nodiscard]] std::string group_header_text(std::string_view label, std::size_t members, WinLoss counts);

[[nodiscard]] GroupHeaders build_group_headers(const std::vector<ListingGroup>& groups,
                                               const std::vector<ListingEntry>& entries, const SummaryMap& summaries);

class ListingCache {
 public:
  // None until the folder was read.
  [[nodiscard]] std::optional<SharedEntries> entries(const ListingInputs& inputs);

  // None while the entries are none. `translations_generation` is the provider's: a replaced catalogue, a
  // provider that has gone or another provider counts as a change.
  [[nodiscard]] std::optional<SharedTree> grouped_tree(const ListingInputs& inputs, std::uint64_t workspace_id,
                                                       bool by_ship, const std::shared_ptr<const Provider>& provider,
                                                       std::uint64_t translations_generation,
                                                       const std::optional<std::string>& locale);

  // Call with the tree just returned and the entries it was built from. Made again when the interface
  // language changes, as the win/loss part is translated.
  [[nodiscard]] SharedHeaders group_headers(const ListingInputs& inputs, bool by_ship, const GroupedListing& tree,
                                            const std::vector<ListingEntry>& entries);

  // How many values were built, for tests and benchmarks that check nothing is rebuilt.
  std::uint64_t builds() const { return builds_; }

 private:
  struct TreeSlot {
    std::optional<std::string> locale;
    std::uint64_t listing_generation = 0;
    std::uint64_t translations_generation = 0;
    std::weak_ptr<const Provider> provider;
    bool has_provider = false;
    SharedTree tree;
  };
  struct HeaderSlot {
    SharedHeaders headers;
    std::uint64_t listing_generation = 0;
    std::uint64_t summaries_generation = 0;
    const char* locale = nullptr;  // the interface language's code the win/loss texts were made in
  };

  std::optional<std::pair<SharedEntries, std::uint64_t>> entries_;
  std::optional<TreeSlot> trees_[2];  // by date, by ship
  std::optional<HeaderSlot> headers_[2];
  std::uint64_t builds_ = 0;
};

}  // namespace quillhaven::state::listing
