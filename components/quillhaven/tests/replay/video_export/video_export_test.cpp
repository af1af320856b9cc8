// The video export's rules without encoding: frame budgets, encoder choice, display options, battle-post
// bitrates, job names from sample replay files, and the batch loop and its progress over a scripted export.
#include "quillhaven/replay/video_export/batch.hpp"
#include "quillhaven/replay/video_export/job.hpp"
#include "quillhaven/replay/video_export/pipeline.hpp"
#include "quillhaven/replay/video_export/settings_helpers.hpp"
#include "quillhaven/replay/video_export/single.hpp"

#include "../../support/fake_gui.hpp"
#include "dovuzeruro/game_params/text_keys.hpp"
#include "krev_core/file_name.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_core/utf8.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"
#include "quillhaven/state/render_options/minimap_options.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "sample.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

namespace quillhaven::replay::video_export {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::sample_build;
using testing::sample_copy;
using testing::sample_resolver;

// NaN and infinity are used as inputs here because a plain comparison such as `x <= 0` is false
// for NaN and for positive infinity. Duration and speed both need an explicit check for a finite
// value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The budget is duration / speed x 30 frames: 1200 s at speed 20 is 60 video seconds, hence 1800.
// A missing, zero, negative or non-finite speed gives a flat 1800 frames, one minute of video,
// whatever the duration.
TEST(FrameBudget, ThirtyFramesPerVideoSecondOrAMinuteWithoutASpeed) {
  struct Case {
    float duration;
    std::optional<double> speed;
    std::uint64_t frames;
  };
  // The rows for 10, 0, NaN and -5 pin the lower limit: 10 s at speed 20 would be 15 frames but is
  // raised to 30. 31 s at speed 2 is 15.5 video seconds, so the half second must survive as 465
  // frames. In the last row the quotient is far beyond any integer, so it has to saturate instead
  // of being cast, which would be undefined behaviour.
  const Case cases[] = {
      {1200, 20.0, 1800},
      {300, 2.0, 4500},
      {10, 20.0, 30},
      {0, 20.0, 30},
      {kNaN, 20.0, 30},
      {-5, 20.0, 30},
      {1200, 0.0, 1800},
      {1200, -3.0, 1800},
      {1200, std::nan(""), 1800},
      {1200, kInf, 1800},
      {1200, {}, 1800},
      {31, 2.0, 465},
      {1e30F, 1e-30, std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : cases) {
    // A missing speed is printed as -1 in the failure text; the budget itself still receives the
    // empty optional.
    EXPECT_EQ(frame_budget(c.duration, c.speed), c.frames) << c.duration << " @ " << c.speed.value_or(-1);
  }
}

// A stop clock cuts the video short without changing the spacing of its frames. The spacing comes
// from the full span after the start, and the stop then only decides how many of those frames fit.
TEST(FrameBudget, AStopClockKeepsTheFullVideosSpacing) {
  // 300 s from 60 s at speed 30: 10 video seconds, 300 frames, one game second apart.
  EXPECT_EQ(frames_until_stop(360, 60, 120, 30.0), 60U);
  // The stop lies 30 s before the start, so the count is clamped to 0; a negative result in an
  // unsigned count would become a huge number.
  EXPECT_EQ(frames_until_stop(360, 60, 30, 30.0), 0U) << "a stop clock before the start gives no frame";
  // Without a speed the 900 s span gets the flat 1800 frames, so they are 0.5 s apart. The stop is
  // 600 s after the start, and 600 / 0.5 gives 1200.
  EXPECT_EQ(frames_until_stop(960, 60, 660, {}), 1200U) << "fit to length: 1800 frames over 900 s";
  // No span after the start: the spacing is 0 and the whole duration's budget stays.
  EXPECT_EQ(frames_until_stop(60, 60, 100, 20.0), 90U);
}

// With a codec named, only that codec's GPU entry counts. With none named, the GPU is used as soon
// as one codec is available on it. The CPU preference overrides both, even when the GPU could
// serve the request.
TEST(EncoderChoice, SoftwareWhenPreferredOrWhenTheGpuCannotServeTheCodec) {
  using krev_minimap_renderer::encoder::Availability;
  const auto status_with = [](std::map<VideoCodec, Availability> gpu) {
    EncoderStatus status;
    status.gpu = std::move(gpu);
    return status;
  };
  // Availability is an expected value: the default-constructed one means available, and the
  // unexpected one carries the reason why not.
  const Availability yes{};
  const Availability no = std::unexpected(std::string("Vulkan device unavailable"));
  const auto h264_only = status_with({{VideoCodec::H264, yes}, {VideoCodec::H265, no}, {VideoCodec::Av1, no}});
  const auto none = status_with({{VideoCodec::H264, no}, {VideoCodec::H265, no}, {VideoCodec::Av1, no}});
  // A status without entries must give the same answer as one whose entries all failed, so a codec
  // absent from the map counts as unavailable.
  const auto empty = status_with({});
  struct Case {
    bool prefer_cpu;
    std::optional<VideoCodec> codec;
    // Points at the local statuses above, which outlive the table.
    const EncoderStatus* status;
    bool software;
  };
  const Case cases[] = {
      {true, {}, &h264_only, true},
      {true, VideoCodec::H264, &h264_only, true},
      {false, {}, &h264_only, false},
      {false, VideoCodec::H264, &h264_only, false},
      {false, VideoCodec::H265, &h264_only, true},
      {false, VideoCodec::Av1, &h264_only, true},
      {false, {}, &none, true},
      {false, {}, &empty, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(uses_software_encoder(c.prefer_cpu, c.codec, *c.status), c.software) << i;
  }
}

// The probe counts its own calls and puts the count into the adapter name, so a second probe would
// show up in the counter and in the returned status.
TEST(EncoderChoice, TheStatusIsProbedOnceAndShared) {
  int probes = 0;
  EncoderStatusCache cache([&] {
    ++probes;
    EncoderStatus status;
    status.adapter_name = "probe " + std::to_string(probes);
    return status;
  });
  const auto first = cache.get();
  const auto second = cache.get();
  EXPECT_EQ(probes, 1);
  // Comparing the pointers shows that both callers hold the same status object, not two equal
  // copies.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first->adapter_name, "probe 1");
}

// The toggles are set against each other, some on and some off, so that a field copied from the
// wrong neighbour is likely to be noticed.
TEST(ExportRenderOptions, CarriesTheDisplayTogglesAndAllRanges) {
  state::render_options::SavedRenderOptions saved;
  saved.show_buildings = false;
  saved.show_team_rosters = true;
  saved.show_chat = true;
  saved.show_hp_bars = false;
  saved.show_dead_ships = false;  // not a renderer option
  const auto options = state::render_options::export_render_options(saved);
  EXPECT_FALSE(options.show_buildings);
  EXPECT_FALSE(options.show_weather_zones) << "a batch export hides the weather zones with the buildings";
  EXPECT_TRUE(options.show_team_rosters);
  EXPECT_TRUE(options.show_chat);
  EXPECT_FALSE(options.show_hp_bars);
  // These two were not set above, so they are compared with the saved value instead of a literal;
  // the test holds whatever their defaults are.
  EXPECT_EQ(options.show_player_names, saved.show_player_names);
  EXPECT_EQ(options.show_trails, saved.show_trails);
  // Both the optional and the filter inside it must be present before the call below, hence
  // ASSERT. The id 42 belongs to no particular ship: the filter is expected to show all six ranges
  // without knowing the entity.
  ASSERT_TRUE(options.range_filter && *options.range_filter);
  EXPECT_EQ((*options.range_filter)(krev_minimap_renderer::EntityId{42}),
            (krev_minimap_renderer::RangeVisibility{true, true, true, true, true, true}));

  // The other direction of the toggle, so that a conversion which always hid the buildings would
  // not pass.
  saved.show_buildings = true;
  EXPECT_TRUE(state::render_options::export_render_options(saved).show_buildings);
}

// The expected values follow from limit x 1024 x 1024 x 8 bits x 0.92 / seconds, rounded down: 9
// over 60 s is 75497472 x 0.92 / 60 = 1157627. The missing 8 percent leaves room for what the file
// holds besides the video stream. The result is then clamped to 400000 through 16000000.
TEST(BattlePost, BitrateFitsTheSizeLimit) {
  EXPECT_EQ(post_bitrate(9, post_clip_seconds(20, 1200, 1200)), 1157627U) << "60 s of video";
  // 1200 s at speed 4 is a 300 s clip, for which the formula gives about 231525. The floor wins
  // here, so a clip this long can exceed the size limit.
  EXPECT_EQ(post_bitrate(9, post_clip_seconds(4, 1200, 1200)), 400000U) << "raised to the floor";
  EXPECT_EQ(post_bitrate(9, 10), 6945767U);
  EXPECT_EQ(post_bitrate(9, post_clip_seconds(10, 600, 0)), 1157627U) << "ten minutes at speed 10";
  EXPECT_EQ(post_bitrate(500, 1), 16000000U) << "limited to the ceiling";
  EXPECT_EQ(post_speed(0), 20.0F);
  EXPECT_EQ(post_speed(-2), 20.0F);
  // A duration of 0.5 s counts as unusable and is replaced by 60 s of battle, which is then
  // divided by the speed: 60 / 1 = 60, and 60 / 20 = 3 on the next line. A duration of 10 s is
  // used as it is, but 10 / 20 is raised to one second.
  EXPECT_EQ(post_clip_seconds(1, 0.5F, 0), 60.0F) << "no usable duration: a minute of battle";
  EXPECT_EQ(post_clip_seconds(0, 0.5F, 0), 3.0F) << "at the default speed";
  EXPECT_EQ(post_clip_seconds(20, 10, 0), 1.0F) << "at least one second";
}

// The callback stands in for the encoder and keeps the request it was given. The 1200 s battle at
// the default speed of 20 is a 60 s clip, which leads to the same 1157627 as the bitrate test
// above.
TEST(BattlePost, RendersH264AtThatBitrateWithItsOwnCache) {
  std::optional<ExportReplayVideo> seen;
  const auto exported =
      export_video_for_post("post.mp4", {1}, {2}, "spaces/x", 1200, {}, nullptr, 9, 0, 0,
                            [&](const ExportReplayVideo& video) -> std::expected<void, krev_core::ErrorReport> {
                              seen = video;
                              return {};
                            });
  ASSERT_TRUE(exported);
  // Success alone only repeats the callback's return value; this shows that the callback was
  // reached, and it guards the dereferences below.
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->speed_multiplier, 20.0);
  EXPECT_EQ(seen->video_codec, VideoCodec::H264);
  EXPECT_EQ(seen->encoder_preference, EncoderPreference::Auto);
  EXPECT_EQ(seen->encoder_settings.bitrate, 1157627U);
  EXPECT_FALSE(seen->include_pre_battle);
  EXPECT_FALSE(seen->stop_clock);
  EXPECT_TRUE(seen->merge_replays.empty());
  ASSERT_TRUE(seen->asset_cache && seen->progress);
}

// Finish types that the catalogue doesn't know, whether a number such as 200 or a text such as
// "Meteor", share one general label instead of showing a raw value in the frame.
TEST(FrameLabels, ComeFromTheCatalogue) {
  namespace mr = krev_minimap_renderer;
  // Created once, before the language changes. The German text further down therefore also shows
  // that the language is looked up at each `text` call and not kept from creation.
  const auto labels = translated_labels();
  using L = mr::HudLabel;
  EXPECT_EQ(labels->text({L::Outcome{0}}), "VICTORY");
  EXPECT_EQ(labels->text({L::Outcome{2}}), "DRAW");
  EXPECT_EQ(labels->text({L::EndReason{std::uint8_t{1}}}), "All enemy ships destroyed");
  EXPECT_EQ(labels->text({L::EndReason{std::uint8_t{11}}}), "Score limit exceeded");
  EXPECT_EQ(labels->text({L::EndReason{std::uint8_t{200}}}), "Battle ended") << "an unknown finish type";
  EXPECT_EQ(labels->text({L::EndReason{std::string("Meteor")}}), "Battle ended");
  EXPECT_EQ(labels->text({L::BattleStartsIn{}}), "BATTLE STARTS IN");
  EXPECT_EQ(labels->text({L::Advantage{3}}), "Weak");
  // Frames are drawn in the language the program shows.
  quillhaven_i18n::set_current_locale("de");
  // EXPECT and not ASSERT, so that a mismatch still reaches the next line. The locale is set
  // through a free function and outlives this test, so leaving it on German would break later
  // tests that compare English text.
  EXPECT_EQ(labels->text({L::Outcome{0}}), "SIEG");
  quillhaven_i18n::set_current_locale("en");
}

// Gives each test its own folder for edited replay copies and a capture of the exporter's log.
// Skipping in SetUp keeps the test body from running, so the bodies can take the first sample
// replay for granted.
class JobPreparation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qh_test_paths::sample_replays().empty()) GTEST_SKIP() << "sample data missing";
  }
  // The title is taken from the sample build's own translations, so the expected names below don't
  // depend on its wording. The build must have its game metadata loaded, as it is dereferenced
  // here.
  static std::string map_title() {
    const auto build = sample_build();
    const std::string map = "spaces/10_sample";
    return dovuzeruro::game_params::translate_ids(map, *build->data.game_metadata);
  }
  // Fixes the three metadata fields that go into a video's name. With an empty `date_time`, a date
  // can only come from the replay's file name.
  static void as_alice(nlohmann::json& meta, std::string date_time) {
    meta["playerName"] = "Alice";
    meta["mapName"] = "spaces/10_sample";
    meta["dateTime"] = std::move(date_time);
  }
  krev_core::TempDir folder{"qh-video-job"};
  // Captures only the logger of this name, so the counts of events below aren't disturbed by other
  // parts of the program.
  qh_test::LogCapture log{{"quillhaven::replay::renderer::video_export"}};
};

