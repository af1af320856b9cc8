// A busy battle: 24 ships with 1000-point trails, 60 shells and 10 torpedoes in flight.
// Targets: its draw instructions in at most 0.5 ms per frame; the whole frame with both panels drawn in at
// most 15 ms; a frame pass keeps up 2,000 instruction lists per second.
// The frames of a sample replay's video export (the export's settings, layout, assets and frame clocks), drawn
// from their instruction lists: the drawing half of an export frame, without the encoder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include <pthread.h>
#include <sched.h>

#include "../assets/sample_vfs.hpp"
#include "../canvas/test_fonts.hpp"
#include "../export/sample_export_frames.hpp"
#include "krev_minimap_renderer/assets/image.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "krev_minimap_renderer/canvas/text.hpp"
#include "krev_minimap_renderer/encoder/cpu.hpp"
#include "krev_minimap_renderer/encoder/yuv.hpp"
#include "krev_minimap_renderer/export/replay_export.hpp"
#include "krev_minimap_renderer/frame_track/frame_track.hpp"
#include "krev_minimap_renderer/video/frame_source.hpp"
#include "support/interleaved.hpp"
#include "test_world.hpp"

namespace {

using namespace mm_test;
using krev_minimap_renderer::MinimapRenderer;

struct BusyBattle {
  TestWorld w;
  std::unique_ptr<MinimapRenderer> renderer;
};

std::unique_ptr<BusyBattle> busy_battle() {
  auto battle = std::make_unique<BusyBattle>();
  TestWorld& w = battle->w;
  battle->renderer =
      std::make_unique<MinimapRenderer>(2400, test_params(), test_version(), krev_minimap_renderer::MinimapOptions{});
  auto& renderer = battle->renderer;
  for (std::uint32_t i = 1; i <= 24; ++i) {
    w.add_player({.entity = i,
                  .relation = i == 1    ? 0U
                              : i <= 12 ? 1U
                                        : 2U,
                  .name = "player" + std::to_string(i),
                  .team = i <= 12 ? 0 : 1});
    krev_replays::analyzer::VehicleProps props;
    props.health = 5000;
    props.max_health = 10000;
    props.team_id = static_cast<std::int8_t>(i <= 12 ? 0 : 1);
    props.ship_params_id = krev_core::GameParamId(kDestroyer);
    props.visibility_flags = 1;
    w.add_vehicle(i, props);
    w.place(i, static_cast<float>(i) * 40 - 500, static_cast<float>(i) * 30 - 300, 45);
    w.world.insert(w.entity(i), bw::Aim{.target_yaw = 0.5F});
    for (int p = 0; p < 1000; ++p) {
      renderer->record_trail_point(krev_core::EntityId(i), static_cast<float>(p % 700), static_cast<float>(p / 700),
                                   static_cast<float>(p), static_cast<std::uint16_t>(p));
    }
  }
  for (int s = 0; s < 60; ++s) {
    krev_replays::analyzer::ArtillerySalvo salvo;
    salvo.owner_id = static_cast<std::uint32_t>(s % 24 + 1);
    salvo.params_id = s % 2 == 0 ? kApShell : kHeShell;
    krev_replays::analyzer::ArtilleryShot shot;
    shot.tar_pos = {1000, 0, static_cast<float>(s)};
    shot.server_time_left = 10;
    salvo.shots = {shot};
    w.world.res_mut<bw::ShellsInFlight>().push_back(
        w.world.spawn(bw::Projectile{}, bw::ProjectileState{bw::ProjectileArtillerySalvo{95, {}, salvo}}));
  }
  for (int t = 0; t < 10; ++t) {
    krev_replays::analyzer::TorpedoLaunch torpedo;
    torpedo.owner_id = static_cast<std::uint32_t>(t + 1);
    torpedo.dir = {0, 0, 15};
    w.world.res_mut<bw::TorpedoesInFlight>().push_back(
        w.world.spawn(bw::Projectile{}, bw::ProjectileState{bw::ProjectileTorpedo{95, 95, {}, torpedo}}));
  }
  w.world.res_mut<bw::TeamScores>() = {{0, 300}, {1, 400}};
  w.set_clock(100);
  const auto view = w.view();
  renderer->refresh_vehicle_info(view);
  renderer->refresh_plane_icons(view);
  renderer->refresh_vehicle_params(view);
  return battle;
}

void BM_DrawCommandsBusyBattle(benchmark::State& state) {
  auto battle = busy_battle();
  const auto view = battle->w.view();
  for (auto _ : state) {
    auto list = battle->renderer->draw_commands(view);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_DrawCommandsBusyBattle)->Unit(benchmark::kMicrosecond);

// The busy battle's frame drawn in full, both panels beside the map, with the icons an export loads from the
// sample installation.
void BM_FullFrameBothPanels(benchmark::State& state) {
  auto battle = busy_battle();
  const auto commands = battle->renderer->draw_commands(battle->w.view());
  auto icons = krev_minimap_renderer::video_export::load_canvas_icons(mm_assets_test::sample_vfs());
  krev_minimap_renderer::FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(),
                                            krev_minimap_renderer::PanelLayout::BothPanels, std::move(icons));
  for (auto _ : state) {
    canvas.clear();
    for (const auto& command : commands) canvas.draw_command(command);
    canvas.flush_map_layer();
    auto image = canvas.image();
    benchmark::DoNotOptimize(image);
  }
  state.counters["commands"] = static_cast<double>(commands.size());
}
BENCHMARK(BM_FullFrameBothPanels)->Unit(benchmark::kMillisecond);

// The names over 24 ships moving across the map, Latin and Hangul, shadowed: what a frame's labels cost once
// their glyphs are known.
void BM_ShipLabels(benchmark::State& state) {
  using namespace krev_minimap_renderer;
  static const FontSet fonts = *load_game_fonts(
      canvas_test::build_of({{"gui/fonts/Tessaline.ttf", canvas_test::file_bytes(canvas_test::kDejaVu)},
                             {"gui/fonts/TessalineKO_Bold.ttf", canvas_test::file_bytes(canvas_test::kMicroHei)}}));
  Pixmap background(1048, 800);  // drawn over and over: the mixing costs the same whatever is under it
  std::mt19937 random(5);
  for (std::size_t i = 0; i < std::size_t{background.stride()} * background.height(); ++i)
    background.data()[i] = static_cast<std::uint8_t>(random() >> 24);
  std::vector<std::string> players, ships;
  for (int i = 0; i < 24; ++i) {
    players.push_back(i % 6 == 5 ? "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98" + std::to_string(i)
                                 : "Captain_" + std::to_string(i * 37));
    ships.push_back(i % 2 == 0 ? "Wavecutter" : "AVATAR Yorktown");
  }
  std::int64_t frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < 24; ++i) {
      const float x = 40.0f + static_cast<float>(i % 6) * 160.0f + static_cast<float>(frame % 100) * 0.37f;
      const float y = 60.0f + static_cast<float>(i / 6) * 180.0f + static_cast<float>(frame % 50) * 0.21f;
      draw_ship_label(background, x, y, players[i], ships[i], i % 3 == 0 ? std::optional<std::uint32_t>{} : 0x3CFF3C,
                      fonts, 1.0f);
    }
    ++frame;
    benchmark::DoNotOptimize(background.data());
  }
}
BENCHMARK(BM_ShipLabels)->Unit(benchmark::kMicrosecond);

