#include "quillhaven/ui/search/query_bar/pill_editor.hpp"

namespace quillhaven::ui::search::query_bar {}  // namespace quillhaven::ui::search::query_bar
