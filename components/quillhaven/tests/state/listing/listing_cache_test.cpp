/*
 * Exercises the cache that turns a map of replays into sorted entries, a tree grouped by day or by
 * ship, and header texts with wins and losses. Tests change a small listing by hand and raise its
 * generation numbers, which is how the cache learns that its inputs have changed. Entries are
 * built first, the tree refers to them by index, and the headers combine both with the summaries.
 * A build counter shows which of these stages ran again.
 */
#include "quillhaven/state/listing/listing_cache.hpp"

#include "fake_lookup.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::state::listing;
using quillhaven_config::query::Outcome;
namespace fs = std::filesystem;

// Builds a replay with just the fields the listing uses here; without a ship the id stays unset.
std::shared_ptr<const quillhaven::state::task::ListingEntry> replay(std::string date,
                                                                    std::optional<std::uint64_t> ship = {},
                                                                    std::uint8_t origin = 0) {
  auto entry = std::make_shared<quillhaven::state::task::ListingEntry>();
  entry->header.date_time = std::move(date);
  if (ship) entry->header.own_ship_id = dovuzeruro::game_params::GameParamId{*ship};
  entry->origin = origin;
  return entry;
}

std::shared_ptr<const quillhaven::state::listing::ReplayRowSummary> summary(Outcome outcome) {
  auto row = std::make_shared<quillhaven::state::listing::ReplayRowSummary>();
  row->outcome = outcome;
  return row;
}

// Owns what the cache reads. inputs() hands out pointers to these members, so the listing must
// outlive the call, and a test that changes the maps after a build has to raise the matching
// generation.
struct Listing {
  // An empty optional means that the folder has not been read yet; an empty map means that it was
  // read and held nothing.
  std::optional<ReplayMap> replays = ReplayMap{};
  std::uint64_t generation = 1;
  SummaryMap summaries;
  std::uint64_t summaries_generation = 1;
  ListingInputs inputs() const { return {&replays, generation, &summaries, summaries_generation}; }
};

// Sets English for one test and puts the former locale back in the destructor, so a failed ASSERT
// that leaves the test early doesn't affect later tests.
class EnglishScope {
 public:
  // The name is copied before the switch, since it could not be recovered afterwards.
  EnglishScope() : saved_(*quillhaven_i18n::current_locale()) { quillhaven_i18n::set_current_locale("en"); }
  ~EnglishScope() { quillhaven_i18n::set_current_locale(saved_); }

 private:
  std::string saved_;
};

TEST(ListingCache, NoneUntilTheFolderWasReadAndEmptyAfterAnEmptyRead) {
  Listing listing;
  listing.replays.reset();
  ListingCache cache;
  EXPECT_FALSE(cache.entries(listing.inputs()));
  EXPECT_FALSE(cache.grouped_tree(listing.inputs(), 0, false, nullptr, 0, std::nullopt));

  // The same cache must now answer with an empty tree instead of none.
  listing.replays.emplace();
  ++listing.generation;
  auto tree = cache.grouped_tree(listing.inputs(), 0, false, nullptr, 0, std::nullopt);
  ASSERT_TRUE(tree);
  EXPECT_TRUE((*tree)->groups.empty());
  EXPECT_TRUE(cache.group_headers(listing.inputs(), false, **tree, {}).get()->labels.empty());
}

