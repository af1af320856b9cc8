#include "quillhaven/app/frame/end_of_frame.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

namespace quillhaven::app::frame {

namespace {

using Toast = state::tab_state::Toast;

ImVec4 level_colour(Toast::Level level) {
  switch (level) {
    case Toast::Level::Info: return {0.55F, 0.75F, 1.0F, 1.0F};
    case Toast::Level::Warning: return {1.0F, 0.8F, 0.3F, 1.0F};
    case Toast::Level::Error: return {1.0F, 0.4F, 0.4F, 1.0F};
    case Toast::Level::Success: return {0.45F, 0.9F, 0.5F, 1.0F};
  }
  return {1.0F, 1.0F, 1.0F, 1.0F};
}

const char* level_icon(Toast::Level level) {
  switch (level) {
    case Toast::Level::Info: return "i";
    case Toast::Level::Warning: return "!";
    case Toast::Level::Error: return "x";
    case Toast::Level::Success: return "ok";
  }
  return "";
}

}  // namespace

void draw_toasts(std::vector<Toast>& toasts, float elapsed_seconds, const util::ui_channel::GuiHandle& gui) {
  std::erase_if(toasts, [&](Toast& toast) {
    if (!toast.lifetime_seconds) return false;
    *toast.lifetime_seconds -= elapsed_seconds;
    return *toast.lifetime_seconds <= 0.0F;
  });
  if (toasts.empty()) return;

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  constexpr float kMargin = 10.0F;
  constexpr float kWidth = 320.0F;
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  float bottom = viewport->WorkPos.y + viewport->WorkSize.y - kMargin;
  bool counting_down = false;
  std::size_t closed = toasts.size();
  // Drawn from the newest up, so the newest sits at the bottom.
  for (std::size_t i = toasts.size(); i-- > 0;) {
    Toast& toast = toasts[i];
    ImGui::SetNextWindowPos({viewport->WorkPos.x + viewport->WorkSize.x - kMargin, bottom}, ImGuiCond_Always,
                            {1.0F, 1.0F});
    ImGui::SetNextWindowSizeConstraints({kWidth, 0.0F}, {kWidth, FLT_MAX});
    const std::string name = "##toast" + std::to_string(i);
    if (ImGui::Begin(name.c_str(), nullptr, kFlags)) {
      // Above every window, a renderer window clicked after the toast appeared included, so no line of it
      // hides under another window's controls.
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
      ImGui::TextColored(level_colour(toast.level), "%s", level_icon(toast.level));
      ImGui::SameLine();
      ImGui::PushTextWrapPos(kWidth - 40.0F);
      ImGui::TextUnformatted(toast.text.c_str(), toast.text.c_str() + toast.text.size());
      ImGui::PopTextWrapPos();
      if (toast.closable) {
        ImGui::SameLine(kWidth - 30.0F);
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::SmallButton("x")) closed = i;
        ImGui::PopID();
      }
      if (toast.lifetime_seconds) {
        counting_down = true;
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, level_colour(toast.level));
        ImGui::ProgressBar(*toast.lifetime_seconds / Toast::kLifetimeSeconds, {-1.0F, 3.0F}, "");
        ImGui::PopStyleColor();
      }
      bottom -= ImGui::GetWindowHeight() + kMargin / 2;
    }
    ImGui::End();
  }
  if (closed < toasts.size()) toasts.erase(toasts.begin() + static_cast<std::ptrdiff_t>(closed));
  if (counting_down && gui) gui->request_repaint_after(TOAST_REDRAW_INTERVAL, std::source_location::current());
}

void wake_save_task_if_changed(state::tab_state::TabState& state, std::uint64_t& last_seen_settings_counter) {
  if (state::tab_state::persisted_changed_since(state, last_seen_settings_counter)) state.save_wakeup->notify_one();
}

void request_frames_while_moving(state::tab_state::TabState& state, const FramePorts& ports,
                                 std::uint64_t last_seen_task_count) {
  const bool moving = ports.windows && ports.windows->renderer_needs_repaint();
  if (moving) state.gui_context->request_repaint(std::source_location::current());
  if (state.background_tasks.size() != last_seen_task_count)
    state.gui_context->request_repaint(std::source_location::current());
}

void run_end_of_frame(state::tab_state::TabState& state, const FramePorts& ports,
                      std::uint64_t& last_seen_settings_counter, std::uint64_t last_seen_task_count,
                      float elapsed_seconds) {
  // After an idle stretch the frame's time step covers the whole pause; a toast that arrived during it
  // must not expire at once, so the count-down never moves by more than a few redraws at a time.
  const float step = std::min(elapsed_seconds, MAX_TOAST_STEP_SECONDS);
  state.toasts->with([&](std::vector<Toast>& toasts) { draw_toasts(toasts, step, state.gui_context); });
  wake_save_task_if_changed(state, last_seen_settings_counter);
  request_frames_while_moving(state, ports, last_seen_task_count);
}

}  // namespace quillhaven::app::frame
