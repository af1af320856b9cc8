#pragma once
// The exit save: when the window closes, the save task gets its one-shot shutdown signal and the exit
// waits for its final save, at most a bounded time, so that a stuck save never holds the exit up.

#include "quillhaven/state/task/save_task.hpp"

#include <chrono>

namespace quillhaven::app::frame {

inline constexpr std::chrono::seconds FINAL_SAVE_LIMIT{5};

// Sends the shutdown signal and waits for the save task's end or the limit, whichever comes first,
// logging the outcome. Both parts are taken, so a second call does nothing. Never fails.
void run_exit_save(state::task::SaveTask& save, std::chrono::nanoseconds limit = FINAL_SAVE_LIMIT);

// One save that leaves the save task running, for another program about to read the state: waits for it at
// most the limit, logging a timeout, and holds the task's later saves until resume_saving. Never fails.
void run_save_before_handover(state::task::SaveTask& save, std::chrono::nanoseconds limit = FINAL_SAVE_LIMIT);
// The save task saves on its schedule again (the other program did not start).
void resume_saving(state::task::SaveTask& save);

}  // namespace quillhaven::app::frame
