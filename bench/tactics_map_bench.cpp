// One idle frame of a tactics board's map: a map on the GPU, capture points, a few shapes and the pointer
// resting over the map. Counters: allocations and texture uploads per frame (both must stay 0 once the map
// is up), and the same with a new map image arriving every frame for comparison.
#include "quillhaven/replay/tactics/map_view.hpp"

#include "headless_imgui.hpp"
#include "support/allocation_counter.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>

namespace {

using namespace quillhaven;
namespace annotation = qh_collab_ui::annotation;

class CountingUploader final : public app::textures::TextureUploader {
 public:
  app::textures::Texture upload(std::string_view, const app::textures::RgbaImage& image) override {
    ++uploads;
    return std::make_shared<const app::textures::GpuTexture>(reinterpret_cast<void*>(std::uintptr_t{1}), image.width,
                                                             image.height, nullptr);
  }
  std::uint64_t uploads = 0;
};

std::shared_ptr<const app::textures::RgbaImage> map_image() {
  app::textures::RgbaImage image;
  image.width = 64;
  image.height = 64;
  image.data.assign(64U * 64U * 4U, 128);
  return std::make_shared<const app::textures::RgbaImage>(std::move(image));
}

// range(0): 1 = a new map image every frame, 0 = the same map.
void BM_TacticsMapIdleFrame(benchmark::State& state) {
  const bool new_image_every_frame = state.range(0) != 0;
  qh_test::HeadlessImGui gui(1280.0F, 900.0F);
  replay::session_steps::TacticsBoard board;
  auto uploader = std::make_shared<CountingUploader>();
  board.texture_uploader = uploader;
  const auto image = map_image();
  board.state->with([&](replay::board_state::TacticsBoardState& s) {
    s.map_info = replay::assets::MapInfo{1200};
    s.map_image = image;
    s.map_image_dirty = true;
    s.ship_icon_textures.emplace();  // the board's icons came with its first frame
    for (std::uint64_t i = 0; i < 5; ++i) {
      s.cap_points.push_back({.id = i + 1,
                              .index = i,
                              .team_id = static_cast<std::int64_t>(i % 3) - 1,
                              .world_x = static_cast<float>(i) * 100.0F - 200.0F,
                              .world_z = 50.0F,
                              .radius = 120.0F,
                              .frozen = i < 3});
    }
  });
  board.annotations->with([](qh_collab_ui::AnnotationLayer& l) {
    l.annotations = {annotation::Line{{100, 100}, {300, 200}, {255, 255, 0, 255}, 2},
                     annotation::Circle{{400, 400}, 50, {255, 0, 0, 255}, 2, false},
                     annotation::Arrow{{{500, 500}, {560, 520}, {600, 600}}, {0, 255, 0, 255}, 3}};
    l.ids = {1, 2, 3};
    l.owners = {0, 0, 0};
  });
  ImGui::GetIO().MousePos = ImVec2(600, 400);
  const auto frame = [&] {
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 900));
      ImGui::Begin("board", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      board.state->with([&](replay::board_state::TacticsBoardState& s) { replay::tactics::map_view(board, s); });
      ImGui::End();
    });
  };
  for (int i = 0; i < 4; ++i) frame();  // the map goes up, ImGui's buffers reach their size

  std::uint64_t allocated = 0;
  const std::uint64_t uploads_before = uploader->uploads;
  for (auto _ : state) {
    if (new_image_every_frame) {
      board.state->with([](replay::board_state::TacticsBoardState& s) { s.map_image_dirty = true; });
    }
    const std::uint64_t before = qh_bench::thread_allocations();
    frame();
    allocated += qh_bench::thread_allocations() - before;
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
  state.counters["uploads_per_frame"] =
      benchmark::Counter(static_cast<double>(uploader->uploads - uploads_before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TacticsMapIdleFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
