#pragma once
// The wake-up that a session's threads use for one window: the session side keeps it in the shared session
// state under the window's session id and calls it when that window has something new to draw.

#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <cstdint>
#include <functional>
#include <source_location>

namespace quillhaven::collab::repaint {

// Callable from any thread; copies share one hold on the GUI context, released with the last copy.
using RepaintNotifier = std::function<void()>;

// A notifier that asks `gui` to repaint `viewport` at once, naming the creation site as the repaint's cause.
// With no GUI it does nothing.
[[nodiscard]] RepaintNotifier repaint_notifier(util::ui_channel::GuiHandle gui, std::uint64_t viewport,
                                               std::source_location site = std::source_location::current());

}  // namespace quillhaven::collab::repaint
