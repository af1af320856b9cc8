// Sample replays exported for real through OpenH264 and checked with ffprobe: a single export, a merged one,
// the failure paths with their texts, and the batch exports into a folder and onto the clipboard.
#include "quillhaven/replay/video_export/batch.hpp"
#include "quillhaven/replay/video_export/pipeline.hpp"
#include "quillhaven/replay/video_export/single.hpp"

#include "../../support/fake_gui.hpp"
#include "../../support/ffprobe.hpp"
#include "../../support/locale_scope.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_minimap_renderer/export/replay_export.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"
#include "sample.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

// The encoder's libraries leave allocations in modules that are unloaded before exit, which no
// suppression can name.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace quillhaven::replay::video_export {
namespace {

// Applies on the export's own thread: these tests have no frame loop to drain a handoff.
std::shared_ptr<app::clipboard::ClipboardPort> direct_port(std::shared_ptr<qh_platform::FakeClipboard> fake) {
  // The lambda shares ownership of the fake, so the port stays usable on the export's thread
  // whatever the test does with its own pointer. Returning true reports the text as set.
  return std::make_shared<app::clipboard::DirectClipboard>([fake](const std::string& text) {
    fake->set_text(text);
    return true;
  });
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using qh_test::probe;

// Undoes the escaping of file addresses byte by byte, so multi-byte UTF-8 characters come back
// whole. For "a%20b" the two digits after the sign are read as hexadecimal 20, which is 32, a
// space. Digits that are not hexadecimal at all make std::stoi throw.
std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A sign without two characters after it is copied as it stands: in "a%2" it sits at index 1,
    // and 1 + 2 is not below the length 3.
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      // Skips the two digits; the loop's own step passes the sign.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A field that ffprobe did not report counts as 0, which fails the lower bounds the tests set on
// frame counts. A field that is present but holds no number throws from std::stoull.
std::uint64_t number(const std::map<std::string, std::string>& fields, const std::string& key) {
  const auto it = fields.find(key);
  return it == fields.end() ? 0 : std::stoull(it->second);
}

// The metadata text of the third sample replay, edited.
std::vector<std::uint8_t> sample_meta(const std::function<void(nlohmann::json&)>& edit) {
  // The edit goes through a complete replay that is parsed again, so the edited text must still be
  // metadata the replay parser accepts; otherwise value() throws. That suits wrong version texts,
  // while broken JSON has to be put into the request directly.
  const auto bytes = testing::with_meta(testing::read_bytes(qh_test_paths::sample_replays().at(2)), edit);
  const auto replay = krev_replays::ReplayFile::from_bytes(bytes).value();
  return {replay.raw_meta.begin(), replay.raw_meta.end()};
}

// Holds what the exports share: a request factory, the assets and a folder for the results.
// Samples 0 and 1 are two recordings of one battle, which the merge test needs; sample 2 serves
// most of the others.
class RealExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the at() calls for the first three
    // samples cannot throw there.
    if (qh_test_paths::sample_replays().size() < 3) GTEST_SKIP() << "sample data missing";
  }

  // A plain H.264 export of sample replay `index` at a high speed, so that it has few frames.
  static ExportReplayVideo request_for(std::size_t index, fs::path output) {
    auto replay = krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(index)).value();
    ExportReplayVideo r;
    r.output_path = std::move(output);
    // The bytes are copied out of the replay, which ends with this function.
    r.meta_json.assign(replay.raw_meta.begin(), replay.raw_meta.end());
    r.packet_data.assign(replay.packet_data.begin(), replay.packet_data.end());
    r.map_name = replay.meta.mapName;
    // This is the duration from the metadata, an upper limit: the sample battles end earlier.
    r.duration_hint = static_cast<float>(replay.meta.duration);
    r.render_options = krev_minimap_renderer::MinimapOptions::playback_defaults();
    r.game_data = testing::sample_build();
    r.asset_cache = assets();
    r.progress = util::threads::make_shared_locked<std::optional<ExportProgress>>();
    // The software encoder makes the result independent of the machine's graphics hardware.
    r.encoder_preference = EncoderPreference::CpuOnly;
    // At 30 frames a second each frame moves the battle 120 / 30 = 4 game seconds on, which keeps
    // the encoding short.
    r.speed_multiplier = 120.0;
    r.video_codec = VideoCodec::H264;
    r.labels = translated_labels();
    return r;
  }
  static ExportAssetSource assets() {
    // Built at the first use and shared by all tests of the process, so the asset source is set up
    // once. Initialising a local static is thread-safe, which matters as exports ask for it from
    // their own threads.
    static const ExportAssetSource cache = build_files_assets();
    return cache;
  }

  krev_core::TempDir folder{"qh-video-real"};
};

