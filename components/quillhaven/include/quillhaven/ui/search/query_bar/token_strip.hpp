#pragma once
// The query bar's token strip drawn with its hit areas.

namespace quillhaven::ui::search::query_bar {}  // namespace quillhaven::ui::search::query_bar
