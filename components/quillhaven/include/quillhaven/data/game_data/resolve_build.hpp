#pragma once
// The "resolve-build" job: finds or loads one build's game data for the resource unpacker, which then takes
// it from the session with cached_build.

#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/state/task/background_task_result.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <cstdint>

namespace quillhaven::data::game_data {

// The job's one message: BuildDataLoaded, or the build-unavailable error with "game data could not be
// loaded for this build" attached. May take as long as a whole build load.
state::task::BackgroundTaskOutcome resolve_build_outcome(const game_data::GameDataRegistry& registry,
                                                         std::uint32_t build);

// The thread's body: sends that message; a receiver that is gone drops it.
void resolve_build_thread(game_data::GameDataRegistry registry,
                          util::ui_channel::UiSender<state::task::BackgroundTaskOutcome> sender, std::uint32_t build);

// Starts "resolve-build" on a copy of the session; the task shows "Loading build {}...". With `gui`, its
// message wakes the GUI even when it arrives before the task's first drain.
state::task::BackgroundTask start_resolve_build(const game_data::GameDataRegistry& registry, std::uint32_t build,
                                                util::ui_channel::GuiHandle gui = nullptr);

}  // namespace quillhaven::data::game_data
