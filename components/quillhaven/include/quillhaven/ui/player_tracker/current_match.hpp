#pragma once
// The Current Match sub-tab: the roster of the battle in progress.

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
