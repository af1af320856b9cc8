#pragma once
// The tracker rebuilt from the replay index and the division-mate pass.

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
