#include "quillhaven/ui/player_tracker/rows.hpp"

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
