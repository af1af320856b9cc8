/*
 * Plugs the session steps into the app shell by storing callables in the app's step slots, and
 * wraps the same steps in two adapters for the frame code. The callables and adapters share
 * ownership of one SessionSteps, so it lives as long as the last of them. The defaults filled in
 * here for the warning body and the perspective lookup refer to the app or its state without
 * owning them, so those must outlive their use.
 */
#include "quillhaven/replay/session_steps/install.hpp"

#include <utility>

namespace quillhaven::replay::session_steps {

namespace {

// Answers from the live lists under their locks and returns copies of the ids, so a caller holds
// nothing that points into a list after the lock is gone.
class StepsWindows final : public app::frame::SecondaryWindows {
 public:
  explicit StepsWindows(std::shared_ptr<SessionSteps> steps) : steps_(std::move(steps)) {}

  std::vector<std::string> renderer_window_ids() const override {
    return steps_->renderer_windows->with([](const auto& windows) {
      std::vector<std::string> ids;
      for (const auto& window : windows) ids.push_back(window->title);
      return ids;
    });
  }
  std::vector<std::uint64_t> tactics_board_ids() const override {
    return steps_->tactics_boards->with([](const auto& boards) {
      std::vector<std::uint64_t> ids;
      for (const auto& board : boards) ids.push_back(board->board_id);
      return ids;
    });
  }
  bool renderer_needs_repaint() const override {
    return steps_->renderer_windows->with([](const auto& windows) {
      for (const auto& window : windows) {
        // Takes the window's own lock inside the list's lock, and stops at the first window that
        // wants a repaint.
        if (window->shared->with([](const RendererShared& shared) { return shared.needs_repaint; })) return true;
      }
      return false;
    });
  }

 private:
  std::shared_ptr<SessionSteps> steps_;
};

class StepsRepaintTarget final : public app::frame::SessionRepaintTarget {
 public:
  explicit StepsRepaintTarget(std::shared_ptr<SessionSteps> steps) : steps_(std::move(steps)) {}
  void install_repaint_hook_once(std::function<void()> hook) override {
    SessionState& state = *steps_->session_state;
    std::lock_guard lock(state.lock);
    // The first hook stays. A later call leaves it in place, and the test and the store share one
    // lock, so two callers cannot both install theirs.
    if (!state.repaint) state.repaint = std::move(hook);
  }

 private:
  std::shared_ptr<SessionSteps> steps_;
};

}  // namespace

void install_session_steps(app::shell::App& app, std::shared_ptr<SessionSteps> steps, NetworkWarningBody body) {
  if (!body) {
    body = [&app](cfg::SettingsHandle& settings, bool& continue_pressed, bool& cancel_pressed) {
      // "More info" opens the page on the sessions' peer-to-peer networking.
      network_warning_body(settings, continue_pressed, cancel_pressed, [&app] {
        // Looked up at the click, not at install time, so commands set later are still found.
        if (app.gui_commands) app.gui_commands->open_url(app.links.networking_docs);
      });
    };
  }
  // Filled only when unset, so a lookup supplied by the caller is kept.
  if (!steps->renderer.alternate_perspectives) {
    // Captures a plain pointer to the state, which must stay in place for as long as these steps
    // can open a replay.
    steps->renderer.alternate_perspectives = [state = app.state.get()](const std::string& path,
                                                                       state::task::WorkspaceId workspace) {
      return workspace_alternate_perspectives(*state, path, workspace);
    };
  }
  // The steps are captured, but the app comes in with each call, so its state is read afresh every
  // time.
  app.steps.session_start = [steps, body = std::move(body)](app::shell::App& a) {
    run_session_start(*a.state, *steps, body);
  };
  app.steps.hosted_session_events = [steps](app::shell::App& a) { run_hosted_session_events(*a.state, *steps); };
  app.steps.renderer_windows = [steps](app::shell::App& a) { run_renderer_windows(*a.state, *steps); };
  app.steps.tactics_boards = [steps](app::shell::App& a) { run_tactics_boards(*a.state, *steps); };
  app.steps.ship_assets = [steps](app::shell::App& a) { run_ship_assets(*a.state, *steps, a.armor_viewer_windows); };
}

std::shared_ptr<app::frame::SecondaryWindows> secondary_windows(std::shared_ptr<SessionSteps> steps) {
  return std::make_shared<StepsWindows>(std::move(steps));
}

std::shared_ptr<app::frame::SessionRepaintTarget> session_repaint_target(std::shared_ptr<SessionSteps> steps) {
  return std::make_shared<StepsRepaintTarget>(std::move(steps));
}

}  // namespace quillhaven::replay::session_steps