// A 20-minute battle framed every 2/3 s into a frame track. The battle's packets are stood in for by a clock
// that moves 0.1 s per packet over the busy battle, so this measures the pass, the renderer and the track.
class ClockSource final : public krev_minimap_renderer::FramePassSource {
 public:
  explicit ClockSource(BusyBattle& battle) : battle_(battle) {}
  std::expected<std::optional<float>, std::string> advance() override {
    if (clock_ >= 1200.0F) return std::optional<float>{};
    clock_ += 0.1F;
    return std::optional<float>{clock_};
  }
  void refresh() override {}
  krev_minimap_renderer::DrawCommandList draw_commands() override {
    return battle_.renderer->draw_commands(battle_.w.view());
  }

 private:
  BusyBattle& battle_;
  float clock_ = 0;
};

void BM_FrameTrackPass(benchmark::State& state) {
  auto battle = busy_battle();
  const std::atomic<bool> cancel{false};
  std::size_t lists = 0;
  for (auto _ : state) {
    ClockSource source(*battle);
    krev_minimap_renderer::FrameTrack track;
    krev_minimap_renderer::FrameTrack::render_pass(source, 2.0F / 3.0F, cancel, track);
    lists += track.offered();
    benchmark::DoNotOptimize(track);
  }
  state.counters["lists_per_second"] = benchmark::Counter(static_cast<double>(lists), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameTrackPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sample export's frames, drawn once for every benchmark here; null (and the benchmark skipped) when none.
const mm_export_test::ExportFrames* sample_frames(benchmark::State& state) {
  static const auto frames = mm_export_test::export_frames();
  if (frames->lists.empty()) {
    state.SkipWithError("no frames");
    return nullptr;
  }
  return frames.get();
}

// One export frame drawn from its list: the canvas cleared, every instruction, the map layer composited.
void BM_DrawExportFrame(benchmark::State& state) {
  const auto* frames = sample_frames(state);
  if (!frames) return;
  auto& canvas = *frames->canvas;
  std::size_t next = 0;
  std::size_t commands = 0;
  for (auto _ : state) {
    const auto& list = frames->lists[next];
    next = (next + 1) % frames->lists.size();
    commands += list.size();
    canvas.clear();
    for (const auto& command : list) canvas.draw_command(command);
    canvas.flush_map_layer();
    benchmark::DoNotOptimize(canvas.frame().data());
  }
  state.counters["frames"] = static_cast<double>(frames->lists.size());
  state.counters["commands"] = static_cast<double>(commands) / static_cast<double>(state.iterations());
  state.counters["width"] = canvas.frame_width();
}
BENCHMARK(BM_DrawExportFrame)->Unit(benchmark::kMicrosecond);

// The same drawn into the H.264 encoder's picture as the export draws it: into six buffers handed back in turn,
// each getting the tiles drawn into since its last frame.
void BM_DrawExportFrameI420(benchmark::State& state) {
  const auto* frames = sample_frames(state);
  if (!frames) return;
  auto& canvas = *frames->canvas;
  mm_export_test::ListFrameSource source(canvas);
  namespace yuv = krev_minimap_renderer::encoder::yuv;
  const auto picture = yuv::Picture::I420Bt601Limited;
  std::vector<std::vector<std::uint8_t>> buffers(
      6, std::vector<std::uint8_t>(yuv::picture_bytes(picture, canvas.frame_width(), canvas.frame().height())));
  std::size_t next = 0;
  for (auto _ : state) {
    source.set(frames->lists[next % frames->lists.size()]);
    benchmark::DoNotOptimize(source.redraw_picture_into(picture, buffers[next % buffers.size()]));
    ++next;
  }
}
BENCHMARK(BM_DrawExportFrameI420)->Unit(benchmark::kMicrosecond);

// A map picture scaled to the map square as an export loads it (1024 to 768 pixels a side, noise so that
// nothing is uniform), with the SIMD path the processor takes (0) and the SSE2 one (1).
void BM_ScaleMapPicture(benchmark::State& state) {
  namespace assets = krev_minimap_renderer::assets;
  krev_minimap_renderer::RgbaImage picture{1024, 1024, std::vector<std::uint8_t>(1024 * 1024 * 4)};
  std::mt19937 random(9);
  for (auto& byte : picture.data) byte = static_cast<std::uint8_t>(random());
  for (auto _ : state) {
    benchmark::DoNotOptimize(state.range(0) == 0 ? assets::resize_lanczos3(picture, 768, 768)
                                                 : assets::resize_lanczos3_sse2(picture, 768, 768));
  }
}
BENCHMARK(BM_ScaleMapPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Pins the calling thread to the `n`th processor this process may run on; nothing when there is none.
void pin_to_allowed(int n) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed) || seen++ != n) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    return;
  }
}

