#pragma once
// Editing one pill of the query bar, the dropdown's choices and committing typed text.

namespace quillhaven::ui::search::query_bar {}  // namespace quillhaven::ui::search::query_bar
