#pragma once
// The self-update window: the running version and one view per state of the update, with its buttons.
// Drawn from a copy of the update state taken once per frame; the jobs change the state without waking the
// window, so the views of a running job ask for a repaint.

#include "quillhaven/integrations/self_update/self_update.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quillhaven::ui::update_window {

namespace self_update = integrations::self_update;

// The window's title in the current language; its id stays the same in every language.
std::string window_title();
inline constexpr std::chrono::milliseconds REPAINT_DELAY{300};
inline constexpr float NOTES_MAX_HEIGHT = 200.0F;

// What one state shows.
struct UpdateView {
  enum class Action : std::uint8_t { None, Install, Restart, Retry };
  std::string label;
  bool error = false;    // drawn in red
  bool spinner = false;  // a busy mark before the label
  std::string notes;     // empty: no notes area
  Action action = Action::None;
  std::string button;
  bool repaint = false;  // a job runs or is about to
  std::string progress{};  // the archive's bytes so far, with the share done when its length is known
  float fraction = -1.0F;  // the share done, 0 to 1; negative: no progress bar
  bool operator==(const UpdateView&) const = default;
};
UpdateView update_view(const self_update::UpdateState& state, std::string_view running_version);
// "1.5 of 6.0 MB (25%)", or "1.5 MB downloaded" when the server announced no length.
std::string download_progress_text(std::uint64_t received, std::uint64_t total);

// What the window calls; empty ones do nothing.
struct UpdateWindowPorts {
  std::function<self_update::UpdateState()> state = [] { return self_update::current_update_state(); };
  std::function<void(const self_update::Manifest&)> install;
  std::function<void(const std::filesystem::path&)> restart;
  std::function<void()> check;
  std::function<void()> reset_to_idle = [] {
    self_update::update_state_slot().with(
        [](self_update::UpdateState& s) { s.value = self_update::UpdateState::Idle{}; });
  };
  std::function<void()> remove_old;
  util::ui_channel::GuiHandle gui;
};

// The window's body.
void update_window_ui(std::string_view running_version, const UpdateWindowPorts& ports);

// One frame: the first call in the process removes the replaced program; while `open`, the window is drawn,
// and closing it clears `open`.
void show_update_notice(const UpdateWindowPorts& ports, bool& cleaned_up, bool& open);

}  // namespace quillhaven::ui::update_window
