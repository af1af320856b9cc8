#pragma once
// The realtime armor views of the program: the ship assets they share with the armor viewer tab, a viewer
// for each "Show Realtime Armor" request of a renderer window, and the 3D area drawn inside their windows.

#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"

#include <memory>

namespace quillhaven::boot::wiring {

// The armor view port over the working state's game data, armor tab and 3D renderer.
[[nodiscard]] std::shared_ptr<replay::session_steps::ArmorViewPort> program_armor_view(app::shell::App& app);

// Fills `steps.armor` and its GPU state when empty, and the frame's armor window step.
void wire_realtime_armor(app::shell::App& app, replay::session_steps::SessionSteps& steps);

}  // namespace quillhaven::boot::wiring
