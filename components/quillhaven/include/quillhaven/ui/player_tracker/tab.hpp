#pragma once
// The player tracker tab: its inner dock and sub-tabs.

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
