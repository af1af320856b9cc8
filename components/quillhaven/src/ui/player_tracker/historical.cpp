#include "quillhaven/ui/player_tracker/historical.hpp"

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
