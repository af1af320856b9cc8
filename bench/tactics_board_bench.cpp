// One idle frame of a tactics board in a session: the session's entry holds a map, capture points and
// annotations that the board has already taken over, and nothing moved since. The board's own part of the
// frame (the look-up by revision, the title, the entry's title, the role) copies no list and allocates
// nothing; the whole window, with the map and its controls, is measured beside it. Counter: allocations
// per frame.
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/replay/tactics/board_window.hpp"
#include "quillhaven/replay/tactics/tactics_viewport.hpp"

#include "headless_imgui.hpp"
#include "support/allocation_counter.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <mutex>

namespace {

using namespace quillhaven;
namespace ss = replay::session_steps;
using replay::tactics::TacticsBoardState;

std::shared_ptr<ss::TacticsBoard> session_board() {
  auto board = std::make_shared<ss::TacticsBoard>();
  board->board_id = 5;
  board->session = std::make_shared<ss::SessionState>();
  board->session->role = ss::PeerRole::Host;
  ss::SharedBoard& entry = board->session->boards[5];
  entry.map_name = "spaces/20_strait";
  entry.map_id = 20;
  entry.space_size = 800;
  for (std::uint64_t id = 1; id <= 3; ++id) {
    entry.cap_points.push_back({id, static_cast<std::uint32_t>(id - 1), 10.0F, 20.0F, 150.0F, -1, true});
  }
  for (std::uint64_t id = 1; id <= 20; ++id) {
    entry.annotations.set(
        id, ss::Annotation{qh_collab_client::proto::annotation::Circle{.center = {100, 100}, .radius = 30}}, 9);
  }
  entry.cap_points_revision = 4;
  entry.annotations_revision = 6;
  board->session->boards_revision = 3;
  return board;
}

void BM_IdleBoardTakeOver(benchmark::State& state) {
  auto board = session_board();
  TacticsBoardState& board_state = *board->state->with([](TacticsBoardState& s) { return &s; });
  // The first frame takes everything over; the measured ones find nothing new.
  replay::tactics::apply_session_changes(*board, board_state);
  replay::tactics::publish_board_title(*board, replay::tactics::tactics_board_title(board_state, nullptr));
  std::uint64_t allocated = 0;
  for (auto _ : state) {
    const std::uint64_t before = qh_bench::thread_allocations();
    replay::tactics::apply_session_changes(*board, board_state);
    const std::string& title = replay::tactics::tactics_board_title(board_state, nullptr);
    replay::tactics::publish_board_title(*board, title);
    benchmark::DoNotOptimize(replay::tactics::shows_board_controls(*board));
    allocated += qh_bench::thread_allocations() - before;
  }
  if (allocated != 0) state.SkipWithError("an idle board frame allocated");
  if (board_state.cap_points.size() != 3) state.SkipWithError("the capture points were not taken over");
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleBoardTakeOver);

void BM_IdleBoardWindowFrame(benchmark::State& state) {
  qh_test::HeadlessImGui gui(1400.0F, 1100.0F);
  auto board = session_board();
  quillhaven_config::settings::Guarded<quillhaven_config::settings::WindowSizes> sizes;
  const auto draw = [&] { replay::tactics::show_tactics_board_viewport(*board, nullptr, sizes); };
  for (int warm = 0; warm < 3; ++warm) gui.frame(draw);
  std::uint64_t allocated = 0;
  for (auto _ : state) {
    ImGui::NewFrame();
    const std::uint64_t before = qh_bench::thread_allocations();
    draw();
    allocated += qh_bench::thread_allocations() - before;
    ImGui::Render();
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleBoardWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
