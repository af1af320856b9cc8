#include "quillhaven/ui/search/query_bar/menus.hpp"

namespace quillhaven::ui::search::query_bar {}  // namespace quillhaven::ui::search::query_bar
