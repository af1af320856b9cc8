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
// cache does.

#include "krev_minimap_renderer/assets/image.hpp"
#include "krev_minimap_renderer/encoder/cpu.hpp"
#include "krev_minimap_renderer/encoder/yuv.hpp"
#include "krev_minimap_renderer/export/replay_export.hpp"
#include "krev_replays/replay_file.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"
#include "quillhaven/replay/assets/asset_sources.hpp"
#include "quillhaven/replay/video_export/pipeline.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace ve = quillhaven::replay::video_export;
namespace fs = std::filesystem;

constexpr double kSpeed = 3.0;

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

const Pictures& encoder_pictures() {
  static const Pictures pictures = [] {
    const DrawnFrames video = drawn_frames();
    namespace yuv = krev_minimap_renderer::encoder::yuv;
    Pictures out{video.width, video.height, {}};
    for (const auto& rgb : video.frames) {
      auto& i420 =
          out.frames.emplace_back(yuv::picture_bytes(yuv::Picture::I420Bt601Limited, video.width, video.height));
      (void)yuv::convert_picture(yuv::Picture::I420Bt601Limited, rgb, video.width, video.height, i420);
    }
    return out;
  }();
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

BENCHMARK(BM_ExportPipeline)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_ExportSetup)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_EncoderAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_InterleavedRounds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(21);

struct PrintOverhead {
  ~PrintOverhead() {
    for (const auto& [cached, ratios] : round_ratios) {
      std::vector<double> sorted = ratios;
      std::ranges::sort(sorted);
      std::string rounds;
      for (const double r : ratios) rounds += fmt::format(" {:.2f}", r);
      fmt::print("interleaved rounds ({}), export over OpenH264 alone (frames per second, wall):{}\n",
                 cached == 1 ? "the program's asset cache" : "assets from the build's files", rounds);
      fmt::print("median {:.2f}, range {:.2f} to {:.2f}, over {} rounds\n", sorted[sorted.size() / 2], sorted.front(),
                 sorted.back(), sorted.size());
      if (const auto parts = round_parts.find(cached); parts != round_parts.end() && !parts->second.start_ms.empty()) {
        const auto median = [](std::vector<double> values) {
          std::ranges::sort(values);
          return values[values.size() / 2];
        };
        fmt::print("median parts: {:.1f} ms to the first encoded frame, frames between it and the muxing {:.2f} times "
                   "OpenH264 alone, {:.1f} ms muxing and writing\n",
                   median(parts->second.start_ms), median(parts->second.loop_ratios), median(parts->second.tail_ms));
      }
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
