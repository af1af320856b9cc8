#pragma once
// The query bar's token words, selection bar and dropdown rows.

namespace quillhaven::ui::search::query_bar {}  // namespace quillhaven::ui::search::query_bar
