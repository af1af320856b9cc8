/*
 * Feeds progress pairs through a sink built on a UI progress sender and checks that they arrive in
 * order, and that the sink can still be called once its receiver is destroyed.
 */
#include "quillhaven/data/game_data_download/progress_sinks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "../../support/fake_gui.hpp"

namespace {

using namespace quillhaven;
using data::game_data_download::ui_channel_sink;

TEST(GameDataProgressSinks, ChannelSinkDeliversPairsAndDropsThemOnceTheReceiverIsGone) {
  auto gui = qh_test::make_fake_gui();
  // Held by pointer so that reset() can destroy the receiver while the sink still owns its sender.
  auto receiver = std::make_unique<state::task::ProgressReceiver>(
      std::make_shared<util::ui_channel::UiQueue<state::task::ProgressPair>>());
  const auto sink = ui_channel_sink(util::ui_channel::UiProgressSender<state::task::ProgressPair>(
      receiver->queue(), gui, std::chrono::milliseconds(100)));
  sink(0, 3);
  sink(2, 3);
  std::vector<state::task::ProgressPair> pairs;
  for (auto& message : receiver->drain(gui)) pairs.push_back(std::get<0>(message));
  EXPECT_EQ(pairs, (std::vector<state::task::ProgressPair>{{0, 3}, {2, 3}}));

  receiver.reset();
  sink(3, 3);  // handed back and dropped, not thrown
}

}  // namespace
