#include "quillhaven/ui/player_tracker/clans.hpp"

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
