// The video export against OpenH264 alone on the same frames. The export of a sample replay is timed whole
// (parsing, the battle scan, drawing every frame, converting, encoding on the encoder thread, writing the MP4);
// the same battle's frames are then drawn once more as pictures (the renderer's frame dump, with the export's
// settings and texts), converted to I420 once outside the timing, and fed to OpenH264 with the export's
// parameters: the very frames the export encoded, but for the last, which the dump replaces by the result
// picture. Frames decoded from the MP4 would be easier to encode than the drawn ones, their fine detail lost.
// Both use processor time of every thread, as the machine is shared; the wall time figures are the ones to read on two
// cores (taskset -c a,b), where drawing and encoding overlap. After the runs the export's overhead beyond the encoder
// is printed: (export time per frame / encoder time per frame) - 1, for the whole export and for its frame loop alone
// (the set-up of an export that stops at its first frame taken off); the target is at most 0.25. The machine's speed
// drifts by more than the difference sought, so the figure to quote comes from BM_InterleavedRounds: an export and
// an encoder pass in turns, their ratio per round, and its median (the target: at least 0.9 on two cores). Its
// second run takes the icons, fonts and map from the program's asset cache, which the renderer window has filled
// by the time its user asks for a video; the first loads them from the build's files, as an export without that
// cache does; the third has them (from the build's files), the canvas and the encoder made ready before it starts,
// untimed, as the save dialog makes them while it is open.
//
// BM_FreshProcessRounds runs each export as a user's first of a session: in a process of its own (this benchmark
// started again, BM_FreshChild), against OpenH264 alone encoding the same pictures in a process of its own, the
// three in turns. "plain" is the export as a click started it before; "prepared" first makes what its first frame
// needs (assets, the canvas, the encoder) the way the save dialog does while it is open, waits for that as a user
// choosing a file would, then exports. Each child times from the export's start to its file closed, and takes the
// processor time of the thread that draws the frames (the one calling the export) and of the others (the encoder)
// over that span (OpenH264 alone: its processor time); one more child per round times the parts in a fresh process:
// the asset load as the export does it, then the map's decoding and scaling, the icons and the fonts alone, the
// canvas's set-up, and the encoder's creation.

#include "krev_minimap_renderer/assets/image.hpp"
#include "krev_minimap_renderer/assets/map.hpp"
#include "krev_minimap_renderer/encoder/cpu.hpp"
#include "krev_minimap_renderer/encoder/cpu_av1.hpp"
#include "krev_minimap_renderer/encoder/worker.hpp"
#include "krev_minimap_renderer/encoder/yuv.hpp"
#include "krev_minimap_renderer/export/replay_export.hpp"
#include "krev_replays/replay_file.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"
#include "quillhaven/replay/assets/asset_sources.hpp"
#include "quillhaven/replay/video_export/pipeline.hpp"
#include "quillhaven/replay/video_export/single.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace ve = quillhaven::replay::video_export;
namespace fs = std::filesystem;

constexpr double kSpeed = 3.0;

// The calling thread's processor time: the export draws its frames on the thread that calls it.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double process_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const quillhaven::data::game_data::SharedBuildData& sample_build() {
  static const quillhaven::data::game_data::SharedBuildData build = [] {
    auto outcome =
        quillhaven::data::game_data::load_krev_files({qh_test_paths::sample_dir(), "en", false, "", nullptr});
    const auto& loaded = std::get<quillhaven::state::task::BackgroundTaskResult::DataLoaded>(outcome.value().value);
    return loaded.krev_data->loaded_builds().at(0);
  }();
  return build;
}

// The program's one asset cache; the first export through it fills it, as the renderer window would.
std::shared_ptr<quillhaven::replay::assets::LockedAssetCache> program_asset_cache() {
  namespace ra = quillhaven::replay::assets;
  static const auto cache =
      std::make_shared<ra::LockedAssetCache>(ra::minimap_asset_loaders(ra::open_dumped_build_files));
  return cache;
}

