/*
 * Checks how a listing row gets its content and how built rows are cached. Row statistics are
 * merged from optional live values and an optional summary, then turned into a title and a tone.
 * The cache hands out shared rows keyed by path and focus while the caller holds its mutex, and a
 * queue of uses decides what is evicted. A validity key empties it when the inputs behind the
 * texts change.
 */
#include "quillhaven/state/listing/listing_rows.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::state::listing;
using quillhaven_config::query::Outcome;

// Fills in nothing but the title, which is enough to tell cached rows apart.
ListingRowDisplay text(std::string title) { return ListingRowDisplay{std::move(title), {}, {}, {}, false}; }

TEST(ListingRowStats, LiveValuesWinOverTheSummaryAndWithheldFiguresStayHidden) {
  quillhaven::state::listing::ReplayRowSummary summary;
  summary.outcome = Outcome::Loss;
  summary.self_damage = 1000;
  summary.self_kills = 1;
  summary.self_survived = false;
  summary.division_mates = {{"mate", "CLAN"}};

  const auto from_summary = listing_row_stats(std::nullopt, &summary);
  EXPECT_TRUE(from_summary.texts.indexed);
  EXPECT_EQ(from_summary.texts.damage, 1000U);
  EXPECT_EQ(from_summary.outcome, RowOutcome::Loss);
  EXPECT_TRUE(from_summary.in_division);
  ASSERT_EQ(from_summary.texts.division_members.size(), 1U);

  const LiveRowStats live{5000, 3, false, RowOutcome::Win, false};
  // With both sources present, live damage 5000, 3 kills and Win replace the summary's 1000, 1 and
  // Loss, and the summary's mate is not listed.
  const auto open = listing_row_stats(live, &summary);
  EXPECT_EQ(open.texts.damage, 5000U);
  EXPECT_EQ(open.texts.kills, 3);
  EXPECT_EQ(open.outcome, RowOutcome::Win);
  EXPECT_EQ(open.texts.survived, false) << "survival comes from the summary";
  EXPECT_TRUE(open.texts.division_members.empty());

  const auto open_unindexed = listing_row_stats(live, nullptr);
  EXPECT_TRUE(open_unindexed.texts.indexed);
  EXPECT_FALSE(open_unindexed.texts.survived);

  LiveRowStats withheld = live;
  withheld.withheld = true;
  // Withheld figures must not fall back to the summary either: its 1000 damage and 1 kill stay out
  // as well, while the live outcome still shows.
  const auto hidden = listing_row_stats(withheld, &summary);
  EXPECT_FALSE(hidden.texts.damage) << "withheld damage never reaches the row";
  EXPECT_FALSE(hidden.texts.kills);
  EXPECT_EQ(hidden.outcome, RowOutcome::Win);

  const auto nothing = listing_row_stats(std::nullopt, nullptr);
  EXPECT_FALSE(nothing.texts.indexed);
  EXPECT_EQ(nothing.outcome, RowOutcome::Unknown);
}

TEST(ListingRowDisplay, TitleFollowsGroupingAndToneFollowsOutcomeOrFocus) {
  const vm::ListingLabels labels{"Kagero", "Ocean", "Domination", "Random", "15.12.2026 10:00:00"};
  EXPECT_EQ(listing_row_title(labels, std::nullopt), "Kagero - Ocean");
  EXPECT_EQ(listing_row_title(labels, vm::ReplayGrouping::Date), "Kagero - Ocean");
  EXPECT_EQ(listing_row_title(labels, vm::ReplayGrouping::Ship), "Ocean");

  ListingRowStats stats;
  stats.outcome = RowOutcome::Loss;
  EXPECT_EQ(build_row_display(labels, stats, std::nullopt, false, std::nullopt).tone, TitleTone::Loss);
  // Focus outranks the outcome, so the same lost battle turns from Loss to Strong.
  EXPECT_EQ(build_row_display(labels, stats, std::nullopt, true, std::nullopt).tone, TitleTone::Strong);
  stats.outcome = RowOutcome::Unknown;
  EXPECT_EQ(build_row_display(labels, stats, std::nullopt, false, std::nullopt).tone, TitleTone::Normal);
}

