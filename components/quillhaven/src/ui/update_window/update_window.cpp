/*
 * Shows the self-update state in a window and passes the user's button press on to the ports. Each
 * frame update_window_ui takes one copy of the state, update_view turns it into plain texts, flags
 * and at most one action, and the drawing code renders that view. Keeping update_view free of
 * ImGui calls separates what is shown from how it is drawn. show_update_notice is the entry point:
 * it runs the one-time cleanup and then draws the window while it is open.
 */
#include "quillhaven/ui/update_window/update_window.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <source_location>

namespace quillhaven::ui::update_window {
namespace {

using State = self_update::UpdateState;

// Wrap width in multiples of the font size, so it scales with the font: at 13 pixels the text
// wraps after 442.
constexpr float kWrapEm = 34.0F;
const ImVec4 kErrorColour(220.0F / 255.0F, 80.0F / 255.0F, 80.0F / 255.0F, 1.0F);

// Notes made up only of spaces, tabs and line breaks count as absent, as does an empty text.
bool has_visible_text(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return c != ' ' && c != '\n' && c != '\r' && c != '\t'; });
}

// Plain text, wrapped: release notes come from outside and are never a format.
void label(std::string_view text) {
  // The wrap position is measured from the window's left edge, so the cursor's x is added. A label
  // drawn to the right of the spinner thus gets the same width as one at the left edge.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetFontSize() * kWrapEm);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
}

// A turning arc as tall as a button.
void spinner() {
  const float size = ImGui::GetFrameHeight();
  // Read before Dummy moves the cursor on. Dummy reserves the square in the layout, because shapes
  // put on the draw list take up no space themselves.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  const ImVec2 centre(at.x + size * 0.5F, at.y + size * 0.5F);
  const float radius = size * 0.35F;
  // The start angle grows by 6 radians per second, a little under one turn. The arc spans 1.5 pi,
  // so a quarter of the circle stays open and the turning can be seen.
  const auto start = static_cast<float>(ImGui::GetTime() * 6.0);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius, start, start + std::numbers::pi_v<float> * 1.5F, 24);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, size * 0.12F);
}

void notes_area(std::string_view notes) {
  const float wrap = ImGui::GetFontSize() * kWrapEm;
  const ImVec2 text = ImGui::CalcTextSize(notes.data(), notes.data() + notes.size(), false, wrap);
  // Notes taller than the cap scroll inside the child window. Its width includes the scrollbar's
  // size, so there is room for the bar beside the text.
  const float height = std::min(NOTES_MAX_HEIGHT, text.y + ImGui::GetStyle().WindowPadding.y * 2.0F);
  ImGui::BeginChild("##notes",
                    ImVec2(wrap + ImGui::GetStyle().WindowPadding.x * 2.0F + ImGui::GetStyle().ScrollbarSize, height),
                    true);
  ImGui::PushTextWrapPos(wrap);
  ImGui::TextUnformatted(notes.data(), notes.data() + notes.size());
  ImGui::PopTextWrapPos();
  ImGui::EndChild();
}

std::string tr(std::string_view key, std::initializer_list<std::pair<std::string_view, std::string_view>> values = {}) {
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(key), values);
}

// Ports may be left unset, and calling an empty std::function would throw.
void call(const std::function<void()>& fn) {
  if (fn) fn();
}

}  // namespace

// Sizes are shown in units of 1048576 bytes with one decimal: 1572864 of 3145728 bytes gives
// "1.5", "3.0" and "50".
std::string download_progress_text(std::uint64_t received, std::uint64_t total) {
  const auto mebibytes = [](std::uint64_t bytes) {
    return fmt::format("{:.1f}", static_cast<double>(bytes) / 1048576.0);
  };
  // A total of zero stands for an unknown size: only the received amount is shown, and the
  // division below is never reached.
  if (total == 0) {
    return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.update.downloaded"),
                                              {{"done", mebibytes(received)}});
  }
  // Whole percents, rounded down: 100 only once every byte is there.
  const std::uint64_t percent = std::min(received, total) * 100 / total;
  return quillhaven_i18n::fill_placeholders(
      quillhaven_i18n::text("ui.update.download_progress"),
      {{"done", mebibytes(received)}, {"total", mebibytes(total)}, {"percent", std::to_string(percent)}});
}
// ImGui builds the window's ID from "###" onwards, so the window keeps its position when the
// translated title changes.
std::string window_title() { return tr("ui.update.entry") + "###quillhaven_update"; }

