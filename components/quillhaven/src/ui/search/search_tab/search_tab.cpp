#include "quillhaven/ui/search/search_tab/search_tab.hpp"

namespace quillhaven::ui::search::search_tab {}  // namespace quillhaven::ui::search::search_tab