TEST(ListingTextCache, CapacityIsThreeScreensInSixtyFours) {
  // Three times the visible rows, rounded up to a multiple of 64 and never below 64: 21 rows give
  // 63 and so 64, 22 give 66 and so 128, 43 give 129 and so 192.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 64}, {20, 64}, {21, 64}, {22, 128}, {30, 128}, {43, 192}};
  for (const auto& [rows, capacity] : cases) EXPECT_EQ(listing_text_capacity(rows), capacity) << rows;
}

TEST(ListingTextCache, HitsShareFocusedFormsApartAndEvictionSkipsStaleItems) {
  ListingTextCache cache;
  std::lock_guard lock(cache.mutex);
  int built = 0;
  // Returns a builder that counts its runs, so a cache hit shows as an unchanged count. The title
  // is captured by value because the builder outlives this call's parameter.
  const auto make = [&](std::string title) {
    return [&built, title] {
      ++built;
      return text(title);
    };
  };
  auto a = cache.get_or_insert("r/a", false, make("a"));
  EXPECT_EQ(cache.get_or_insert("r/a", false, make("x")), a);
  EXPECT_EQ(built, 1);
  EXPECT_NE(cache.get_or_insert("r/a", true, make("a focused"))->title, "a");
  EXPECT_EQ(cache.size(), 2U);

  (void)cache.get_or_insert("r/b", false, make("b"));
  (void)cache.get_or_insert("r/a", false, make("x"));  // a becomes the most recent unfocused form
  // The first queue item for the unfocused a is stale, since that row was used again later.
  // Eviction has to pass over it and take the focused a, leaving two of three rows.
  cache.evict_one();                                  // the focused a is the least recently used
  EXPECT_EQ(cache.size(), 2U);
  EXPECT_EQ(cache.get_or_insert("r/a", false, make("x")), a);
  cache.evict_one();  // b
  cache.evict_one();  // a
  EXPECT_EQ(cache.size(), 0U);
  cache.evict_one();
  EXPECT_EQ(cache.queue_size(), 0U) << "a queue of stale items is drained and nothing is removed";
}

TEST(ListingTextCache, QueueIsCompactedAndValidityChangesEmptyIt) {
  ListingTextCache cache;
  std::lock_guard lock(cache.mutex);
  // Only the owner of a build handle matters to the cache, so an aliasing handle stands in for a build.
  auto owner = std::make_shared<int>(0);
  // Both handles in this test hold a null pointer, so comparing the pointers would call two builds
  // equal. The key has to compare owners to see the switch further down.
  std::shared_ptr<const quillhaven::data::game_data::SharedBuild> build(owner, nullptr);
  ListingTextCache::ValidityKey key{1, 1, build, 0, std::nullopt, true};
  cache.validate(key);
  // Repeated hits on one row must not let the queue grow with the number of calls: after 1000 uses
  // it may hold at most 2 * 64 + 1 = 129 items.
  for (int i = 0; i < 1000; ++i) (void)cache.get_or_insert("r/a", false, [] { return text("a"); });
  EXPECT_LE(cache.queue_size(), 2 * 64U + 1);
  cache.validate(key);
  EXPECT_EQ(cache.size(), 1U) << "an unchanged key keeps the texts";

  // The changes add up on this copy, so each validate differs from the one before in a single
  // field. A row is inserted again in between, as an already empty cache would prove nothing.
  auto changed = key;
  changed.dark_mode = false;
  cache.validate(changed);
  EXPECT_EQ(cache.size(), 0U) << "a theme switch rebuilds every row";
  (void)cache.get_or_insert("r/a", false, [] { return text("a"); });
  auto other_owner = std::make_shared<int>(0);
  changed.build = std::shared_ptr<const quillhaven::data::game_data::SharedBuild>(other_owner, nullptr);
  cache.validate(changed);
  EXPECT_EQ(cache.size(), 0U) << "another build rebuilds every row";
  (void)cache.get_or_insert("r/a", false, [] { return text("a"); });
  changed.locale = "fr";
  cache.validate(changed);
  EXPECT_EQ(cache.size(), 0U);

  for (int i = 0; i < 200; ++i) (void)cache.get_or_insert("r/" + std::to_string(i), false, [] { return text("r"); });
  // 30 rows need 90 texts, rounded up to 128, so the surplus of the 200 inserted rows is evicted
  // at once, least recent first.
  cache.set_capacity_for_rows(30);
  EXPECT_EQ(cache.size(), 128U);
  EXPECT_EQ(cache.get_or_insert("r/199", false, [] { return text("new"); })->title, "r") << "recent rows stay";
}

}  // namespace
