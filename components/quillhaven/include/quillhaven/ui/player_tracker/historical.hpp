#pragma once
// The Historical sub-tab: its table of tracked players and its frame.

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
