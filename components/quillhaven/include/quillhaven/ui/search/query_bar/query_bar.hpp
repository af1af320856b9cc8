#pragma once
// The query bar's state: the committed query, its tokens, the selection and the pill actions.

namespace quillhaven::ui::search::query_bar {}  // namespace quillhaven::ui::search::query_bar
