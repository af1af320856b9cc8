#pragma once
// Plugs the session and secondary-window steps into the application's frame.

#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"

#include <memory>

namespace quillhaven::replay::session_steps {

// Sets the frame steps session_start, hosted_session_events, renderer_windows, tactics_boards and
// ship_assets to run on `steps`, which the frame keeps alive. Without a body the standard network
// warning is shown, its "More info" link greyed out. A renderer window opened from a workspace gets the
// perspectives merged into the replay there, unless the steps already know where to find them.
void install_session_steps(app::shell::App& app, std::shared_ptr<SessionSteps> steps, NetworkWarningBody body = {});

// The renderer windows and tactics boards as the frame start sees them.
std::shared_ptr<app::frame::SecondaryWindows> secondary_windows(std::shared_ptr<SessionSteps> steps);

// The session state's repaint hook, as the frame start installs it.
std::shared_ptr<app::frame::SessionRepaintTarget> session_repaint_target(std::shared_ptr<SessionSteps> steps);

}  // namespace quillhaven::replay::session_steps