// OpenH264 on the sample export's pictures alone, and beside a thread drawing the export's frames into six
// handed-back buffers at the encoder's pace (at most four frames ahead), each on a processor of its own: the
// drawing slows the encoder through what the two processors share. The figure is `median_ratio`, over rounds, of
// the time alone over the time beside the drawing (1 = no effect); run it on two cores (taskset -c a,b). What the
// other thread does per frame, by the argument: 0 draws and converts, as the export does; 1 only keeps pace
// (the hand-over's waits and wakes); 2 only draws the list; 3 only writes a whole picture.
void BM_EncoderBesideDrawing(benchmark::State& state) {
  const auto* frames = sample_frames(state);
  if (!frames) return;
  namespace yuv = krev_minimap_renderer::encoder::yuv;
  const auto layout = yuv::Picture::I420Bt601Limited;
  auto canvas = frames->make_canvas();
  const std::uint32_t width = canvas->frame_width(), height = canvas->frame().height();
  std::vector<std::vector<std::uint8_t>> pictures;
  {
    mm_export_test::ListFrameSource source(*canvas);
    for (const auto& list : frames->lists) {
      source.set(list);
      auto& picture = pictures.emplace_back(yuv::picture_bytes(layout, width, height));
      if (!source.draw_picture_into(layout, picture)) {
        state.SkipWithError("the frames did not convert");
        return;
      }
    }
  }
  pin_to_allowed(0);
  std::atomic<std::uint64_t> encoded{0};
  const auto encode = [&] {
    auto encoder = krev_minimap_renderer::encoder::cpu::CpuH264Encoder::create({}).value();
    for (const auto& picture : pictures) {
      benchmark::DoNotOptimize(encoder->encode_i420(picture, width, height));
      encoded.fetch_add(1);
      encoded.notify_one();
    }
  };
  const auto beside_drawing = [&] {
    encoded = 0;
    std::atomic<bool> stop{false};
    std::thread drawer([&] {
      pin_to_allowed(1);
      auto drawing = frames->make_canvas();
      mm_export_test::ListFrameSource source(*drawing);
      std::vector<std::vector<std::uint8_t>> buffers(
          6, std::vector<std::uint8_t>(yuv::picture_bytes(layout, width, height)));
      for (std::uint64_t drawn = 0; !stop.load();) {
        const std::uint64_t seen = encoded.load();
        if (drawn >= seen + 4) {
          encoded.wait(seen);
          continue;
        }
        const auto& list = frames->lists[drawn % frames->lists.size()];
        auto& buffer = buffers[drawn % buffers.size()];
        switch (state.range(0)) {
          case 0:
            source.set(list);
            benchmark::DoNotOptimize(source.redraw_picture_into(layout, buffer));
            break;
          case 2: drawing->draw_list(list); break;
          case 3: std::fill(buffer.begin(), buffer.end(), static_cast<std::uint8_t>(drawn)); break;
          default: break;
        }
        benchmark::DoNotOptimize(buffer.data());
        ++drawn;
      }
    });
    encode();
    stop = true;
    encoded.fetch_add(1);
    encoded.notify_all();
    drawer.join();
  };
  encode();
  qh_bench::interleaved(state, 1, encode, beside_drawing);
}
BENCHMARK(BM_EncoderBesideDrawing)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
