#include "quillhaven/ui/player_tracker/refresh.hpp"

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
