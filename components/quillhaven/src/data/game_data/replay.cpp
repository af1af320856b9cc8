#include "quillhaven/data/game_data/replay.hpp"

#include "quillhaven/util/error/quillhaven_error.hpp"

#include <fmt/format.h>

namespace quillhaven::data::game_data {

krev_core::ErrorReport replay_build_unavailable_error(const krev_core::GameVersion& version,
                                                      std::optional<std::filesystem::path> path) {
  const std::string text = fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
  if (version.build == 0) {
    return krev_core::ErrorReport(
        fmt::format("replay reports version {} with no build number, so its game data cannot be resolved", text));
  }
  util::error::QuillhavenError error(util::error::quillhaven_errors::ReplayBuildUnavailable{
      version.build, text, path.value_or(std::filesystem::path{})});
  std::string message = error.to_string();
  return krev_core::ErrorReport::from(std::move(error), std::move(message))
      .context("try installing the matching game client version");
}

}  // namespace quillhaven::data::game_data
