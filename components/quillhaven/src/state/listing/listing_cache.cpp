/*
 * Builds the replay listing in three layers and caches each: a sorted list of entries, a tree
 * grouping them by date or ship, and header texts with win and loss counts. Trees and headers
 * refer to entries by position, so a new entry list discards both, and a new tree discards its
 * headers. Generation numbers in the inputs tell when a layer is stale. Results are shared
 * pointers, so a caller can go on using an old one after the cache replaces it.
 */
#include "quillhaven/state/listing/listing_cache.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/formatting/translate.hpp"
#include "quillhaven_viewmodel/listing_row/listing_row.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace quillhaven::state::listing {

namespace {

// Mixed into group ids, so equal labels under the two groupings get different nodes.
constexpr std::string_view kDateGroup = "date_group";
constexpr std::string_view kShipGroup = "ship_group";

// Each grouping has its own slot, so switching back and forth rebuilds nothing.
std::size_t slot_of(bool by_ship) { return by_ship ? 1 : 0; }

// "dd.mm.yyyy" as yyyymmdd, which orders the days; none for any other text.
std::optional<std::int64_t> day_number(std::string_view key) {
  // The length is tested first, which keeps the fixed positions read below in bounds.
  if (key.size() != 10 || key[2] != '.' || key[5] != '.') return std::nullopt;
  std::int64_t day = 0;
  std::int64_t month = 0;
  std::int64_t year = 0;
  const auto digits = [&](std::size_t from, std::size_t count, std::int64_t& into) {
    for (std::size_t i = from; i < from + count; ++i) {
      if (key[i] < '0' || key[i] > '9') return false;
      into = into * 10 + (key[i] - '0');
    }
    return true;
  };
  if (!digits(0, 2, day) || !digits(3, 2, month) || !digits(6, 4, year)) return std::nullopt;
  // "05.11.2023" gives 20231105.
  return year * 10000 + month * 100 + day;
}

}  // namespace

NodeId group_node_id(std::uint64_t workspace_id, bool by_ship, std::string_view key) {
  return ui_memory::gui_id(ui_memory::gui_id(workspace_id, by_ship ? kShipGroup : kDateGroup), key);
}

// The grouping is not part of the id, so a replay keeps its node when the listing switches between
// date and ship.
NodeId leaf_node_id(std::uint64_t workspace_id, const std::filesystem::path& path) {
  return ui_memory::gui_id(workspace_id, path.native());
}

// "/a/b" becomes \1, a, NUL, b. Repeated separators collapse, so "/a//b" gives the same key.
std::string path_order_key(const std::filesystem::path& path) {
  // path::compare orders a path without a root directory first, then compares the components one by one.
  // Joining the components with NUL, which no component holds, turns that into a plain byte comparison:
  // a component that ends sorts before any longer one it begins.
  const std::string& text = path.native();
  std::string key;
  key.reserve(text.size() + 1);
  const bool rooted = !text.empty() && text.front() == '/';
  // The first byte puts relative paths before rooted ones.
  key.push_back(rooted ? '\1' : '\0');
  bool first = true;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == '/') ++i;
    if (i == text.size()) break;
    const std::size_t end = std::min(text.find('/', i), text.size());
    if (!first) key.push_back('\0');
    key.append(text, i, end - i);
    first = false;
    i = end;
  }
  // A trailing separator after a file name is one more, empty, component.
  if (!first && text.back() == '/') key.push_back('\0');
  return key;
}

