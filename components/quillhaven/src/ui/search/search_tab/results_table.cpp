#include "quillhaven/ui/search/search_tab/results_table.hpp"

namespace quillhaven::ui::search::search_tab {}  // namespace quillhaven::ui::search::search_tab