// Exports through the program's cache draw what the build's own files hold, and a second export of the build
// reads no icon file again.
TEST_F(JobPreparation, CachedAssetsMatchTheBuildsFilesAndLoadOnce) {
  auto loads = std::make_shared<std::atomic<int>>(0);
  auto loaders = assets::minimap_asset_loaders(nullptr);
  // Wraps the real icon loader with a counter. The closure, with its copy of the old loader in
  // `inner`, is complete before the assignment replaces `icons`, so the wrapper calls the real
  // loader and not itself.
  loaders.icons = [loads, inner = loaders.icons](assets::IconKind kind, const assets::BuildVfs& fs) {
    ++*loads;
    return inner(kind, fs);
  };
  const auto source = cached_assets(std::make_shared<assets::LockedAssetCache>(std::move(loaders)));
  const auto build = sample_build();
  const BuildHandles handles{build->data.game_metadata, build->data.constants, build->data.vfs, build->data.version};
  const auto first = source(handles, "spaces/10_sample");
  ASSERT_TRUE(first) << first.error();
  // Loading takes one call per icon kind, so the count after the first export is remembered
  // instead of assumed. The second request must leave it unchanged.
  const int after_first = loads->load();
  const auto again = source(handles, "spaces/10_sample");
  ASSERT_TRUE(again);
  EXPECT_EQ(loads->load(), after_first);

  // The reference side reads the build's files directly, without the cache. Comparing sizes, map
  // pixels and font bytes with it shows that the cached route neither drops nor alters them.
  const auto files = build_files_assets()(handles, "spaces/10_sample");
  ASSERT_TRUE(files);
  EXPECT_EQ(first->icons.ship_icons.size(), files->icons.ship_icons.size());
  EXPECT_FALSE(first->icons.ship_icons.empty());
  EXPECT_EQ(first->icons.death_cause_icons.size(), files->icons.death_cause_icons.size());
  EXPECT_EQ(first->space_size, files->space_size);
  ASSERT_TRUE(first->map_image && files->map_image);
  EXPECT_EQ(first->map_image->data, files->map_image->data);
  ASSERT_TRUE(first->fonts.primary_data && files->fonts.primary_data);
  EXPECT_EQ(*first->fonts.primary_data, *files->fonts.primary_data);

  // Without a cache the source reports an error; it doesn't fall back to reading the build's
  // files.
  EXPECT_FALSE(cached_assets(nullptr)(handles, "spaces/10_sample"));
}

