#include "quillhaven/ui/search/query_bar/widget.hpp"

namespace quillhaven::ui::search::query_bar {}  // namespace quillhaven::ui::search::query_bar
