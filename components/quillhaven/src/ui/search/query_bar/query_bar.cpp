#include "quillhaven/ui/search/query_bar/query_bar.hpp"

namespace quillhaven::ui::search::query_bar {}  // namespace quillhaven::ui::search::query_bar
