#include "quillhaven/ui/update_window/update_window.hpp"

namespace quillhaven::ui::update_window {}  // namespace quillhaven::ui::update_window
