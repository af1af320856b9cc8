/*
 * Fires three log helpers while capturing the quillhaven::app target, then checks the level,
 * wording and target of what arrived, in call order. The constants warning belongs to an object
 * that says whether it logged.
 */
#include "quillhaven/app/log_events/app_log.hpp"

#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

using namespace quillhaven::app::log_events;

TEST(AppLog, EventsCarryTheirLevelsAndWords) {
  qh_test::LogCapture log({"quillhaven::app"});
  cap_layout_migration_failed("disk full");
  update_rename_failed("permission denied");
  VersionedConstantsWarning constants;
  EXPECT_TRUE(constants.fetch_failed());
  EXPECT_FALSE(constants.fetch_failed()) << "two failing rebuilds in one run warn once";

  const auto events = log.events();
  // The second fetch_failed logs nothing, so four calls leave three events. A fatal check, because
  // the indexing below needs all three.
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[0].level, spdlog::level::err);
  EXPECT_EQ(events[0].message, "Failed to migrate cap layouts to SQLite: disk full");
  EXPECT_EQ(events[1].level, spdlog::level::err);
  EXPECT_EQ(events[1].message, "Update rename failed: permission denied");
  EXPECT_EQ(events[2].level, spdlog::level::warn);
  EXPECT_EQ(events[2].message, "Failed to fetch versioned constants during rebuild");
  for (const auto& event : events) EXPECT_EQ(event.target, "quillhaven::app");
}