TEST_F(RealExport, SampleReplayBecomesAnH264Mp4OfTheFrameBudget) {
  auto request = request_for(2, folder.path() / "single.mp4");
  // A fresh cell, so the values read further down can come from this export alone.
  request.progress = util::threads::make_shared_locked<std::optional<ExportProgress>>();
  const auto exported = export_replay_video(request);
  ASSERT_TRUE(exported) << exported.error().to_string();

  const auto fields = probe(request.output_path);
  EXPECT_EQ(fields.at("codec_name"), "h264");
  // Without team rosters the frame has the panel on the right side alone.
  EXPECT_EQ(number(fields, "width"),
            krev_minimap_renderer::frame_width_for(krev_minimap_renderer::PanelLayout::RightPanel));
  EXPECT_EQ(number(fields, "height"), 800U);
  // 1200 s at speed 120: ten seconds of video. The battle ends earlier; the result frame is added.
  const auto frames = number(fields, "nb_read_frames");
  EXPECT_GE(frames, 2U);
  // Ten seconds at 30 frames a second are 300 frames, plus one for the result.
  EXPECT_LE(frames, 301U);
  // The last report is the container's: every sample written.
  const auto progress = request.progress->copy();
  ASSERT_TRUE(progress) << "the export never clears the caller's progress";
  EXPECT_TRUE(progress->muxing);
  EXPECT_EQ(progress->total, frames);
  EXPECT_EQ(progress->done, frames);
  EXPECT_GT(std::stod(fields.at("duration")), 0.0);
}

// The sample battles end long before the 1200 s their metadata gives: the bar counts to the frames the video
// really has, not to the budget of the whole duration, whole or stopped early.
TEST_F(RealExport, TheProgressCountsToTheFramesTheVideoHas) {
  // The first case runs to the end of the battle; the second adds a stop clock, so the total has
  // to account for that as well.
  struct Case {
    double speed;
    std::optional<float> stop_clock;
  };
  for (const auto& c : {Case{20.0, std::nullopt}, Case{10.0, 10.0F}}) {
    auto request = request_for(0, folder.path() / "counted.mp4");
    request.speed_multiplier = c.speed;
    request.stop_clock = c.stop_clock;
    request.include_pre_battle = true;
    std::vector<ExportProgress> reports;
    // Collects every report in the order given. The vector has no lock of its own and is read
    // after the export has returned.
    request.on_progress = [&](const ExportProgress& p) { reports.push_back(p); };
    const auto exported = export_replay_video(request);
    ASSERT_TRUE(exported) << exported.error().to_string();
    const auto frames = number(probe(request.output_path), "nb_read_frames");
    ASSERT_GT(frames, 1U);
    // The whole duration would give 1200 / 20 = 60 seconds, or 1800 frames, at the first case's
    // speed.
    EXPECT_LT(frames, 1800U) << "the sample battle is shorter than its metadata's duration";
    std::set<std::uint64_t> totals;
    std::uint64_t encoded = 0;
    for (const auto& report : reports) {
      // Reports made while muxing count samples written to the container; the encoding count is
      // checked here.
      if (report.muxing) continue;
      totals.insert(report.total);
      encoded = std::max(encoded, report.done);
    }
    // A set with one element shows that the total was right from the first report and did not
    // change on the way.
    EXPECT_EQ(totals, std::set<std::uint64_t>{frames}) << "speed " << c.speed;
    EXPECT_EQ(encoded, frames) << "the bar fills";
  }
}

TEST_F(RealExport, TwoRecordingsOfOneBattleExportAsOneVideoAndAStopClockShortensIt) {
  auto merged = request_for(0, folder.path() / "merged.mp4");
  // This request is not exported; it lends its bytes to the merge, so it needs no output path.
  const auto other = request_for(1, {});
  merged.merge_replays.push_back({other.meta_json, other.packet_data});
  // Rosters on both sides widen the frame, and the width below tells that this layout was used.
  merged.render_options.show_team_rosters = true;
  ASSERT_TRUE(export_replay_video(merged));
  const auto merged_video = probe(merged.output_path);
  EXPECT_EQ(merged_video.at("codec_name"), "h264");
  EXPECT_EQ(number(merged_video, "width"),
            krev_minimap_renderer::frame_width_for(krev_minimap_renderer::PanelLayout::BothPanels));

  // At speed 10 a frame is a third of a game second apart, so up to clock 10 come at most 31 frames and the
  // result frame; the sample battle runs longer than that.
  auto stopped = request_for(0, folder.path() / "stopped.mp4");
  stopped.include_pre_battle = true;
  stopped.speed_multiplier = 10.0;
  stopped.stop_clock = 10.0F;
  ASSERT_TRUE(export_replay_video(stopped));
  auto whole = request_for(0, folder.path() / "whole.mp4");
  whole.include_pre_battle = true;
  whole.speed_multiplier = 10.0;
  ASSERT_TRUE(export_replay_video(whole));
  // From clock 0 to 10 in steps of a third there are 30 steps and so 31 frames, and the result
  // frame makes 32. The lower bound of 25 leaves some room.
  const auto short_frames = number(probe(stopped.output_path), "nb_read_frames");
  EXPECT_GE(short_frames, 25U);
  EXPECT_LE(short_frames, 32U);
  EXPECT_GT(number(probe(whole.output_path), "nb_read_frames"), short_frames + 10);
}