TEST(ListingCache, EntriesDescendByPathAndDateGroupsGoNewestDayFirst) {
  Listing listing;
  listing.replays->emplace("r/a", replay("14.12.2026 09:00:00"));
  listing.replays->emplace("r/c", replay("15.12.2026 10:00:00", {}, 7));
  listing.replays->emplace("r/b", replay("15.12.2026 21:30:00"));
  listing.replays->emplace("r/d", replay("undated"));
  ListingCache cache;
  auto entries = cache.entries(listing.inputs());
  ASSERT_TRUE(entries);
  std::vector<std::string> order;
  for (const auto& e : **entries) order.push_back(e.path.string());
  EXPECT_EQ(order, (std::vector<std::string>{"r/d", "r/c", "r/b", "r/a"}));
  // r/c stands second in descending order and was given origin 7, so the origin stays with its
  // path through the sort.
  EXPECT_EQ((**entries)[1].origin, 7);

  auto tree = cache.grouped_tree(listing.inputs(), 3, false, nullptr, 0, std::nullopt);
  ASSERT_TRUE(tree);
  const auto& groups = (*tree)->groups;
  ASSERT_EQ(groups.size(), 3U);
  // Days newest first; a key that is no date after them.
  EXPECT_EQ(groups[0].label, "15.12.2026");
  // Members are positions in the entries, not in the group: 1 is r/c and 2 is r/b.
  EXPECT_EQ(groups[0].members, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(groups[2].label, "undated");
  EXPECT_EQ((*tree)->group_index.at("14.12.2026"), 1U);
  EXPECT_EQ((*tree)->group_index.at("undated"), 2U);
  // The number given to grouped_tree is part of the node ids, so trees built with different
  // numbers can show the same day without sharing an id.
  EXPECT_EQ(groups[0].node_id, group_node_id(3, false, "15.12.2026"));
  EXPECT_NE(groups[0].node_id, group_node_id(4, false, "15.12.2026"));

  const auto& maps = *(*tree)->node_maps;
  const auto& children = maps.group_children.at(groups[0].node_id);
  ASSERT_EQ(children.size(), 2U);
  EXPECT_EQ(children[0], leaf_node_id(3, "r/c"));
  EXPECT_EQ(maps.replay_of(children[0]), (ReplayKey{"r/c", 7}));
  // Group nodes stand for no single replay, so the lookup gives nothing for them.
  EXPECT_FALSE(maps.replay_of(groups[0].node_id));
}

// Replays that arrive while the program runs need not be named after their battle's date: one copied in
// under another name, or one whose name is a later day than its battle. The days stay in date order.
TEST(ListingCache, DateGroupsStayInOrderWhenReplaysArrive) {
  Listing listing;
  listing.replays->emplace("replays/20260403_210509_first_Rook.krevreplay", replay("03.04.2026 21:05:09"));
  listing.replays->emplace("replays/20260404_183000_second_Tern.krevreplay", replay("04.04.2026 18:30:00"));
  listing.replays->emplace("replays/20260405_201530_clan_Skua.krevreplay", replay("05.04.2026 20:15:30"));
  ListingCache cache;
  const auto labels = [&] {
    std::vector<std::string> out;
    auto tree = cache.grouped_tree(listing.inputs(), 0, false, nullptr, 0, std::nullopt);
    if (tree) {
      for (const auto& group : (*tree)->groups) out.push_back(group.label);
    }
    return out;
  };
  EXPECT_EQ(labels(), (std::vector<std::string>{"05.04.2026", "04.04.2026", "03.04.2026"}));

  // Arrivals, each moving the listing's generation on as the frame does.
  listing.replays->emplace("replays/20260406_190000_first_Rook.krevreplay", replay("03.04.2026 21:05:09"));
  // The map is changed in place, so without a new generation the cache would have no sign of the
  // arrival.
  ++listing.generation;
  EXPECT_EQ(labels(), (std::vector<std::string>{"05.04.2026", "04.04.2026", "03.04.2026"}));
  listing.replays->emplace("replays/copy of a battle.krevreplay", replay("30.12.2025 20:00:00"));
  listing.replays->emplace("replays/20261230_200000_new_Rook.krevreplay", replay("30.12.2026 20:00:00"));
  ++listing.generation;
  // The two 30.12. days end up at opposite ends, which shows that the year counts first; comparing
  // the label texts would put them side by side.
  EXPECT_EQ(labels(), (std::vector<std::string>{"30.12.2026", "05.04.2026", "04.04.2026", "03.04.2026", "30.12.2025"}));

  auto tree = cache.grouped_tree(listing.inputs(), 0, false, nullptr, 0, std::nullopt);
  ASSERT_TRUE(tree);
  const auto& day = (*tree)->groups[3];
  ASSERT_EQ(day.members.size(), 2U);
  // Within a day the replays keep the path order, and the index finds each group where it now stands.
  const auto& entries = *(*tree)->node_maps->entries;
  // Descending paths put the name starting 20260406 before 20260403, although both battles have
  // the same date and time.
  EXPECT_EQ(entries[day.members[0]].path, "replays/20260406_190000_first_Rook.krevreplay");
  EXPECT_EQ(entries[day.members[1]].path, "replays/20260403_210509_first_Rook.krevreplay");
  EXPECT_EQ((*tree)->group_index.at("03.04.2026"), 3U);
}

// Paths compare part by part, which differs from comparing their text: "a/b" comes before "a-c"
// because the part "a" is shorter, while as text '-' sorts before '/'. Repeated separators count
// once, so "a//b" and "a/b" need equal keys.
TEST(ListingCache, SortKeysOrderPathsAsPathComparisonDoes) {
  const std::vector<fs::path> paths = {"a/b", "a-c", "a", "a/", "a//b", "a/b/c", "/a/b", "/a", "/", "", "b",
                                       "a/b c", "a/B", "/r/20260403_210509_x.krevreplay",
                                       "/r/20260403_210509_x.krevreplay.bak", "\xc3\xa9/x", "z/\x7f"};
  for (const auto& a : paths) {
    for (const auto& b : paths) {
      // Just the signs are compared below, since the size of a compare result has no fixed
      // meaning.
      const int by_path = a.compare(b);
      const int by_key = path_order_key(a).compare(path_order_key(b));
      EXPECT_EQ(by_path < 0, by_key < 0) << a << " vs " << b;
      EXPECT_EQ(by_path == 0, by_key == 0) << a << " vs " << b;
    }
  }
}

// Ships 1 and 2 have different ids but one name, so their replays share a group. A replay without
// a ship and one whose id 99 the lookup lacks both count as Spectator. The expected order matches
// the first appearance in the descending entries: r/5, then r/3, then r/2.
TEST(ListingCache, ShipGroupsShareTranslatedNamesAndUnknownShipsAreSpectators) {
  EnglishScope english;
  auto lookup = std::make_shared<qh_test::FakeLookup>();
  lookup->add_ship(1, "PASB001", "Alabama");
  lookup->add_ship(2, "PASB002", "Alabama");
  lookup->add_ship(3, "PJSD003", "Kagero");
  Listing listing;
  listing.replays->emplace("r/1", replay("d", 1));
  listing.replays->emplace("r/2", replay("d", 3));
  listing.replays->emplace("r/3", replay("d", 2));
  listing.replays->emplace("r/4", replay("d"));
  listing.replays->emplace("r/5", replay("d", 99));
  ListingCache cache;
  auto tree = cache.grouped_tree(listing.inputs(), 0, true, lookup, 0, std::nullopt);
  ASSERT_TRUE(tree);
  std::vector<std::pair<std::string, std::size_t>> groups;
  for (const auto& g : (*tree)->groups) groups.emplace_back(g.label, g.members.size());
  EXPECT_EQ(groups, (std::vector<std::pair<std::string, std::size_t>>{{"Spectator", 2}, {"Alabama", 2}, {"Kagero", 1}}));
}

TEST(ListingCache, RebuildsOnlyWhatItsInputsCover) {
  auto lookup = std::make_shared<qh_test::FakeLookup>();
  Listing listing;
  listing.replays->emplace("r/1", replay("15.12.2026 10:00:00"));
  ListingCache cache;
  // Asks for the tree, entries and headers as one drawn frame would. The lookup is captured by
  // reference, so replacing it below reaches the next call.
  const auto frame = [&](bool by_ship, std::optional<std::string> locale = {}, std::uint64_t translations = 0) {
    auto tree = cache.grouped_tree(listing.inputs(), 0, by_ship, lookup, translations, locale);
    auto entries = cache.entries(listing.inputs());
    (void)cache.group_headers(listing.inputs(), by_ship, **tree, **entries);
  };
  frame(false);
  frame(true);
  const auto built = cache.builds();
  EXPECT_EQ(built, 5U);  // entries, two trees, two header lists
  // Both groupings must be kept side by side; a cache with one slot would rebuild at each switch.
  for (int i = 0; i < 3; ++i) {
    frame(false);
    frame(true);
  }
  EXPECT_EQ(cache.builds(), built) << "switching the grouping back and forth rebuilds nothing";

  frame(false, "fr");
  EXPECT_EQ(cache.builds(), built) << "the date tree ignores the locale";
  frame(true, "fr");
  EXPECT_EQ(cache.builds(), built + 2) << "the ship tree and its headers follow the locale";
  frame(true, "fr", 1);
  EXPECT_EQ(cache.builds(), built + 4) << "a replaced catalogue rebuilds the ship tree";
  lookup = std::make_shared<qh_test::FakeLookup>();
  frame(true, "fr", 1);
  EXPECT_EQ(cache.builds(), built + 6) << "another provider rebuilds the ship tree";
  // The date tree takes no part in the locale, catalogue or provider changes above, so its first
  // build still holds.
  frame(false);
  EXPECT_EQ(cache.builds(), built + 6);

  // The counter rises by one because just the date headers are asked for; the ship headers are not
  // drawn in this frame.
  ++listing.summaries_generation;
  frame(false);
  EXPECT_EQ(cache.builds(), built + 7) << "new summaries rebuild the headers only";

  // Three builds: the entries, the date tree and its headers.
  ++listing.generation;
  frame(false);
  EXPECT_EQ(cache.builds(), built + 10) << "a new listing rebuilds entries, tree and headers";
}

TEST(ListingCache, ProviderGoneCountsAsChangeEvenAtTheSameAddress) {
  Listing listing;
  listing.replays->emplace("r/1", replay("d"));
  ListingCache cache;
  auto lookup = std::make_shared<qh_test::FakeLookup>();
  (void)cache.grouped_tree(listing.inputs(), 0, true, lookup, 0, std::nullopt);
  const auto built = cache.builds();
  // Freed before the next provider is made, so the allocator may hand out the same address again.
  // Comparing bare addresses could then take the new provider for the old one and keep outdated
  // names.
  lookup.reset();
  auto other = std::make_shared<qh_test::FakeLookup>();
  (void)cache.grouped_tree(listing.inputs(), 0, true, other, 0, std::nullopt);
  EXPECT_EQ(cache.builds(), built + 1);
}

// The win/loss part is translated: a change of the interface language makes the headers again at once, with
// nothing else changed, and going back finds the first language's texts again.
TEST(GroupHeaders, FollowTheInterfaceLanguage) {
  const EnglishScope english;
  Listing listing;
  listing.replays->emplace("r/1", replay("15.12.2026 10:00:00"));
  listing.summaries.emplace("r/1", summary(Outcome::Loss));
  ListingCache cache;
  // The locale argument stays nullopt and no generation moves, so the headers have to notice the
  // current locale themselves. The label is returned as a copy.
  const auto label = [&] {
    auto tree = cache.grouped_tree(listing.inputs(), 0, false, nullptr, 0, std::nullopt);
    return cache.group_headers(listing.inputs(), false, **tree, **cache.entries(listing.inputs()))->labels.at(0);
  };
  for (const auto& [locale, text] : {std::pair{"en", "15.12.2026 (1) - 0W/1L (0%)"},
                                     {"de", "15.12.2026 (1) - 0S/1N (0%)"},
                                     {"fr", "15.12.2026 (1) - 0V/1D (0%)"},
                                     {"en", "15.12.2026 (1) - 0W/1L (0%)"}}) {
    quillhaven_i18n::set_current_locale(locale);
    EXPECT_EQ(label(), text) << locale;
  }
}

// The number in brackets counts every replay of the day, but the percentage covers wins and losses
// alone: 7 of 10 is 70% in a day of 12. One win in 8 is 12.5% and rounds to the even 12. With
// neither wins nor losses the whole part is dropped, so there is no division by zero.
TEST(GroupHeaders, CountWinsAndLossesWithHalfEvenPercent) {
  struct Case {
    int wins, losses, draws, unknown;
    std::string text;
  };
  const Case cases[] = {
      {7, 3, 0, 2, "15.12.2026 (12) - 7W/3L (70%)"},
      {3, 3, 2, 0, "15.12.2026 (8) - 3W/3L (50%)"},
      {1, 7, 0, 0, "15.12.2026 (8) - 1W/7L (12%)"},
      {0, 0, 2, 10, "15.12.2026 (12)"},
      {1, 1, 0, 0, "15.12.2026 (2) - 1W/1L (50%)"},
      {2, 1, 0, 0, "15.12.2026 (3) - 2W/1L (67%)"},
  };
  for (const auto& c : cases) {
    Listing listing;
    int n = 0;
    const auto add = [&](int count, std::optional<Outcome> outcome) {
      // n runs on across the calls, so the paths stay distinct and no replay replaces another in
      // the map.
      for (int i = 0; i < count; ++i, ++n) {
        const std::string path = "r/" + std::to_string(n);
        listing.replays->emplace(path, replay("15.12.2026 10:00:00"));
        // Summary keys with doubled separators still find their replay.
        if (outcome) listing.summaries.emplace("r//" + std::to_string(n), summary(*outcome));
      }
    };
    add(c.wins, Outcome::Win);
    add(c.losses, Outcome::Loss);
    add(c.draws, Outcome::Draw);
    // These replays get no summary at all; they count in the total and nowhere else.
    add(c.unknown, std::nullopt);
    ListingCache cache;
    auto tree = cache.grouped_tree(listing.inputs(), 0, false, nullptr, 0, std::nullopt);
    auto headers = cache.group_headers(listing.inputs(), false, **tree, **cache.entries(listing.inputs()));
    // One shared date puts the whole listing into a single group.
    ASSERT_EQ(headers->labels.size(), 1U);
    EXPECT_EQ(headers->labels[0], c.text);
    EXPECT_EQ(headers->outcomes[0], (WinLoss{static_cast<std::uint32_t>(c.wins), static_cast<std::uint32_t>(c.losses)}));
  }
}

}  // namespace