// The output name begins with a date if one is found, and ends with what is left of the file's
// stem once its leading timestamp is removed. The label has no date prefix and keeps the stem
// whole.
TEST_F(JobPreparation, NamesTheVideoAfterTheDateThePlayerTheMapAndTheStem) {
  const std::string title = "Alice - " + map_title();
  struct Case {
    std::string file;
    std::string date_time;
    std::string output_name;
    std::string label;
  };
  // Row by row: a timestamp in the stem moves to the front and the rest of the stem stays; a stem
  // that is only a timestamp leaves no trailing part; a plain stem takes the date from the
  // metadata; and an unreadable date is left out, which makes name and label equal.
  const Case cases[] = {
      {"20240115_203045_SHIP01_sample_map.krevreplay", "", "2024-01-15_20-30-45 - " + title + " - SHIP01_sample_map",
       title + " - 20240115_203045_SHIP01_sample_map"},
      {"20240115_203045.krevreplay", "", "2024-01-15_20-30-45 - " + title, title + " - 20240115_203045"},
      {"my battle.krevreplay", "15.01.2024 20:30:45", "2024-01-15_20-30-45 - " + title + " - my battle",
       title + " - my battle"},
      {"my battle.krevreplay", "not a date", title + " - my battle", title + " - my battle"},
  };
  for (const auto& c : cases) {
    const auto path = sample_copy(folder.path(), c.file, [&](nlohmann::json& m) { as_alice(m, c.date_time); });
    const auto job = prepare_video_export_job(path, sample_resolver());
    ASSERT_TRUE(job) << c.file;
    EXPECT_EQ(job->output_name, c.output_name);
    EXPECT_EQ(job->label, c.label);
    EXPECT_EQ(job->map_name, "spaces/10_sample");
    EXPECT_EQ(job->duration, 1200.0F);
    EXPECT_EQ(job->game_data, sample_build());
    EXPECT_FALSE(job->packet_data.empty());
    EXPECT_EQ(nlohmann::json::parse(job->meta_json)["playerName"], "Alice");
  }
}

