/*
 * Hooks the handling of joined-session events into the app's steps; the stored callback shares
 * ownership of the session steps and the client, and takes the state from the app passed in.
 */
#include "quillhaven/collab/joined_session/install.hpp"

#include <utility>

namespace quillhaven::collab::joined_session {

void install_collab_client(app::shell::App& app, std::shared_ptr<replay::session_steps::SessionSteps> steps,
                           std::shared_ptr<CollabClientSteps> client) {
  app.steps.joined_session_events = [steps = std::move(steps), client = std::move(client)](app::shell::App& a) {
    handle_collab_events(*a.state, *steps, *client, a.state->gui_context);
  };
}

}  // namespace quillhaven::collab::joined_session
