#pragma once
// The status panel's row: it moves newly started tasks into the task list, says that the state could not
// be saved, marks a debug build and gives the rest of the row to the status area.

#include "quillhaven/app/status_area/status_area.hpp"
#include "quillhaven/state/task/save_task.hpp"

#include <string>
#include <string_view>

namespace quillhaven::app::status_area {

// Draws the status area's items with the GUI library, in the current window, one after another
// on a line. Items past the window's right edge are not drawn. A spinner asks the GUI for its next turn.
class ImGuiStatusDrawer final : public StatusAreaDrawer {
 public:
  explicit ImGuiStatusDrawer(util::ui_channel::GuiHandle gui) : gui_(std::move(gui)) {}
  void draw(const state::task::StatusLine& line) override;
  bool button(std::string_view text) override;

 private:
  // Places the next item; false once the row has no room left.
  bool next_item();

  util::ui_channel::GuiHandle gui_;
  bool first_ = true;
  bool full_ = false;
  bool repaint_asked_ = false;
};

// Appends every task waiting in the working state's queue of new tasks to its task list, in
// arrival order.
void take_new_tasks(state::tab_state::TabState& state);

// The notice of a save that could not be written, in the interface language.
[[nodiscard]] std::string save_failure_text(const state::task::SaveFailure& failure);

// The row's content, in the current window: new tasks, the notice while the latest save failed (at most
// half the row, cut with an ellipsis, whole on hover), the debug label when `debug_mode` is on, then a
// child area as wide as the rest of the row and one line high, where the status area draws.
void status_area_panel(StatusAreaContext& context);
// The same after the new tasks were taken this frame.
void status_row_content(StatusAreaContext& context);

}  // namespace quillhaven::app::status_area
