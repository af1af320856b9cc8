#pragma once
// The Search tab's results table and its cells.

namespace quillhaven::ui::search::search_tab {}  // namespace quillhaven::ui::search::search_tab