ve::ExportReplayVideo sample_request(const fs::path& output, bool program_cache = false) {
  auto replay = krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(2)).value();
  ve::ExportReplayVideo r;
  r.output_path = output;
  r.meta_json.assign(replay.raw_meta.begin(), replay.raw_meta.end());
  r.packet_data.assign(replay.packet_data.begin(), replay.packet_data.end());
  r.map_name = replay.meta.mapName;
  r.duration_hint = static_cast<float>(replay.meta.duration);
  r.render_options = krev_minimap_renderer::MinimapOptions::playback_defaults();
  r.game_data = sample_build();
  r.asset_cache = program_cache ? ve::cached_assets(program_asset_cache()) : ve::build_files_assets();
  r.progress = quillhaven::util::threads::make_shared_locked<std::optional<ve::ExportProgress>>();
  r.encoder_preference = ve::EncoderPreference::CpuOnly;
  r.speed_multiplier = kSpeed;
  r.video_codec = ve::VideoCodec::H264;
  r.include_pre_battle = true;
  return r;
}

// The window's export as the save button makes it: the sample replay's source and the request of the click.
std::shared_ptr<const ve::ExportSource> window_source(const ve::ExportReplayVideo& request) {
  auto source = std::make_shared<ve::ExportSource>();
  source->meta_json = request.meta_json;
  source->packet_data = request.packet_data;
  source->map_name = request.map_name;
  source->game_data = request.game_data;
  source->asset_cache = request.asset_cache;
  source->duration_hint = request.duration_hint;
  return source;
}

ve::VideoExportRequest window_request(const ve::ExportReplayVideo& request) {
  ve::VideoExportRequest out;
  out.render_options = request.render_options;
  out.encoder_preference = request.encoder_preference;
  out.speed_multiplier = request.speed_multiplier;
  out.video_codec = request.video_codec;
  out.include_pre_battle = request.include_pre_battle;
  return out;
}

struct DrawnFrames {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::vector<std::uint8_t>> frames;  // RGB
};

struct Figures {
  double export_per_frame = 0;
  double encoder_per_frame = 0;
  double setup_seconds = 0;  // an export that stops at its first frame
  std::uint64_t frames = 0;
  // Wall time: the frames are drawn while the encoder thread encodes the ones before.
  double export_wall_per_frame = 0;
  double encoder_wall_per_frame = 0;
};

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
Figures figures_seen;
Figures& figures() { return figures_seen; }

const krev_core::TempDir& scratch() {
  static const krev_core::TempDir dir("qh-video-bench");
  return dir;
}

void BM_ExportPipeline(benchmark::State& state) {
  const fs::path output = scratch().path() / "bench.mp4";
  std::uint64_t frames = 0;
  double seconds = 0;
  double wall = 0;
  for (auto _ : state) {
    auto request = sample_request(output);
    const double start = process_seconds();
    const double wall_start = wall_seconds();
    const auto exported = ve::export_replay_video(request);
    seconds += process_seconds() - start;
    wall += wall_seconds() - wall_start;
    if (!exported) {
      state.SkipWithError(exported.error().to_string().c_str());
      return;
    }
    frames += request.progress->copy().value_or(ve::ExportProgress{}).total;
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames) / state.iterations());
  if (frames > 0) figures().export_per_frame = seconds / static_cast<double>(frames);
  if (frames > 0) figures().export_wall_per_frame = wall / static_cast<double>(frames);
  figures().frames = frames / state.iterations();
}

// Everything an export does besides its frame loop: assets, parsing, the battle scan and the merged battle, the
// first frame, the result frame and the container.
void BM_ExportSetup(benchmark::State& state) {
  const fs::path output = scratch().path() / "setup.mp4";
  double seconds = 0;
  for (auto _ : state) {
    auto request = sample_request(output);
    request.stop_clock = 0.0F;
    const double start = process_seconds();
    const auto exported = ve::export_replay_video(request);
    seconds += process_seconds() - start;
    if (!exported) {
      state.SkipWithError(exported.error().to_string().c_str());
      return;
    }
  }
  figures().setup_seconds = seconds / static_cast<double>(state.iterations());
}

