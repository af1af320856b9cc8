#include "quillhaven/integrations/sharing/sharing.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quillhaven::integrations::sharing;

namespace {

TEST(ClanStatusSink, WritesOnlyTheLabelledStepsProgress) {
  quillhaven::integrations::sharing::ClanHistorySlot slot{std::nullopt};
  const auto sink = quillhaven::integrations::sharing::clan_status_sink(slot);
  sink(1, 2);
  EXPECT_FALSE(slot.copy().has_value());

  slot.with([](auto& progress) {
    progress = quillhaven::integrations::sharing::ClanHistoryProgress{};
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

TEST(ClanHistory, TheRunningMarkIsClearedOnEveryExit) {
  ClanHistorySlot progress{ClanHistoryProgress{}};
  progress.with([](auto& record) { record->running = true; });
  int calls = 0;
  clan_trajectoires_history_thread(
      {}, [&](const ClanHistoryJob&, ClanHistorySlot&) { ++calls; }, progress);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(progress.copy()->running);

  progress.with([](auto& record) { record->running = true; });
  EXPECT_THROW(clan_trajectoires_history_thread(
                   {}, [](const ClanHistoryJob&, ClanHistorySlot&) { throw std::runtime_error("x"); }, progress),
               std::runtime_error);
  EXPECT_FALSE(progress.copy()->running);

  ClanHistorySlot absent;
  EXPECT_FALSE(spawn_clan_history_thread(
      {}, [](const ClanHistoryJob&, ClanHistorySlot&) {}, absent));
}
