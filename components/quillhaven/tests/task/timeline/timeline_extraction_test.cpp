#include "quillhaven/task/timeline/timeline_extraction.hpp"

#include "fuzz/sample_build.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quillhaven::task::timeline {
namespace {

using krev_replay_insights::timeline::merge_alternate_timelines;

struct Sample {
  std::vector<krev_replays::ReplayFile> replays;
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;
};

const Sample& sample() {
  static const Sample loaded = [] {
    Sample s;
    const auto* build = bw_sample::sample_build();
    if (build == nullptr) return s;
    s.provider = build->provider;
    s.constants = std::make_shared<const dovuzeruro::rpc::GameConstants>(build->constants);
    for (const auto& path : qh_test_paths::sample_replays()) {
      if (auto replay = krev_replays::ReplayFile::from_file(path)) s.replays.push_back(std::move(*replay));
    }
    return s;
  }();
  return loaded;
}

ReplayParts parts_of(const krev_replays::ReplayFile& replay) {
  return {{replay.raw_meta.begin(), replay.raw_meta.end()}, {replay.packet_data.begin(), replay.packet_data.end()}};
}

Timeline timeline_of(const krev_replays::ReplayFile& replay) {
  return *krev_replay_insights::timeline::build_timeline(replay, *sample().provider, sample().constants.get());
}

TimelineState run(TimelineExtraction job) {
  auto slot = std::make_shared<TimelineSlot>();
  slot->state.value = TimelineState::Extracting{};
  job.slot = slot;
  job.provider = sample().provider;
  job.constants = sample().constants;
  timeline_extraction_thread(std::move(job));
  return slot->state;
}

class TimelineExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sample().provider || sample().replays.size() < 3) GTEST_SKIP() << "sample data missing";
  }
};

TEST_F(TimelineExtractionTest, MainReplayAloneGivesItsOwnTimeline) {
  const auto& main = sample().replays[0];
  const auto state = run({parts_of(main), {}, {}, {}, {}});
  const auto* ready = std::get_if<TimelineState::Ready>(&state.value);
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->timeline->events, merge_alternate_timelines(timeline_of(main), {}).events);
  EXPECT_FALSE(ready->timeline->events.empty());
}

TEST_F(TimelineExtractionTest, UnreadableAlternateIsLoggedOnceAndTheOtherIsMerged) {
  const auto& replays = sample().replays;
  qh_test::LogCapture log({"quillhaven::ui::replay_parser"});
  const auto state = run({parts_of(replays[0]), {ReplayParts{{'{', 'x'}, {}}, parts_of(replays[1])}, {}, {}, {}});
  const auto* ready = std::get_if<TimelineState::Ready>(&state.value);
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->timeline->events, merge_alternate_timelines(timeline_of(replays[0]), {timeline_of(replays[1])}).events);
  const auto events = log.events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].level, spdlog::level::warn);
  EXPECT_TRUE(events[0].message.starts_with("timeline extraction: skipping alt replay that failed to reconstruct: "))
      << events[0].message;
}

TEST_F(TimelineExtractionTest, UnreadableMainFailsWithoutDecodingTheAlternates) {
  qh_test::LogCapture log({"quillhaven::ui::replay_parser"});
  const auto state = run({ReplayParts{{'[', '1'}, {}}, {ReplayParts{{'x'}, {}}}, {}, {}, {}});
  const auto* failed = std::get_if<TimelineState::Failed>(&state.value);
  ASSERT_NE(failed, nullptr);
  const auto* parse = std::get_if<krev_replays::ParseError>(&failed->error);
  ASSERT_NE(parse, nullptr);
  EXPECT_EQ(parse->kind(), krev_replays::ParseError::Kind::InvalidJson);
  EXPECT_TRUE(log.events().empty());
}

TEST_F(TimelineExtractionTest, ClosedReplayGetsNoResult) {
  qh_test::LogCapture log({"quillhaven::ui::replay_parser"});
  auto slot = std::make_shared<TimelineSlot>();
  std::weak_ptr<TimelineSlot> watch = slot;
  TimelineExtraction job{parts_of(sample().replays[0]), {}, slot, sample().provider, sample().constants};
  slot.reset();
  ASSERT_TRUE(watch.expired());
  // Nothing to store into: the job ends quietly, without reviving the slot or logging a failure.
  EXPECT_NO_THROW(timeline_extraction_thread(std::move(job)));
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(log.events().empty());
}

TEST_F(TimelineExtractionTest, StartSwitchesToExtractingOnceAndTheThreadPublishes) {
  auto slot = std::make_shared<TimelineSlot>();
  auto job = [&] { return TimelineExtraction{parts_of(sample().replays[0]), {}, {}, sample().provider, {}}; };
  ASSERT_TRUE(start_timeline_extraction(slot, job()));
  EXPECT_FALSE(start_timeline_extraction(slot, job()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool done = false;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    {
      std::shared_lock lock(slot->lock);
      done = !std::holds_alternative<TimelineState::Extracting>(slot->state.value);
    }
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::shared_lock lock(slot->lock);
  EXPECT_TRUE(std::holds_alternative<TimelineState::Ready>(slot->state.value));
}

TEST_F(TimelineExtractionTest, JobStartedBeforeAResetNeverStoresItsResult) {
  auto slot = std::make_shared<TimelineSlot>();
  TimelineExtraction stale{parts_of(sample().replays[0]), {}, slot, sample().provider, sample().constants};
  {
    std::unique_lock lock(slot->lock);
    slot->state.value = TimelineState::Extracting{};
    stale.epoch = slot->epoch;
  }
  reset_timeline(*slot);  // another recording was added meanwhile
  timeline_extraction_thread(std::move(stale));
  std::shared_lock lock(slot->lock);
  EXPECT_TRUE(std::holds_alternative<TimelineState::NotRequested>(slot->state.value))
      << "the stale job must leave the slot to the next extraction";
  EXPECT_EQ(slot->epoch, 1U);
}

TEST(TimelineExtractionFailure, AJobThatThrowsStoresFailedInsteadOfStayingExtracting) {
  qh_test::LogCapture log({"quillhaven::ui::replay_parser"});
  auto slot = std::make_shared<TimelineSlot>();
  slot->state.value = TimelineState::Extracting{};
  timeline_extraction_thread({ReplayParts{}, {}, slot, nullptr, nullptr});  // no game parameters: a defect
  std::shared_lock lock(slot->lock);
  const auto* failed = std::get_if<TimelineState::Failed>(&slot->state.value);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(to_string(failed->error), "timeline extraction aborted: no game parameters for the timeline");
  ASSERT_EQ(log.events().size(), 1U);
  EXPECT_EQ(log.events()[0].level, spdlog::level::err);
}

}  // namespace
}  // namespace quillhaven::task::timeline
