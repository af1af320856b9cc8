#pragma once
// The program's GUI window while it is open, for what cannot name a GUI context of its own: a context wired
// before the window opened, and work that changes what is drawn through a shared record instead of a channel.

#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <chrono>
#include <mutex>
#include <source_location>
#include <utility>

namespace quillhaven::util::ui_channel {

// set_default_gui and default_gui live with the channels, which wake it before their first drain.
inline void wake_gui(std::source_location cause = std::source_location::current()) {
  if (const GuiHandle gui = default_gui()) gui->request_repaint(cause);
}
inline void wake_gui_after(std::chrono::nanoseconds delay,
                           std::source_location cause = std::source_location::current()) {
  if (const GuiHandle gui = default_gui()) gui->request_repaint_after(delay, cause);
}

}  // namespace quillhaven::util::ui_channel
