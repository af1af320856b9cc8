// Timelines of the sample replays, read from their files and played with the sample installation's game data.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/sample_build.hpp"
#include "krev_replay_insights/timeline/timeline.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace krev_replay_insights::timeline;

// A file that cannot be read marks the test as failed but is left out, so the remaining ones are
// still loaded. The list can thus be shorter than the set of files, or empty, which the callers
// check.
std::vector<krev_replays::ReplayFile> sample_replays() {
  std::vector<krev_replays::ReplayFile> out;
  for (const fs::path& file : qh_test_paths::sample_replays()) {
    auto replay = krev_replays::ReplayFile::from_file(file);
    EXPECT_TRUE(replay) << file;
    if (replay) out.push_back(std::move(*replay));
  }
  return out;
}

// Both ways of getting a timeline have to agree on the events for each replay. The timelines are
// then merged, with the first as the base and the rest as alternates.
TEST(SampleReplayTimelines, BuildExtractAndMerge) {
  const bw_sample::SampleBuild* build = bw_sample::sample_build();
  ASSERT_NE(build, nullptr);
  const auto replays = sample_replays();
  ASSERT_FALSE(replays.empty());
  std::vector<Timeline> timelines;
  for (const auto& replay : replays) {
    SCOPED_TRACE(replay.meta.playerName);
    auto timeline = build_timeline(replay, *build->provider, &build->constants);
    ASSERT_TRUE(timeline) << timeline.error().to_string();
    EXPECT_TRUE(timeline->self_team.has_value());
    // Compares times only, so events with the same time may stand in any order.
    EXPECT_TRUE(std::ranges::is_sorted(timeline->events, {}, &TimelineEvent::time));
    for (const auto& event : timeline->events) {
      EXPECT_GE(event.time, 0);
      EXPECT_FALSE(TimelineEvent::describe(event).empty());
    }

    // Opened after the first timeline is built, so the messages searched below come from the
    // extraction alone.
    qh_test::LogCapture log({"krev_replay_insights::timeline"});
    auto extracted = extract_timeline_and_shots(replay, *build->provider, &build->constants);
    ASSERT_TRUE(extracted) << extracted.error().to_string();
    EXPECT_EQ(extracted->timeline.events, timeline->events);
    EXPECT_FALSE(extracted->shots.empty());
    // Shots are grouped by the ship they hit, so the key must equal the victim of each hit in its
    // group.
    for (const auto& [id, shots] : extracted->shots) {
      for (const auto& [hit, time] : shots.hits) EXPECT_EQ(hit.victim_id, id);
    }
    const auto messages = log.messages();
    EXPECT_TRUE(std::ranges::any_of(messages, [](const std::string& m) {
      return m.starts_with("extract_timeline_and_shots: ") && m.ends_with(" total hits");
    }));
    // Moved only now, since the comparison with the extracted events above still needs it.
    timelines.push_back(std::move(*timeline));
  }
  std::size_t events = 0;  // the samples hold radar uses and sinkings
  for (const auto& timeline : timelines) events += timeline.events.size();
  EXPECT_GT(events, 0U);
  // There is at least one timeline here, because the replays are not empty and each one that fails
  // ends the test. With a single replay the range of alternates is empty, and the merge must still
  // keep the base's events.
  const Timeline own = timelines.front();
  const Timeline merged = merge_alternate_timelines(own, {timelines.begin() + 1, timelines.end()});
  EXPECT_GE(merged.events.size(), own.events.size());
  EXPECT_TRUE(std::ranges::is_sorted(merged.events, {}, &TimelineEvent::time));
}

TEST(SampleReplayTimelines, AVersionThatDoesNotParseGivesAnError) {
  const bw_sample::SampleBuild* build = bw_sample::sample_build();
  ASSERT_NE(build, nullptr);
  auto replays = sample_replays();
  ASSERT_FALSE(replays.empty());
  // Too few parts, a part that is no number and too many parts are all refused, as is an empty
  // text.
  for (const char* version : {"", "0,12,3", "0,12,x,0", "0,12,3,0,1"}) {
    replays.front().meta.clientVersionFromExe = version;
    const auto timeline = build_timeline(replays.front(), *build->provider, &build->constants);
    ASSERT_FALSE(timeline) << version;
    // The error has to carry the version text exactly as it stood in the replay.
    EXPECT_EQ(timeline.error().version_text, version);
    EXPECT_FALSE(extract_timeline_and_shots(replays.front(), *build->provider, &build->constants));
  }
}

}  // namespace
