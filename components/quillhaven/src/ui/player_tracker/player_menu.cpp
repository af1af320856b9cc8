#include "quillhaven/ui/player_tracker/player_menu.hpp"

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
