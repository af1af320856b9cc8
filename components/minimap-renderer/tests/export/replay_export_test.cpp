// The export end to end: each sample replay through the renderer, the frame canvas with the sample game's
// assets and the video job, checked with ffprobe and by looking at a picture.

#include "krev_minimap_renderer/export/replay_export.hpp"

#include "../encoder/bitstream.hpp"
#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/icons.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_minimap_renderer/assets/image.hpp"
#include "krev_minimap_renderer/assets/map.hpp"
#include "krev_minimap_renderer/renderer/host_tables.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <span>
#include <sstream>

// The encoder probe loads the Vulkan driver, which leaves allocations in modules unloaded before exit
// that no suppression can name.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace krev_minimap_renderer::video_export {
namespace {

namespace fs = std::filesystem;
namespace gp = dovuzeruro::game_params;

struct SampleGame {
  BuildVfs vfs;
  std::shared_ptr<const gp::GameMetadataProvider> provider;
  dovuzeruro::rpc::GameConstants constants;
};

// The sample game data; ships that a replay names but the parameters lack join as cruisers, so that every
// player has a ship.
SampleGame sample_game(const krev_replays::ReplayMeta& meta) {
  const fs::path root = qh_test_paths::sample_dir();
  const auto build = dovuzeruro::data::find_game_builds(root).value().at(0);
  auto vfs = dovuzeruro::data::build_game_vfs(root, build, true).value();
  const auto sample = gp::GameMetadataProvider::from_vfs(vfs).value();
  std::vector<gp::Param> params;
  for (const gp::SharedParam& param : sample->params()) params.push_back(*param);
  for (const auto& vehicle : meta.vehicles) {
    if (std::ranges::any_of(params, [&](const gp::Param& p) { return p.id.value == vehicle.shipId; })) continue;
    params.push_back({gp::GameParamId{vehicle.shipId}, "PXSR" + std::to_string(vehicle.shipId % 1000), "Sample ship",
                      gp::ParamSpecies{gp::Species::Cruiser}, "USA", gp::ParamData{gp::Vehicle{}}});
  }
  const auto specs = sample->entity_specs();
  auto provider = gp::GameMetadataProvider::from_parts(std::move(params), {specs.begin(), specs.end()});
  return {vfs, std::move(provider), dovuzeruro::rpc::GameConstants::from_vfs(vfs)};
}

using qh_test_paths::sample_replays;

// The battle's clocks as the world sees them after the whole stream.
struct Clocks {
  float start = 0;
  float end = 0;
};
Clocks battle_clocks(const krev_replays::ReplayFile& replay, const SampleGame& game) {
  auto world = krev_battle_world::BattleWorld::create(replay.meta, *game.provider, &game.constants).value();
  (void)world.process_stream(game.provider->entity_specs(), replay.packet_data);
  const auto view = world.view();
  return {view.battle_start_clock().value_or(0), view.battle_end_clock().value_or(view.clock())};
}

std::map<std::string, std::string> probe(const fs::path& file, const fs::path& scratch) {
  const auto result = encoder_test::run("/usr/bin/ffprobe",
                                        {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                         "stream=codec_name,width,height,r_frame_rate,avg_frame_rate,nb_read_frames",
                                         "-of", "default=noprint_wrappers=1", file.string()},
                                        scratch);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::map<std::string, std::string> fields;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (const auto eq = line.find('='); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

ExportSettings h264_settings(const fs::path& output, double speed) {
  ExportSettings settings;
  settings.output_path = output.string();
  settings.speed_multiplier = speed;
  settings.codec = encoder::VideoCodec::H264;
  settings.encoder_preference = encoder::EncoderPreference::CpuOnly;
  return settings;
}

constexpr double kSpeed = 20.0;

TEST(ReplayExport, EverySampleReplayBecomesAnMp4OfTheBattlesLength) {
  const auto files = sample_replays();
  ASSERT_FALSE(files.empty());
  bool pre_battle = false;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    pre_battle = !pre_battle;  // every other replay starts at clock 0
    const auto replay = krev_replays::ReplayFile::from_file(file).value();
    const SampleGame game = sample_game(replay.meta);
    const Clocks clocks = battle_clocks(replay, game);
    const float start = pre_battle ? 0.0F : clocks.start;
    ASSERT_GT(clocks.end, start);

    krev_core::TempDir dir;
    const fs::path video = dir.path() / "battle.mp4";
    ExportSettings settings = h264_settings(video, kSpeed);
    settings.include_pre_battle = pre_battle;
    std::vector<video::VideoProgress> progress;
    settings.progress = [&](video::VideoProgress p) { progress.push_back(p); };
    const auto summary = export_replay({replay, game.provider, &game.constants, game.vfs}, settings);
    ASSERT_TRUE(summary) << summary.error().to_string();

    // 30 frames per video second, the battle played at 20 game seconds per video second; the last frame
    // lands on the end clock itself unless float steps fall just short of it.
    const auto expected = std::llround(std::max((clocks.end - start) / kSpeed, 1.0) * 30.0);
    EXPECT_EQ(summary->start_clock, start);
    EXPECT_EQ(summary->end_clock, clocks.end);
    EXPECT_TRUE(summary->frames == expected || summary->frames == expected + 1) << summary->frames;
    EXPECT_EQ(summary->codec, encoder::VideoCodec::H264);

    const auto fields = probe(video, dir.path());
    EXPECT_EQ(fields.at("codec_name"), "h264");
    EXPECT_EQ(fields.at("width"), std::to_string(frame_width_for(PanelLayout::BothPanels)));
    EXPECT_EQ(fields.at("height"), "800");
    // OpenH264 skips a frame now and then to keep its bit rate (after a first frame rich in detail); the
    // frames after it keep their times, so the stream's rate stays 30 and a skipped frame shows the one before.
    EXPECT_EQ(fields.at("r_frame_rate"), "30/1");
    const auto samples = static_cast<std::uint64_t>(std::stoll(fields.at("nb_read_frames")));
    EXPECT_LE(samples, static_cast<std::uint64_t>(summary->frames));
    EXPECT_GE(samples + 2, static_cast<std::uint64_t>(summary->frames));
    if (samples == static_cast<std::uint64_t>(summary->frames)) {
      EXPECT_EQ(fields.at("avg_frame_rate"), "30/1");
    }
    const auto decoded = encoder_test::decode_all(video, "mp4", dir.path());
    EXPECT_EQ(decoded.exit_code, 0);
    EXPECT_EQ(decoded.err, "");

    // Progress counts frames up to the expected total, then the samples being written.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().total, static_cast<std::uint64_t>(expected));
    EXPECT_EQ(progress.back(), (video::VideoProgress{samples, samples, true}));
  }
}

// The final picture of a battle, written where the developer can look at it.
TEST(ReplayExport, ResultPictureShowsTheMapUnderTheBattle) {
  const fs::path file = sample_replays().at(0);
  const auto replay = krev_replays::ReplayFile::from_file(file).value();
  const SampleGame game = sample_game(replay.meta);
  const fs::path out_dir = qh_test_paths::binary_dir() / "test-output";
  fs::create_directories(out_dir);
  const fs::path picture = out_dir / "export_result.png";
  fs::remove(picture);

  ExportSettings settings;
  settings.output_path = (out_dir / "export_result.mp4").string();
  settings.frame_selection = video::FrameSelection::result();
  settings.options.show_team_rosters = false;  // map and stats panel
  const auto summary = export_replay({replay, game.provider, &game.constants, game.vfs}, settings);
  ASSERT_TRUE(summary) << summary.error().to_string();
  EXPECT_FALSE(fs::exists(out_dir / "export_result.mp4"));

  const auto image = assets::decode_image(encoder_test::read_file(picture));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, frame_width_for(PanelLayout::RightPanel));
  ASSERT_EQ(image->height, FrameCanvas::kFrameHeight);

  // The map square shows the map's own picture wherever nothing is drawn over it: compare its corners
  // away from the grid and the markers.
  const auto map = assets::load_minimap_image(replay.meta.mapName, game.vfs);
  ASSERT_TRUE(map);
  int same = 0;
  int probes = 0;
  for (std::uint32_t y : {5U, 10U, 757U, 762U}) {
    for (std::uint32_t x : {5U, 10U, 757U, 762U}) {
      ++probes;
      const std::size_t m = (std::size_t{y} * map->width + x) * 3;
      const std::size_t f = ((std::size_t{y} + FrameCanvas::kTopBarHeight) * image->width + x) * 4;
      if (std::equal(map->data.begin() + static_cast<std::ptrdiff_t>(m),
                     map->data.begin() + static_cast<std::ptrdiff_t>(m + 3),
                     image->data.begin() + static_cast<std::ptrdiff_t>(f))) {
        ++same;
      }
    }
  }
  EXPECT_GE(same, probes / 2);
}

// The first pass keeps every ship's positions in clock order, for the frames between two updates.
TEST(ReplayExport, ScanRecordsEachShipsPositionsInClockOrder) {
  for (const fs::path& file : sample_replays()) {
    SCOPED_TRACE(file.filename().string());
    const auto replay = krev_replays::ReplayFile::from_file(file).value();
    const SampleGame game = sample_game(replay.meta);
    auto world = krev_battle_world::BattleWorld::create(replay.meta, *game.provider, &game.constants).value();
    const BattleScan scan = scan_battle(world, replay, game.provider->entity_specs());
    EXPECT_FALSE(scan.stream_error);
    ASSERT_TRUE(scan.flight_times);
    const auto view = world.view();
    EXPECT_EQ(scan.last_clock, view.clock());

    // The sample battles place their ships by world position; out-of-sight placements add no samples.
    std::size_t moving = 0;
    for (const auto& [id, transform] : view.transforms()) {
      const auto found = scan.positions->world.find(id);
      ASSERT_NE(found, scan.positions->world.end()) << id.value();
      const auto& samples = found->second;
      EXPECT_TRUE(std::ranges::adjacent_find(
                      samples, [](const auto& a, const auto& b) { return !(a.clock < b.clock); }) == samples.end());
      EXPECT_EQ(samples.back().clock, transform.clock);
      EXPECT_EQ(samples.back().x, transform.position.x);
      if (samples.size() >= 2 && (samples.front().x != samples.back().x || samples.front().z != samples.back().z)) {
        ++moving;
      }
    }
    EXPECT_GE(moving, 2U);
    for (const auto& [id, samples] : scan.positions->packed) {
      const auto placement = view.minimap_placements().at(id);
      EXPECT_TRUE(std::ranges::adjacent_find(
                      samples, [](const auto& a, const auto& b) { return !(a.clock < b.clock); }) == samples.end());
      EXPECT_LE(samples.back().clock, placement.clock);
    }
  }
}

// The first pass also gathers what the team rosters read: last known health and the hits each ship dealt.
TEST(ReplayExport, ScanGathersTheRosterTables) {
  const auto replay = krev_replays::ReplayFile::from_file(sample_replays().at(0)).value();
  const SampleGame game = sample_game(replay.meta);
  auto world = krev_battle_world::BattleWorld::create(replay.meta, *game.provider, &game.constants).value();
  const BattleScan scan = scan_battle(world, replay, game.provider->entity_specs());
  const auto view = world.view();
  std::size_t ships = 0;
  for (auto [entity, id, state] : view.vehicle_state_query()) {
    if (state.props.max_health <= 0) continue;
    ++ships;
    EXPECT_EQ(scan.ship_records.at(id.id).max_health, state.props.max_health);
  }
  EXPECT_GE(ships, 2U);
  EXPECT_EQ(scan.damage_history, damage_history_of(view));
  std::size_t hits = 0;
  for (const auto& [dealer, events] : scan.damage_history) hits += events.size();
  EXPECT_GE(hits, 1U);
}

// The own ship's silhouette is drawn white over its own alpha.
TEST(ReplayExport, SelfSilhouetteIsAWhiteShape) {
  auto replay = krev_replays::ReplayFile::from_file(sample_replays().at(0)).value();
  const SampleGame game = sample_game(replay.meta);
  auto self = std::ranges::find(replay.meta.vehicles, 0U, &krev_replays::VehicleInfoMeta::relation);
  ASSERT_NE(self, replay.meta.vehicles.end());
  // The sample build names its silhouette pictures 0 to 2: a ship whose index is "0" has one.
  constexpr std::uint64_t kShip = 4242;
  const auto params = gp::GameMetadataProvider::from_parts(
      {{gp::GameParamId{kShip}, "0", "Silhouette ship", gp::ParamSpecies{gp::Species::Cruiser}, "USA",
        gp::ParamData{gp::Vehicle{}}}},
      {});
  self->shipId = kShip;
  const auto file = gp::load_icon_image(gp::IconRequest{gp::IconRequest::Silhouette{"0"}}, game.vfs);
  ASSERT_TRUE(file);
  const auto original = assets::decode_image(*file);
  ASSERT_TRUE(original);
  const auto silhouette = load_self_silhouette(game.vfs, *params, replay.meta);
  ASSERT_TRUE(silhouette);
  ASSERT_EQ((std::pair(silhouette->width, silhouette->height)), (std::pair(original->width, original->height)));
  for (std::size_t i = 0; i < silhouette->data.size(); i += 4) {
    EXPECT_EQ(silhouette->data[i], 255);
    EXPECT_EQ(silhouette->data[i + 3], original->data[i + 3]);
  }
  self->shipId = 1;  // no such ship
  EXPECT_FALSE(load_self_silhouette(game.vfs, *params, replay.meta));
}

// A replay cut off inside a packet exports the battle up to the break and says so.
TEST(ReplayExport, TruncatedReplayExportsWhatItHas) {
  auto replay = krev_replays::ReplayFile::from_file(sample_replays().at(0)).value();
  const SampleGame game = sample_game(replay.meta);
  const Clocks whole = battle_clocks(replay, game);
  replay.packet_data.resize(replay.packet_data.size() * 2 / 3 + 1);
  const Clocks cut = battle_clocks(replay, game);
  ASSERT_LT(cut.end, whole.end);

  qh_test::LogCapture capture({"krev_minimap_renderer::video"});
  krev_core::TempDir dir;
  const fs::path video = dir.path() / "cut.mp4";
  const auto summary = export_replay({replay, game.provider, &game.constants, game.vfs}, h264_settings(video, kSpeed));
  ASSERT_TRUE(summary) << summary.error().to_string();
  EXPECT_EQ(summary->end_clock, cut.end);
  // The frames keep the timing of the battle's whole length, 20 game seconds per video second, and stop at
  // the break.
  EXPECT_NEAR(static_cast<double>(summary->frames), (cut.end - cut.start) / kSpeed * 30.0, 2.0);
  EXPECT_EQ(probe(video, dir.path()).at("nb_read_frames"), std::to_string(summary->frames));
  const auto messages = capture.messages();
  EXPECT_TRUE(
      std::ranges::any_of(messages, [](const std::string& m) { return m.starts_with("Replay stream ended early"); }));
}

// ffmpeg's rgb24 pixels of every frame of `input` (a video, or a numbered PNG sequence), one after another.
std::vector<std::uint8_t> decoded_rgb(const std::vector<std::string>& input, const fs::path& scratch) {
  std::vector<std::string> args = {"-nostdin", "-v", "error"};
  args.insert(args.end(), input.begin(), input.end());
  const fs::path out = scratch / "decoded.rgb";
  args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-y", out.string()});
  const auto ran = encoder_test::run("/usr/bin/ffmpeg", args, scratch);
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  return encoder_test::read_file(out);
}

double psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  double squared = 0;
  for (std::size_t i = 0; i < a.size(); ++i) squared += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
  const double mse = squared / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The video decodes to the frames the renderer draws, within what the encoder loses at its default rate, for
// both encoders and wherever the worker converted each frame.
TEST(ReplayExport, FramesDecodeToTheDrawnPicturesWithinTheEncodersLoss) {
  const auto replay = krev_replays::ReplayFile::from_file(sample_replays().at(0)).value();
  const SampleGame game = sample_game(replay.meta);
  for (const encoder::VideoCodec codec : {encoder::VideoCodec::H264, encoder::VideoCodec::Av1}) {
    SCOPED_TRACE(std::string(encoder::short_name(codec)));
    krev_core::TempDir dir;
    ExportSettings settings = h264_settings(dir.path() / "battle.mp4", 60.0);
    settings.codec = codec;
    const auto summary = export_replay({replay, game.provider, &game.constants, game.vfs}, settings);
    ASSERT_TRUE(summary) << summary.error().to_string();
    const auto fields = probe(dir.path() / "battle.mp4", dir.path());
    EXPECT_EQ(fields.at("codec_name"), codec == encoder::VideoCodec::H264 ? "h264" : "av1");

    const fs::path frames = dir.path() / "frames";
    fs::create_directories(frames);
    settings.output_path = frames.string();
    settings.dump_frames = true;
    ASSERT_TRUE(export_replay({replay, game.provider, &game.constants, game.vfs}, settings));

    const auto video = decoded_rgb({"-i", (dir.path() / "battle.mp4").string()}, dir.path());
    const auto drawn =
        decoded_rgb({"-f", "image2", "-start_number", "1", "-i", (frames / "%d.png").string()}, dir.path());
    const std::size_t frame_bytes = std::size_t{frame_width_for(PanelLayout::BothPanels)} * 800 * 3;
    ASSERT_EQ(video.size() % frame_bytes, 0U);
    ASSERT_EQ(drawn.size() % frame_bytes, 0U);
    // The dump's last file holds the result picture instead of the last frame: it is left out.
    const std::size_t count = std::min(video.size(), drawn.size()) / frame_bytes - 1;
    ASSERT_GE(count, 10U);
    double worst = 99.0;
    double bias[3] = {0, 0, 0};
    for (std::size_t i = 0; i < count; ++i) {
      const std::span<const std::uint8_t> a(video.data() + i * frame_bytes, frame_bytes);
      const std::span<const std::uint8_t> b(drawn.data() + i * frame_bytes, frame_bytes);
      worst = std::min(worst, psnr(a, b));
      for (std::size_t p = 0; p < frame_bytes; ++p) bias[p % 3] += double(a[p]) - double(b[p]);
    }
    // The encoders lose 31 to 35 dB on these frames, down to 27 where the battle's end changes the picture.
    EXPECT_GT(worst, 25.0);
    // Coding loss leaves each channel's mean where it was, give or take the same rounding on all three; a
    // wrong matrix shifts them apart (by 1.8 for BT.709 coefficients in the BT.601 path).
    for (double& b : bias) b /= static_cast<double>(count * frame_bytes / 3);
    EXPECT_LT(std::max({bias[0], bias[1], bias[2]}) - std::min({bias[0], bias[1], bias[2]}), 1.0)
        << bias[0] << " " << bias[1] << " " << bias[2];
  }
}

// The first frame of a video, decoded by ffmpeg: width x 800 rgb24 pixels.
struct Picture {
  std::uint32_t width = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
    return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
  bool near(std::uint32_t x, std::uint32_t y, int r, int g, int b, int tolerance) const {
    const std::uint8_t* p = at(x, y);
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
  }
};

Picture first_frame_of(const fs::path& video, const fs::path& scratch) {
  const fs::path out = scratch / "first.rgb";
  const auto ran = encoder_test::run("/usr/bin/ffmpeg",
                                     {"-nostdin", "-v", "error", "-i", video.string(), "-frames:v", "1", "-f",
                                      "rawvideo", "-pix_fmt", "rgb24", "-y", out.string()},
                                     scratch);
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  return {frame_width_for(PanelLayout::BothPanels), encoder_test::read_file(out)};
}

// The health bars a roster shows: runs of the full-health colour down the bars' left end, as tall as a bar
// (18 pixels; the ship icons and names beside them in the team's colour are shorter).
int full_health_bars(const Picture& picture, std::uint32_t panel_x) {
  int bars = 0;
  int run = 0;
  // Below the team's header bar, whose own colour is close.
  for (std::uint32_t y = 50; y < FrameCanvas::kFrameHeight; ++y) {
    run = picture.near(panel_x + 10, y, 85, 175, 110, 24) ? run + 1 : 0;
    if (run == 15) ++bars;
  }
  return bars;
}

// Pixels of a roster's consumable column that are coloured: the icons are, the "*" of a row without
// consumables is grey.
int coloured_consumable_pixels(const Picture& picture, std::uint32_t panel_x) {
  int count = 0;
  for (std::uint32_t y = 50; y < 300; ++y) {
    for (std::uint32_t x = panel_x + 144; x < panel_x + 276; ++x) {
      const std::uint8_t* p = picture.at(x, y);
      if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60) ++count;
    }
  }
  return count;
}