// Three separate reasons to skip: a version with too few numbers, a version for which the resolver
// has no build, and a file that doesn't exist. Each gives an empty result and exactly one warning,
// so a batch can go on with the next replay.
TEST_F(JobPreparation, SkipsWhatCannotBeRenderedWithAWarning) {
  const auto three_numbers =
      sample_copy(folder.path(), "old.krevreplay", [](nlohmann::json& m) { m["clientVersionFromExe"] = "14,3,0"; });
  EXPECT_FALSE(prepare_video_export_job(three_numbers, sample_resolver()));
  const auto unknown_build =
      sample_copy(folder.path(), "new.krevreplay", [](nlohmann::json& m) { m["clientVersionFromExe"] = "99,1,2,77"; });
  EXPECT_FALSE(prepare_video_export_job(
      unknown_build, [](const krev_core::GameVersion&) { return std::optional<data::game_data::SharedBuildData>(); }));
  const auto missing = folder.path() / "missing.krevreplay";
  EXPECT_FALSE(prepare_video_export_job(missing, sample_resolver()));

  const auto events = log.events();
  // ASSERT because the events are indexed below. They are in the order of the three calls above.
  ASSERT_EQ(events.size(), 3U);
  for (const auto& e : events) EXPECT_EQ(e.level, spdlog::level::warn);
  EXPECT_EQ(events[0].message,
            "replay " + three_numbers.string() + " reports an unreadable client version 14,3,0 - skipping");
  // The version text has only the first three numbers, so the trailing 77 of the metadata is not
  // shown.
  EXPECT_EQ(events[1].message, "No data for version 99.1.2 - skipping replay '" + unknown_build.string() + "'");
  EXPECT_TRUE(events[2].message.starts_with("could not read replay " + missing.string() + " for rendering: "))
      << events[2].message;
}

