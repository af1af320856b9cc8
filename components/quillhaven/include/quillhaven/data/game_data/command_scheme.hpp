#pragma once
// The game's replay key bindings for the "Replay Controls" window, taken from the first loaded build whose
// command scheme yields any.

#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven_viewmodel/controls/key_bindings.hpp"

#include <optional>
#include <vector>

namespace quillhaven::data::game_data {

inline constexpr std::string_view COMMAND_SCHEME_PATH = "system/data/commands.scheme.xml";

// `builds` in the session's order (current first). Takes one build's read lock at a time; none when no
// build has a usable scheme, never an empty list.
std::optional<std::vector<quillhaven_viewmodel::controls::KeyBindingSection>> load_command_scheme(
    const std::vector<SharedBuildData>& builds);

}  // namespace quillhaven::data::game_data
