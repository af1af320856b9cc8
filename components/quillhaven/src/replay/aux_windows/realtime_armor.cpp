#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven/replay/realtime_armor_viewer/window_panels.hpp"

#include <imgui.h>

#include <cfloat>
#include <mutex>
#include <utility>

namespace quillhaven::replay::aux_windows {

RealtimeArmorViewer create_realtime_armor_viewer(RealtimeArmorRequest request,
                                                 const std::function<bool(std::string_view)>& has_ship,
                                                 std::shared_ptr<cfg::Guarded<cfg::WindowSizes>> window_sizes) {
  RealtimeArmorViewer viewer;
  viewer.title = std::make_shared<const std::string>(realtime_armor_title(request.ship_name, request.player_name));
  viewer.pane = armor_common::armor_viewer_state::ArmorPane::create(0, state::armor_viewer::ArmorViewerDefaults{});
  if (request.ship_param_id && has_ship && has_ship(*request.ship_param_id)) {
    viewer.pane.ship_param_index = request.ship_param_id;
  }
  viewer.pane.trajectory_mode = true;
  viewer.pane.trajectories_world_space = false;
  viewer.window_sizes = std::move(window_sizes);
  viewer.target.entity_id = realtime_armor_viewer::EntityId{request.entity_id};
  return viewer;
}

WindowPlacement armor_window_placement(const cfg::WindowSizes& sizes) {
  WindowPlacement placement;
  const auto found = sizes.find(cfg::WindowKind::ArmorViewer);
  if (found == sizes.end()) return placement;
  const cfg::WindowSettings& saved = found->second;
  if (saved.inner_size_points) {
    placement.width = (*saved.inner_size_points)[0];
    placement.height = (*saved.inner_size_points)[1];
  }
  placement.position = saved.outer_position_pixels;
  placement.fullscreen = saved.fullscreen;
  placement.maximized = !saved.fullscreen && saved.maximized;
  return placement;
}

void realtime_armor_viewport_ui(const RealtimeArmorWindowState& state, const ViewportReport& report,
                                const RealtimeArmorContent& armor_view) {
  if (!state.open || !state.open->load()) return;
  if (report.minimized) return;
  if (report.close_requested) {
    cfg::WindowSettings settings;
    settings.inner_size_points = report.inner_size_points;
    settings.outer_position_pixels = report.outer_position_pixels;
    settings.fullscreen = report.fullscreen;
    settings.maximized = report.maximized;
    if (state.window_sizes) {
      std::lock_guard lock(state.window_sizes->mutex);
      state.window_sizes->value.insert_or_assign(cfg::WindowKind::ArmorViewer, settings);
    }
    if (state.persist_signal) state.persist_signal->notify_one();
    state.open->store(false);
    return;
  }
  if (!state.viewer) return;
  state.viewer->with([&](RealtimeArmorViewer& viewer) {
    realtime_armor_viewer::update(viewer);
    realtime_armor_viewer::side_panel(viewer, armor_view);
    // A running load reports through a queue that wakes nobody: the window asks for its next frame.
    const bool asked = std::exchange(viewer.needs_repaint, false);
    if ((asked || viewer.pane.splash_mode) && state.repaint_self) state.repaint_self();
    if (std::exchange(viewer.repaint_parent_once, false)) {
      if (state.repaint_self) state.repaint_self();
      if (state.repaint_parent) state.repaint_parent();
    }
  });
}

void show_realtime_armor_window(const RealtimeArmorHandle& viewer, const RealtimeArmorContent& content,
                                const std::function<void()>& request_repaint) {
  RealtimeArmorWindowState state;
  const char* label = nullptr;
  // An idle frame allocates nothing: the window's name is made once and the geometry read in place.
  const bool shown = viewer->with([&](RealtimeArmorViewer& v) {
    if (!v.open->load()) return false;
    if (v.window_label.empty()) v.window_label = window_name(v.title ? *v.title : std::string(), "realtime_armor");
    label = v.window_label.c_str();
    state.open = v.open;
    state.window_sizes = v.window_sizes;
    state.persist_signal = v.persist_signal;
    return true;
  });
  if (!shown) return;
  state.viewer = viewer;
  state.repaint_self = request_repaint;
  state.repaint_parent = request_repaint;

  WindowPlacement placement;
  if (state.window_sizes) {
    std::lock_guard lock(state.window_sizes->mutex);
    placement = armor_window_placement(state.window_sizes->value);
  }
  const ImGuiViewport* main = ImGui::GetMainViewport();
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const ImVec2 pixels(scale.x > 0.0F ? scale.x : 1.0F, scale.y > 0.0F ? scale.y : 1.0F);
  if (placement.fullscreen) {
    ImGui::SetNextWindowPos(main->Pos, ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(main->Size, ImGuiCond_Appearing);
  } else if (placement.maximized) {
    ImGui::SetNextWindowPos(main->WorkPos, ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(main->WorkSize, ImGuiCond_Appearing);
  } else {
    if (placement.position) {
      // Pixels to points: the main window's framebuffer scale.
      ImGui::SetNextWindowPos(
          ImVec2(main->Pos.x + (*placement.position)[0] / pixels.x, main->Pos.y + (*placement.position)[1] / pixels.y),
          ImGuiCond_Appearing);
    }
    ImGui::SetNextWindowSize(ImVec2(placement.width, placement.height), ImGuiCond_Appearing);
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(kArmorWindowMinWidth, kArmorWindowMinHeight), ImVec2(FLT_MAX, FLT_MAX));
  bool open = true;
  // The label stays valid: only this frame's show writes it, and the viewer outlives the call.
  const bool expanded = ImGui::Begin(label, &open);
  ViewportReport report;
  report.minimized = !expanded && ImGui::IsWindowCollapsed();
  report.close_requested = !open;
  const ImVec2 position = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  report.inner_size_points = std::array{size.x, size.y};
  report.outer_position_pixels =
      std::array{(position.x - main->Pos.x) * pixels.x, (position.y - main->Pos.y) * pixels.y};
  if (expanded || report.close_requested) realtime_armor_viewport_ui(state, report, content);
  ImGui::End();
}

app::frame::ArmorViewerHandle armor_viewer_window(const RealtimeArmorHandle& viewer) {
  app::frame::ArmorViewerWindow window;
  viewer->with([&](const RealtimeArmorViewer& v) {
    window.id_text = v.title;
    window.open = v.open;
  });
  window.viewer = viewer;
  return util::threads::make_shared_locked<app::frame::ArmorViewerWindow>(std::move(window));
}

std::function<void(const app::frame::ArmorViewerHandle&)> armor_window_step(RealtimeArmorContent content,
                                                                            std::function<void()> request_repaint) {
  return [content = std::move(content),
          request_repaint = std::move(request_repaint)](const app::frame::ArmorViewerHandle& handle) {
    auto viewer = handle->with([](const app::frame::ArmorViewerWindow& w) {
      return std::static_pointer_cast<util::threads::Locked<RealtimeArmorViewer>>(w.viewer);
    });
    if (viewer) show_realtime_armor_window(viewer, content, request_repaint);
  };
}

}  // namespace quillhaven::replay::aux_windows