// The export's frames as the renderer draws them, through its frame dump with the export's settings.
DrawnFrames drawn_frames() {
  DrawnFrames out;
  const fs::path folder = scratch().path() / "frames";
  fs::create_directories(folder);
  const auto replay = krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(2)).value();
  const auto request = sample_request(folder / "unused.mp4");
  const std::shared_lock lock(request.game_data->lock);
  const auto& data = request.game_data->data;
  namespace mve = krev_minimap_renderer::video_export;
  mve::ExportSettings settings;
  settings.options = request.render_options;
  settings.include_pre_battle = request.include_pre_battle;
  settings.speed_multiplier = request.speed_multiplier;
  settings.labels = ve::translated_labels();
  settings.duration = request.duration_hint;
  settings.dump_frames = true;
  settings.output_path = folder.string();
  const auto summary = mve::export_replay({replay, data.game_metadata, data.constants.get(), data.vfs}, settings);
  if (!summary) return out;
  for (std::int64_t i = 0; i < summary->frames; ++i) {
    std::ifstream file(folder / fmt::format("{}.png", i), std::ios::binary);
    const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto image = krev_minimap_renderer::assets::decode_image(png);
    if (!image) return {};
    out.width = image->width;
    out.height = image->height;
    auto& rgb = out.frames.emplace_back();
    rgb.reserve(image->data.size() / 4 * 3);
    for (std::size_t p = 0; p + 3 < image->data.size(); p += 4) {
      rgb.insert(rgb.end(), image->data.begin() + static_cast<std::ptrdiff_t>(p),
                 image->data.begin() + static_cast<std::ptrdiff_t>(p) + 3);
    }
  }
  return out;
}

// The drawn frames in I420, as the export converts them; empty when they could not be drawn.
struct Pictures {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::vector<std::uint8_t>> frames;
};

Pictures converted_pictures(krev_minimap_renderer::encoder::yuv::Picture kind) {
  const DrawnFrames video = drawn_frames();
  namespace yuv = krev_minimap_renderer::encoder::yuv;
  Pictures out{video.width, video.height, {}};
  for (const auto& rgb : video.frames) {
    auto& i420 = out.frames.emplace_back(yuv::picture_bytes(kind, video.width, video.height));
    (void)yuv::convert_picture(kind, rgb, video.width, video.height, i420);
  }
  return out;
}

const Pictures& encoder_pictures() {
  static const Pictures pictures = converted_pictures(krev_minimap_renderer::encoder::yuv::Picture::I420Bt601Limited);
  return pictures;
}

// One pass of OpenH264 over the pictures, from creating the encoder.
void encode_alone(const Pictures& pictures) {
  auto encoder = krev_minimap_renderer::encoder::cpu::CpuH264Encoder::create({}).value();
  for (const auto& i420 : pictures.frames) {
    benchmark::DoNotOptimize(encoder->encode_i420(i420, pictures.width, pictures.height));
  }
}

void BM_EncoderAlone(benchmark::State& state) {
  const Pictures& pictures = encoder_pictures();
  if (pictures.frames.empty()) {
    state.SkipWithError("no frames drawn");
    return;
  }
  std::uint64_t frames = 0;
  double seconds = 0;
  double wall = 0;
  for (auto _ : state) {
    const double start = process_seconds();
    const double wall_start = wall_seconds();
    encode_alone(pictures);
    seconds += process_seconds() - start;
    wall += wall_seconds() - wall_start;
    frames += pictures.frames.size();
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(pictures.frames.size()));
  figures().encoder_per_frame = seconds / static_cast<double>(frames);
  figures().encoder_wall_per_frame = wall / static_cast<double>(frames);
}

// The two side by side: each round runs one export and one pass of OpenH264 alone, in turns (which goes first
// alternates), so that a machine whose speed drifts weighs on both alike; a first round, not counted, loads what a
// process loads once (the Vulkan drivers of the encoder probe, the encoder's code). The figure per round is
// OpenH264's frames per second (wall) over the export's; the median and the range are printed at the end.
std::map<std::int64_t, std::vector<double>> round_ratios;  // by the benchmark's argument

// Where an export's time goes, per round: from its start to the first frame the encoder has done (the assets,
// the replay, the first frame, the encoder's set-up with the worker's probe, its first frame), the frames between
// that and the muxing against OpenH264 alone in the same round, and the muxing with the file's writing.
struct RoundParts {
  std::vector<double> start_ms;
  std::vector<double> loop_ratios;
  std::vector<double> tail_ms;
};
std::map<std::int64_t, RoundParts> round_parts;

