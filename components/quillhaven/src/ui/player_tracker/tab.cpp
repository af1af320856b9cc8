#include "quillhaven/ui/player_tracker/tab.hpp"

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
