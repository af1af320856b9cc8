#include "quillhaven/ui/player_tracker/current_match.hpp"

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