void BM_InterleavedRounds(benchmark::State& state) {
  const Pictures& pictures = encoder_pictures();
  if (pictures.frames.empty()) {
    state.SkipWithError("no frames drawn");
    return;
  }
  const fs::path output = scratch().path() / "rounds.mp4";
  // The first report with an encoded frame, and the first of the muxing, with the frames encoded by then.
  struct Marks {
    double first = 0, mux = 0;
    std::uint64_t first_done = 0, mux_done = 0;
  };
  Marks marks;
  const auto export_seconds = [&]() -> std::optional<std::pair<double, std::uint64_t>> {
    auto request = sample_request(output, state.range(0) == 1);
    // 2: made ready first, as while the save dialog is open (not timed).
    std::shared_ptr<ve::ExportPreparation> prepared;
    if (state.range(0) == 2) {
      prepared = ve::ExportPreparation::start(window_source(request), window_request(request));
      if (!prepared) return std::nullopt;
      prepared->wait_until_made();
    }
    marks = {};
    request.on_progress = [&](const ve::ExportProgress& step) {
      if (step.muxing) {
        if (marks.mux == 0) marks = {marks.first, wall_seconds(), marks.first_done, step.total};
      } else if (step.done > 0 && marks.first == 0) {
        marks.first = wall_seconds();
        marks.first_done = step.done;
      }
    };
    const double start = wall_seconds();
    if (prepared) request.prepared = prepared->take();
    if (!ve::export_replay_video(request)) return std::nullopt;
    const double end = wall_seconds();
    marks.first -= start;
    marks.mux -= start;
    return std::pair{end - start, request.progress->copy().value_or(ve::ExportProgress{}).total};
  };
  const auto alone_seconds = [&] {
    const double start = wall_seconds();
    encode_alone(pictures);
    return wall_seconds() - start;
  };
  (void)export_seconds();
  (void)alone_seconds();
  std::size_t round = 0;
  for (auto _ : state) {
    std::optional<std::pair<double, std::uint64_t>> exported;
    double alone = 0;
    if (round++ % 2 == 0) {
      exported = export_seconds();
      alone = alone_seconds();
    } else {
      alone = alone_seconds();
      exported = export_seconds();
    }
    if (!exported || exported->second == 0) {
      state.SkipWithError("the export failed");
      return;
    }
    const double export_fps = static_cast<double>(exported->second) / exported->first;
    const double alone_fps = static_cast<double>(pictures.frames.size()) / alone;
    round_ratios[state.range(0)].push_back(export_fps / alone_fps);
    if (marks.first > 0 && marks.mux > marks.first && marks.mux_done > marks.first_done) {
      RoundParts& parts = round_parts[state.range(0)];
      parts.start_ms.push_back(marks.first * 1e3);
      const double loop_fps = static_cast<double>(marks.mux_done - marks.first_done) / (marks.mux - marks.first);
      parts.loop_ratios.push_back(loop_fps / alone_fps);
      parts.tail_ms.push_back((exported->first - marks.mux) * 1e3);
    }
  }
}

// The default export (software AV1) against the AV1 encoder alone, in turns as above. AV1 is slow enough that
// the battle is cut at kAv1StopClock; the encoder alone takes as many of the same pictures (BT.709, as the export
// converts them for AV1) as the export wrote, with the encoder settings the export uses, drained to the end.
constexpr float kAv1StopClock = 12.0F;
std::vector<double> av1_ratios;

const Pictures& av1_pictures() {
  static const Pictures pictures = converted_pictures(krev_minimap_renderer::encoder::yuv::Picture::I420Bt709Limited);
  return pictures;
}

bool encode_alone_av1(const Pictures& pictures, std::size_t count) {
  namespace av1 = krev_minimap_renderer::encoder::cpu_av1;
  auto encoder = av1::CpuAv1Encoder::create(pictures.width, pictures.height, {});
  if (!encoder) return false;
  for (std::size_t i = 0; i < count && i < pictures.frames.size(); ++i) {
    auto packets = (*encoder)->encode_i420(pictures.frames[i]);
    if (!packets) return false;
    benchmark::DoNotOptimize(packets->size());
  }
  auto rest = (*encoder)->finish();
  return rest.has_value();
}