// The build here has files but no game metadata, so there is nothing to translate the map with.
// Preparation must still succeed and use the map's path as its title.
TEST_F(JobPreparation, WithoutGameParametersTheMapNameStaysRaw) {
  auto bare = std::make_shared<data::game_data::SharedBuild>(data::game_data::BuildData(1, sample_build()->data.vfs));
  const auto path = sample_copy(folder.path(), "plain.krevreplay", [](nlohmann::json& m) { as_alice(m, ""); });
  const auto job = prepare_video_export_job(
      path, [&](const krev_core::GameVersion&) { return std::optional<data::game_data::SharedBuildData>(bare); });
  ASSERT_TRUE(job);
  EXPECT_EQ(job->label, "Alice - spaces/10_sample - plain");
  EXPECT_EQ(job->game_data, bare);
}

// A batch over scripted exports: what each export is asked for, and how the progress moves.
class BatchLoop : public JobPreparation {
 protected:
  // Settings whose export renders nothing and writes no file: it records the request, reports
  // finished progress and succeeds unless `fail_next` is set. The lambda holds `this`, so the
  // settings must not outlive the fixture.
  BatchExportSettings settings() {
    BatchExportSettings s;
    s.speed_multiplier = 20.0;
    s.prefer_cpu_encoder = true;
    s.include_pre_battle = true;
    s.video_codec = VideoCodec::Av1;
    s.game_data_session = sample_resolver();
    s.asset_cache = build_files_assets();
    s.repaint_context = gui;
    s.export_video = [this](const ExportReplayVideo& video) -> std::expected<void, krev_core::ErrorReport> {
      requests.push_back(video);
      // Reported like the video renderer does; the replay's forwarder copies it while the export runs, which
      // its repaint request after 100 ms tells (the batch's own requests are immediate).
      (void)gui->take();
      video.progress->with([](std::optional<ExportProgress>& p) { p = ExportProgress{1800, 1800, false}; });
      // Blocks until the 100 ms repaint request arrives, for at most 10 s. Returning sooner could
      // end the export before its forwarder had copied anything, and the progress checks would
      // then depend on thread timing.
      forwarded.push_back(gui->wait_for_request(std::chrono::nanoseconds(100ms), 10s));
      // Cleared before returning, so one setting fails one export only.
      if (fail_next) {
        fail_next = false;
        return std::unexpected(krev_core::ErrorReport("encoder start-up failed"));
      }
      return {};
    };
    return s;
  }
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();
  std::vector<ExportReplayVideo> requests;
  std::vector<bool> forwarded;  // per export: whether its forwarder copied the report while it ran
  bool fail_next = false;
};

