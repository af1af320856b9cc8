/*
 * Follows the status of a replay's post, kept under its path in state that outlives the calls:
 * begin claims the path, finish stores the outcome, and a later begin may claim it again.
 */
#include "quillhaven/state/discord_status/discord_status.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace quillhaven::state::discord_status;

// False also when the replay has no status yet.
bool is_in_progress(const std::optional<DiscordPostStatus>& s) {
  return s && std::holds_alternative<DiscordPostStatus::InProgress>(s->value);
}

TEST(DiscordPostStatus, FollowsEachPostOfAReplay) {
  EXPECT_FALSE(discord_post_status("a.krevreplay"));
  ASSERT_TRUE(begin_discord_post("a.krevreplay"));
  EXPECT_TRUE(is_in_progress(discord_post_status("a.krevreplay")));
  EXPECT_FALSE(begin_discord_post("a.krevreplay")) << "one post of a replay at a time";
  EXPECT_FALSE(discord_post_status("A.krevreplay")) << "keys compare exactly";

  const auto answered = quillhaven_i18n::Worded::outside("webhook answered 404");
  finish_discord_post("a.krevreplay", {DiscordPostStatus::Failed{answered}});
  auto failed = discord_post_status("a.krevreplay");
  ASSERT_TRUE(failed);
  EXPECT_EQ(std::get<DiscordPostStatus::Failed>(failed->value).message, answered);

  ASSERT_TRUE(begin_discord_post("a.krevreplay"));
  // Finishing on another thread shows that the status is shared between threads; the join makes
  // sure it is stored before it is read.
  std::thread poster([] { finish_discord_post("a.krevreplay", {DiscordPostStatus::Posted{}}); });
  poster.join();
  EXPECT_TRUE(std::holds_alternative<DiscordPostStatus::Posted>(discord_post_status("a.krevreplay")->value));
}

}  // namespace