// The renderer library's own export and the program's draw a battle alike: with the same replay and options,
// ffmpeg decodes the same frames from both videos, from the first frame to the result frame.
TEST_F(RealExport, TheLibrarysExportAndTheProgramsGiveTheSameFrames) {
  namespace mv = krev_minimap_renderer::video_export;
  // The two cases take opposite values for every switch, so both asset paths and both layouts are
  // compared.
  struct Case {
    std::size_t replay;
    bool pre_battle;
    bool rosters;
    bool program_cache;  // the assets through the program's renderer asset cache
  };
  for (const auto& c : {Case{0, false, false, false}, Case{2, true, true, true}}) {
    SCOPED_TRACE(c.replay);
    auto request = request_for(c.replay, folder.path() / "program.mp4");
    request.include_pre_battle = c.pre_battle;
    request.render_options.show_team_rosters = c.rosters;
    if (c.program_cache) {
      request.asset_cache =
          cached_assets(std::make_shared<assets::LockedAssetCache>(assets::minimap_asset_loaders(nullptr)));
    }
    ASSERT_TRUE(export_replay_video(request));

    const auto replay = krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(c.replay)).value();
    // A reference into the request's shared game data, so the request has to stay alive through
    // the library's export.
    const data::game_data::BuildData& build = request.game_data->data;
    mv::ExportSettings settings;
    // The settings are copied from the request one by one. An option set on one side alone would
    // show up as differing frames.
    settings.options = request.render_options;
    settings.include_pre_battle = request.include_pre_battle;
    settings.speed_multiplier = request.speed_multiplier;
    settings.output_path = (folder.path() / "library.mp4").string();
    settings.codec = request.video_codec;
    settings.encoder_preference = request.encoder_preference;
    settings.labels = request.labels;
    const auto summary = mv::export_replay({replay, build.game_metadata, build.constants.get(), build.vfs}, settings);
    ASSERT_TRUE(summary) << summary.error().to_string();

    // Checksums of the decoded frames compare the pictures, so the two files may differ in how the
    // container is written.
    const auto program = qh_test::frame_checksums(request.output_path);
    const auto library = qh_test::frame_checksums(*settings.output_path);
    ASSERT_GT(program.size(), 2U);
    // The counts must agree before the loop below indexes both lists with one counter.
    ASSERT_EQ(library.size(), program.size());
    // Stops at the first differing frame, whose number is the useful part; later frames would
    // mostly repeat the message.
    for (std::size_t i = 0; i < program.size(); ++i) ASSERT_EQ(library[i], program[i]) << "frame " << i;
  }
}

TEST_F(RealExport, FailuresEndTheExportWithTheirTexts) {
  const fs::path out = folder.path() / "never.mp4";
  // Each case breaks one thing in a request that otherwise works. An empty prefix matches any
  // text, so for those cases the check is that the error has some text at all.
  struct Case {
    std::string name;
    std::function<void(ExportReplayVideo&)> edit;
    std::string starts_with;
  };
  const Case cases[] = {
      {"metadata not JSON",
       [](ExportReplayVideo& r) {
         r.meta_json = {'{', 'x'};
       },
       "Failed to parse replay: InvalidJson("},
      {"merge replay not JSON",
       [](ExportReplayVideo& r) {
         // The two characters are well-formed JSON, but an array where the metadata needs an
         // object, and this too is reported as InvalidJson.
         r.merge_replays.push_back({{'[', ']'}, r.packet_data});
       },
       "Failed to parse merge replay: InvalidJson("},
      {"version text",
       [](ExportReplayVideo& r) {
         // Three numbers in place of four; the text is quoted in the message unchanged.
         r.meta_json = sample_meta([](nlohmann::json& m) { m["clientVersionFromExe"] = "14,3,0"; });
       },
       "unreadable client version \"14,3,0\": expected four comma-separated numbers"},
      {"no game parameters",
       [](ExportReplayVideo& r) {
         // The build keeps its game files but has no parameters loaded, which must read the same
         // as having no build.
         r.game_data =
             std::make_shared<data::game_data::SharedBuild>(data::game_data::BuildData(1, r.game_data->data.vfs));
       },
       "Game metadata not loaded"},
      {"no game data at all", [](ExportReplayVideo& r) { r.game_data = nullptr; }, "Game metadata not loaded"},
      {"encoder failure", [](ExportReplayVideo& r) { r.encoder_preference = EncoderPreference::GpuOnly; }, ""},
      {"unwritable folder", [&](ExportReplayVideo& r) { r.output_path = folder.path() / "missing" / "v.mp4"; }, ""},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so that one edit cannot leak into the next.
    auto request = request_for(2, out);
    c.edit(request);
    const auto exported = export_replay_video(request);
    ASSERT_FALSE(exported) << c.name;
    const std::string text = exported.error().to_string();
    EXPECT_FALSE(text.empty()) << c.name;
    EXPECT_TRUE(text.starts_with(c.starts_with)) << c.name << ": " << text;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
}

TEST_F(RealExport, IconsAndMapPicturesShorterThanTheirSizeAreLeftOut) {
  auto request = request_for(2, folder.path() / "short.mp4");
  request.asset_cache = [](const BuildHandles& build, std::string_view map) {
    auto loaded = assets()(build, map);
    if (loaded) {
      // 64 by 64 pixels need at least 4096 bytes even at one byte each, and 16 are given. Drawing
      // such an icon would read past its data.
      loaded->icons.ship_icons["broken"] = {64, 64, std::vector<std::uint8_t>(16)};
      // Here the size calculation itself is the trap: 4e9 * 4e9 * 3 is 4.8e19, beyond the 1.8e19
      // that 64 bits hold. A length check that multiplies without care would compare with a
      // wrapped number.
      loaded->map_image =
          krev_minimap_renderer::RgbImage{4'000'000'000U, 4'000'000'000U, std::vector<std::uint8_t>(12)};
    }
    return loaded;
  };
  const auto exported = export_replay_video(request);
  ASSERT_TRUE(exported) << exported.error().to_string();
  EXPECT_EQ(probe(request.output_path).at("codec_name"), "h264");

  // A loader that fails outright ends the export, unlike a single bad picture. Its text is kept
  // and follows the step that failed.
  request.asset_cache = [](const BuildHandles&, std::string_view) -> std::expected<ExportAssets, std::string> {
    return std::unexpected("no usable font found in the game files or on the system");
  };
  const auto failed = export_replay_video(request);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(),
            "loading the minimap assets: no usable font found in the game files or on the system");
}