// Three replays cover the three ways through the loop: one exported, one skipped during
// preparation, and one whose export fails. The last two both count as failed, but only the failing
// one reaches the export function.
TEST_F(BatchLoop, ExportsEachPreparedReplayIntoTheFolderAndCountsTheRest) {
  const auto good =
      sample_copy(folder.path(), "20240115_203045_a.krevreplay", [](nlohmann::json& m) { as_alice(m, ""); });
  const auto bad =
      sample_copy(folder.path(), "b.krevreplay", [](nlohmann::json& m) { m["clientVersionFromExe"] = "x"; });
  const auto failing = sample_copy(folder.path(), "c.krevreplay", [](nlohmann::json& m) { as_alice(m, ""); });
  const fs::path out = folder.path() / "out";
  fs::create_directory(out);
  auto progress = util::threads::make_shared_locked(state::task::BatchExportProgress{{}, {}, 0, 0, 3});

  auto s = settings();
  // Copied out before `s.export_video` is replaced, and captured by value; calling through `s`
  // inside the new lambda would recurse into itself.
  auto export_video = s.export_video;
  s.export_video = [&, export_video](const ExportReplayVideo& video) {
    // One earlier request means that this is the second export. That is the third replay, since
    // the second is skipped before it gets this far.
    fail_next = requests.size() == 1;
    return export_video(video);
  };
  const auto outcome = run_batch_video_export(out, {good, bad, failing}, s, progress);

  EXPECT_EQ(outcome.succeeded, 1U);
  EXPECT_EQ(outcome.failed_count, 2U);
  ASSERT_EQ(outcome.saved_paths.size(), 1U);
  // The map's name has a "/", which the file name cannot keep.
  EXPECT_EQ(outcome.saved_paths[0],
            out / krev_core::file_name_component("2024-01-15_20-30-45 - Alice - " + map_title() + " - a.mp4"));
  EXPECT_EQ(outcome.saved_paths[0].parent_path(), out);
  ASSERT_EQ(requests.size(), 2U);
  const auto& r = requests[0];
  EXPECT_EQ(r.output_path, outcome.saved_paths[0]);
  EXPECT_EQ(r.encoder_preference, EncoderPreference::CpuOnly);
  EXPECT_EQ(r.speed_multiplier, 20.0);
  EXPECT_EQ(r.video_codec, VideoCodec::Av1);
  EXPECT_TRUE(r.include_pre_battle);
  EXPECT_FALSE(r.stop_clock);
  EXPECT_FALSE(r.encoder_settings.bitrate);
  EXPECT_EQ(r.duration_hint, 1200.0F);
  EXPECT_TRUE(r.merge_replays.empty());

  EXPECT_EQ(forwarded, std::vector<bool>(2, true)) << "a forwarder did not copy its export's progress";

  // The skipped replay still moved the position on; the last one's share reached its real total.
  const auto last = progress->copy();
  // The index counts from zero, so 2 is the last of three. The fraction is (2 + 1800 / 1800) / 3 =
  // 1: skipped and failed replays fill their share of the bar like exported ones.
  EXPECT_EQ(last.current_index, 2U);
  EXPECT_EQ(last.replay_count, 3U);
  EXPECT_EQ(last.frames_done, 1800U);
  EXPECT_EQ(last.frames_expected, 1800U) << "the export's own total replaces duration x 7";
  EXPECT_FLOAT_EQ(state::task::batch_fraction(last), 1.0F);
  EXPECT_EQ(last.current_label, "Alice - " + map_title() + " - c");

  const auto messages = log.messages();
  EXPECT_NE(
      std::ranges::find(messages, "Batch render failed for 'Alice - " + map_title() + " - c': encoder start-up failed"),
      messages.end());
  EXPECT_FALSE(gui->take().empty());
}

// With no date and a stem of just "x", the player's name comes first in the video's name, so its
// "../" parts would lead the path if they were joined to the folder unchanged.
TEST_F(BatchLoop, NamesFromReplayTextStayInsideTheFolder) {
  const auto hostile = sample_copy(folder.path(), "x.krevreplay", [](nlohmann::json& m) {
    m["playerName"] = "../../escape";
    m["dateTime"] = "";
  });
  const fs::path out = folder.path() / "out";
  fs::create_directory(out);
  const auto outcome = run_batch_video_export(out, {hostile}, settings(),
                                              util::threads::make_shared_locked<state::task::BatchExportProgress>());
  ASSERT_EQ(outcome.saved_paths.size(), 1U);
  EXPECT_EQ(outcome.saved_paths[0].parent_path(), out);
  EXPECT_EQ(outcome.saved_paths[0].filename().string().find('/'), std::string::npos);
}

// Equal stems and metadata in two folders give the same output name. The scripted export writes no
// file, so looking for existing files in the folder wouldn't reveal the clash; the batch has to
// remember the names it has already given out.
TEST_F(BatchLoop, TwoReplaysOfOneNameGiveTwoVideos) {
  fs::create_directory(folder.path() / "pc1");
  fs::create_directory(folder.path() / "pc2");
  const auto first = sample_copy(folder.path() / "pc1", "same.krevreplay", [](nlohmann::json& m) { as_alice(m, ""); });
  const auto second = sample_copy(folder.path() / "pc2", "same.krevreplay", [](nlohmann::json& m) { as_alice(m, ""); });
  const fs::path out = folder.path() / "out";
  fs::create_directory(out);
  const auto outcome = run_batch_video_export(out, {first, second}, settings(),
                                              util::threads::make_shared_locked<state::task::BatchExportProgress>());
  ASSERT_EQ(outcome.saved_paths.size(), 2U);
  EXPECT_NE(outcome.saved_paths[0], outcome.saved_paths[1]);
  EXPECT_TRUE(outcome.saved_paths[1].filename().string().ends_with(" - same (2).mp4")) << outcome.saved_paths[1];
}

