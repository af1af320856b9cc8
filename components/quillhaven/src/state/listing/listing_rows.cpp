/*
 * Prepares the text and colour tone of listing rows and caches the finished rows. Live statistics
 * or an indexed summary are first merged into one set of values, from which build_row_display
 * makes the title, summary and hover text. ListingTextCache keeps the results by path and focus:
 * validate() empties it when anything the texts depend on changes, and set_capacity_for_rows()
 * trims it to the least recently used limit.
 */
#include "quillhaven/state/listing/listing_rows.hpp"

#include <algorithm>

namespace quillhaven::state::listing {

// A value outside the listed cases also ends as Unknown.
RowOutcome row_outcome(quillhaven_config::query::Outcome outcome) {
  using O = quillhaven_config::query::Outcome;
  switch (outcome) {
    case O::Win:
      return RowOutcome::Win;
    case O::Loss:
      return RowOutcome::Loss;
    case O::Draw:
      return RowOutcome::Draw;
    case O::Unknown:
      break;
  }
  return RowOutcome::Unknown;
}

// Live values win over the summary, which then supplies only survival. Withheld live rows leave
// damage and kills unset but still pass on division and outcome. With neither source the defaults
// stand.
ListingRowStats listing_row_stats(const std::optional<LiveRowStats>& live, const listing::ReplayRowSummary* summary) {
  ListingRowStats stats;
  if (live) {
    if (!live->withheld) {
      stats.texts.damage = live->damage;
      stats.texts.kills = live->kills;
    }
    stats.in_division = live->in_division;
    stats.outcome = live->outcome;
    stats.texts.indexed = true;
    if (summary != nullptr) stats.texts.survived = summary->self_survived;
    return stats;
  }
  if (summary != nullptr) {
    // A negative damage counts as absent; cast to unsigned it would become a huge number.
    if (summary->self_damage && *summary->self_damage >= 0) {
      stats.texts.damage = static_cast<std::uint64_t>(*summary->self_damage);
    }
    stats.texts.kills = summary->self_kills;
    for (const auto& [name, clan] : summary->division_mates) stats.texts.division_members.push_back({name, clan});
    stats.in_division = !summary->division_mates.empty();
    stats.texts.survived = summary->self_survived;
    stats.outcome = row_outcome(summary->outcome);
    stats.texts.indexed = true;
  }
  return stats;
}

// Under a ship grouping the group's header already names the ship, so the row shows only the map.
std::string listing_row_title(const vm::ListingLabels& labels, RowGrouping grouping) {
  if (grouping == vm::ReplayGrouping::Ship) return labels.map_name;
  return labels.ship_name + " - " + labels.map_name;
}

ListingRowDisplay build_row_display(const vm::ListingLabels& labels, const ListingRowStats& stats,
                                    RowGrouping grouping, bool focused, std::optional<std::string_view> locale) {
  ListingRowDisplay display;
  display.title = listing_row_title(labels, grouping);
  display.summary = vm::listing_row_summary(labels, stats.texts, grouping, locale);
  display.hover = vm::listing_row_details(labels, stats.texts, locale);
  display.in_division = stats.in_division;
  // Focus overrides the outcome's tone.
  if (focused) {
    display.tone = TitleTone::Strong;
  } else {
    switch (stats.outcome) {
      case RowOutcome::Win:
        display.tone = TitleTone::Win;
        break;
      case RowOutcome::Loss:
        display.tone = TitleTone::Loss;
        break;
      case RowOutcome::Draw:
        display.tone = TitleTone::Draw;
        break;
      case RowOutcome::Unknown:
        display.tone = TitleTone::Normal;
        break;
    }
  }
  return display;
}

// Three texts per visible row, rounded up to a multiple of 64 and never below 64: 30 rows need 90
// and get 128, 0 rows get 64.
std::uint64_t listing_text_capacity(std::uint64_t visible_rows) {
  const std::uint64_t rows = 3 * visible_rows;
  const std::uint64_t rounded = (rows + 63) / 64 * 64;
  return std::max<std::uint64_t>(64, rounded);
}

// One changed field drops every row. Builds are compared by owner rather than address, and an
// expired handle never matches.
void ListingTextCache::validate(const ValidityKey& key) {
  const auto same_build = [&](const ValidityKey& held) {
    if (held.build.expired() || key.build.expired()) return false;
    return !held.build.owner_before(key.build) && !key.build.owner_before(held.build);
  };
  if (key_ && key_->listing_generation == key.listing_generation &&
      key_->summaries_generation == key.summaries_generation && same_build(*key_) &&
      key_->translations_generation == key.translations_generation && key_->locale == key.locale &&
      key_->dark_mode == key.dark_mode) {
    return;
  }
  entries_.clear();
  recency_.clear();
  key_ = key;
}

// Entries are evicted only here, so insertions may exceed the capacity until the next call.
void ListingTextCache::set_capacity_for_rows(std::uint64_t visible_rows) {
  capacity_ = listing_text_capacity(visible_rows);
  while (entries_.size() > capacity_ && !recency_.empty()) evict_one();
}

// The last byte separates the focused from the unfocused text of one path.
std::string ListingTextCache::key_of(const std::filesystem::path& path, bool focused) {
  std::string key = path.native();
  key.push_back(focused ? '\1' : '\0');
  return key;
}

// Each use appends the key with a new tick and stores that tick in the entry. Older records of the
// key stay in the queue but no longer match, which spares a search on every hit.
SharedRowDisplay ListingTextCache::get_or_insert(const std::filesystem::path& path, bool focused,
                                                 const std::function<ListingRowDisplay()>& build) {
  const std::uint64_t tick = ++tick_;
  std::string key = key_of(path, focused);
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second.tick = tick;
    recency_.emplace_back(std::move(key), tick);
    // Repeated hits would grow the queue without end. With capacity 64 and 10 entries, the 129th
    // record triggers a sweep that leaves the one current record per entry, still in order of use.
    if (recency_.size() > 2 * std::max<std::uint64_t>(entries_.size(), capacity_)) {
      std::erase_if(recency_, [&](const auto& item) {
        const auto found = entries_.find(item.first);
        return found == entries_.end() || found->second.tick != item.second;
      });
    }
    return it->second.display;
  }
  auto display = std::make_shared<const ListingRowDisplay>(build());
  entries_.insert_or_assign(key, Entry{display, tick});
  recency_.emplace_back(std::move(key), tick);
  return display;
}

// Drops stale records until one matches its entry's tick, which is the least recently used entry.
// With A at 1, B at 2 and A at 3, the first record is stale and B is evicted.
void ListingTextCache::evict_one() {
  while (!recency_.empty()) {
    auto [key, tick] = std::move(recency_.front());
    recency_.pop_front();
    const auto it = entries_.find(key);
    if (it != entries_.end() && it->second.tick == tick) {
      entries_.erase(it);
      return;
    }
  }
}

}  // namespace quillhaven::state::listing
