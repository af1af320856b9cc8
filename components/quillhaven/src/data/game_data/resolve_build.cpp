#include "quillhaven/data/game_data/resolve_build.hpp"

#include "quillhaven/data/game_data/replay.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <string>
#include <utility>

namespace quillhaven::data::game_data {

state::task::BackgroundTaskOutcome resolve_build_outcome(const game_data::GameDataRegistry& registry,
                                                         std::uint32_t build) {
  if (registry.resolve_build(build)) {
    // The data stays in the session; the handle is not needed here.
    return state::task::BackgroundTaskResult{state::task::BackgroundTaskResult::BuildDataLoaded{build}};
  }
  // A bare build number has no version text; the number stands in its place.
  util::error::QuillhavenError error(
      util::error::quillhaven_errors::ReplayBuildUnavailable{build, std::to_string(build), std::filesystem::path{}});
  std::string message = error.to_string();
  return std::unexpected(krev_core::ErrorReport::from(std::move(error), std::move(message))
                             .context("game data could not be loaded for this build"));
}

void resolve_build_thread(game_data::GameDataRegistry registry,
                          util::ui_channel::UiSender<state::task::BackgroundTaskOutcome> sender, std::uint32_t build) {
  (void)sender.send(resolve_build_outcome(registry, build));
}

state::task::BackgroundTask start_resolve_build(const game_data::GameDataRegistry& registry, std::uint32_t build,
                                                util::ui_channel::GuiHandle gui) {
  auto [sender, receiver] =
      util::ui_channel::ui_channel_with_context<state::task::BackgroundTaskOutcome>(std::move(gui));
  util::threads::spawn_named_thread("resolve-build", [registry, sender = std::move(sender), build]() mutable {
    resolve_build_thread(std::move(registry), std::move(sender), build);
  });
  return state::task::BackgroundTask{
      state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::LoadingBuild{build}}, std::move(receiver)};
}

}  // namespace quillhaven::data::game_data
