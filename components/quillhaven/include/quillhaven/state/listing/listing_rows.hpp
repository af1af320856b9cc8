#pragma once
// What one listing row shows: its statistics (live values of an open replay, else its row summary), its
// two-line texts and hover text, and the per-workspace cache of those texts with least-recently-used
// eviction. No GUI code.

#include "quillhaven/state/listing/listing_cache.hpp"
#include "quillhaven_viewmodel/listing_row/listing_row.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace quillhaven::data::game_data {
struct SharedBuild;
}

namespace quillhaven::state::listing {

namespace vm = quillhaven_viewmodel::listing_row;

enum class RowOutcome : std::uint8_t { Win, Loss, Draw, Unknown };

// The recording player's figures in an open replay's battle. `withheld` is set when the recording player's
// values are hidden from view; the row then shows no damage or kills.
struct LiveRowStats {
  std::optional<std::uint64_t> damage;
  std::optional<std::int64_t> kills;
  bool in_division = false;
  RowOutcome outcome = RowOutcome::Unknown;
  bool withheld = false;
};

struct ListingRowStats {
  vm::ListingRowStats texts;  // what the row text builders take
  bool in_division = false;
  RowOutcome outcome = RowOutcome::Unknown;
};

[[nodiscard]] RowOutcome row_outcome(quillhaven_config::query::Outcome outcome);

// Live values win over the summary; without either the row is not indexed.
[[nodiscard]] ListingRowStats listing_row_stats(const std::optional<LiveRowStats>& live,
                                                const listing::ReplayRowSummary* summary);

// How the row's title is coloured; the view picks the colour of the current theme.
enum class TitleTone : std::uint8_t { Normal, Strong, Win, Loss, Draw };

struct ListingRowDisplay {
  std::string title;
  std::string summary;
  std::string hover;
  TitleTone tone = TitleTone::Normal;
  bool in_division = false;  // a division glyph follows the title
};
using SharedRowDisplay = std::shared_ptr<const ListingRowDisplay>;

// The grouping of the list the row belongs to: none for the flat list.
using RowGrouping = std::optional<vm::ReplayGrouping>;

// By ship the group already names the ship, so the title is the map alone.
[[nodiscard]] std::string listing_row_title(const vm::ListingLabels& labels, RowGrouping grouping);

[[nodiscard]] ListingRowDisplay build_row_display(const vm::ListingLabels& labels, const ListingRowStats& stats,
                                                  RowGrouping grouping, bool focused,
                                                  std::optional<std::string_view> locale);

// The cache of one workspace's flat-list row texts, keyed by (path, focused).
class ListingTextCache {
 public:
  struct ValidityKey {
    std::uint64_t listing_generation = 0;
    std::uint64_t summaries_generation = 0;
    std::weak_ptr<const data::game_data::SharedBuild> build;
    std::uint64_t translations_generation = 0;
    std::optional<std::string> locale;
    bool dark_mode = false;
  };

  // Empties the cache when the key differs from the stored one (a build that has gone counts as different).
  void validate(const ValidityKey& key);
  // max(64, 3 x visible rows raised to a multiple of 64), then evicts down to it.
  void set_capacity_for_rows(std::uint64_t visible_rows);
  std::uint64_t capacity() const { return capacity_; }

  [[nodiscard]] SharedRowDisplay get_or_insert(const std::filesystem::path& path, bool focused,
                                               const std::function<ListingRowDisplay()>& build);
  // Removes the least recently used entry; stale queue items are dropped on the way.
  void evict_one();

  std::size_t size() const { return entries_.size(); }
  std::size_t queue_size() const { return recency_.size(); }

  // Every member function is called with this held: by the view while it validates and trims, by a row
  // for its look-up.
  std::mutex mutex;

 private:
  struct Entry {
    SharedRowDisplay display;
    std::uint64_t tick = 0;
  };
  static std::string key_of(const std::filesystem::path& path, bool focused);

  std::optional<ValidityKey> key_;
  std::unordered_map<std::string, Entry> entries_;
  std::deque<std::pair<std::string, std::uint64_t>> recency_;
  std::uint64_t tick_ = 0;
  std::uint64_t capacity_ = 64;
};

[[nodiscard]] std::uint64_t listing_text_capacity(std::uint64_t visible_rows);

}  // namespace quillhaven::state::listing