void BM_Av1InterleavedRounds(benchmark::State& state) {
  const Pictures& pictures = av1_pictures();
  if (pictures.frames.empty()) {
    state.SkipWithError("no frames drawn");
    return;
  }
  const fs::path output = scratch().path() / "av1-rounds.mp4";
  const auto export_seconds = [&]() -> std::optional<std::pair<double, std::uint64_t>> {
    auto request = sample_request(output, true);
    request.video_codec = ve::VideoCodec::Av1;
    request.stop_clock = kAv1StopClock;
    const double start = wall_seconds();
    if (!ve::export_replay_video(request)) return std::nullopt;
    return std::pair{wall_seconds() - start, request.progress->copy().value_or(ve::ExportProgress{}).total};
  };
  // The first round loads what a process loads once and tells how many frames the cut battle has.
  const auto first = export_seconds();
  if (!first || first->second == 0) {
    state.SkipWithError("the AV1 export failed");
    return;
  }
  const std::size_t count = std::min<std::size_t>(first->second, pictures.frames.size());
  const auto alone_seconds = [&]() -> std::optional<double> {
    const double start = wall_seconds();
    if (!encode_alone_av1(pictures, count)) return std::nullopt;
    return wall_seconds() - start;
  };
  (void)alone_seconds();
  std::size_t round = 0;
  for (auto _ : state) {
    std::optional<std::pair<double, std::uint64_t>> exported;
    std::optional<double> alone;
    if (round++ % 2 == 0) {
      exported = export_seconds();
      alone = alone_seconds();
    } else {
      alone = alone_seconds();
      exported = export_seconds();
    }
    if (!exported || exported->second == 0 || !alone) {
      state.SkipWithError("the export or the encoder failed");
      return;
    }
    const double export_fps = static_cast<double>(exported->second) / exported->first;
    const double alone_fps = static_cast<double>(count) / *alone;
    av1_ratios.push_back(export_fps / alone_fps);
    state.counters["export_fps"] = export_fps;
    state.counters["alone_fps"] = alone_fps;
  }
  state.counters["frames"] = static_cast<double>(count);
}

// ---- One export per process ----

constexpr const char* kFreshMode = "QH_VIDEO_FRESH_MODE";
constexpr const char* kFreshPictures = "QH_VIDEO_FRESH_PICTURES";

fs::path pictures_file() { return scratch().path() / "pictures.i420"; }

void write_pictures(const Pictures& pictures) {
  std::ofstream out(pictures_file(), std::ios::binary | std::ios::trunc);
  const std::array<std::uint32_t, 3> head{pictures.width, pictures.height,
                                          static_cast<std::uint32_t>(pictures.frames.size())};
  out.write(reinterpret_cast<const char*>(head.data()), sizeof(head));
  for (const auto& frame : pictures.frames) {
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
  }
}

Pictures read_pictures(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<std::uint32_t, 3> head{};
  in.read(reinterpret_cast<char*>(head.data()), sizeof(head));
  Pictures out{head[0], head[1], {}};
  namespace yuv = krev_minimap_renderer::encoder::yuv;
  const std::size_t bytes = yuv::picture_bytes(yuv::Picture::I420Bt601Limited, out.width, out.height);
  for (std::uint32_t i = 0; i < head[2] && in; ++i) {
    auto& frame = out.frames.emplace_back(bytes);
    in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(bytes));
  }
  return out;
}

double ms_since(double start) { return (wall_seconds() - start) * 1e3; }