// The map's ship markers carry a health bar of pure green at full health.
int marker_bar_pixels(const Picture& picture) {
  int count = 0;
  for (std::uint32_t y = FrameCanvas::kTopBarHeight; y < FrameCanvas::kFrameHeight; ++y) {
    for (std::uint32_t x = 280; x < 280 + 768; ++x) {
      if (picture.near(x, y, 0, 255, 0, 60)) ++count;
    }
  }
  return count;
}

// The video's first frame shows what the playback's first frame shows: the ships on the map, every player of
// both teams (one who joins late too, with the health the player list gives), and each ship's consumables.
TEST(ReplayExport, FirstFrameShowsTheShipsEveryPlayerAndTheirConsumables) {
  // Each sample battle has two players a side; its last player joins near the end.
  const struct {
    std::size_t replay;
    const char* latecomer;
  } cases[] = {{0, "right"}, {1, "left"}, {2, "right"}, {3, "left"}};
  for (const auto& c : cases) {
    const fs::path file = sample_replays().at(c.replay);
    SCOPED_TRACE(file.filename().string());
    const auto replay = krev_replays::ReplayFile::from_file(file).value();
    const SampleGame game = sample_game(replay.meta);
    krev_core::TempDir dir;
    const fs::path video = dir.path() / "battle.mp4";
    ExportSettings settings = h264_settings(video, kSpeed);
    settings.include_pre_battle = true;
    ASSERT_TRUE(settings.options.show_team_rosters);
    ASSERT_TRUE(export_replay({replay, game.provider, &game.constants, game.vfs}, settings));
    const Picture first = first_frame_of(video, dir.path());
    ASSERT_EQ(first.rgb.size(), std::size_t{first.width} * FrameCanvas::kFrameHeight * 3);

    EXPECT_GT(marker_bar_pixels(first), 20) << "no ship on the map";
    EXPECT_EQ(full_health_bars(first, 0), 2) << "left roster; the latecomer sails " << c.latecomer;
    EXPECT_EQ(full_health_bars(first, 1048), 2) << "right roster; the latecomer sails " << c.latecomer;
    EXPECT_GT(coloured_consumable_pixels(first, 0), 200) << "left roster";
    EXPECT_GT(coloured_consumable_pixels(first, 1048), 200) << "right roster";
  }
}

