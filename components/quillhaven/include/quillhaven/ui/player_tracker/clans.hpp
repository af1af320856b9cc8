#pragma once
// The Clans sub-tab: clans from the tracked players and the replay index.

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