TEST_F(BatchLoop, TwoReplaysOfOneLongNameGiveTwoVideosThatFitTheNameLimit) {
  std::string stem;
  // In UTF-8 "é" takes two bytes, so the stem has 240, and with ".krevreplay" the source file
  // still fits at 251. "Alice - ", the second separator and ".mp4" bring the video's name to 255
  // before the map's title is added, which forces it to be shortened.
  for (int i = 0; i < 120; ++i) stem += "é";  // the video's name adds the date, player and map beyond 255 bytes
  fs::create_directory(folder.path() / "pc1");
  fs::create_directory(folder.path() / "pc2");
  const auto first =
      sample_copy(folder.path() / "pc1", stem + ".krevreplay", [](nlohmann::json& m) { as_alice(m, ""); });
  const auto second =
      sample_copy(folder.path() / "pc2", stem + ".krevreplay", [](nlohmann::json& m) { as_alice(m, ""); });
  const fs::path out = folder.path() / "out";
  fs::create_directory(out);
  const auto outcome = run_batch_video_export(out, {first, second}, settings(),
                                              util::threads::make_shared_locked<state::task::BatchExportProgress>());
  ASSERT_EQ(outcome.saved_paths.size(), 2U);
  EXPECT_NE(outcome.saved_paths[0], outcome.saved_paths[1]);
  for (const auto& written : outcome.saved_paths) {
    const std::string name = written.filename().string();
    EXPECT_LE(name.size(), 255U) << name;
    // A cut at an arbitrary byte could split an "é" in half, which would leave invalid UTF-8.
    EXPECT_TRUE(krev_core::is_valid_utf8(name)) << name;
    EXPECT_EQ(written.parent_path(), out);
  }
  // The number and the extension come after the cut. If they were added first and the whole name
  // then shortened, both videos could end up with the same name.
  EXPECT_TRUE(outcome.saved_paths[1].filename().string().ends_with("é (2).mp4")) << outcome.saved_paths[1];
}

// The progress is copied from inside the export, the only moment when the label and the estimate
// are set and no report has replaced them yet.
TEST_F(BatchLoop, ProgressShowsTheStemThenTheLabelAndTheExpectedFrames) {
  const auto path = sample_copy(folder.path(), "stem only.krevreplay", [](nlohmann::json& m) { as_alice(m, ""); });
  auto progress = util::threads::make_shared_locked(state::task::BatchExportProgress{{}, {}, 0, 0, 1});
  auto s = settings();
  std::vector<state::task::BatchExportProgress> seen;
  s.export_video = [&](const ExportReplayVideo&) -> std::expected<void, krev_core::ErrorReport> {
    seen.push_back(progress->copy());
    return {};
  };
  (void)run_batch_video_export(folder.path(), {path}, s, progress);
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen[0].frames_expected, 8400U) << "1200 s x 7 until the export reports";
  EXPECT_EQ(seen[0].frames_done, 0U);
  EXPECT_EQ(seen[0].current_label, "Alice - " + map_title() + " - stem only");
  EXPECT_EQ(expected_frames(1200), 8400U);
  EXPECT_EQ(expected_frames(kNaN), 0U);
  EXPECT_EQ(expected_frames(-4), 0U);
  // 1e30 x 7 doesn't fit into 64 bits, so the estimate saturates at the largest value; NaN and
  // negative durations give 0 instead.
  EXPECT_EQ(expected_frames(1e30F), std::numeric_limits<std::uint64_t>::max());
}

// The forwarder's pauses, let go one at a time by the test: after `pass`, the forwarder has made exactly one more
// copy and waits in its next pause.
class ManualPauses {
 public:
  // The returned function refers to this object, which must therefore outlive the thread that uses
  // it.
  std::function<void()> pause() {
    return [this] {
      std::unique_lock lock(mutex_);
      ++waiting_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_ >= waiting_; });
    };
  }
  // True once the forwarder sits in a pause that hasn't been let go; false if that takes longer
  // than 10 s, so a stuck forwarder fails the test instead of blocking it here.
  bool paused() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return waiting_ > released_; });
  }
  // From waiting 1 and released 0, this sets released to 1. The forwarder wakes, does one round
  // and enters its next pause with waiting 2, which `paused` sees as 2 > 1. The inner block gives
  // up the lock first because `paused` takes the same mutex.
  bool pass() {
    {
      const std::lock_guard lock(mutex_);
      ++released_;
      changed_.notify_all();
    }
    return paused();
  }
  // Lets every pause go, now and later.
  void open() {
    const std::lock_guard lock(mutex_);
    // Far above any number of pauses a test can reach, while half the maximum keeps a later
    // increment from overflowing.
    released_ = std::numeric_limits<int>::max() / 2;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  int released_ = 0;
};

TEST(ProgressForwarder, CopiesTheEncoderProgressUntilStopped) {
  auto holder = util::threads::make_shared_locked<std::optional<ExportProgress>>();
  // In order, the first value is the expected frame count, the second the label and the last the
  // number of replays.
  auto progress = util::threads::make_shared_locked(state::task::BatchExportProgress{8400, "r", 0, 0, 1});
  auto gui = qh_test::make_fake_gui();
  std::atomic<bool> stop{false};
  ManualPauses pauses;
  auto forwarder =
      std::async(std::launch::async, [&] { forward_export_progress(stop, holder, progress, gui, pauses.pause()); });
  // Waits for the first pause, so that the following `pass` covers one full round of the
  // forwarder.
  ASSERT_TRUE(pauses.paused());

  ASSERT_TRUE(pauses.pass());
  EXPECT_EQ(progress->copy().frames_done, 0U) << "nothing reported yet";
  EXPECT_EQ(progress->copy().frames_expected, 8400U);
  EXPECT_TRUE(gui->take().empty()) << "no repaint without a report";

  holder->with([](std::optional<ExportProgress>& p) { p = ExportProgress{42, 1800, false}; });
  ASSERT_TRUE(pauses.pass());
  EXPECT_EQ(progress->copy().frames_done, 42U);
  EXPECT_EQ(progress->copy().frames_expected, 1800U);
  EXPECT_EQ(gui->take(), std::vector<qh_test::FakeGui::Request>{std::chrono::nanoseconds(100ms)});

  // Stop is set before the pauses open. The forwarder then finds it on waking, instead of running
  // round after round without any pause in between.
  stop.store(true);
  pauses.open();
  const bool stopped = forwarder.wait_for(10s) == std::future_status::ready;
  EXPECT_TRUE(stopped) << "the forwarder went on after the stop";
}

