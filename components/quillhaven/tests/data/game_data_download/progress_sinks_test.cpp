#include "quillhaven/data/game_data_download/progress_sinks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "../../support/fake_gui.hpp"

namespace {

using namespace quillhaven;
using game_data_download::clan_status_sink;
using game_data_download::ui_channel_sink;

TEST(GameDataProgressSinks, ChannelSinkDeliversPairsAndDropsThemOnceTheReceiverIsGone) {
  auto gui = qh_test::make_fake_gui();
  auto receiver = std::make_unique<task::ProgressReceiver>(std::make_shared<ui_channel::UiQueue<task::ProgressPair>>());
  const auto sink = ui_channel_sink(
      ui_channel::UiProgressSender<task::ProgressPair>(receiver->queue(), gui, std::chrono::milliseconds(100)));
  sink(0, 3);
  sink(2, 3);
  std::vector<task::ProgressPair> pairs;
  for (auto& message : receiver->drain(gui)) pairs.push_back(std::get<0>(message));
  EXPECT_EQ(pairs, (std::vector<task::ProgressPair>{{0, 3}, {2, 3}}));

  receiver.reset();
  sink(3, 3);  // handed back and dropped, not thrown
}

TEST(GameDataProgressSinks, ClanSinkWritesOnlyTheLabelledStepsProgress) {
  sharing::ClanHistorySlot slot{std::nullopt};
  const auto sink = clan_status_sink(slot);
  sink(1, 2);
  EXPECT_FALSE(slot.copy().has_value());

  slot.with([](auto& progress) {
    progress = sharing::ClanHistoryProgress{};
    progress->status = "sending";
  });
  sink(1, 2);
  EXPECT_EQ(slot.copy()->files_done, 0U);
  EXPECT_EQ(slot.copy()->files_total, 0U);

  slot.with([](auto& progress) { progress->downloading_build = "14.1.0"; });
  sink(5, 9);
  const auto after = slot.copy();
  EXPECT_EQ(after->files_done, 5U);
  EXPECT_EQ(after->files_total, 9U);
  EXPECT_EQ(after->downloading_build, "14.1.0");
  EXPECT_EQ(after->status, "sending");
}

}  // namespace
