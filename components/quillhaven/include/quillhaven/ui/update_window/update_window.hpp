#pragma once
// The self-update window: one view per state of the update, with its buttons.

namespace quillhaven::ui::update_window {}  // namespace quillhaven::ui::update_window
