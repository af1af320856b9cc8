#pragma once
// The query bar's tokens measured and placed in rows.

namespace quillhaven::ui::search::query_bar {}  // namespace quillhaven::ui::search::query_bar