// The window's source and request for the export `base` describes, as the save dialog prepares them.
std::shared_ptr<ExportSource> source_of(const ExportReplayVideo& base) {
  // Takes the replay, its map name, the build and the assets. Render options, speed and codec are
  // not part of a source; they travel in the VideoExportRequest, so a test comparing two exports
  // has to carry those over separately.
  auto source = std::make_shared<ExportSource>();
  source->meta_json = base.meta_json;
  source->packet_data = base.packet_data;
  source->map_name = base.map_name;
  source->game_data = base.game_data;
  source->asset_cache = base.asset_cache;
  source->duration_hint = base.duration_hint;
  return source;
}

// Runs a window export of `source` to a file that is never written and returns its toasts once it ended.
std::vector<state::tab_state::Toast> failed_window_export(const std::shared_ptr<ExportSource>& source,
                                                         const fs::path& file) {
  VideoExportRequest request;
  request.target = VideoExportRequest::File{file};
  // The cells are what the window and the export's thread share: toasts, the running flag and the
  // progress. The clipboard port and the labels stay null, as the target is a file and the export
  // is expected to fail.
  ExportWindowCells window{util::threads::make_shared_locked<std::vector<state::tab_state::Toast>>(),
                           std::make_shared<std::atomic<bool>>(false),
                           util::threads::make_shared_locked<std::optional<ExportProgress>>(), nullptr, nullptr};
  // The flag starts as false and the wait below ends when it is false, so this call must have
  // raised it by the time it returns.
  start_video_export(request, source, window);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (window.export_running->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  // An EXPECT, because GoogleTest's ASSERT macros cannot be used in a function that returns a
  // value.
  EXPECT_FALSE(window.export_running->load()) << "the export did not end within a minute";
  // The window's progress is cleared when its export ends, whereas a direct call to
  // export_replay_video leaves the caller's last report in place.
  EXPECT_FALSE(window.export_progress->copy());
  return window.toasts->copy();
}

TEST_F(RealExport, AFailedWindowExportTellsWhyAndReleasesTheWindow) {
  auto bad = request_for(2, {});
  auto source = source_of(bad);
  // Four parts pass the count check, so the failure comes from reading the first part as a number.
  source->meta_json = sample_meta([](nlohmann::json& m) { m["clientVersionFromExe"] = "a,b,c,d"; });
  const auto toasts = failed_window_export(source, folder.path() / "bad.mp4");
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_EQ(toasts[0].text,
            "Video export failed: unreadable client version \"a,b,c,d\": version part is not a number")
      << "the version's own reason follows";
}

// A failed window export words its reason in the language shown as the toast is made; what a library said (the
// parser's diagnostic, the version text and its reason, an asset loader's text) follows verbatim.
TEST_F(RealExport, AFailedExportsToastReadsInTheLanguageShown) {
  const auto base = request_for(2, {});
  const std::vector<std::uint8_t> not_json{'{', 'x'};
  // The expected diagnostic is taken from the parser itself, so the test does not repeat the
  // library's wording and stays right if that changes.
  const std::string diagnostic =
      krev_replays::ReplayFile::from_parts(not_json, base.packet_data).error().debug_string();
  // Makes an asset source that fails with the given text. The text is captured by value, since the
  // source outlives this call and is used on the export's thread.
  const auto assets_failing = [](std::string why) -> ExportAssetSource {
    return [why](const BuildHandles&, std::string_view) -> std::expected<ExportAssets, std::string> {
      return std::unexpected(why);
    };
  };
  struct Case {
    const char* locale;
    std::function<void(ExportSource&)> edit;
    std::string toast;
  };
  // Of the two asset failures, the missing font has a known text that is translated, while the
  // picture's error is unknown to the program and is passed on as it came.
  const std::vector<Case> cases{
      {"de", [&](ExportSource& s) { s.meta_json = not_json; },
       "Videoexport fehlgeschlagen: Replay konnte nicht gelesen werden: " + diagnostic},
      {"ja",
       [&](ExportSource& s) {
         s.merge_replays.push_back({not_json, s.packet_data});
       },
       "動画のエクスポートに失敗しました: 結合するリプレイを解析できませんでした: " + diagnostic},
      {"ja",
       [](ExportSource& s) {
         s.meta_json = sample_meta([](nlohmann::json& m) { m["clientVersionFromExe"] = "a,b,c,d"; });
       },
       "動画のエクスポートに失敗しました: クライアントバージョン\"a,b,c,d\"を読み取れません: version part is not a "
       "number"},
      {"de", [](ExportSource& s) { s.game_data = nullptr; }, "Videoexport fehlgeschlagen: Spieldaten nicht geladen"},
      {"de",
       [&](ExportSource& s) { s.asset_cache = assets_failing(std::string(krev_minimap_renderer::kNoUsableFont)); },
       "Videoexport fehlgeschlagen: beim Laden der Minikarten-Grafiken: keine nutzbare Schrift in den Spieldateien "
       "oder im System gefunden"},
      {"ja", [&](ExportSource& s) { s.asset_cache = assets_failing("ribbons.png: bad CRC"); },
       "動画のエクスポートに失敗しました: ミニマップのアセットを読み込み中: ribbons.png: bad CRC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast);
    // Must last until the toasts are collected, because the reason is worded when the toast is
    // made and not when the export starts.
    const qh_test::LocaleScope scope(c.locale);
    // A new source for each case, as the edit changes it in place.
    auto source = source_of(base);
    c.edit(*source);
    const auto toasts = failed_window_export(source, folder.path() / "bad.mp4");
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(toasts[0].text, c.toast);
  }
}

TEST_F(RealExport, AWindowsClipboardExportPutsItsVideoInANewFolderOnTheClipboard) {
  const auto base = request_for(2, {});
  auto source = std::make_shared<ExportSource>();
  source->meta_json = base.meta_json;
  source->packet_data = base.packet_data;
  source->map_name = base.map_name;
  // The text goes into the video's file name, and its "../" would lead out of the folder if it
  // were used as a path.
  source->timestamp = "2026-04-04_18-30-00 - Tern - ../strait";
  source->game_data = base.game_data;
  source->asset_cache = base.asset_cache;
  source->duration_hint = base.duration_hint;
  VideoExportRequest request;
  request.target = VideoExportRequest::Clipboard{};
  request.speed_multiplier = 120.0;
  request.encoder_preference = EncoderPreference::CpuOnly;
  request.video_codec = VideoCodec::H264;
  request.render_options = base.render_options;
  auto clipboard = std::make_shared<qh_platform::FakeClipboard>();
  ExportWindowCells window{util::threads::make_shared_locked<std::vector<state::tab_state::Toast>>(),
                           std::make_shared<std::atomic<bool>>(false),
                           util::threads::make_shared_locked<std::optional<ExportProgress>>(), direct_port(clipboard),
                           translated_labels()};
  // From here the export runs on its own thread; the test waits on the running flag and then reads
  // the cells.
  start_video_export(request, source, window);
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (window.export_running->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(window.toasts->copy().size(), 1U);
  EXPECT_EQ(window.toasts->copy()[0].text, "Video copied to clipboard");
  EXPECT_FALSE(window.export_progress->copy());
  const auto list = clipboard->text().value_or("");
  ASSERT_TRUE(list.starts_with("file:///") && list.ends_with("\r\n")) << list;
  // The name's "/" cannot leave the new folder: it became part of one file name.
  const fs::path video = percent_decoded(list.substr(7, list.size() - 9));
  EXPECT_EQ(video.filename().string().find('/'), std::string::npos);
  EXPECT_TRUE(video.filename().string().ends_with(".mp4"));
  const fs::path temp_folder = video.parent_path();
  EXPECT_NE(temp_folder, folder.path());
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(temp_folder)) files.push_back(entry.path());
  // The folder is new for this export, so the video must be alone in it.
  ASSERT_EQ(files.size(), 1U);
  EXPECT_EQ(probe(files[0]).at("codec_name"), "h264");
  // The export leaves the folder in place for a later paste, so the test has to clear it away.
  fs::remove_all(temp_folder);
}


// The counterpart of source_of: together they split an ExportReplayVideo into the two parts a
// window export starts from. The target keeps its default, since a preparation writes no file.
VideoExportRequest window_request_of(const ExportReplayVideo& base) {
  VideoExportRequest request;
  request.render_options = base.render_options;
  request.encoder_preference = base.encoder_preference;
  request.speed_multiplier = base.speed_multiplier;
  request.video_codec = base.video_codec;
  request.include_pre_battle = base.include_pre_battle;
  return request;
}

// A file that cannot be opened gives an empty vector and no error, so a caller should check the
// size before comparing two results.
std::vector<char> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of this process's threads.
std::multiset<std::string> thread_names() {
  // A multiset, because several threads may bear one name. Linux keeps 15 characters of a thread's
  // name, and "minimap-encoder" has exactly 15, so it can be looked up in full.
  std::multiset<std::string> names;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    // A thread may end between the listing and the opening of its file; the read then fails and
    // the thread is left out.
    if (std::getline(comm, name)) names.insert(name);
  }
  return names;
}

// Waits for the named thread to end: it has released everything and is returning.
bool thread_gone(const std::string& name) {
  // Polling is needed because a thread can signal that it is finished a moment before the system
  // removes it from the list. A thread still there after a minute gives false.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (thread_names().contains(name)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// What the save dialog makes ready changes nothing in the video: the same bytes as an export that loads its
// assets and makes its canvas and encoder itself, for the file assets and the program's cache, with and without
// rosters, and when the canvas made ahead has another layout than the export's.
TEST_F(RealExport, APreparedExportWritesTheSameVideoAsAPlainOne) {
  // prepared_without_rosters makes the canvas for another layout than the export draws, so the
  // export must notice that it does not fit.
  struct Case {
    std::size_t replay;
    bool pre_battle;
    bool rosters;
    bool program_cache;
    bool prepared_without_rosters;
  };
  for (const auto& c :
       {Case{2, false, false, false, false}, Case{0, true, true, true, false}, Case{2, false, true, false, true}}) {
    SCOPED_TRACE(::testing::Message() << c.replay << (c.prepared_without_rosters ? ", prepared without rosters" : ""));
    auto plain = request_for(c.replay, folder.path() / "plain.mp4");
    plain.include_pre_battle = c.pre_battle;
    plain.render_options.show_team_rosters = c.rosters;
    if (c.program_cache) {
      plain.asset_cache =
          cached_assets(std::make_shared<assets::LockedAssetCache>(assets::minimap_asset_loaders(nullptr)));
    }
    // A copy shares the plain request's asset source, so with the program's cache both exports use
    // the same cache object.
    auto prepared = plain;
    prepared.output_path = folder.path() / "prepared.mp4";
    auto made_for = window_request_of(prepared);
    if (c.prepared_without_rosters) made_for.render_options.show_team_rosters = false;
    // The prepared export goes first, so that a cache holds nothing yet when it loads.
    const auto preparation = ExportPreparation::start(source_of(prepared), made_for);
    ASSERT_TRUE(preparation);
    // Hands the prepared parts over to the request; the checks below make sure both assets and
    // encoder were really made, or the comparison would prove nothing.
    prepared.prepared = preparation->take();
    ASSERT_TRUE(prepared.prepared);
    ASSERT_TRUE(prepared.prepared->assets);
    ASSERT_TRUE(prepared.prepared->assets->canvas);
    // The canvas follows the options it was prepared for, which in the third case are not those of
    // the export.
    EXPECT_EQ(prepared.prepared->assets->canvas->layout(),
              krev_minimap_renderer::video_export::layout_for(made_for.render_options));
    ASSERT_TRUE(prepared.prepared->encoder);
    ASSERT_TRUE(export_replay_video(prepared));
    // The export takes the parts out of the object the request still points to, so empty members
    // show that they were used and not made again.
    EXPECT_FALSE(prepared.prepared->assets) << "the export drew with the prepared assets";
    EXPECT_FALSE(prepared.prepared->encoder) << "and took the prepared encoder";
    ASSERT_TRUE(export_replay_video(plain));

    const auto plain_bytes = file_bytes(plain.output_path);
    // Guards the comparison that follows: two unreadable files would both be empty and so count as
    // equal.
    ASSERT_GT(plain_bytes.size(), 1000U);
    // Compared inside EXPECT_TRUE, so a failure does not print both videos byte by byte.
    EXPECT_TRUE(plain_bytes == file_bytes(prepared.output_path)) << "the same MP4 bytes";
    const auto plain_frames = qh_test::frame_checksums(plain.output_path);
    ASSERT_GT(plain_frames.size(), 2U);
    EXPECT_EQ(qh_test::frame_checksums(prepared.output_path), plain_frames);
  }
}

// A preparation that failed leaves the export to meet the failure itself: the same outcome and text as an export
// without one, or the video when the failure has passed.
TEST_F(RealExport, APreparationThatFailedLeavesTheExportItsOwnOutcome) {
  // An asset source whose first `failing` calls fail (or throw), then read the build's files.
  const auto flaky = [](int failing, bool throws) -> ExportAssetSource {
    // The counter sits behind a shared pointer because the source is copied into the preparation
    // and the export. With failing = 1 the preparation's call gets 0 and fails, and the export's
    // own call gets 1 and loads the files.
    auto calls = std::make_shared<std::atomic<int>>(0);
    return [calls, failing, throws](const BuildHandles& build,
                                    std::string_view map) -> std::expected<ExportAssets, std::string> {
      if (calls->fetch_add(1) < failing) {
        if (throws) throw std::runtime_error("asset source broke");
        return std::unexpected("no usable font found in the game files or on the system");
      }
      return assets()(build, map);
    };
  };
  // passes says whether the plain export is spared the edit, since it has no preparation to use up
  // the failing call; succeeds is the outcome expected of both exports.
  struct Case {
    std::string name;
    std::function<void(ExportReplayVideo&)> edit;
    bool passes;  // the failure is over once the preparation met it: the plain export goes without it
    bool succeeds;
  };
  const Case cases[] = {
      {"assets fail every time", [&](ExportReplayVideo& r) { r.asset_cache = flaky(1000, false); }, false, false},
      {"assets fail while preparing", [&](ExportReplayVideo& r) { r.asset_cache = flaky(1, false); }, true, true},
      {"the asset source throws while preparing", [&](ExportReplayVideo& r) { r.asset_cache = flaky(1, true); }, true,
       true},
      {"no game parameters",
       [](ExportReplayVideo& r) {
         r.game_data =
             std::make_shared<data::game_data::SharedBuild>(data::game_data::BuildData(1, r.game_data->data.vfs));
       },
       false, false},
      {"the encoder cannot start", [](ExportReplayVideo& r) { r.encoder_preference = EncoderPreference::GpuOnly; },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plain = request_for(2, folder.path() / "plain.mp4");
    if (!c.passes) c.edit(plain);
    auto prepared = request_for(2, folder.path() / "prepared.mp4");
    c.edit(prepared);
    // The cases share two file names. Leftovers of an earlier case must go, or the later check
    // that no file exists would see them.
    fs::remove(plain.output_path);
    fs::remove(prepared.output_path);
    const auto preparation = ExportPreparation::start(source_of(prepared), window_request_of(prepared));
    ASSERT_TRUE(preparation);
    // The result is not asserted here, as a failed preparation may have little or nothing to give;
    // the export must cope with what it gets.
    prepared.prepared = preparation->take();
    const auto with = export_replay_video(prepared);
    const auto without = export_replay_video(plain);
    ASSERT_EQ(with.has_value(), c.succeeds) << (with ? std::string() : with.error().to_string());
    ASSERT_EQ(without.has_value(), c.succeeds);
    if (!c.succeeds) {
      EXPECT_EQ(with.error().to_string(), without.error().to_string());
      EXPECT_FALSE(fs::exists(prepared.output_path));
    } else {
      // After a passing failure the export has to load for itself, and its frames must equal those
      // of an undisturbed export.
      EXPECT_EQ(qh_test::frame_checksums(prepared.output_path), qh_test::frame_checksums(plain.output_path));
    }
  }
}

// A dialog cancelled while its preparation loads, or after, leaves nothing running and writes nothing: the drop
// returns at once, the thread releases what it made (the encoder's thread joined) and ends.
TEST_F(RealExport, ADroppedPreparationEndsItsThreadsAndWritesNothing) {
  for (const bool while_loading : {true, false}) {
    SCOPED_TRACE(while_loading);
    auto base = request_for(2, {});
    // entered tells the test that loading has begun, and gate holds the loader there until the
    // test lets it go on. This fixes the moment of the drop without sleeping.
    std::promise<void> entered;
    std::promise<void> gate;
    // A shared future can be copied, which the loader needs to fit into the copyable asset source.
    std::shared_future<void> opened = gate.get_future().share();
    base.asset_cache = [&entered, opened](const BuildHandles& build, std::string_view map) {
      // A promise can be set once, so a second call of the loader for one preparation would throw
      // here.
      entered.set_value();
      opened.wait();
      return assets()(build, map);
    };
    auto preparation = ExportPreparation::start(source_of(base), window_request_of(base));
    ASSERT_TRUE(preparation);
    // Taken before the drop, because the preparation cannot be asked afterwards.
    const auto finished = preparation->finished();
    entered.get_future().wait();
    if (!while_loading) {
      gate.set_value();
      // The encoder's thread exists by now; without this check its absence at the end could also
      // mean it had not started.
      preparation->wait_until_made();
      EXPECT_TRUE(thread_names().contains("minimap-encoder")) << "the encoder is up before the dialog closes";
    }
    // When still loading, the thread waits at the gate, which opens after this line. A drop that
    // waited for the thread would therefore hang here.
    preparation.reset();
    if (while_loading) gate.set_value();
    ASSERT_EQ(finished.wait_for(120s), std::future_status::ready);
    // Looked at once without polling: the encoder must already be joined when finished becomes
    // ready. The preparing thread itself may need a moment longer.
    EXPECT_FALSE(thread_names().contains("minimap-encoder")) << "the unused encoder's thread was joined";
    EXPECT_TRUE(thread_gone("video-prepare"));
    EXPECT_TRUE(fs::is_empty(folder.path()));
  }
}

// Waits for the batch's task to end and gives its status as the last line showed it.
void wait_for(state::task::BackgroundTask& task, const util::ui_channel::GuiHandle& gui) {
  // poll is what tells that the task has ended, so it is called on each round. Running out of time
  // reports nothing here; the callers' checks on the toasts fail instead.
  const auto deadline = std::chrono::steady_clock::now() + 300s;
  while (!task.poll(gui) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
}

// Adds the targets a batch reports to. They are shared pointers made anew for each test, so the
// batch's thread and the test see the same objects.
class RealBatch : public RealExport {
 protected:
  // Goes through the saved render options, as the program does, so the translation from saved
  // values to export settings is covered too.
  BatchExportSettings settings() {
    state::render_options::SavedRenderOptions saved;
    saved.speed_multiplier = 120.0;
    saved.prefer_cpu_encoder = true;
    saved.video_codec = VideoCodec::H264;
    return batch_export_settings(saved, testing::sample_resolver(), assets(), toasts, gui, direct_port(clipboard));
  }
  std::vector<fs::path> two_replays() const {
    // The list must have a fourth sample replay, because at(3) throws without one.
    const auto all = qh_test_paths::sample_replays();
    return {all.at(2), all.at(3)};
  }
  export_threads::Toasts toasts = util::threads::make_shared_locked<std::vector<state::tab_state::Toast>>();
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();
  std::shared_ptr<qh_platform::FakeClipboard> clipboard = std::make_shared<qh_platform::FakeClipboard>();
};

TEST_F(RealBatch, TwoReplaysBecomeTwoVideosInTheFolder) {
  auto task = spawn_batch_video_export(two_replays(), folder.path(), settings());
  // The pointer leads into task, which therefore has to stay in place while the batch progress is
  // read.
  auto* kind = std::get_if<state::task::BackgroundTaskKind::BatchRender>(&task.kind.value);
  ASSERT_NE(kind, nullptr);
  wait_for(task, gui);
  ASSERT_EQ(toasts->copy().size(), 1U);
  EXPECT_EQ(toasts->copy()[0].text, "Batch render complete: 2 videos saved");
  std::vector<fs::path> videos;
  for (const auto& entry : fs::directory_iterator(folder.path())) videos.push_back(entry.path());
  ASSERT_EQ(videos.size(), 2U);
  for (const auto& video : videos) {
    EXPECT_EQ(video.extension(), ".mp4");
    EXPECT_EQ(probe(video).at("codec_name"), "h264") << video;
  }
  // The last replay's share of the bar was full when the batch ended.
  const auto last = kind->batch->copy();
  // The index counts from zero, so the second of two replays is 1.
  EXPECT_EQ(last.current_index, 1U);
  EXPECT_GT(last.frames_done, 0U);
  EXPECT_FLOAT_EQ(state::task::batch_fraction(last), 1.0F);
}

TEST_F(RealBatch, TheClipboardBatchListsItsVideosInANewFolder) {
  auto task = spawn_batch_video_clipboard(two_replays(), settings());
  wait_for(task, gui);
  ASSERT_EQ(toasts->copy().size(), 1U);
  EXPECT_EQ(toasts->copy()[0].text, "2 videos copied to clipboard");
  const auto list = clipboard->text().value_or("");
  ASSERT_TRUE(list.starts_with("file:///")) << list;
  // The folder is the first address's folder; it stays for pasting, so the test removes it.
  const auto first = percent_decoded(list.substr(7, list.find("\r\n") - 7));
  const fs::path temp_folder = fs::path(first).parent_path();
  EXPECT_TRUE(fs::is_directory(temp_folder));
  EXPECT_NE(temp_folder, folder.path());
  std::size_t files = 0;
  // The comparison adds 1 for each MP4 and 0 for anything else.
  for (const auto& entry : fs::directory_iterator(temp_folder)) files += entry.path().extension() == ".mp4";
  EXPECT_EQ(files, 2U);
  // Each address ends with one line feed, so two of them mean two entries.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2);
  fs::remove_all(temp_folder);
}

TEST_F(RealBatch, AnUnwritableFolderCountsEveryReplayAsFailed) {
  qh_test::LogCapture log({"quillhaven::replay::renderer::video_export"});
  // The folder "gone" is not created, so each export fails when it writes. The batch must go on to
  // the second replay and count both.
  auto task = spawn_batch_video_export(two_replays(), folder.path() / "gone", settings());
  wait_for(task, gui);
  ASSERT_EQ(toasts->copy().size(), 1U);
  EXPECT_EQ(toasts->copy()[0].text, "Batch render: 0 succeeded, 2 failed");
  EXPECT_EQ(toasts->copy()[0].level, state::tab_state::Toast::Level::Warning);
  std::size_t failures = 0;
  // Counts one log line per failed replay, since the toast gives the numbers but not which replays
  // failed.
  for (const auto& m : log.messages()) failures += m.starts_with("Batch render failed for '");
  EXPECT_EQ(failures, 2U);
}

}  // namespace
}  // namespace quillhaven::replay::video_export
