#pragma once
// Plugs the joined session's event handling into the application's frame.

#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/collab/joined_session/collab_client.hpp"

#include <memory>

namespace quillhaven::collab::joined_session {

// Sets the frame step joined_session_events to run on `steps` and `client`, which the frame keeps alive.
void install_collab_client(app::shell::App& app, std::shared_ptr<replay::session_steps::SessionSteps> steps,
                           std::shared_ptr<CollabClientSteps> client);

}  // namespace quillhaven::collab::joined_session