// One child's work; prints one line "fresh <figures>" for the parent.
void run_fresh_child(const std::string& mode) {
  const fs::path output = scratch().path() / ("fresh-" + mode + ".mp4");
  // The program has its translations read before any window shows; here the first text would read them
  // (some 90 ms) inside the export's first frame.
  benchmark::DoNotOptimize(
      ve::translated_labels()->text(krev_minimap_renderer::HudLabel{krev_minimap_renderer::HudLabel::Advantage{1}}));
  if (mode == "alone") {
    const char* file = std::getenv(kFreshPictures);
    const Pictures pictures = read_pictures(file != nullptr ? fs::path(file) : pictures_file());
    if (pictures.frames.empty()) return;
    const double start = wall_seconds();
    const double cpu_start = process_seconds();
    auto encoder = krev_minimap_renderer::encoder::cpu::CpuH264Encoder::create({}).value();
    const double created = ms_since(start);
    double first = 0;
    for (const auto& i420 : pictures.frames) {
      benchmark::DoNotOptimize(encoder->encode_i420(i420, pictures.width, pictures.height));
      if (first == 0) first = ms_since(start);
    }
    fmt::print("fresh total={:.3f} create={:.3f} first={:.3f} processor={:.3f}\n", ms_since(start), created, first,
               (process_seconds() - cpu_start) * 1e3);
    return;
  }
  auto request = sample_request(output);
  if (mode == "parts") {
    namespace mr = krev_minimap_renderer;
    const auto& data = request.game_data->data;
    const ve::BuildHandles build{data.game_metadata, data.constants, data.vfs, data.version};
    double start = wall_seconds();
    const auto loaded = request.asset_cache(build, request.map_name);
    const double assets = ms_since(start);
    start = wall_seconds();
    benchmark::DoNotOptimize(mr::assets::load_minimap_image(request.map_name, data.vfs));
    const double map = ms_since(start);
    start = wall_seconds();
    benchmark::DoNotOptimize(mr::video_export::load_canvas_icons(data.vfs));
    const double icons = ms_since(start);
    start = wall_seconds();
    benchmark::DoNotOptimize(mr::load_minimap_fonts(mr::video_export::game_file_reader(data.vfs), {}, {}));
    const double fonts = ms_since(start);
    auto battle_assets = mr::video_export::load_battle_assets(data.vfs, request.map_name);
    start = wall_seconds();
    if (battle_assets) mr::video_export::make_battle_canvas(*battle_assets, request.render_options);
    const double canvas = ms_since(start);
    start = wall_seconds();
    auto worker = mr::encoder::spawn_encoder_worker(
        mr::frame_width_for(mr::video_export::layout_for(request.render_options)), mr::FrameCanvas::kFrameHeight,
        ve::VideoCodec::H264, ve::EncoderPreference::CpuOnly, {});
    const double encoder = ms_since(start);
    if (worker) (void)mr::encoder::EncoderWorker::finish(std::move(*worker));
    fmt::print("fresh assets={:.3f} map={:.3f} icons={:.3f} fonts={:.3f} canvas={:.3f} encoder={:.3f} ok={}\n", assets,
               map, icons, fonts, canvas, encoder,
               loaded.has_value() && battle_assets.has_value() && worker.has_value());
    return;
  }
  std::shared_ptr<ve::ExportPreparation> prepared;
  double prepare_ms = 0;
  if (mode == "prepared") {
    const auto source = window_source(request);
    const double start = wall_seconds();
    prepared = ve::ExportPreparation::start(source, window_request(request));
    if (!prepared) return;
    // The user picks the file meanwhile.
    prepared->wait_until_made();
    prepare_ms = ms_since(start);
  }
  double first = 0;
  double mux = 0;
  request.on_progress = [&](const ve::ExportProgress& step) {
    if (step.muxing) {
      if (mux == 0) mux = wall_seconds();
    } else if (step.done > 0 && first == 0) {
      first = wall_seconds();
    }
  };
  const double start = wall_seconds();
  const double thread_start = thread_seconds();
  const double process_start = process_seconds();
  if (prepared) request.prepared = prepared->take();
  const auto exported = ve::export_replay_video(request);
  const double total = ms_since(start);
  const double drawing = (thread_seconds() - thread_start) * 1e3;
  // Besides the drawing thread only the encoder thread works during the export (and a plain export's set-up).
  const double others = (process_seconds() - process_start) * 1e3 - drawing;
  if (!exported) return;
  fmt::print("fresh total={:.3f} first={:.3f} mux={:.3f} prepare={:.3f} frames={} drawing={:.3f} others={:.3f}\n",
             total, (first - start) * 1e3, (mux - start) * 1e3, prepare_ms,
             request.progress->copy().value_or(ve::ExportProgress{}).total, drawing, others);
}

void BM_FreshChild(benchmark::State& state) {
  const char* mode = std::getenv(kFreshMode);
  for (auto _ : state) run_fresh_child(mode != nullptr ? mode : "");
}

// The figures a child printed, by name; empty when it printed none.
std::map<std::string, double> run_child(const std::string& mode) {
  std::array<char, 4096> self{};
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return {};
  const std::string command =
      fmt::format("{}={} {}={} '{}' --benchmark_filter='^BM_FreshChild' 2>/dev/null", kFreshMode, mode, kFreshPictures,
                  pictures_file().string(), std::string(self.data(), static_cast<std::size_t>(length)));
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) text += buffer.data();
  (void)::pclose(pipe);
  std::map<std::string, double> figures;
  const auto line = text.find("fresh ");
  if (line == std::string::npos) return figures;
  std::istringstream fields(text.substr(line + 6, text.find('\n', line) - line - 6));
  for (std::string field; fields >> field;) {
    const auto eq = field.find('=');
    if (eq == std::string::npos) continue;
    const std::string value = field.substr(eq + 1);
    figures[field.substr(0, eq)] = value == "true" ? 1.0 : value == "false" ? 0.0 : std::atof(value.c_str());
  }
  return figures;
}

