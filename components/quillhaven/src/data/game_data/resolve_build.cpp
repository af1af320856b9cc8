#include "quillhaven/data/game_data/resolve_build.hpp"

#include "quillhaven/data/game_data/replay.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <string>
#include <utility>

namespace quillhaven::game_data {

task::BackgroundTaskOutcome resolve_build_outcome(const task::GameDataRegistry& registry, std::uint32_t build) {
  if (registry.resolve_build(build)) {
    // The data stays in the session; the handle is not needed here.
    return task::BackgroundTaskResult{task::BackgroundTaskResult::BuildDataLoaded{build}};
  }
  // A bare build number has no version text; the number stands in its place.
  error::QuillhavenError error(
      error::quillhaven_errors::ReplayBuildUnavailable{build, std::to_string(build), std::filesystem::path{}});
  std::string message = error.to_string();
  return std::unexpected(krev_core::ErrorReport::from(std::move(error), std::move(message))
                             .context("game data could not be loaded for this build"));
}

void resolve_build_thread(task::GameDataRegistry registry, ui_channel::UiSender<task::BackgroundTaskOutcome> sender,
                          std::uint32_t build) {
  (void)sender.send(resolve_build_outcome(registry, build));
}

task::BackgroundTask start_resolve_build(const task::GameDataRegistry& registry, std::uint32_t build,
                                         ui_channel::GuiHandle gui) {
  auto [sender, receiver] = ui_channel::ui_channel_with_context<task::BackgroundTaskOutcome>(std::move(gui));
  util::spawn_named_thread("resolve-build", [registry, sender = std::move(sender), build]() mutable {
    resolve_build_thread(std::move(registry), std::move(sender), build);
  });
  return task::BackgroundTask{task::BackgroundTaskKind{task::BackgroundTaskKind::LoadingBuild{build}},
                              std::move(receiver)};
}

}  // namespace quillhaven::game_data