// Maps each state to what the window shows. The last branch takes whatever the earlier ones don't
// name and needs shown() on it, so a new state should get its own branch above.
UpdateView update_view(const State& state, std::string_view running_version) {
  UpdateView view;
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        // Idle reads as checking too, and repaint keeps frames coming so that the next state shows
        // up without user input.
        if constexpr (std::is_same_v<S, State::Idle> || std::is_same_v<S, State::Checking>) {
          view.label = tr("ui.update.checking");
          view.repaint = true;
        } else if constexpr (std::is_same_v<S, State::UpToDate>) {
          view.label = tr("ui.update.up_to_date", {{"version", running_version}});
          // A release may come out while the window stays open.
          view.action = UpdateView::Action::Retry;
          view.button = std::string(quillhaven_i18n::text("ui.update.recheck"));
        } else if constexpr (std::is_same_v<S, State::Available>) {
          view.label = tr("ui.update.available", {{"version", s.manifest.version}});
          if (has_visible_text(s.manifest.notes)) view.notes = s.manifest.notes;
          view.action = UpdateView::Action::Install;
          view.button = tr("ui.update.install_button");
        } else if constexpr (std::is_same_v<S, State::Installing>) {
          view.label = tr("ui.update.install_progress", {{"progress", s.shown()}});
          view.spinner = true;
          view.repaint = true;
          // Before the first byte or a known total there is nothing to report, so the progress
          // text stays empty.
          if (s.received > 0 || s.total > 0) view.progress = download_progress_text(s.received, s.total);
          // The fraction is set only for a known total and is capped at 1: 5 received of 4 still
          // gives a full bar.
          if (s.total > 0) {
            view.fraction = static_cast<float>(std::min(s.received, s.total)) / static_cast<float>(s.total);
          }
        } else if constexpr (std::is_same_v<S, State::Installed>) {
          view.label = tr("ui.update.installed", {{"version", s.version}});
          view.action = UpdateView::Action::Restart;
          view.button = tr("ui.update.restart_button");
        } else {
          view.label = tr("ui.update.failed", {{"error", s.shown()}});
          view.error = true;
          view.action = UpdateView::Action::Retry;
          view.button = tr("ui.update.retry_button");
        }
      },
      state.value);
  return view;
}

void update_window_ui(std::string_view running_version, const UpdateWindowPorts& ports) {
  label(tr("ui.update.running_version", {{"version", running_version}}));
  ImGui::Dummy(ImVec2(0.0F, 6.0F));
  // One copy per frame; nothing is locked while drawing.
  const State state = ports.state ? ports.state() : State{};
  const UpdateView view = update_view(state, running_version);
  // The spinner is as tall as a button, so the label beside it is lowered to the matching text
  // line.
  if (view.spinner) {
    spinner();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
  }
  if (view.error) ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
  label(view.label);
  if (view.error) ImGui::PopStyleColor();
  // With a fraction the progress text is drawn inside the bar; without one it becomes a line of
  // its own.
  if (view.fraction >= 0.0F) {
    ImGui::ProgressBar(view.fraction, ImVec2(ImGui::GetFontSize() * kWrapEm * 0.6F, 0.0F), view.progress.c_str());
  } else if (!view.progress.empty()) {
    label(view.progress);
  }
  if (!view.notes.empty()) {
    ImGui::Dummy(ImVec2(0.0F, 4.0F));
    notes_area(view.notes);
  }
  if (view.action != UpdateView::Action::None) ImGui::Dummy(ImVec2(0.0F, 6.0F));
  // Must stay above the return below: the states that ask for repaints set no action, so they
  // would leave before the request.
  if (view.repaint && ports.gui) ports.gui->request_repaint_after(REPAINT_DELAY, std::source_location::current());
  // The button is drawn only when there is an action, and the rest runs only in the frame where it
  // is pressed.
  if (view.action == UpdateView::Action::None || !ImGui::Button(view.button.c_str())) return;
  switch (view.action) {
    case UpdateView::Action::Install:
      // Works on the same copy the view was built from, so the manifest installed is the one whose
      // version was on screen.
      if (const auto* available = std::get_if<State::Available>(&state.value); available && ports.install) {
        ports.install(available->manifest);
      }
      break;
    case UpdateView::Action::Restart:
      if (const auto* installed = std::get_if<State::Installed>(&state.value); installed && ports.restart) {
        ports.restart(installed->replaced);
      }
      break;
    case UpdateView::Action::Retry:
      // Serves both the recheck after "up to date" and the retry after a failure. The reset comes
      // first, so the old result is dropped before the new check starts.
      call(ports.reset_to_idle);
      call(ports.check);
      break;
    case UpdateView::Action::None: break;
  }
}

void show_update_notice(const UpdateWindowPorts& ports, bool& cleaned_up, bool& open) {
  // Runs even while the window is closed. The flag is set before the call, so a throwing cleanup
  // is not repeated each frame.
  if (!cleaned_up) {
    cleaned_up = true;
    call(ports.remove_old);
  }
  if (!open) return;
  const std::string title = window_title();
  // Fits each state's content; the notes scroll inside their own area.
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoScrollbar)) {
    update_window_ui(self_update::RUNNING_VERSION, ports);
  }
  // ImGui wants End for each Begin, even when Begin returns false for a collapsed window.
  ImGui::End();
}

}  // namespace quillhaven::ui::update_window
