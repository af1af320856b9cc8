#include "quillhaven/ui/search/query_bar/layout.hpp"

namespace quillhaven::ui::search::query_bar {}  // namespace quillhaven::ui::search::query_bar
