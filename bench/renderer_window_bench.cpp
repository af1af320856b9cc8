// Publishing a frame of about 5,000 draw commands: without a session everything the call does happens
// under the window's lock, so its time bounds how long the GUI thread can wait for that lock; with a
// session the copy for the session is made before the lock is taken.
#include "quillhaven/replay/window/playback_records.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace quillhaven::replay::window;

DrawCommands frame_of(std::size_t count) {
  DrawCommands commands;
  commands.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 4 == 0) {
      DrawCommand::ShipIcon ship;
      ship.icon_key = "Destroyer";
      ship.player_name = "A_Player_Name_Long_Enough";
      ship.ship_name = "Some Ship Name";
      ship.entity_id = static_cast<std::uint32_t>(i);
      commands.emplace_back(std::move(ship));
    } else {
      commands.emplace_back(DrawCommand::TorpedoDot{});
    }
  }
  return commands;
}

void BM_PublishFrame(benchmark::State& state) {
  SharedState shared = quillhaven::util::threads::make_shared_locked<RendererSharedState>();
  const bool with_session = state.range(1) != 0;
  // The session's side of the frame channel; emptied between rounds, outside the timing.
  auto [frames, session] = qh_collab_client::make_channel<SessionFrame>();
  if (with_session) {
    shared->with([&frames](RendererSharedState& s) { s.session_frame_tx = frames; });
  }
  const DrawCommands source = frame_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    while (session.try_recv()) {
    }
    DrawCommands commands = source;
    state.ResumeTiming();
    publish_frame(shared, std::move(commands), 1.0F, 1, 2, 3.0F);
  }
}
BENCHMARK(BM_PublishFrame)->Args({5000, 0})->Args({5000, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
