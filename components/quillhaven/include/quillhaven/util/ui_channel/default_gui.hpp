#pragma once
// The program's GUI window while it is open, for what cannot name a GUI context of its own: a context wired
// before the window opened, and work that changes what is drawn through a shared record instead of a channel.

#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <chrono>
#include <mutex>
#include <source_location>
#include <utility>

namespace quillhaven::util::ui_channel {

namespace detail {
struct DefaultGui {
  std::mutex mutex;
  GuiHandle gui;
};
inline DefaultGui& default_gui_slot() {
  static DefaultGui slot;
  return slot;
}
}  // namespace detail

// None before the window opens and after it closes; then nothing is woken.
inline void set_default_gui(GuiHandle gui) {
  auto& slot = detail::default_gui_slot();
  std::lock_guard lock(slot.mutex);
  slot.gui = std::move(gui);
}
inline GuiHandle default_gui() {
  auto& slot = detail::default_gui_slot();
  std::lock_guard lock(slot.mutex);
  return slot.gui;
}
inline void wake_gui(std::source_location cause = std::source_location::current()) {
  if (const GuiHandle gui = default_gui()) gui->request_repaint(cause);
}
inline void wake_gui_after(std::chrono::nanoseconds delay,
                           std::source_location cause = std::source_location::current()) {
  if (const GuiHandle gui = default_gui()) gui->request_repaint_after(delay, cause);
}

}  // namespace quillhaven::util::ui_channel
