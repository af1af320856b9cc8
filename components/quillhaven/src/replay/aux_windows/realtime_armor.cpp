#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <cfloat>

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

void show_realtime_armor_window(const RealtimeArmorHandle& viewer, const RealtimeArmorContent& content) {
  std::shared_ptr<const std::string> title;
  std::shared_ptr<std::atomic<bool>> open_flag;
  std::shared_ptr<cfg::Guarded<cfg::WindowSizes>> window_sizes;
  const bool shown = viewer->with([&](const RealtimeArmorViewer& v) {
    if (!v.open->load()) return false;
    title = v.title;
    open_flag = v.open;
    window_sizes = v.window_sizes;
    return true;
  });
  if (!shown) return;

  const WindowPlacement placement = window_sizes ? armor_window_placement(window_sizes->copy()) : WindowPlacement{};
  const ImGuiViewport* main = ImGui::GetMainViewport();
  if (placement.fullscreen) {
    ImGui::SetNextWindowPos(main->Pos, ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(main->Size, ImGuiCond_Appearing);
  } else if (placement.maximized) {
    ImGui::SetNextWindowPos(main->WorkPos, ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(main->WorkSize, ImGuiCond_Appearing);
  } else {
    if (placement.position) {
      // Pixels to points: the main window's framebuffer scale.
      const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
      ImGui::SetNextWindowPos(ImVec2(main->Pos.x + (*placement.position)[0] / (scale.x > 0.0F ? scale.x : 1.0F),
                                     main->Pos.y + (*placement.position)[1] / (scale.y > 0.0F ? scale.y : 1.0F)),
                              ImGuiCond_Appearing);
    }
    ImGui::SetNextWindowSize(ImVec2(placement.width, placement.height), ImGuiCond_Appearing);
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(kArmorWindowMinWidth, kArmorWindowMinHeight), ImVec2(FLT_MAX, FLT_MAX));
  bool open = true;
  if (ImGui::Begin(window_name(*title, "realtime_armor").c_str(), &open)) {
    if (content) {
      viewer->with([&](RealtimeArmorViewer& v) { content(v); });
    } else {
      const auto text = quillhaven_i18n::text("ui.messages.feature_unavailable");
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
    }
  }
  ImGui::End();
  if (!open) open_flag->store(false);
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

std::function<void(const app::frame::ArmorViewerHandle&)> armor_window_step(RealtimeArmorContent content) {
  return [content = std::move(content)](const app::frame::ArmorViewerHandle& handle) {
    auto viewer = handle->with([](const app::frame::ArmorViewerWindow& w) {
      return std::static_pointer_cast<util::threads::Locked<RealtimeArmorViewer>>(w.viewer);
    });
    if (viewer) show_realtime_armor_window(viewer, content);
  };
}

}  // namespace quillhaven::replay::aux_windows