std::map<std::string, std::vector<double>> fresh_figures;  // "plain.ratio", "parts.map", ...

void BM_FreshProcessRounds(benchmark::State& state) {
  const Pictures& pictures = encoder_pictures();
  if (pictures.frames.empty()) {
    state.SkipWithError("no frames drawn");
    return;
  }
  write_pictures(pictures);
  const std::array<std::string, 3> modes{"alone", "plain", "prepared"};
  std::size_t round = 0;
  for (auto _ : state) {
    std::map<std::string, std::map<std::string, double>> seen;
    for (std::size_t i = 0; i < modes.size(); ++i) {
      const std::string& mode = modes[(i + round) % modes.size()];
      seen[mode] = run_child(mode);
    }
    ++round;
    const double alone = seen["alone"]["total"];
    for (const std::string mode : {"plain", "prepared"}) {
      auto& figures = seen[mode];
      if (alone <= 0 || figures["total"] <= 0 || figures["frames"] <= 0) {
        state.SkipWithError(("the fresh " + mode + " export failed").c_str());
        return;
      }
      // Frames per second over OpenH264's: the export has the result frame beyond the pictures.
      const double ratio =
          (figures["frames"] / figures["total"]) / (static_cast<double>(pictures.frames.size()) / alone);
      fresh_figures[mode + ".ratio"].push_back(ratio);
      fresh_figures[mode + ".first"].push_back(figures["first"]);
      fresh_figures[mode + ".rest"].push_back(figures["total"] - figures["first"]);
      fresh_figures[mode + ".total"].push_back(figures["total"]);
      fresh_figures[mode + ".prepare"].push_back(figures["prepare"]);
      fresh_figures[mode + ".drawing"].push_back(figures["drawing"] / figures["frames"]);
      fresh_figures[mode + ".others"].push_back(figures["others"]);
    }
    fresh_figures["alone.processor"].push_back(seen["alone"]["processor"]);
    fresh_figures["alone.total"].push_back(alone);
    fresh_figures["alone.create"].push_back(seen["alone"]["create"]);
    fresh_figures["alone.first"].push_back(seen["alone"]["first"]);
    for (const auto& [name, value] : run_child("parts")) fresh_figures["parts." + name].push_back(value);
  }
}

