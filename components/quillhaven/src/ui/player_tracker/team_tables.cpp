#include "quillhaven/ui/player_tracker/team_tables.hpp"

namespace quillhaven::ui::player_tracker {}  // namespace quillhaven::ui::player_tracker
