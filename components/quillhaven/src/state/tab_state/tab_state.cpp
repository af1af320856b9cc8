#include "quillhaven/state/tab_state/tab_state.hpp"

#include "krev_core/panic.hpp"
#include "quillhaven/util/ui_channel/default_gui.hpp"

namespace quillhaven::state::tab_state {

namespace {

// The GUI context of a working state made before its window: requests go to the window the program opens,
// so what was wired to this context before then still wakes it, and nowhere while there is none.
class DetachedGui final : public util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location cause) override {
    if (const auto gui = util::ui_channel::default_gui()) gui->request_repaint(cause);
  }
  void request_repaint_after(std::chrono::nanoseconds delay, std::source_location cause) override {
    if (const auto gui = util::ui_channel::default_gui()) gui->request_repaint_after(delay, cause);
  }
};

}  // namespace

TabState::TabState(util::ui_channel::UiReceiver<task::BackgroundTaskOutcome> results)
    : gui_context(std::make_shared<DetachedGui>()),
      task_results(std::move(results)),
      task_results_queue(task_results.queue()) {}

std::unique_ptr<TabState> TabState::create(const HullforgeClientBuilder& build_hullforge_client) {
  auto client = build_hullforge_client();
  if (!client || !*client) krev_core::panic("failed to build Hullforge HTTP client");
  auto [sender, receiver] = util::ui_channel::ui_channel<task::BackgroundTaskOutcome>();
  // Work reports through task_results_queue, so this first sender is not needed; releasing it
  // leaves one end marker that the first drain skips.
  auto state = std::unique_ptr<TabState>(new TabState(std::move(receiver)));
  state->hullforge_client = std::move(*client);
  return state;
}

void adopt_gpu_encoder_warning_setting(TabState& state) {
  bool suppressed = false;
  {
    auto lock = state.settings->read();
    suppressed = state.settings->value().settings.suppress_gpu_encoder_warning;
  }
  state.gpu_encoder_warning_suppressed->store(suppressed);
}

bool settings_changed_since(const cfg::SettingsHandle& settings, std::uint64_t& last_seen) {
  const std::uint64_t now = settings.write_accesses();
  if (now == last_seen) return false;
  last_seen = now;
  return true;
}

bool persisted_changed_since(const TabState& state, std::uint64_t& last_seen) {
  // Both counters only grow, so their sum moves whenever either does.
  const std::uint64_t now = state.settings->write_accesses() + state.records->write_accesses();
  if (now == last_seen) return false;
  last_seen = now;
  return true;
}

}  // namespace quillhaven::state::tab_state
