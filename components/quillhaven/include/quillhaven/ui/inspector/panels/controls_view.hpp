#pragma once
// The "Replay Controls" window body: the game's own key bindings for replays, one striped grid per section.

#include "quillhaven_viewmodel/controls/key_bindings.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillhaven::ui::inspector::panels {

using KeyCommandScheme = std::vector<quillhaven_viewmodel::controls::KeyBindingSection>;

// The key cell: the key alone, or "key  /  alternative".
std::string key_cell_text(const quillhaven_viewmodel::controls::KeyBinding& binding);

// One group's commands as the rows of its two-column grid, in list order; the caller opens the grid.
void controls_group_rows(std::span<const quillhaven_viewmodel::controls::KeyBinding> commands);

// Without a scheme, the "not available" text; else a scroll area of at most 70% of the screen height.
void replay_controls_view(const std::optional<KeyCommandScheme>& scheme);

}  // namespace quillhaven::ui::inspector::panels
