#include "quillhaven/ui/search/query_bar/token_strip.hpp"

namespace quillhaven::ui::search::query_bar {}  // namespace quillhaven::ui::search::query_bar