BENCHMARK(BM_ExportPipeline)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ExportSetup)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_EncoderAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_InterleavedRounds)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(21);
BENCHMARK(BM_FreshProcessRounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(25);
BENCHMARK(BM_Av1InterleavedRounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// Only in the processes BM_FreshProcessRounds starts.
const bool fresh_child_registered = [] {
  if (std::getenv(kFreshMode) != nullptr) {
    benchmark::RegisterBenchmark("BM_FreshChild", BM_FreshChild)->Iterations(1)->Unit(benchmark::kMillisecond);
  }
  return true;
}();

struct PrintOverhead {
  ~PrintOverhead() {
    if (!av1_ratios.empty()) {
      std::vector<double> sorted = av1_ratios;
      std::ranges::sort(sorted);
      std::string rounds;
      for (const double r : av1_ratios) rounds += fmt::format(" {:.2f}", r);
      fmt::print("interleaved rounds, AV1 export over the AV1 encoder alone (frames per second, wall):{}\n", rounds);
      fmt::print("median {:.2f}, range {:.2f} to {:.2f}, over {} rounds\n", sorted[sorted.size() / 2], sorted.front(),
                 sorted.back(), sorted.size());
    }
    for (const auto& [cached, ratios] : round_ratios) {
      std::vector<double> sorted = ratios;
      std::ranges::sort(sorted);
      std::string rounds;
      for (const double r : ratios) rounds += fmt::format(" {:.2f}", r);
      fmt::print("interleaved rounds ({}), export over OpenH264 alone (frames per second, wall):{}\n",
                 cached == 1   ? "the program's asset cache"
                 : cached == 2 ? "assets and encoder made ready while the save dialog is open"
                               : "assets from the build's files",
                 rounds);
      fmt::print("median {:.2f}, range {:.2f} to {:.2f}, over {} rounds\n", sorted[sorted.size() / 2], sorted.front(),
                 sorted.back(), sorted.size());
      if (const auto parts = round_parts.find(cached); parts != round_parts.end() && !parts->second.start_ms.empty()) {
        const auto median = [](std::vector<double> values) {
          std::ranges::sort(values);
          return values[values.size() / 2];
        };
        fmt::print(
            "median parts: {:.1f} ms to the first encoded frame, frames between it and the muxing {:.2f} times "
            "OpenH264 alone, {:.1f} ms muxing and writing\n",
            median(parts->second.start_ms), median(parts->second.loop_ratios), median(parts->second.tail_ms));
      }
    }
    if (!fresh_figures.empty()) {
      const auto median = [](std::vector<double> values) {
        if (values.empty()) return 0.0;
        std::ranges::sort(values);
        return values[values.size() / 2];
      };
      const auto& plain = fresh_figures["plain.ratio"];
      std::string rounds;
      for (std::size_t i = 0; i < plain.size(); ++i) {
        rounds += fmt::format(" {:.2f}/{:.2f}", plain[i], fresh_figures["prepared.ratio"][i]);
      }
      fmt::print("fresh processes, export over OpenH264 alone (frames per second, wall), plain/prepared:{}\n", rounds);
      for (const std::string mode : {"plain", "prepared"}) {
        fmt::print(
            "fresh {}: median {:.2f} over {} rounds; {:.1f} ms start to file closed (OpenH264 alone {:.1f} ms), "
            "{:.1f} ms to the first encoded frame, {:.1f} ms the rest; made ahead in {:.1f} ms; the drawing thread's "
            "processor time {:.3f} ms a frame, the other threads' (the encoder's) {:.1f} ms in all\n",
            mode, median(fresh_figures[mode + ".ratio"]), fresh_figures[mode + ".ratio"].size(),
            median(fresh_figures[mode + ".total"]), median(fresh_figures["alone.total"]),
            median(fresh_figures[mode + ".first"]), median(fresh_figures[mode + ".rest"]),
            median(fresh_figures[mode + ".prepare"]), median(fresh_figures[mode + ".drawing"]),
            median(fresh_figures[mode + ".others"]));
      }
      fmt::print(
          "fresh OpenH264 alone: {:.1f} ms, of which {:.1f} ms creating its encoder, {:.1f} ms to its first "
          "encoded frame; {:.1f} ms of processor time\n",
          median(fresh_figures["alone.total"]), median(fresh_figures["alone.create"]),
          median(fresh_figures["alone.first"]), median(fresh_figures["alone.processor"]));
      fmt::print(
          "fresh parts (medians): asset load {:.1f} ms; alone: map decode and scale {:.1f} ms, icon load {:.1f} "
          "ms, fonts {:.1f} ms; the canvas's set-up {:.1f} ms; encoder creation {:.1f} ms\n",
          median(fresh_figures["parts.assets"]), median(fresh_figures["parts.map"]),
          median(fresh_figures["parts.icons"]), median(fresh_figures["parts.fonts"]),
          median(fresh_figures["parts.canvas"]), median(fresh_figures["parts.encoder"]));
    }
    const Figures& f = figures();
    if (f.export_per_frame > 0 && f.encoder_per_frame > 0) {
      fmt::print("export {:.2f} ms/frame, OpenH264 alone {:.2f} ms/frame, overhead {:.1f}%\n", f.export_per_frame * 1e3,
                 f.encoder_per_frame * 1e3, (f.export_per_frame / f.encoder_per_frame - 1.0) * 100.0);
      fmt::print("wall time: export {:.2f} ms/frame, OpenH264 alone {:.2f} ms/frame, overhead {:.1f}%\n",
                 f.export_wall_per_frame * 1e3, f.encoder_wall_per_frame * 1e3,
                 (f.export_wall_per_frame / f.encoder_wall_per_frame - 1.0) * 100.0);
      fmt::print("frames per second (wall): export {:.0f}, OpenH264 alone {:.0f}, ratio {:.2f}\n",
                 1.0 / f.export_wall_per_frame, 1.0 / f.encoder_wall_per_frame,
                 f.encoder_wall_per_frame / f.export_wall_per_frame);
      if (f.frames > 0 && f.setup_seconds > 0) {
        const double loop = f.export_per_frame - f.setup_seconds / static_cast<double>(f.frames);
        fmt::print("frame loop alone {:.2f} ms/frame (set-up {:.0f} ms), overhead {:.1f}%\n", loop * 1e3,
                   f.setup_seconds * 1e3, (loop / f.encoder_per_frame - 1.0) * 100.0);
      }
    }
  }
} print_overhead;

}  // namespace