TEST(ProgressForwarder, TheRealTotalReplacesTheEstimateAndMuxingFillsTheShare) {
  state::task::BatchExportProgress p{8400, "r", 0, 0, 2};
  take_export_progress(p, {10, 1800, false});
  EXPECT_EQ(p.frames_done, 10U);
  EXPECT_EQ(p.frames_expected, 1800U);
  // A total of 0 means that the export doesn't know it yet. Taking it over would lose the 1800
  // already learned and leave nothing to divide by.
  take_export_progress(p, {0, 0, false});
  EXPECT_EQ(p.frames_expected, 1800U) << "an unknown total keeps the last one";
  // While muxing, the reported 3 of 240 doesn't count video frames, so it is ignored and the share
  // is set to full, 1800 of 1800. As the first of two replays, that makes (0 + 1) / 2 = 0.5.
  take_export_progress(p, {3, 240, true});
  EXPECT_EQ(p.frames_done, 1800U);
  EXPECT_FLOAT_EQ(state::task::batch_fraction(p), 0.5F);
}

TEST(SingleExport, StartClearsTheProgressAndHandsTheRequestOn) {
  auto source = std::make_shared<ExportSource>();
  source->meta_json = {1, 2};
  source->packet_data = {3};
  source->merge_replays = {{{4}, {5}}};
  source->map_name = "spaces/x";
  source->timestamp = "2024-01-15_20-30-45 - Alice";
  source->duration_hint = 300;
  VideoExportRequest request;
  krev_core::TempDir folder("qh-video-single");
  request.target = VideoExportRequest::File{folder.path() / "v.mp4"};
  request.speed_multiplier = 5.0;
  request.stop_clock = 100.0F;
  request.encoder_preference = EncoderPreference::CpuOnly;
  request.video_codec = VideoCodec::H264;
  request.encoder_settings.bitrate = 123;

  // The progress cell starts with leftover values, 5 of 9, so that the check for an empty cell
  // below proves that the start clears it.
  ExportWindowCells window{
      util::threads::make_shared_locked<std::vector<state::tab_state::Toast>>(),
      std::make_shared<std::atomic<bool>>(false),
      util::threads::make_shared_locked<std::optional<ExportProgress>>(ExportProgress{5, 9, false}),
      std::make_shared<app::clipboard::ClipboardHandoff>(), nullptr};
  // Two promises hold the export in a known state: `asked` hands the request to the test, and
  // `release` keeps the export running until the test has made its checks. The shared future is
  // copied into the lambda, which has to be copyable to be stored as a function.
  std::promise<ExportReplayVideo> asked;
  auto answer = asked.get_future();
  std::promise<void> release;
  auto released = release.get_future().share();
  start_video_export(request, source, window,
                     [&, released](const ExportReplayVideo& video) -> std::expected<void, krev_core::ErrorReport> {
                       asked.set_value(video);
                       released.wait();
                       return std::unexpected(krev_core::ErrorReport("unreadable client version \"x\""));
                     });
  EXPECT_TRUE(window.export_running->load()) << "set before the thread runs";
  EXPECT_FALSE(window.export_progress->copy()) << "a new export starts from no progress";
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  const auto video = answer.get();
  EXPECT_EQ(video.output_path, folder.path() / "v.mp4");
  EXPECT_EQ(video.meta_json, source->meta_json);
  EXPECT_EQ(video.merge_replays.size(), 1U);
  EXPECT_EQ(video.duration_hint, 300.0F);
  EXPECT_EQ(video.stop_clock, 100.0F);
  EXPECT_EQ(video.encoder_settings.bitrate, 123U);
  // The export must write into the very cell that the window reads; a fresh one would leave the
  // window without progress.
  EXPECT_EQ(video.progress, window.export_progress);
  release.set_value();

  // The export's thread isn't joined here, so the test polls the running flag, for at most 10 s.
  // Only after the flag clears are the toasts read, which requires the error toast to be added
  // before the flag is reset.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (window.export_running->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(window.export_running->load());
  ASSERT_EQ(window.toasts->copy().size(), 1U);
  EXPECT_EQ(window.toasts->copy()[0].text, "Video export failed: unreadable client version \"x\"");
  EXPECT_EQ(window.toasts->copy()[0].level, state::tab_state::Toast::Level::Error);
}

}  // namespace
}  // namespace quillhaven::replay::video_export
