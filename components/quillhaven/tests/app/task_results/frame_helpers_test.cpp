// The frame's small helpers: map names without game data, build versions from their text, and dropping
// the tasks whose outcome was handled.

#include "quillhaven/app/task_results/frame_helpers.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/gettext/catalog.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillhaven::app::task_results {
namespace {

// Without game metadata a leading "spaces/" is cut off, then everything up to and including the
// first underscore, and the underscores left become spaces. "spaces/05_alpha_beta" goes to
// "05_alpha_beta", then "alpha_beta", then "alpha beta". A name without an underscore keeps its
// whole rest, and an empty rest stays empty.
TEST(FrameHelpers, ShortensMapNamesWithoutGameData) {
  const std::pair<std::string, std::string> cases[] = {
      {"spaces/05_alpha_beta", "alpha beta"},
      {"spaces/x", "x"},
      {"spaces/", ""},
      {"space", "space"},  // shorter than the prefix: never shortened by it
      {"a_b_c", "b c"},
      {"alpha", "alpha"},
      {"spaces/_lead", "lead"},
      {"x/spaces/1_a", "a"},  // the prefix only counts at the start
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(localized_map_name(name, std::nullopt), shown) << name;
  }
  // Build data without game metadata takes the same path.
  auto bare = std::make_shared<data::game_data::SharedBuild>(
      data::game_data::BuildData(1, dovuzeruro::data::VirtualPath(nullptr)));
  // This build has no game_metadata set, so the result has to equal the one for the same name
  // without a build.
  EXPECT_EQ(localized_map_name("spaces/05_alpha_beta", bare), "alpha beta");

  // With game metadata the game's text is looked up, and a name the catalogue lacks is shown as it stands.
  auto provider = dovuzeruro::game_params::GameMetadataProvider::from_parts({}, {});
  // The entry's key is the map name in upper case behind "IDS_", so "spaces/16_OCEAN" finds
  // "IDS_SPACES/16_OCEAN".
  provider->set_translations(dovuzeruro::gettext::MessageCatalog::from_map({{"IDS_SPACES/16_OCEAN", "Ocean"}}));
  bare->data.game_metadata = provider;
  EXPECT_EQ(localized_map_name("spaces/16_OCEAN", bare), "Ocean");
  // Once metadata is there, a missing entry does not fall back to shortening: the full name comes
  // back, not "unknown".
  EXPECT_EQ(localized_map_name("spaces/17_unknown", bare), "spaces/17_unknown");
}

// The text is split at dots and spaces around a part are ignored. The first part must be a number,
// or there is no version; a later part that is absent or unreadable counts as 0, and a fourth part
// is ignored. The build number comes from the separate argument, and build 0 gives no version
// whatever the text says. 4294967296 no longer fits 32 bits, so as a minor part it becomes 0.
TEST(FrameHelpers, ReadsVersionTriplets) {
  struct Case {
    std::string text;
    std::uint32_t build;
    std::optional<krev_core::GameVersion> version;
  };
  const Case cases[] = {
      {"14.1", 9000, krev_core::GameVersion{14, 1, 0, 9000}},
      {"14 . 2 . 3", 1, krev_core::GameVersion{14, 2, 3, 1}},
      {"x.1.2", 5, std::nullopt},
      {"14.1.2", 0, std::nullopt},
      {"14.a.2", 5, krev_core::GameVersion{14, 0, 2, 5}},
      {"1.2.3.4", 5, krev_core::GameVersion{1, 2, 3, 5}},
      {"+7.1", 3, krev_core::GameVersion{7, 1, 0, 3}},
      {"", 3, std::nullopt},
      {".1.2", 3, std::nullopt},
      {"4294967295.4294967296.1", 3, krev_core::GameVersion{4294967295U, 0, 1, 3}},
      {"-1.2", 3, std::nullopt},
      {"++1.2", 3, std::nullopt},
      {"1 2.3", 3, std::nullopt},
      {"12", 3, krev_core::GameVersion{12, 0, 0, 3}},
  };
  for (const auto& c : cases) {
    // The text is printed in quotes so that an empty or padded case can be told apart in a failure
    // message.
    EXPECT_EQ(parse_version_triplet({c.build, c.text}), c.version) << '"' << c.text << "\" build " << c.build;
  }
}

TEST(FrameHelpers, DropsOnlyFinishedTasksAndClosesTheirChannels) {
  using state::task::BackgroundTask;
  using state::task::BackgroundTaskKind;
  // The senders stay here in the place of the running jobs, so the test can see from their side
  // whether a channel is still open.
  std::vector<util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>> senders;
  std::vector<BackgroundTask> tasks;
  for (int i = 0; i < 3; ++i) {
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    senders.push_back(std::move(sender));
    tasks.push_back(BackgroundTask{BackgroundTaskKind{BackgroundTaskKind::LoadingGameData{}}, std::move(receiver)});
  }
  // A task without a result channel.
  tasks.push_back(BackgroundTask{BackgroundTaskKind{BackgroundTaskKind::LoadingGameData{}}, std::nullopt});

  const std::vector<std::size_t> none;
  // The task is moved in and handed back when its index is not listed; a listed one is destroyed
  // inside the call together with its receiver, which closes the channel.
  auto kept = drop_finished_task(none, {0, std::move(tasks[0])});
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->receiver);
  // The task was moved out above, so it has to go back into its slot; otherwise the loop below
  // would pass on a moved-from task and the send on channel 0 could not be relied on.
  tasks[0] = std::move(*kept);

  // Index 3 is the task without a channel, so dropping must also work when there is no receiver to
  // close.
  const std::vector<std::size_t> finished{1, 3};
  std::vector<BackgroundTask> rebuilt;
  // The index is the position in the old list, not in the rebuilt one: after task 1 is dropped,
  // task 2 lands at position 1 but is still checked as 2.
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (auto task = drop_finished_task(finished, {i, std::move(tasks[i])})) rebuilt.push_back(std::move(*task));
  }
  ASSERT_EQ(rebuilt.size(), 2U);
  const auto result = [] { return state::task::BackgroundTaskOutcome(state::task::BackgroundTaskResult{}); };
  EXPECT_TRUE(senders[0].send(result()).has_value());
  EXPECT_FALSE(senders[1].send(result()).has_value()) << "the dropped task's job must find its channel closed";
  EXPECT_TRUE(senders[2].send(result()).has_value());
}

}  // namespace
}  // namespace quillhaven::app::task_results
