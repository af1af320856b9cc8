#pragma once
// The Current Match team tables and their player statistics cells.

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