// What the program's exports make by default (the battle from its start, fitted to the standard length) and a
// fast one from the pre-battle phase: in both codecs every frame drawn is a frame of the video, and the first
// one shows the ships.
TEST(ReplayExport, EveryCodecWritesEveryFrameAndTheFirstShowsTheShips) {
  // The clan battle starts half a second before the clock's zero, a moment before its first minimap update.
  const struct {
    const char* name;
    std::size_t replay;
    std::optional<double> speed;
    bool pre_battle;
  } cases[] = {{"clan battle fitted to length from its start", 3, std::nullopt, false},
               {"first battle, fast from the pre-battle", 0, kSpeed, true}};
  for (const auto& c : cases) {
    const auto replay = krev_replays::ReplayFile::from_file(sample_replays().at(c.replay)).value();
    const SampleGame game = sample_game(replay.meta);
    std::map<encoder::VideoCodec, std::uint64_t> counts;
    for (const encoder::VideoCodec codec : {encoder::VideoCodec::H264, encoder::VideoCodec::Av1}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::string(encoder::short_name(codec)));
      krev_core::TempDir dir;
      const fs::path video = dir.path() / "battle.mp4";
      ExportSettings settings = h264_settings(video, 1.0);
      settings.speed_multiplier = c.speed;
      settings.include_pre_battle = c.pre_battle;
      settings.codec = codec;
      const auto summary = export_replay({replay, game.provider, &game.constants, game.vfs}, settings);
      ASSERT_TRUE(summary) << summary.error().to_string();
      const auto frames = static_cast<std::uint64_t>(std::stoll(probe(video, dir.path()).at("nb_read_frames")));
      EXPECT_EQ(frames, static_cast<std::uint64_t>(summary->frames));
      counts[codec] = frames;
      EXPECT_GT(marker_bar_pixels(first_frame_of(video, dir.path())), 20) << "no ship on the first frame";
    }
    EXPECT_EQ(counts[encoder::VideoCodec::H264], counts[encoder::VideoCodec::Av1]) << c.name;
  }
}

}  // namespace
}  // namespace krev_minimap_renderer::video_export
