#pragma once
// The query bar as one widget: its keys, dropdown, focus, history recall and undo.

namespace quillhaven::ui::search::query_bar {}  // namespace quillhaven::ui::search::query_bar