// Replays with a null summary are left out. The sort keys are computed once per path rather than
// in each comparison, and the pointers stay valid because the map is not changed meanwhile.
std::vector<ListingEntry> collect_listing_entries(const ReplayMap& replays) {
  std::vector<std::pair<std::string, const ReplayMap::value_type*>> keyed;
  keyed.reserve(replays.size());
  for (const auto& item : replays) {
    if (item.second) keyed.emplace_back(path_order_key(item.first), &item);
  }
  // Greater-than, so the list runs in descending path order.
  std::ranges::sort(keyed, [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<ListingEntry> entries;
  entries.reserve(keyed.size());
  for (const auto& [key, item] : keyed) entries.push_back({item->first, item->second->origin, item->second});
  return entries;
}

// Without game data no ship can be named, so by ship all replays share one translated label. By
// date the key is the text before the first space, "05.11.2023" from "05.11.2023 18:30:00", or the
// whole text if it has none.
std::string listing_group_key(bool by_ship, const ReplayHeaderSummary& header,
                              const dovuzeruro::game_params::GameDataLookup* provider) {
  if (by_ship) {
    if (provider == nullptr) return std::string(quillhaven_viewmodel::tr("ui.replay.spectator"));
    return quillhaven_viewmodel::listing_row::listing_ship_name(header, *provider);
  }
  const std::string_view date = header.date_time;
  return std::string(date.substr(0, date.find(' ')));
}

// Gives none for a group's id, an unknown id or a position outside the entries.
std::optional<ReplayKey> ListingNodeMaps::replay_of(NodeId leaf) const {
  const auto it = leaf_replays.find(leaf);
  if (it == leaf_replays.end() || !entries || it->second >= entries->size()) return std::nullopt;
  const auto& entry = (*entries)[it->second];
  return ReplayKey{entry.path, entry.origin};
}

// Groups are created in the order their first entry is met, and members are added in entry order,
// so each group keeps the path order. A null list gives an empty tree.
GroupedListing build_grouped_tree(std::uint64_t workspace_id, bool by_ship, const SharedEntries& shared_entries,
                                  const dovuzeruro::game_params::GameDataLookup* provider) {
  GroupedListing tree;
  static const std::vector<ListingEntry> kNone;
  const auto& entries = shared_entries ? *shared_entries : kNone;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string key = listing_group_key(by_ship, entries[i].header(), provider);
    auto [it, inserted] = tree.group_index.try_emplace(key, tree.groups.size());
    if (inserted) {
      // The id is taken from the key before the key is moved into the group.
      const NodeId id = group_node_id(workspace_id, by_ship, key);
      tree.groups.push_back({std::move(key), {}, id});
    }
    tree.groups[it->second].members.push_back(static_cast<std::uint32_t>(i));
  }
  if (!by_ship) {
    // A file's name need not follow its battle's date (a replay copied in, or one of another build), so the
    // path order alone can put a day before a later one: the days go newest first, each keeping its replays in
    // path order, and a key that is no date stays behind them in the order met.
    std::ranges::stable_sort(tree.groups, [](const ListingGroup& a, const ListingGroup& b) {
      return day_number(a.label).value_or(-1) > day_number(b.label).value_or(-1);
    });
    // Sorting moved the groups, so the positions stored in the index are written again.
    for (std::size_t i = 0; i < tree.groups.size(); ++i) tree.group_index[tree.groups[i].label] = i;
  }
  auto maps = std::make_shared<ListingNodeMaps>();
  // Sharing the list keeps the leaf positions valid for as long as someone holds the maps.
  maps->entries = shared_entries;
  maps->leaf_replays.reserve(entries.size());
  maps->group_children.reserve(tree.groups.size());
  for (const auto& group : tree.groups) {
    std::vector<NodeId> children;
    children.reserve(group.members.size());
    for (const std::uint32_t member : group.members) {
      const NodeId leaf = leaf_node_id(workspace_id, entries[member].path);
      maps->leaf_replays.insert_or_assign(leaf, member);
      children.push_back(leaf);
    }
    maps->group_children.insert_or_assign(group.node_id, std::move(children));
  }
  tree.node_maps = std::move(maps);
  return tree;
}

// Five members with two wins and one loss show "(5)", the record and "(67%)". Draws and unknown
// outcomes count as members but not in the percentage, and with nothing decided the text ends
// after the member count.
std::string group_header_text(std::string_view label, std::size_t members, WinLoss counts) {
  std::string text = std::string(label) + " (" + std::to_string(members) + ")";
  const std::uint64_t decided = std::uint64_t{counts.wins} + counts.losses;
  if (decided > 0) {
    // The default rounding mode sends a tie to the even neighbour.
    const double percent = std::nearbyint(static_cast<double>(counts.wins) / static_cast<double>(decided) * 100.0);
    text += " - " +
            quillhaven_viewmodel::tr_with("ui.record.win_loss", {{"wins", std::to_string(counts.wins)},
                                                                 {"losses", std::to_string(counts.losses)}}) +
            " (" + std::to_string(static_cast<int>(percent)) + "%)";
  }
  return text;
}

// Labels and outcomes run parallel to `groups`, index for index. A replay without a summary adds
// to neither count.
GroupHeaders build_group_headers(const std::vector<ListingGroup>& groups, const std::vector<ListingEntry>& entries,
                                 const SummaryMap& summaries) {
  using Outcome = quillhaven_config::query::Outcome;
  GroupHeaders headers;
  headers.outcomes.reserve(groups.size());
  headers.labels.reserve(groups.size());
  for (const auto& group : groups) {
    WinLoss counts;
    if (!summaries.empty()) {
      for (const std::uint32_t member : group.members) {
        if (member >= entries.size()) continue;
        const auto it = summaries.find(entries[member].path);
        if (it == summaries.end() || !it->second) continue;
        if (it->second->outcome == Outcome::Win) ++counts.wins;
        if (it->second->outcome == Outcome::Loss) ++counts.losses;
      }
    }
    headers.labels.push_back(group_header_text(group.label, group.members.size(), counts));
    headers.outcomes.push_back(counts);
  }
  return headers;
}

// The held list is returned while the generation matches, even if the inputs carry no replays at
// that moment. Without a match and without replays the result is none, and what was cached stays.
std::optional<SharedEntries> ListingCache::entries(const ListingInputs& inputs) {
  if (entries_ && entries_->second == inputs.listing_generation) return entries_->first;
  if (inputs.replays == nullptr || !inputs.replays->has_value()) return std::nullopt;
  auto built = std::make_shared<const std::vector<ListingEntry>>(collect_listing_entries(**inputs.replays));
  // Counts each build of entries, tree or headers; a cache hit leaves it alone.
  ++builds_;
  entries_.emplace(built, inputs.listing_generation);
  // Trees and headers hold positions into the entries, so none may outlive them.
  for (auto& slot : trees_) slot.reset();
  for (auto& slot : headers_) slot.reset();
  return built;
}

// A date tree depends only on the listing, so provider, locale and translations are ignored for it
// and a language change does not rebuild it. A ship tree depends on all of them, since its labels
// are ship names.
std::optional<SharedTree> ListingCache::grouped_tree(const ListingInputs& inputs, std::uint64_t workspace_id,
                                                     bool by_ship, const std::shared_ptr<const Provider>& provider,
                                                     std::uint64_t translations_generation,
                                                     const std::optional<std::string>& locale) {
  // Called first because a new list empties the slots read below.
  const auto entries_now = entries(inputs);
  if (!entries_now) return std::nullopt;
  auto& slot = trees_[slot_of(by_ship)];
  const std::uint64_t translations = by_ship ? translations_generation : 0;
  const auto same_provider = [&](const TreeSlot& held) {
    if (!by_ship) return !held.has_provider;
    // If either side lacks a provider, the tree is current only when both do.
    if (!held.has_provider || !provider) return held.has_provider == static_cast<bool>(provider);
    // Owners compare control blocks, which outlive the provider while the slot holds its weak handle, so a
    // new provider at a reused address is still a change.
    return !held.provider.expired() && !held.provider.owner_before(provider) && !provider.owner_before(held.provider);
  };
  if (slot && slot->listing_generation == inputs.listing_generation && slot->translations_generation == translations &&
      slot->locale == (by_ship ? locale : std::nullopt) && same_provider(*slot)) {
    return slot->tree;
  }
  auto tree = std::make_shared<const GroupedListing>(build_grouped_tree(workspace_id, by_ship, *entries_now,
                                                                        by_ship ? provider.get() : nullptr));
  ++builds_;
  TreeSlot fresh;
  fresh.listing_generation = inputs.listing_generation;
  if (by_ship) {
    fresh.locale = locale;
    fresh.translations_generation = translations;
    // Held weakly, so the cache does not keep old game data alive.
    fresh.provider = provider;
    fresh.has_provider = static_cast<bool>(provider);
  }
  fresh.tree = tree;
  slot = std::move(fresh);
  // The old headers follow the old tree's group order.
  headers_[slot_of(by_ship)].reset();
  return tree;
}

// `tree` and `entries` must belong together and match the listing generation in `inputs`, because
// a hit is decided from the inputs, grouping and locale alone and never looks at them.
SharedHeaders ListingCache::group_headers(const ListingInputs& inputs, bool by_ship, const GroupedListing& tree,
                                          const std::vector<ListingEntry>& entries) {
  auto& slot = headers_[slot_of(by_ship)];
  // Equal codes share one copy, so the code's address tells a change of language.
  const char* locale = quillhaven_i18n::current_locale_code().data();
  if (slot && slot->listing_generation == inputs.listing_generation &&
      slot->summaries_generation == inputs.summaries_generation && slot->locale == locale) {
    return slot->headers;
  }
  // Stands in for a null summaries pointer, giving headers without a record.
  static const SummaryMap kNoSummaries;
  auto headers = std::make_shared<const GroupHeaders>(
      build_group_headers(tree.groups, entries, inputs.summaries ? *inputs.summaries : kNoSummaries));
  ++builds_;
  slot = HeaderSlot{headers, inputs.listing_generation, inputs.summaries_generation, locale};
  return headers;
}

}  // namespace quillhaven::state::listing
