#pragma once
// The Search tab's background work over the replay index, each answering with one event.

namespace quillhaven::ui::search::search_tab {}  // namespace quillhaven::ui::search::search_tab
