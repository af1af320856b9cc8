#include "quillhaven/state/task/live_roster.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

namespace {

using quillhaven::state::task::LiveRosterScanState;
using quillhaven::state::task::MatchKey;
using quillhaven::state::task::store_if_current_match;

// Five kinds as the live roster has them; the map and the text are shared so that a test sees their release.
struct Idle {};
struct Waiting {};
struct NotInMatch {};
using Identities = std::shared_ptr<const std::map<std::int64_t, std::string>>;
using Text = std::shared_ptr<const std::string>;
using Result = std::variant<Idle, Waiting, NotInMatch, Identities, Text>;

struct Match {
  std::string map_name;
};

TEST(LiveRosterGuard, StoresOnlyForTheCurrentMatch) {
  const auto match = std::make_shared<const Match>(Match{"Ocean"});
  const auto twin = std::make_shared<const Match>(Match{"Ocean"});  // equal contents, another record
  LiveRosterScanState<Result> state;
  const auto text = std::make_shared<const std::string>("roster unavailable");

  // No current match: refused, the offered result released and the stored one kept.
  EXPECT_FALSE(store_if_current_match(state, MatchKey{match, 1}, Result{text}));
  EXPECT_EQ(text.use_count(), 1);
  EXPECT_TRUE(std::holds_alternative<Idle>(state.result));

  state.current_match = MatchKey{match, 1};
  EXPECT_FALSE(store_if_current_match(state, MatchKey{twin, 1}, Result{text}));
  EXPECT_FALSE(store_if_current_match(state, MatchKey{match, 2}, Result{text}));
  EXPECT_EQ(text.use_count(), 1);

  const auto identities = std::make_shared<const std::map<std::int64_t, std::string>>(
      std::map<std::int64_t, std::string>{{7, "Sailor"}});
  EXPECT_TRUE(store_if_current_match(state, MatchKey{match, 1}, Result{identities}));
  EXPECT_EQ(identities.use_count(), 2);
  // A newer result for the same match releases the map it replaces.
  EXPECT_TRUE(store_if_current_match(state, MatchKey{match, 1}, Result{text}));
  EXPECT_EQ(identities.use_count(), 1);
  EXPECT_EQ(std::get<Text>(state.result), text);
  EXPECT_TRUE(store_if_current_match(state, MatchKey{match, 1}, Result{Waiting{}}));
  EXPECT_EQ(text.use_count(), 1);
}

}  // namespace
