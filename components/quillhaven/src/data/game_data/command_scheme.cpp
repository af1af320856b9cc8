/*
 * Tries the builds in list order and returns the key bindings of the first one whose command
 * scheme file parses into at least one section. A null build, an unreadable or empty file, or an
 * empty parse result moves on to the next.
 */
#include "quillhaven/data/game_data/command_scheme.hpp"

#include <mutex>
#include <shared_mutex>

namespace quillhaven::data::game_data {

std::optional<std::vector<quillhaven_viewmodel::controls::KeyBindingSection>> load_command_scheme(
    const std::vector<SharedBuildData>& builds) {
  for (const auto& build : builds) {
    if (!build) continue;
    // Held until this iteration ends, because the file is looked up and read through the build's
    // own data.
    std::shared_lock lock(build->lock);
    auto file = build->data.vfs.join(COMMAND_SCHEME_PATH);
    if (!file) continue;
    auto bytes = file->read_bytes();
    if (!bytes || bytes->empty()) continue;
    auto sections = quillhaven_viewmodel::controls::parse_replay_key_bindings(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!sections.empty()) return sections;
  }
  return std::nullopt;
}

}  // namespace quillhaven::data::game_data
