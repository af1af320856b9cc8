#pragma once
// The Search tab: its query bar, searches, counts, sorting and replay actions.

namespace quillhaven::ui::search::search_tab {}  // namespace quillhaven::ui::search::search_tab
